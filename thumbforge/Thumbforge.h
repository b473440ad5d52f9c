#pragma once

// Thumbforge cuts the thumbnail frames of one movie with ffmpeg or mplayer and
// stores them as <id>_NN.jpg in an output folder. The logic lives here so the
// tests can reach the command builders; main.cpp only initialises wx and calls Run().

#include <wx/arrstr.h>
#include <wx/longlong.h>
#include <wx/string.h>

#include "ThumbSet.h"

#include <functional>
#include <string>
#include <vector>

namespace Thumbforge
{
// Settings of one run with their defaults before parsing.
struct Settings
{
    wxString appName;
    wxString input;
    long duration = -1; // -1: not given, probe it
    wxString outputDir = ".";
    wxString imageId;
    wxString size; // WxH, empty: the tools keep the movie's size
    long count = 1;
    long method = 0;
    bool overwrite = false;
};

enum class ParseResult
{
    Ok,
    Help,
    Error
};

// How ExecFFmpeg asks for frames.
enum ConversionMode
{
    ModeOneFrame = 0, // a single frame, output rate 1
    ModeSequence = 1, // count + 2 frames at the rate 1 / interval
};

// Paths of the two outside tools; bare names when neither our folder nor PATH has them.
struct Tools
{
    wxString ffmpeg = "ffmpeg";
    wxString mplayer = "mplayer";

    // Looked up in Thumbforge's own folder first, then on PATH.
    static Tools Find();
};

// Writes one report line to standard output (or wherever a test wants it).
using LineSink = std::function<void(const wxString&)>;
void StdoutLine(const wxString& line);

// The process arguments as wide text. Linux file names are UTF-8 whatever the
// locale, so they are decoded as UTF-8 (bytes that are not UTF-8 as Latin-1).
wxArrayString ArgsFromNarrow(int argc, char** argv);

// Parses the arguments (args[0] is the program). Help and syntax errors are
// reported by the parser and logged.
ParseResult ParseCommandLine(const wxArrayString& args, Settings& settings);

// The snapper's own id: 16 bytes sampled at k * s + (k - 1), k = 1..16,
// s = size / 17; 32 lowercase hex digits. Empty for a missing file or a step of 0.
// bytes (n entries) and size are filled when given.
wxString CreateID(const wxString& path, unsigned char* bytes = nullptr, size_t n = 16,
                  wxULongLong* size = nullptr);

// Thumbnail n of the output folder: <folder>/<id>_NN.jpg (three digits above
// 99), named as the job queue names it.
wxString ThumbnailPath(const wxString& outputDir, const wxString& id, long n);

// Whole seconds of the first "Duration: hh:mm:ss" in an ffmpeg report, else 0.
long DurationFromReport(const wxString& report);

// The ffmpeg command as an argument vector. input and output are plain paths
// (no quoting). An empty output makes the probe command (no output file).
wxArrayString FFmpegArgv(const wxString& ffmpeg, const wxString& input, const wxString& size, long count, long seek,
                         const wxString& output, ConversionMode mode, double interval);

// Runs one ffmpeg command (RunTool). With an output: 0. Without (probe): the
// duration in whole seconds, or 0. The report is read whatever ffmpeg's exit
// status. display receives a one-line form of the command for logs.
long ExecFFmpeg(const Tools& tools, const wxString& input, const wxString& size, long count, long seek,
                const wxString& output, ConversionMode mode, double interval, wxString* display = nullptr);

// mplayer's -vo argument writing JPEGs at quality 75 into folder (no trailing separator).
wxString PlayerVideoOut(const wxString& folder);

// The start second of copy i (0-based) of the player command.
long PlayerStart(long i, double interval);

// The player command: one copy of the movie per frame, each with its own -ss.
// tempDir may end in a separator.
wxArrayString PlayerArgv(const wxString& mplayer, const wxString& input, const wxString& size, long count,
                         long method, double interval, const wxString& tempDir);

// Loads a BMP and saves it as a baseline JPEG at quality 75 with wxImage's
// handlers. False (and no JPEG) when the BMP cannot be loaded. wxImage comes
// from the module ImageModuleName, looked up beside the running program, then
// in the folder given to SetImageModuleFolder (for programs elsewhere, such
// as tests).
bool BMP2JPEG(const wxString& bmpPath, const wxString& jpgPath);
extern const char* const ImageModuleName;
void SetImageModuleFolder(const wxString& folder);

// Grey levels of a decoded JPEG, scaled down by libjpeg to a width of at
// least 64 where the picture allows: enough to judge a frame, cheap to get.
using GreyFrame = JpegGrey;

// False for a missing, empty, truncated or otherwise undecodable JPEG.
bool DecodeJpegGrey(const wxString& path, GreyFrame& frame);

// The spread of the luma: the 95th minus the 5th percentile, 0..255.
int LumaSpread(const GreyFrame& frame);
// Black, white or one colour: too little spread to show anything.
bool IsNearlyUniform(const GreyFrame& frame);
// The same picture (mean difference below one grey level).
bool SameFrame(const GreyFrame& a, const GreyFrame& b);

// Puts a finished JPEG in place: it is written under <thumbnail>.part in the
// output folder and renamed over the thumbnail only when whole, so a full
// disk never leaves a partial file under the real name. The source is
// consumed. False (and failure set) when it could not be written.
bool PlaceThumbnail(const wxString& jpg, const wxString& thumbnail, wxString* failure);

// The moments of the frame sequence: ffmpeg's constant-rate output gives
// thumbnail n the frame on screen at (n - 0.1) x interval.
double SequenceMoment(long n, double interval);

// How far before a moment the input seek starts. A transport or program
// stream seeks by bytes and its first whole frame is the keyframe after the
// seek point, so the seek starts earlier and the frames before the moment
// are decoded and dropped: exact for keyframes up to this far apart (AVCHD
// and broadcast streams have one every 0.5 to 1 s), and each second more
// costs the decoding of a second per thumbnail.
extern const double SeekLead;

// One ffmpeg run cutting one frame at each moment: an input seek per moment
// (-ss before -i, accurate), each input mapped to its own output.
wxArrayString SeekArgv(const wxString& ffmpeg, const wxString& input, const wxString& size,
                       const std::vector<double>& moments, const wxArrayString& outputs);

// Runs a tool with nothing on its standard input and output and waits for it.
// Its standard error goes to errors when given (the first MiB of it), else
// nowhere. The tool dies with Thumbforge, however Thumbforge ends: a signal
// handled by EndToolsWithThisProcess kills it, and the kernel kills it when
// Thumbforge itself is killed. Returns its exit status, or -1 with failure
// set when it could not be started (for example an argument list too long).
long RunTool(const wxArrayString& argv, wxString* failure, std::string* errors = nullptr);

// Makes every signal that ends Thumbforge (terminate, interrupt, hang-up,
// quit) end the running tool first. A signal Thumbforge was started to
// ignore stays ignored, for the tools as well.
void EndToolsWithThisProcess();

// What one job did: the thumbnails it placed and what went wrong.
struct Outcome
{
    long placed = 0;
    wxArrayString failures; // reported on standard error; the run then ends with 1
};

// The back ends. Intermediate files go to tempDir (which ends in a
// separator) and are removed when the job ends, whatever happened.
Outcome CutSingleFrame(const Tools& tools, const wxString& input, const wxString& size, const wxString& tempDir,
                       const wxString& outputDir, const wxString& id);
// Methods 10 and above: input seeking to the frame sequence's moments; the
// frame sequence for the thumbnails seeking could not cut.
Outcome CutBySeeking(const Tools& tools, const wxString& input, const wxString& size, long count, double interval,
                     long duration, const wxString& tempDir, const wxString& outputDir, const wxString& id);
// Methods 9 and below: mplayer's keyframe seeking; ffmpeg's accurate seek for
// thumbnails mplayer did not write or wrote as a copy of the one before.
Outcome CutWithPlayer(const Tools& tools, const wxString& input, const wxString& size, long count, long method,
                      double interval, long duration, const wxString& tempDir, const wxString& outputDir,
                      const wxString& id);

// An image id is a plain file name part: no separator, no "..".
bool IdIsPlainName(const wxString& id);

// Bounds of what Thumbforge is asked for.
extern const long MaxCount; // thumbnails a run
extern const long MaxSide;  // pixels either way

// Why the settings cannot be run (empty when they can): an id that is no
// plain name, a count outside 1..MaxCount, a size that is not WxH with both
// in 1..MaxSide (an empty size is no size), a duration below -1.
wxString SettingsProblem(const Settings& settings);

// Why the input cannot be cut (empty when it can): what does not exist or
// cannot be read, and what is not a regular file after the links are
// followed (a folder, a pipe that would block the tools for ever, a device
// that never ends).
wxString InputProblem(const wxString& path);

// The name of the job hand-off file, and the environment variable by which
// a caller names the temporary folder holding it. Without that variable
// Thumbforge reads no hand-off file: a file left behind by another job must
// never redirect a run.
extern const char* const InfoFileName;
extern const char* const TempVariable;

// One whole run after wx is initialised: parse, check, report, cut. Returns
// the exit status: -1 for help, syntax errors and refused settings or input
// (a message on standard error but for help and syntax errors, which the
// parser reports); 1 when the output folder cannot be written or a tool
// cannot be started (a message on standard error); else 0.
int Run(const wxArrayString& args, const LineSink& out = StdoutLine);
}
