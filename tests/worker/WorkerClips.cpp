/*
 * Makes small movies, sound files and pictures for tests by running ffmpeg, a shell or mkvmerge,
 * and reads back from JPEG thumbnails what those clips should show. A table maps each clip name to
 * a recipe, and a clip is made when its path is first asked for, then found again in one folder
 * kept for the life of the process. Many clips carry their frame number as blocks along the top,
 * so the writing side and the reading side must agree on block size, strip height and 25 frames
 * per second.
 */
#include "WorkerClips.h"

#include "TestSupport.h"
#include "Thumbforge.h"

#include <gtest/gtest.h>
#include <wx/filename.h>

#include <functional>
#include <map>

namespace workertest
{
namespace
{
// The frame number in 12 white-or-black blocks of 26 x 40 pixels along the
// top of a 320 x 240 picture: block b is white when bit b is set.
const int kStampBits = 12;
// Twelve blocks of 26 pixels take 312 of the 320 columns. Twelve bits count to 4095, about 163 s
// at 25 frames per second, so the longest clip here (120 s, 3000 frames) does not wrap.
const int kStampBlock = 26;

// Block b is drawn on frames where floor(n / 2^b) is odd: frame 5 turns on blocks 0 and 2. The
// single quotes keep the commas of the expression from ending the filter.
wxString StampFilter()
{
    // The black strip goes down first, or the bright parts of testsrc would read as set bits.
    wxString stamp = "drawbox=x=0:y=0:w=320:h=40:c=black:t=fill";
    for (int b = 0; b < kStampBits; ++b)
        stamp += wxString::Format(",drawbox=x=%d:y=0:w=%d:h=40:c=white:t=fill:enable='mod(floor(n/%d),2)'",
                                  kStampBlock * b, kStampBlock, 1 << b);
    return stamp;
}

const wxString kH264 = "-c:v libx264 -preset ultrafast -pix_fmt yuv420p";

// Cuts at spaces and drops empty pieces, so an empty text adds no arguments. There is no quoting:
// an output argument cannot hold a space.
wxArrayString Words(const wxString& text)
{
    wxArrayString words;
    for (const wxString& w : wxSplit(text, ' '))
        if (!w.empty())
            words.Add(w);
    return words;
}

// ffmpeg with test sources: video (testsrc, stamped, then `filter`) of
// `seconds`, a sine tone when audio, then the output arguments.
bool Ffmpeg(const wxString& out, double seconds, bool video, bool audio, const wxString& filter,
            const wxString& outputArgs)
{
    // -nostdin keeps ffmpeg off the test's input, and -y lets it overwrite without asking.
    wxArrayString argv = testsupport::Argv({"ffmpeg", "-nostdin", "-loglevel", "error", "-y"});
    if (video)
    {
        argv.Add("-f");
        argv.Add("lavfi");
        argv.Add("-i");
        argv.Add(wxString::Format("testsrc=duration=%g:size=320x240:rate=25", seconds));
    }
    if (audio)
    {
        argv.Add("-f");
        argv.Add("lavfi");
        argv.Add("-i");
        argv.Add(wxString::Format("sine=frequency=440:duration=%g", seconds));
    }
    // The filter follows the inputs because it is an output option. The stamp comes first in the
    // chain, so a caller's filter can paint over it, as the black openings do.
    if (video)
    {
        argv.Add("-vf");
        argv.Add(filter.empty() ? StampFilter() : StampFilter() + "," + filter);
    }
    for (const wxString& w : Words(outputArgs))
        argv.Add(w);
    argv.Add(out);
    return testsupport::Run(argv) == 0 && wxFileExists(out);
}

// Black with a white top-left quarter, stored with a rotation.
bool Rotated(const wxString& out, const wxString& folder, int degrees)
{
    // One unturned source serves the three rotations and is made by whichever is asked for first.
    // It has no stamp; the place of the white quarter, as QuarterLevels sees it, tells the turn.
    const wxString plain = folder + "/unturned.mp4";
    if (!wxFileExists(plain) &&
        testsupport::Run(testsupport::Argv(
            {"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
             "color=c=black:s=320x240:d=3,drawbox=x=0:y=0:w=160:h=120:c=white:t=fill", "-c:v", "libx264", "-preset",
             "ultrafast", "-pix_fmt", "yuv420p", plain})) != 0)
        return false;
    // The stream is copied, not encoded again, so the stored picture stays the same and only the
    // rotation differs.
    return testsupport::Run(testsupport::Argv({"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-i", plain, "-c",
                                               "copy", "-metadata:s:v:0",
                                               wxString::Format("rotate=%d", degrees), out})) == 0;
}

struct ClipRecipe
{
    // Reported by ClipSeconds but not handed to make: the recipe repeats the length itself, so
    // change both together.
    double seconds;
    // Writes the clip to out and returns false on failure; folder is where helper files such as
    // the cover picture go.
    std::function<bool(const wxString& out, const wxString& folder)> make;
};

// The key is also the file name, and its extension picks ffmpeg's container unless the recipe
// gives -f.
const std::map<std::string, ClipRecipe>& Recipes()
{
    static const std::map<std::string, ClipRecipe> recipes = {
        {"plain.avi", {3, [](const wxString& o, const wxString&) { return Ffmpeg(o, 3, true, true, "", ""); }}},
        {"h264.mp4",
         {5, [](const wxString& o, const wxString&) { return Ffmpeg(o, 5, true, true, "", kH264); }}},
        {"vp8.webm",
         {4, [](const wxString& o, const wxString&) {
              return Ffmpeg(o, 4, true, true, "", "-c:v libvpx -deadline realtime -cpu-used 8 -c:a libopus");
          }}},
        {"program.mpg",
         {6, [](const wxString& o, const wxString&) {
              return Ffmpeg(o, 6, true, true, "", "-c:v mpeg2video -c:a mp2 -f vob");
          }}},
        // A transport stream (seeks by bytes) with a keyframe each second.
        {"stream.m2ts",
         {20, [](const wxString& o, const wxString&) {
              return Ffmpeg(o, 20, true, true, "", kH264 + " -g 25 -f mpegts");
          }}},
        {"flash.flv", {3, [](const wxString& o, const wxString&) { return Ffmpeg(o, 3, true, true, "", kH264); }}},
        // Two sound tracks: only the first is described.
        {"two tracks.mkv",
         {3, [](const wxString& o, const wxString&) {
              // Built by hand because Ffmpeg() adds at most one sound input. The -map options are
              // needed, since ffmpeg by default takes a single sound stream. This clip carries no
              // stamp.
              wxArrayString argv = testsupport::Argv(
                  {"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                   "testsrc=duration=3:size=320x240:rate=25", "-f", "lavfi", "-i", "sine=frequency=440:duration=3",
                   "-f", "lavfi", "-i", "anoisesrc=duration=3:sample_rate=22050", "-map", "0", "-map", "1", "-map",
                   "2", "-c:a:1", "mp2"});
              for (const wxString& w : Words(kH264))
                  argv.Add(w);
              argv.Add(o);
              return testsupport::Run(argv) == 0;
          }}},
        // Six channels in an AVI, which stores no channel layout.
        {"six channels.avi",
         {2, [](const wxString& o, const wxString&) {
              return Ffmpeg(o, 2, true, true, "", "-af pan=6c|c0=c0|c1=c0|c2=c0|c3=c0|c4=c0|c5=c0 -c:a pcm_s16le");
          }}},
        {"audio only.mp4", {6, [](const wxString& o, const wxString&) { return Ffmpeg(o, 6, false, true, "", ""); }}},
        // Music with a cover picture: a video stream that is no video.
        {"cover.mp3",
         {3, [](const wxString& o, const wxString& folder) {
              // testsrc has no duration here and would run on without end; -frames:v 1 stops it.
              const wxString cover = folder + "/cover.jpg";
              if (testsupport::Run(testsupport::Argv({"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f",
                                                      "lavfi", "-i", "testsrc=size=200x200", "-frames:v", "1",
                                                      cover})) != 0)
                  return false;
              return testsupport::Run(testsupport::Argv(
                         {"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                          "sine=frequency=440:duration=3", "-i", cover, "-map", "0", "-map", "1", "-c:v", "mjpeg",
                          "-disposition:v", "attached_pic", "-id3v2_version", "3", o})) == 0;
          }}},
        {"picture.jpg",
         {0, [](const wxString& o, const wxString&) {
              // Only frame 0 is kept, so the stamp is all black and reads as 0.
              return Ffmpeg(o, 1, true, false, "", "-frames:v 1");
          }}},
        // Non-ASCII tags: they must come through as they are.
        {"tagged.mkv",
         {3, [](const wxString& o, const wxString&) {
              // The title must stay free of spaces, as Words() would split it into separate
              // arguments.
              return Ffmpeg(o, 3, true, true, "",
                            kH264 + wxString::FromUTF8(" -metadata title=F\xc3\xaate\xe6\x97\xa5\xe6\x9c\xac "
                                                       "-metadata:s:a:0 language=jpn"));
          }}},
        // Keyframes 10 s apart: a strip cut at keyframes shows other moments.
        {"keyframes 10 s.mp4",
         {30, [](const wxString& o, const wxString&) {
              // With scene-cut keyframes turned off, the 750 frames have keyframes at 0, 250 and
              // 500 only.
              return Ffmpeg(o, 30, true, false, "", kH264 + " -g 250 -keyint_min 250 -sc_threshold 0");
          }}},
        // A black opening of 5 s (the stamp hidden too).
        {"black opening.mp4",
         {20, [](const wxString& o, const wxString&) {
              return Ffmpeg(o, 20, true, true, "drawbox=x=0:y=0:w=320:h=240:c=black:t=fill:enable='lt(t,5)'",
                            kH264 + " -g 25");
          }}},
        // 41.32 s of black, keyframes every 2.5 s: the picture starts between two keyframes.
        {"long black.mp4",
         {120, [](const wxString& o, const wxString&) {
              // Frame 1033 is the first with a picture (1033 / 25 = 41.32 s); the keyframes around
              // it are frames 992 and 1054.
              return Ffmpeg(o, 120, true, false, "drawbox=x=0:y=0:w=320:h=240:c=black:t=fill:enable='lt(n,1033)'",
                            kH264 + " -g 62 -keyint_min 62 -sc_threshold 0");
          }}},
        // A phone's upright movie: stored turned, with a display matrix.
        {"rotated 90.mp4", {3, [](const wxString& o, const wxString& f) { return Rotated(o, f, 90); }}},
        {"rotated 180.mp4", {3, [](const wxString& o, const wxString& f) { return Rotated(o, f, 180); }}},
        {"rotated 270.mp4", {3, [](const wxString& o, const wxString& f) { return Rotated(o, f, 270); }}},
        // As browsers record: written to a pipe, so no length and no cues.
        {"browser.webm",
         {12, [](const wxString& o, const wxString&) {
              // ffmpeg cannot seek back in its standard output to fill in the length. The path and
              // filter come in as $1 and $2, so their spaces and quotes need no escaping; the
              // extra "sh" argument fills $0.
              const wxString script = "ffmpeg -nostdin -loglevel error -f lavfi -i "
                                      "testsrc=duration=12:size=320x240:rate=25 -f lavfi -i sine=duration=12 -vf \"$2\" "
                                      "-c:v libvpx -deadline realtime -cpu-used 8 -g 30 -c:a libopus -f webm - > \"$1\"";
              return testsupport::Run(testsupport::Argv({"/bin/sh", "-c", script, "sh", o, StampFilter()})) == 0;
          }}},
        // Written by another muxer than ffmpeg's.
        {"mkvmerge.mkv",
         {10, [](const wxString& o, const wxString& folder) {
              const wxString source = folder + "/for mkvmerge.mp4";
              return Ffmpeg(source, 10, true, true, "", kH264 + " -g 50 -c:a aac") &&
                     testsupport::Run(testsupport::Argv({"mkvmerge", "-q", "-o", o, source})) == 0;
          }}},
    };
    return recipes;
}

// Made on the first call and shared by later ones, which is what lets Clip() find files it has
// already made.
wxString ClipFolder()
{
    static wxString folder;
    if (folder.empty())
        folder = testsupport::MakeTempFolder("clips");
    return folder;
}
}

// Filled once in the map's sorted order; listing the names makes no clip.
const std::vector<std::string>& ClipNames()
{
    static std::vector<std::string> names;
    if (names.empty())
        for (const auto& r : Recipes())
            names.push_back(r.first);
    return names;
}

wxString Clip(const std::string& name)
{
    const auto it = Recipes().find(name);
    if (it == Recipes().end())
    {
        ADD_FAILURE() << "no clip named " << name;
        return wxString();
    }
    const wxString path = ClipFolder() + "/" + wxString::FromUTF8(name.c_str());
    // An existing file is returned as it is; the recipe runs only when there is none. ADD_FAILURE
    // does not end the test, so callers go on with an empty path.
    if (!wxFileExists(path) && !it->second.make(path, ClipFolder()))
    {
        ADD_FAILURE() << "could not make " << name;
        return wxString();
    }
    return path;
}

// An unknown name gives 0 without a test failure, the same answer as for a picture.
double ClipSeconds(const std::string& name)
{
    const auto it = Recipes().find(name);
    return it == Recipes().end() ? 0 : it->second.seconds;
}

std::string WorkerProgram()
{
    return Bytes(testsupport::ProgramDir() + "/cores/MediaWorker");
}

mediaworker::WorkerClient::Options WorkerOptions()
{
    mediaworker::WorkerClient::Options options;
    options.program = WorkerProgram();
    return options;
}

std::string Bytes(const wxString& path)
{
    const wxCharBuffer b = path.fn_str();
    // The buffer holds null when the name cannot be converted, and a std::string must not be built
    // from null.
    return b.data() ? std::string(b.data()) : std::string();
}

// Samples one pixel at the middle of each block, scaled to the thumbnail. At 80 x 60 the row is 5
// and block 0 is read at column 13 * 80 / 320 = 3. Blocks 0 and 2 white give 5, so 0.2 s. A wholly
// black picture gives 0, just like the first frame.
double StampTime(const wxString& jpg)
{
    Thumbforge::GreyFrame frame;
    if (!Thumbforge::DecodeJpegGrey(jpg, frame))
        return -1;
    const int y = frame.height / 12;
    long number = 0;
    for (int b = 0; b < kStampBits; ++b)
    {
        const int x = (kStampBlock * b + kStampBlock / 2) * frame.width / 320;
        if (frame.pixels[static_cast<size_t>(y) * frame.width + x] > 128)
            number |= 1L << b;
    }
    return number / 25.0;
}

void JpegSize(const wxString& jpg, int& width, int& height)
{
    width = height = -1;
    // Walks the segments from just after the two-byte start marker. The loop bound keeps the size
    // bytes, up to i + 8, inside the data.
    const std::string bytes = testsupport::ReadFile(jpg);
    // The frame header (SOF0..SOF2) holds the size.
    for (size_t i = 2; i + 9 < bytes.size();)
    {
        // Each segment must begin with 0xFF; otherwise the walk has lost its place and the size
        // stays -1 x -1.
        if (static_cast<unsigned char>(bytes[i]) != 0xFF)
            return;
        const unsigned char marker = static_cast<unsigned char>(bytes[i + 1]);
        const size_t length = (static_cast<unsigned char>(bytes[i + 2]) << 8) | static_cast<unsigned char>(bytes[i + 3]);
        if (marker >= 0xC0 && marker <= 0xC2)
        {
            // Marker, length and sample precision take five bytes, then come height and width,
            // high byte first: 0x00 0xF0 is 240.
            height = (static_cast<unsigned char>(bytes[i + 5]) << 8) | static_cast<unsigned char>(bytes[i + 6]);
            width = (static_cast<unsigned char>(bytes[i + 7]) << 8) | static_cast<unsigned char>(bytes[i + 8]);
            return;
        }
        // The stored length counts its own two bytes but not the two of the marker.
        i += 2 + length;
    }
}

std::vector<int> QuarterLevels(const wxString& jpg)
{
    Thumbforge::GreyFrame frame;
    if (!Thumbforge::DecodeJpegGrey(jpg, frame))
        return {};
    std::vector<long> sums(4, 0), counts(4, 0);
    for (int y = 0; y < frame.height; ++y)
        for (int x = 0; x < frame.width; ++x)
        {
            // Row half times two plus column half: in an 80 x 60 picture, pixel (50, 10) gives 0 *
            // 2 + 1 = 1, top right.
            const int q = (y * 2 / frame.height) * 2 + (x * 2 / frame.width);
            sums[q] += frame.pixels[static_cast<size_t>(y) * frame.width + x];
            ++counts[q];
        }
    std::vector<int> levels;
    // A picture one pixel wide or high leaves quarters without pixels; they get 0 instead of a
    // division by zero.
    for (int q = 0; q < 4; ++q)
        levels.push_back(counts[q] ? static_cast<int>(sums[q] / counts[q]) : 0);
    return levels;
}

// False also when the JPEG cannot be decoded, so false alone does not prove that there is a
// picture.
bool LooksBlank(const wxString& jpg)
{
    Thumbforge::GreyFrame frame;
    return Thumbforge::DecodeJpegGrey(jpg, frame) && Thumbforge::IsNearlyUniform(frame);
}
}
