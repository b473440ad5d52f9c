#pragma once

// The line protocol between Reelshelf and its media worker. One request per
// line on the worker's standard input, one reply per line on its standard
// output; fields are separated by tabs, and a tab, line feed, carriage
// return or backslash inside a field is written as \t, \n, \r or \\. Paths
// are file-name bytes, passed through unchanged otherwise.
//
//   worker -> client, once at start:  ready <version>
//   probe <limit ms> <path>
//   probe <limit ms> <path> <strip limit ms> <count> <width> <height> <folder> <id>
//       probes; with the strip fields it also cuts the strip when the set
//       <folder>/<id>_01.jpg ... _<count>.jpg is not whole, with the length
//       the probe found, and then sends a strip reply after the probe reply
//   strip <limit ms> <path> <duration> <count> <width> <height> <folder> <id>
//       cuts the strip (duration in whole seconds, -1 unknown)
//   quit
//
//   probe <status> <message> <length µs or -1> <container> <report> <strip>
//       strip: "none" (not asked), "present" (the set is whole), "cut" (a
//       strip reply follows) or "novideo"
//   strip <status> <message> <numbers written, comma-separated>
//
// Status words: ok, novideo, unreadable (no demuxer or decoder could read
// it), timeout (the worker ran out of its own time), failed (anything else;
// the message says what), bad (the request itself).

#include <cstddef>
#include <string>
#include <vector>

namespace mediaworker
{
constexpr int kProtocolVersion = 1;
// Longest request line the worker reads; longer ones are refused whole.
constexpr size_t kMaxRequestLine = 64 * 1024;
// Longest path or folder a request carries (PATH_MAX).
constexpr size_t kMaxPath = 4096;
// Longest reply line the client reads (a report with many chapters or tags).
constexpr size_t kMaxReplyLine = 8 * 1024 * 1024;
// Most thumbnails one strip may ask for.
constexpr int kMaxCount = 999;
// Largest thumbnail side.
constexpr int kMaxSide = 4096;

enum class Status
{
    Ok,
    NoVideo,
    Unreadable,
    TimedOut,  // ran out of time (the worker said so, or it was ended for it)
    Failed,
    BadRequest,
    Crashed,     // the worker died on this file (signal, exit, broken reply)
    OutOfMemory, // the worker hit its memory limit on this file
    Stopped,     // ended from outside (Stop)
    Unavailable, // no worker could be started
};

const char* StatusWord(Status status);
Status StatusFromWord(const std::string& word);

std::string Escape(const std::string& field);
// False for a backslash not followed by one of t n r \.
bool Unescape(const std::string& field, std::string& out);

// Fields joined by tabs, each escaped; no line end.
std::string JoinFields(const std::vector<std::string>& fields);
// False when a field's escapes are broken.
bool SplitFields(const std::string& line, std::vector<std::string>& fields);

// What a strip needs besides the movie.
struct StripTarget
{
    int count = 0;
    int width = 0;  // 0 and 0: the movie's own size
    int height = 0;
    std::string folder; // the style folder, existing
    std::string id;     // a plain file-name part
};

struct StripResult
{
    Status status = Status::Ok;
    bool asked = false;   // a strip was asked for
    bool present = false; // the set was whole already (nothing cut)
    std::vector<int> written;
    std::string message;
};

struct ProbeResult
{
    Status status = Status::Ok;
    std::string message;
    long long lengthUs = -1; // the length the report gives, -1 when none
    std::string container;
    std::string report; // the input report, as ffmpeg -i prints it
    StripResult strip;
};

// Thumbnail n's file name: <id>_NN.jpg (three digits above 99).
std::string ThumbnailName(const std::string& id, int n);
// An id that can name files in the style folder: not empty, no '/', no "..".
bool IsPlainId(const std::string& id);

// The moments of the strip in seconds, as the snapper takes them: with
// interval = duration / count, thumbnail 1 at 4 s (0 when the interval is 4 s
// or less), thumbnail n >= 2 at (n - 1) x interval, truncated to whole
// seconds. A duration of 0 gives one moment, 0.
std::vector<double> StripMoments(long duration, int count);

// The snapper's rule for a frame that shows nothing: the luma's spread from
// the 5th to the 95th percentile is under 16 levels, judged on a picture cut
// down to a width of at least 64 (steps of 2, 4 or 8) as a JPEG decoder would.
// grey is width x height bytes.
int LumaSpread(const unsigned char* grey, int width, int height);
bool IsNearlyUniform(const unsigned char* grey, int width, int height);
}
