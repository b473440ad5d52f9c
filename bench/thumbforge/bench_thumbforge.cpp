// Thumbforge against the bare tool runs it stands for, timed side by side in
// one run (medians of interleaved rounds), 7 thumbnails 160x120:
// - method 0 on a 10-minute 1280x720 H.264 clip against the bare mplayer
//   command (keyframe seeking gives seven distinct frames: no fallback runs);
// - method 10 on a 10-minute 1280x720 H.264 transport stream against seven
//   bare `ffmpeg -ss T -i movie -frames:v 1` runs at the same moments;
// - method 0 on a 20-second H.264 clip with a single keyframe (every mplayer
//   frame is the same, so ffmpeg cuts six of them) against seven bare ffmpeg
//   runs at the player's moments.
#include "DataFolder.h"
#include "Exec.h"
#include "Thumbforge.h"
#include "Tools.h"
#include "Util.h"

#include <wx/dir.h>
#include <wx/filename.h>
#include <wx/init.h>
#include <wx/utils.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace
{
const long kSeconds = 600;
const long kCount = 7;
// Given to Thumbforge after -i and to ThumbnailPath when counting; the two must agree or no
// thumbnail is found.
const char* const kId = "be0c4b1e0c4b1e0c4b1e0c4b1e0c4b1e";

// Wall time of one whole command, including the start of the process. Its output is collected in
// the arrays instead of mixing with the figures. The exit status is not used here; for Thumbforge
// the thumbnail counts show whether a run did its work.
double TimeRun(const wxArrayString& argv)
{
    wxArrayString out, err;
    const auto start = std::chrono::steady_clock::now();
    ExecArgv(argv, &out, &err);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Takes a copy, so sorting leaves the caller's rounds in order. With 9 values it returns the fifth
// smallest, index 4; with an even number it would be the upper of the middle two. The vector must
// not be empty.
double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Collects the names first and removes them afterwards, so the folder does not change while it is
// read. Without wxDIR_DIRS it does not go into subfolders.
void ClearFolder(const wxString& folder)
{
    wxArrayString files;
    wxDir::GetAllFiles(folder, &files, wxEmptyString, wxDIR_FILES);
    for (const wxString& f : files)
        wxRemoveFile(f);
}

int CountThumbnails(const wxString& folder)
{
    int n = 0;
    for (long i = 1; i <= kCount; ++i)
        if (wxFileName::FileExists(Thumbforge::ThumbnailPath(folder, kId, i)))
            ++n;
    return n;
}

// The clips are cached in the build folder: making them takes a while.
bool EnsureClip(const wxString& clip, long seconds, const wxString& size, const std::vector<const char*>& codec)
{
    // A cached clip is recognised by its name alone. After a change of the codec options, delete
    // the old clip or give it another name, or the old one stays in use.
    if (wxFileName::FileExists(clip))
        return true;
    std::printf("making the %ld-second %s clip %s (cached for later runs)...\n", seconds, (const char*)size.utf8_str(),
                (const char*)wxFileName(clip).GetFullName().utf8_str());
    std::fflush(stdout);
    // ffmpeg writes under another name and the clip is renamed only on success, so an interrupted
    // run cannot leave half a clip that passes for a cached one. The ending ".part" tells ffmpeg
    // no format, which is why each codec list must name one with -f.
    const wxString partial = clip + ".part";
    wxArrayString argv;
    for (const char* a : {"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i"})
        argv.Add(a);
    // A generated test picture at 25 frames a second: 600 seconds make 15,000 frames.
    argv.Add(wxString::Format("testsrc=duration=%ld:size=%s:rate=25", seconds, size));
    for (const char* a : codec)
        argv.Add(a);
    argv.Add(partial);
    if (ExecArgv(argv) != 0)
        return false;
    return wxRenameFile(partial, clip, true);
}

// Seven bare ffmpeg runs, one frame each, input seeking to each moment.
double TimeBareSeeks(const wxString& ffmpeg, const wxString& clip, const std::vector<double>& moments,
                     const wxString& tempDir)
{
    // Adds up the runs only; putting the arguments together is not timed.
    double total = 0;
    for (size_t k = 0; k < moments.size(); ++k)
    {
        wxArrayString argv;
        // The order matters: -ss before -i seeks in the input, while after it ffmpeg would decode
        // everything up to the moment and make the bare side far slower.
        for (const char* a : {"-nostdin", "-y", "-ss"})
            argv.Add(a);
        argv.Insert(ffmpeg, 0);
        // Writes a decimal point whatever the locale, as ffmpeg expects: 85.714, never 85,714.
        argv.Add(wxString::FromCDouble(moments[k], 3));
        for (const char* a : {"-i"})
            argv.Add(a);
        argv.Add(clip);
        for (const char* a : {"-frames:v", "1", "-s", "160x120", "-f", "image2"})
            argv.Add(a);
        argv.Add(tempDir + wxString::Format("bare%zu.bmp", k + 1));
        total += TimeRun(argv);
    }
    return total;
}
}

int main(int argc, char** argv)
{
    const wxString benchDir = wxString::FromUTF8(RS_BENCH_DIR);
    const wxString programDir = wxString::FromUTF8(RS_PROGRAM_DIR);
    // A home of its own, so Thumbforge's data folder is made here.
    const wxString home = benchDir + "/home";
    wxFileName::Mkdir(home, 0777, wxPATH_MKDIR_FULL);
    // Must come before wxWidgets starts and before DataFolder::Resolve, so that both find the new
    // home.
    setenv("HOME", home.utf8_str(), 1);
    unsetenv("XDG_DOCUMENTS_DIR");

    wxInitializer init(argc, argv);
    if (!init.IsOk())
        return 2;

    const wxString clip = benchDir + "/clip-600s-1280x720.mp4";
    const wxString ts = benchDir + "/clip-600s-1280x720.m2ts";
    const wxString single = benchDir + "/clip-20s-1280x720-one-keyframe.mp4";
    // Shared by the three clips. The test source gives RGB frames, so the pixel format is set to
    // get ordinary 4:2:0 video.
    const std::vector<const char*> x264 = {"-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p"};
    // Adds the options that differ per clip, above all the keyframe distance. At 25 frames a
    // second, -g 250 means at most 10 seconds between keyframes and -g 25 one second. The short
    // clip has 20 * 25 = 500 frames, so with -g 100000 and scene cuts switched off only its first
    // frame is a keyframe.
    auto with = [&](std::vector<const char*> extra) {
        std::vector<const char*> all = x264;
        all.insert(all.end(), extra.begin(), extra.end());
        return all;
    };
    // A broadcast or camcorder stream has a keyframe every second or less.
    if (!EnsureClip(clip, kSeconds, "1280x720", with({"-g", "250", "-f", "mp4"})) ||
        !EnsureClip(ts, kSeconds, "1280x720", with({"-g", "25", "-f", "mpegts"})) ||
        !EnsureClip(single, 20, "1280x720", with({"-g", "100000", "-keyint_min", "100000", "-sc_threshold", "0",
                                                  "-f", "mp4"})))
    {
        std::fprintf(stderr, "could not make the clips with ffmpeg\n");
        return 1;
    }
    DataFolder::Set(DataFolder::Resolve());
    const wxString tempDir = TempDir();
    wxFileName::Mkdir(tempDir, 0777, wxPATH_MKDIR_FULL);
    const wxString out = benchDir + "/out";
    wxFileName::Mkdir(out, 0777, wxPATH_MKDIR_FULL);

    // The Thumbforge command line for one movie, the movie itself last. Size, count, id and output
    // folder are the same in each job, so the three cases differ only in method, length and clip.
    auto job = [&](long method, long seconds, const wxString& movie) {
        wxArrayString a;
        a.Add(programDir + "/cores/Thumbforge");
        for (const wxString& s : {wxString("-a"), wxString("Reelshelf.app"), wxString("-m"),
                                  wxString::Format("%ld", method), wxString("-d"), wxString::Format("%ld", seconds),
                                  wxString("-c"), wxString::Format("%ld", kCount), wxString("-s"),
                                  wxString("160x120"), wxString("-o"), out, wxString("-i"), wxString(kId), movie})
            a.Add(s);
        return a;
    };
    const wxString mplayer = FindTool("mplayer", programDir + "/cores");
    const wxString found = FindTool("ffmpeg", programDir + "/cores");
    const wxString ffmpeg = found.empty() ? wxString("ffmpeg") : found;
    // Built by Thumbforge's own function, so the bare command keeps in step with that code. The
    // step between thumbnails is 600 / 7, about 85.714 seconds.
    const wxArrayString bare = Thumbforge::PlayerArgv(mplayer.empty() ? wxString("mplayer") : mplayer, clip,
                                                      "160x120", kCount, 0,
                                                      static_cast<double>(kSeconds) / kCount, tempDir);
    const wxArrayString method0 = job(0, kSeconds, clip);
    const wxArrayString method10 = job(10, kSeconds, ts);
    const wxArrayString singleJob = job(0, 20, single);
    std::vector<double> tsMoments, singleMoments;
    for (long n = 1; n <= kCount; ++n)
    {
        // The two helpers count differently: SequenceMoment takes n from 1, PlayerStart from 0.
        // The step for the short clip is 20 / 7, about 2.857 seconds.
        tsMoments.push_back(Thumbforge::SequenceMoment(n, static_cast<double>(kSeconds) / kCount));
        singleMoments.push_back(static_cast<double>(Thumbforge::PlayerStart(n - 1, 20.0 / kCount)));
    }

    // Warm the file cache and the dynamic loader.
    ClearFolder(out);
    TimeRun(method0);
    TimeRun(bare);
    ClearFolder(out);
    TimeRun(method10);
    ClearFolder(out);
    TimeRun(singleJob);
    TimeBareSeeks(ffmpeg, ts, tsMoments, tempDir);
    TimeBareSeeks(ffmpeg, single, singleMoments, tempDir);

    const int rounds = 9;
    std::vector<double> tf, mp, tf10, ff10, tf1, ff1;
    // Each starts at the full count and can only fall, so the worst round is reported: a single
    // round with 5 thumbnails prints 5 of 7.
    int made = kCount, made10 = kCount, made1 = kCount;
    for (int i = 0; i < rounds; ++i)
    {
        // Emptied before each Thumbforge run, outside the timing, so the count after it sees only
        // what that run made.
        ClearFolder(out);
        tf.push_back(TimeRun(method0));
        made = std::min(made, CountThumbnails(out));
        // The bare run follows its Thumbforge run in the same round, so a machine that slows down
        // over time weighs on both sides alike.
        mp.push_back(TimeRun(bare));

        ClearFolder(out);
        tf10.push_back(TimeRun(method10));
        made10 = std::min(made10, CountThumbnails(out));
        // These frames go to the temp folder, not to out, so they cannot be counted as thumbnails.
        ff10.push_back(TimeBareSeeks(ffmpeg, ts, tsMoments, tempDir));

        ClearFolder(out);
        tf1.push_back(TimeRun(singleJob));
        made1 = std::min(made1, CountThumbnails(out));
        ff1.push_back(TimeBareSeeks(ffmpeg, single, singleMoments, tempDir));
    }
    ClearFolder(out);

    const double tfMed = Median(tf), mpMed = Median(mp);
    const double tf10Med = Median(tf10), ff10Med = Median(ff10), tf1Med = Median(tf1), ff1Med = Median(ff1);
    std::printf("%ld thumbnails 160x120, median of %d interleaved rounds\n", kCount, rounds);
    std::printf("%lds 1280x720 H.264 mp4, keyframe every 10 s:\n", kSeconds);
    std::printf("  Thumbforge method 0:          %.3f s (thumbnails made: %d of %ld)\n", tfMed, made, kCount);
    std::printf("  bare mplayer command:         %.3f s\n", mpMed);
    std::printf("%lds 1280x720 H.264 transport stream, keyframe every second:\n", kSeconds);
    std::printf("  Thumbforge method 10:         %.3f s (thumbnails made: %d of %ld)\n", tf10Med, made10, kCount);
    std::printf("  7 bare ffmpeg -ss T -i runs:  %.3f s\n", ff10Med);
    std::printf("20s 1280x720 H.264 mp4, a single keyframe:\n");
    std::printf("  Thumbforge method 0:          %.3f s (thumbnails made: %d of %ld)\n", tf1Med, made1, kCount);
    std::printf("  7 bare ffmpeg -ss T -i runs:  %.3f s\n", ff1Med);
    // Each ratio divides two medians, so 1.2 s against 1.0 s prints 1.20. The targets are only
    // printed; missing one does not change the exit code.
    std::printf("ratios: thumbforge_m0/mplayer=%.2f (target < 1.3) thumbforge_m10_ts/ffmpeg_seeks=%.2f (target < 1.5) "
                "thumbforge_one_keyframe/ffmpeg_seeks=%.2f (target < 2)\n",
                tfMed / mpMed, tf10Med / ff10Med, tf1Med / ff1Med);
    return 0;
}
