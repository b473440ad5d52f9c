// Probing cost: GetVideoInfoFromFile against a bare `ffmpeg -i` of the same
// clips, side by side in one run. The probe's own work (stat, times, event
// dispatching while waiting, three regular expressions) must stay small next
// to ffmpeg's start-up.
#include "Exec.h"
#include "VideoInfoProcess.h"

#include <wx/filename.h>
#include <wx/init.h>
#include <wx/log.h>
#include <wx/stopwatch.h>
#include <wx/utils.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

extern char** environ;

namespace
{
// The baseline: spawn, read the whole report from stderr, reap.
bool BareProbe(const std::string& ffmpeg, const std::string& clip)
{
    // fds[0] is the end read here, fds[1] the end that becomes ffmpeg's stderr.
    int fds[2];
    if (pipe(fds) != 0)
        return false;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    // The child carries these actions out in the order added, so the write end must be copied to
    // stderr before both pipe ends are closed.
    posix_spawn_file_actions_adddup2(&fa, fds[1], 2);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addclose(&fa, fds[0]);
    posix_spawn_file_actions_addclose(&fa, fds[1]);
    std::vector<char*> argv = {const_cast<char*>(ffmpeg.c_str()), const_cast<char*>("-i"),
                               const_cast<char*>(clip.c_str()), nullptr};
    pid_t pid = 0;
    // posix_spawn takes the path as given, without a PATH search, and returns the error number
    // itself.
    const int rc = posix_spawn(&pid, ffmpeg.c_str(), &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    // The parent's copy of the write end has to go before the loop below; while it stays open,
    // read never reports the end of the report.
    close(fds[1]);
    if (rc != 0)
    {
        close(fds[0]);
        return false;
    }
    std::string report;
    char buf[8192];
    ssize_t n;
    // Reading until the end also keeps ffmpeg from blocking on a full pipe.
    while ((n = read(fds[0], buf, sizeof buf)) > 0)
        report.append(buf, static_cast<size_t>(n));
    close(fds[0]);
    int status = 0;
    // The exit status is collected but not judged, as ffmpeg ends with an error when given no
    // output file. A "Duration:" line in the report is what counts as success.
    waitpid(pid, &status, 0);
    return report.find("Duration:") != std::string::npos;
}
}

int main(int argc, char** argv)
{
    wxInitializer init(argc, argv);
    if (!init.IsOk())
        return 2;
    delete wxLog::SetActiveTarget(new wxLogStderr);

    const int clips = 50;
    const int rounds = 3;
    // CreateTempFileName leaves a real file behind, which is removed so that a folder can take its
    // unique name.
    const wxString program = wxFileName::CreateTempFileName("rsprobe");
    wxRemoveFile(program);
    wxFileName::Mkdir(program, 0777, wxPATH_MKDIR_FULL);
    const wxString ffmpeg = VideoInfoProcess::FindFfmpeg(program);
    if (ffmpeg.empty())
    {
        std::fprintf(stderr, "ffmpeg not found\n");
        return 2;
    }

    std::vector<wxString> paths;
    for (int i = 0; i < clips; ++i)
    {
        const wxString path = wxString::Format("%s/clip %02d.avi", program, i);
        wxArrayString a;
        for (const char* s : {"-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i"})
            a.Add(s);
        a.Insert(ffmpeg, 0);
        // Pictures last 1, 2 or 3 seconds in turn, but the sound lasts 2 and -shortest ends a clip
        // with the shorter one, so the third of each three is cut to about 2.
        a.Add(wxString::Format("testsrc=duration=%d:size=320x240:rate=25", 1 + i % 3));
        a.Add("-f");
        a.Add("lavfi");
        a.Add("-i");
        a.Add("sine=duration=2");
        a.Add("-shortest");
        a.Add(path);
        if (ExecArgv(a) != 0)
        {
            std::fprintf(stderr, "could not make %s\n", static_cast<const char*>(path.utf8_str()));
            return 2;
        }
        paths.push_back(path);
    }

    // Converted once, outside the timed part.
    const std::string ffmpegBytes(ffmpeg.fn_str());
    long probeMs = 0, bareMs = 0;
    int bad = 0;
    for (int round = 0; round < rounds; ++round)
    {
        for (size_t i = 0; i < paths.size(); ++i)
        {
            // Pairs side by side, alternating which goes first, so that load
            // from elsewhere and warm caches favour neither.
            for (int side = 0; side < 2; ++side)
            {
                // Clip 0 is probed first in round 0 and second in round 1; clip 1 the other way
                // round.
                const bool probeSide = (side == 0) == ((i + round) % 2 == 0);
                const wxString& p = paths[i];
                wxStopWatch sw;
                if (probeSide)
                {
                    MovieRec r;
                    // A probe that returns true still counts as failed if it left the length at
                    // "-1" or found no video.
                    if (!VideoInfoProcess::GetVideoInfoFromFile(p, r, program) || r.MOVIE_LENGTH == "-1" ||
                        r.VIDEO == "No Video")
                        ++bad;
                }
                else if (!BareProbe(ffmpegBytes, std::string(p.fn_str())))
                {
                    ++bad;
                }
                (probeSide ? probeMs : bareMs) += sw.Time();
            }
        }
    }
    wxFileName::Rmdir(program, wxPATH_RMDIR_RECURSIVE);

    // Runs per side: 50 clips times 3 rounds makes 150, the divisor for both averages.
    const int runs = clips * rounds;
    const double ratio = bareMs > 0 ? static_cast<double>(probeMs) / bareMs : 0.0;
    std::printf("probe: %d clips x %d rounds, %d failed\n", clips, rounds, bad);
    std::printf("GetVideoInfoFromFile: total %ld ms, %.1f ms per file\n", probeMs, double(probeMs) / runs);
    std::printf("bare ffmpeg -i:       total %ld ms, %.1f ms per file\n", bareMs, double(bareMs) / runs);
    std::printf("ratios: probe/bare=%.3f (must be < 1.15)\n", ratio);
    // 1 means a failed probe or a ratio over the bound; the earlier returns of 2 mean that the
    // measurement could not be set up.
    return bad == 0 && ratio < 1.15 ? 0 : 1;
}
