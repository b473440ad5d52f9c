// Thumbforge against the bare mplayer command it runs: a 10-minute 1280x720
// clip, 7 thumbnails with method 0, both timed in the same run (medians of
// interleaved rounds). The method-10 time (ffmpeg frame sequence, which
// decodes the whole movie) is printed for the same clip.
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
const char* const kId = "be0c4b1e0c4b1e0c4b1e0c4b1e0c4b1e";

double TimeRun(const wxArrayString& argv)
{
    wxArrayString out, err;
    const auto start = std::chrono::steady_clock::now();
    ExecArgv(argv, &out, &err);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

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

// The clip is cached in the build folder: making it takes a while.
bool EnsureClip(const wxString& clip)
{
    if (wxFileName::FileExists(clip))
        return true;
    std::printf("making the %ld-second 1280x720 clip (cached for later runs)...\n", kSeconds);
    std::fflush(stdout);
    const wxString partial = clip + ".part.mp4";
    wxArrayString argv;
    for (const char* a : {"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i"})
        argv.Add(a);
    argv.Add(wxString::Format("testsrc=duration=%ld:size=1280x720:rate=25", kSeconds));
    for (const char* a : {"-c:v", "libx264", "-preset", "ultrafast", "-g", "250", "-pix_fmt", "yuv420p"})
        argv.Add(a);
    argv.Add(partial);
    if (ExecArgv(argv) != 0)
        return false;
    return wxRenameFile(partial, clip, true);
}
}

int main(int argc, char** argv)
{
    const wxString benchDir = wxString::FromUTF8(RS_BENCH_DIR);
    const wxString programDir = wxString::FromUTF8(RS_PROGRAM_DIR);
    // A home of its own, so Thumbforge's data folder is made here.
    const wxString home = benchDir + "/home";
    wxFileName::Mkdir(home, 0777, wxPATH_MKDIR_FULL);
    setenv("HOME", home.utf8_str(), 1);
    unsetenv("XDG_DOCUMENTS_DIR");

    wxInitializer init(argc, argv);
    if (!init.IsOk())
        return 2;

    const wxString clip = benchDir + "/clip-600s-1280x720.mp4";
    if (!EnsureClip(clip))
    {
        std::fprintf(stderr, "could not make the clip with ffmpeg\n");
        return 1;
    }
    DataFolder::Set(DataFolder::Resolve());
    const wxString tempDir = TempDir();
    wxFileName::Mkdir(tempDir, 0777, wxPATH_MKDIR_FULL);
    const wxString out = benchDir + "/out";
    wxFileName::Mkdir(out, 0777, wxPATH_MKDIR_FULL);

    auto job = [&](long method) {
        wxArrayString a;
        a.Add(programDir + "/cores/Thumbforge");
        for (const wxString& s : {wxString("-a"), wxString("Reelshelf.app"), wxString("-m"),
                                  wxString::Format("%ld", method), wxString("-d"), wxString::Format("%ld", kSeconds),
                                  wxString("-c"), wxString::Format("%ld", kCount), wxString("-s"),
                                  wxString("160x120"), wxString("-o"), out, wxString("-i"), wxString(kId), clip})
            a.Add(s);
        return a;
    };
    const wxString mplayer = FindTool("mplayer", programDir + "/cores");
    const wxArrayString bare = Thumbforge::PlayerArgv(mplayer.empty() ? wxString("mplayer") : mplayer, clip,
                                                      "160x120", kCount, 0,
                                                      static_cast<double>(kSeconds) / kCount, tempDir);
    const wxArrayString method0 = job(0);

    // Warm the file cache and the dynamic loader.
    ClearFolder(out);
    TimeRun(method0);
    TimeRun(bare);

    const int rounds = 9;
    std::vector<double> tf, mp;
    int made = kCount;
    for (int i = 0; i < rounds; ++i)
    {
        ClearFolder(out);
        tf.push_back(TimeRun(method0));
        made = std::min(made, CountThumbnails(out));
        mp.push_back(TimeRun(bare));
    }
    ClearFolder(out);
    const double t10 = TimeRun(job(10));
    const int made10 = CountThumbnails(out);

    const double tfMed = Median(tf), mpMed = Median(mp);
    std::printf("clip: %lds 1280x720 H.264, %ld thumbnails 160x120, median of %d interleaved rounds\n", kSeconds,
                kCount, rounds);
    std::printf("Thumbforge method 0:   %.3f s (thumbnails made: %d of %ld)\n", tfMed, made, kCount);
    std::printf("bare mplayer command:  %.3f s\n", mpMed);
    std::printf("Thumbforge method 10:  %.3f s (thumbnails made: %d of %ld)\n", t10, made10, kCount);
    std::printf("ratios: thumbforge_m0/mplayer=%.2f (target < 1.3) thumbforge_m10/mplayer=%.1f\n", tfMed / mpMed,
                t10 / mpMed);
    return 0;
}
