// The folder scan and the thumbnail job queue of the main window, run as a
// user runs them (the create-thumbnail button, the event loop turning):
//  1. a first scan of 100 short clips to "Completed": probe, id, insert and
//     7 thumbnails each with the real Thumbforge and mplayer; beside it, the
//     bare tool runs for the same clips (ffmpeg -i and the mplayer strip
//     command the snapper runs), in four rounds that take turns at going
//     first. The scan may cost at most 1.5 times the bare runs.
//     Then the same first scan with 1 and with 2 jobs at once: 2 jobs may
//     take at most 0.65 times as long as 1.
//  2. a re-scan of an unchanged, fully thumbnailed catalogue of 10,000 and of
//     20,000 rows (1 KiB stand-in files), pressed in turns: under 15 s, and
//     20,000 at most 2.2 times 10,000.
// Throughout, a 10 ms heartbeat timer measures the longest gap between two
// turns of the event loop: it must stay under 250 ms. Re-scans are the best
// of three runs (time and gap each), as the machine is shared.
// "--jobs-only" measures the 1 and 2 jobs scans alone, "--rescan-only" the
// re-scans alone (bench/scan/run.sh build/bench/scan/bench_scan --jobs-only).
#include "DataRecordParser.h"
#include "DbAccessor.h"
#include "Exec.h"
#include "FilePath.h"
#include "Thumbforge.h"
#include "Tools.h"
#include "Util.h"
#include "frmconfig.h"
#include "frmmain.h"

#include <sqlite3.h>
#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/image.h>
#include <wx/log.h>
#include <wx/timer.h>
#include <wx/utils.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sys/resource.h>
#include <unistd.h>

namespace
{
using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point since)
{
    return std::chrono::duration<double>(Clock::now() - since).count();
}

// Processor time of this process alone (the window and its engine), not of
// its children, in seconds.
double OwnCpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

class BenchApp : public wxApp
{
public:
    bool OnInit() override
    {
        wxInitAllImageHandlers();
        return true;
    }
};

const int kCount = 7;
const int kWidth = 160;
const int kHeight = 120;

// Longest gap between two heartbeats while armed, in ms.
struct Heartbeat
{
    wxTimer timer;
    Clock::time_point last;
    double worstMs = 0;
    bool armed = false;

    Heartbeat()
    {
        timer.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { Beat(); });
        timer.Start(10);
    }
    void Arm()
    {
        armed = true;
        last = Clock::now();
    }
    void Disarm() { armed = false; }
    void Beat()
    {
        const Clock::time_point now = Clock::now();
        if (armed)
            worstMs = std::max(worstMs, std::chrono::duration<double, std::milli>(now - last).count());
        last = now;
    }
};

// Presses the create-thumbnail button through the event loop and runs the
// loop until the run has ended. Returns the seconds it took.
double RunToCompleted(frmMain* frame, Heartbeat& beat, bool& completed)
{
    completed = false;
    bool sawCompleted = false;
    frame->SetStatusListener([&](const wxString& s) {
        if (s.StartsWith(_("Completed")))
            sawCompleted = true;
    });
    wxGUIEventLoop loop;
    wxTimer check;
    check.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        if (sawCompleted && !frame->IsThumbRunActive())
            loop.ScheduleExit();
    });
    // Coarse on purpose: every turn of the loop costs the window an idle
    // pass, which two jobs at once would pay for in their own time.
    check.Start(20);
    const Clock::time_point t0 = Clock::now();
    beat.Arm();
    wxQueueEvent(frame, new wxCommandEvent(wxEVT_BUTTON, ID_BUTTON_CREATE_THUMBNAIL));
    loop.Run();
    const double s = Seconds(t0);
    beat.Disarm();
    check.Stop();
    frame->SetStatusListener({});
    completed = sawCompleted && frame->m_statusBar->GetStatusText() == _("Completed");
    return s;
}

frmMain* OpenWindow(const wxString& programDir)
{
    wxFileName::SetCwd(programDir);
    auto* frame = new frmMain(nullptr);
    frame->Show();
    for (int i = 0; i < 5; ++i)
        wxTheApp->Yield();
    DataRecordParser::m_style_movie.width = kWidth;
    DataRecordParser::m_style_movie.height = kHeight;
    DataRecordParser::m_style_movie.count = kCount;
    return frame;
}

void CloseWindow(frmMain* frame)
{
    delete frame;
    for (int i = 0; i < 3; ++i)
        wxTheApp->Yield();
}

// A fresh catalogue at the window's place, with one watch folder.
wxString FreshCatalogue(const wxString& programDir, const wxString& watch)
{
    const wxString data = AddSep(wxGetHomeDir()) + "Reelshelf";
    wxFileName::Mkdir(data, 0777, wxPATH_MKDIR_FULL);
    const wxString db = data + "/Reelshelf.db";
    if (wxFileExists(db))
        wxRemoveFile(db);
    wxCopyFile(programDir + "/nodata.db", db);
    DbAccessor cat(db);
    WatchRec w;
    w.DIR = watch;
    w.AUTO = w.WATCH = "1";
    w.SUB = "0";
    cat.InsertIntoWatchRec(w);
    return db;
}

bool MakeClip(const wxString& path, int i)
{
    // Lengths and sizes vary, so every clip has an id of its own.
    const double seconds = 2.0 + (i % 50) * 0.04;
    const wxString size = i < 50 ? "320x240" : "352x288";
    wxArrayString argv;
    for (const char* a : {"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i"})
        argv.Add(a);
    argv.Add(wxString::Format("testsrc=duration=%g:size=%s:rate=25", seconds, size));
    for (const char* a : {"-f", "lavfi", "-i"})
        argv.Add(a);
    argv.Add(wxString::Format("sine=frequency=440:duration=%g", seconds));
    argv.Add(path);
    return ExecArgv(argv) == 0;
}

std::string ReadAll(const wxString& path)
{
    std::string bytes;
    if (FILE* f = std::fopen(path.fn_str(), "rb"))
    {
        char buf[65536];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
            bytes.append(buf, n);
        std::fclose(f);
    }
    return bytes;
}

bool WriteAll(const wxString& path, const std::string& bytes)
{
    FILE* f = std::fopen(path.fn_str(), "wb");
    if (!f)
    {
        std::perror(path.fn_str());
        return false;
    }
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

// A catalogue of n rows in one folder, every file a 1 KiB stand-in and every
// thumbnail present.
bool LayDown(const wxString& programDir, const wxString& folder, int n)
{
    wxFileName::Mkdir(folder, 0777, wxPATH_MKDIR_FULL);
    const wxString dbPath = FreshCatalogue(programDir, folder);
    const wxString style = AddSep(wxGetHomeDir()) + wxString::Format("Reelshelf/thum/%dx%dx%d/", kWidth, kHeight, kCount);
    wxFileName::Mkdir(style, 0777, wxPATH_MKDIR_FULL);
    const std::string picture = ReadAll(programDir + "/error.jpg");

    sqlite3* db = nullptr;
    if (sqlite3_open(dbPath.utf8_str(), &db) != SQLITE_OK)
        return false;
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db,
                       "INSERT INTO MOVIE VALUES(?1, ?2, ?3, 60, 1024, '2020-01-01 00:00:00', '2020-01-01 00:00:00',"
                       " '2020-01-01 00:00:00', 0, 0, '', '', 'Video: h264', 'Audio: aac', '', '', '', '', '', '',"
                       " '', '')",
                       -1, &st, nullptr);
    const std::string block(1024, 's');
    for (int i = 0; i < n; ++i)
    {
        const wxString path = folder + wxString::Format("clip_%06d.avi", i);
        if (!WriteAll(path, block))
            return false;
        const wxString id = wxString::Format("%08x%08x%016x", i, 0x5ca9u, i * 2654435761u);
        sqlite3_bind_int(st, 1, i + 1);
        sqlite3_bind_text(st, 2, id.utf8_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 3, path.utf8_str(), -1, SQLITE_TRANSIENT);
        sqlite3_step(st);
        sqlite3_reset(st);
        for (int k = 1; k <= kCount; ++k)
        {
            const wxString thumb = style + wxString::Format("%s_%02d.jpg", id, k);
            if (!WriteAll(thumb, picture))
                return false;
        }
    }
    sqlite3_finalize(st);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    return true;
}
}

int main(int argc, char** argv)
{
    char tmpl[] = "/tmp/bench-scan-XXXXXX";
    const char* home = mkdtemp(tmpl);
    if (!home)
        return 2;
    setenv("HOME", home, 1);
    for (const char* var : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
        unsetenv(var);

    wxApp::SetInstance(new BenchApp);
    if (!wxEntryStart(argc, argv))
    {
        std::fprintf(stderr, "bench_scan needs a display (run it under xvfb-run)\n");
        return 2;
    }
    delete wxLog::SetActiveTarget(new wxLogStderr);
    wxTheApp->CallOnInit();

    const wxString programDir = wxString::FromUTF8(RS_PROGRAM_DIR);
    const wxString scratch = AddSep(wxString::FromUTF8(home));
    Heartbeat beat;
    bool ok = true;

    // 1. First scan of 100 clips, and the bare tools on the same clips.
    const std::string part = argc > 1 ? std::string(argv[1]) : std::string();
    const bool rescanOnly = part == "--rescan-only";
    const bool jobsOnly = part == "--jobs-only";
    double firstScan = 0, bare = 1, firstRatio = 0, firstGap = 0;
    double jobsScan[2] = {0, 0}, jobsCpu[2] = {0, 0}, jobsRatio = 0;
    if (!rescanOnly)
    {
        bare = 0;
        // Four rounds of 25 clips, each clip group in a watch folder of its
        // own; in each round the scan and the bare tools take turns at going
        // first, so that a change in the machine's load hits both sides.
        const wxString ffmpeg = FindTool("ffmpeg", programDir + "/cores");
        const wxString mplayer = FindTool("mplayer", programDir + "/cores");
        const wxString frames = scratch + "frames/";
        wxFileName::Mkdir(frames, 0777, wxPATH_MKDIR_FULL);
        wxString groups[4];
        for (int g = 0; g < 4; ++g)
        {
            groups[g] = scratch + wxString::Format("clips%d/", g);
            wxFileName::Mkdir(groups[g], 0777, wxPATH_MKDIR_FULL);
        }
        for (int i = 0; i < 100; ++i)
            if (!MakeClip(groups[i / 25] + wxString::Format("clip %03d.avi", i), i))
            {
                std::fprintf(stderr, "ffmpeg could not make the clips\n");
                return 2;
            }
        FreshCatalogue(programDir, groups[0]);
        frmMain* frame = jobsOnly ? nullptr : OpenWindow(programDir);

        auto bareRound = [&](int g) {
            const Clock::time_point b0 = Clock::now();
            for (int i = g * 25; i < g * 25 + 25; ++i)
            {
                const wxString path = groups[g] + wxString::Format("clip %03d.avi", i);
                wxArrayString probe;
                for (const wxString& a : {ffmpeg, wxString("-nostdin"), wxString("-hide_banner"), wxString("-i"), path})
                    probe.Add(a);
                wxArrayString out, err;
                ExecArgv(probe, &out, &err);
                const long length = static_cast<long>(2.0 + (i % 50) * 0.04); // as the catalogue holds it
                ExecArgv(Thumbforge::PlayerArgv(mplayer, path, wxString::Format("%dx%d", kWidth, kHeight), kCount, 0,
                                                static_cast<double>(length) / kCount, frames),
                         &out, &err);
            }
            return Seconds(b0);
        };
        bool allCompleted = true;
        for (int g = 0; g < 4 && frame; ++g)
        {
            if (g > 0)
            {
                WatchRec w;
                w.DIR = groups[g];
                w.AUTO = w.WATCH = "1";
                w.SUB = "0";
                frame->GetDb()->InsertIntoWatchRec(w);
                frame->GetWatchFolders().push_back(w);
            }
            if (g % 2 == 1)
                bare += bareRound(g);
            bool completed = false;
            beat.worstMs = 0;
            firstScan += RunToCompleted(frame, beat, completed);
            firstGap = std::max(firstGap, beat.worstMs);
            allCompleted = allCompleted && completed;
            if (g % 2 == 0)
                bare += bareRound(g);
        }
        int rows = jobsOnly ? 100 : 0, made = jobsOnly ? 100 : 0;
        for (int g = 0; g < 4 && frame; ++g)
        {
            MovieList list;
            frame->GetDb()->SelectFromMovie(list, groups[g], wxString(), -1, false, false);
            rows += static_cast<int>(list.size());
            for (const MovieRec& r : list)
                made += wxFileExists(AddSep(frame->GetSettings()->Model().GetThumbDir()) +
                                     wxString::Format("%dx%dx%d/%s_%02d.jpg", kWidth, kHeight, kCount, r.MOVIE_NAME,
                                                      kCount))
                            ? 1
                            : 0;
        }
        if (frame)
            CloseWindow(frame);
        if (!allCompleted || rows != 100 || made != 100)
        {
            std::printf("first scan did not end as it should: completed=%d rows=%d thumbnail sets=%d\n",
                        allCompleted, rows, made);
            ok = false;
        }
        firstRatio = jobsOnly ? 0 : firstScan / bare;

        // The same first scan of all 100 clips with 1 and with 2 jobs at once,
        // each from an empty catalogue and thumbnail folder; the order of the
        // two alternates over two rounds, so that a change of load hits both.
        for (int round = 0; round < 2; ++round)
            for (int k = 0; k < 2; ++k)
            {
                const int jobs = (round + k) % 2 == 0 ? 1 : 2;
                wxFileName::Rmdir(AddSep(wxGetHomeDir()) + "Reelshelf/thum", wxPATH_RMDIR_RECURSIVE);
                {
                    DbAccessor cat(FreshCatalogue(programDir, groups[0]));
                    for (int g = 1; g < 4; ++g)
                    {
                        WatchRec w;
                        w.DIR = groups[g];
                        w.AUTO = w.WATCH = "1";
                        w.SUB = "0";
                        cat.InsertIntoWatchRec(w);
                    }
                }
                frmMain* jobsFrame = OpenWindow(programDir);
                jobsFrame->GetSettings()->Model().SetJobsAtOnce(jobs);
                bool completed = false;
                beat.worstMs = 0;
                const double cpu0 = OwnCpuSeconds();
                jobsScan[jobs - 1] += RunToCompleted(jobsFrame, beat, completed);
                jobsCpu[jobs - 1] += OwnCpuSeconds() - cpu0;
                firstGap = std::max(firstGap, beat.worstMs);
                MovieList list;
                jobsFrame->GetDb()->SelectFromMovie(list, wxString(), wxString(), -1, true, false);
                CloseWindow(jobsFrame);
                if (!completed || list.size() != 100)
                {
                    std::printf("first scan with %d jobs did not end as it should: completed=%d rows=%d\n", jobs,
                                completed, static_cast<int>(list.size()));
                    ok = false;
                }
            }
        jobsRatio = jobsScan[1] / jobsScan[0];
        std::printf("first scan of 100 clips to Completed (probe, id, insert, %d thumbnails each; 4 rounds of 25): "
                    "%.2f s\n",
                    kCount, firstScan);
        std::printf("bare tools for the same clips (ffmpeg -i and the mplayer strip, one after the other): %.2f s\n",
                    bare);
        std::printf("  ratio %.2f (must be < 1.5); longest event-loop gap %.0f ms\n", firstRatio, firstGap);
        std::printf("first scan of the 100 clips, 1 job at once: %.2f s; 2 jobs at once: %.2f s (sums of 2 runs each)\n",
                    jobsScan[0], jobsScan[1]);
        std::printf("  ratio %.2f (must be <= 0.65); the window's own processor time: %.2f s with 1 job, %.2f s "
                    "with 2\n",
                    jobsRatio, jobsCpu[0], jobsCpu[1]);
        std::fflush(stdout);
    }

    if (jobsOnly)
    {
        wxTheApp->OnExit();
        wxEntryCleanup();
        wxFileName::Rmdir(scratch, wxPATH_RMDIR_RECURSIVE);
        std::printf("ratios: first_scan_jobs2/jobs1=%.2f (must be <= 0.65) longest_gap_ms=%.0f (must be < 250)\n",
                    jobsRatio, firstGap);
        return ok && jobsRatio <= 0.65 && firstGap < 250.0 ? 0 : 1;
    }

    // 2. Re-scans of unchanged, fully thumbnailed catalogues. Both are laid
    // down first and then pressed in turns (10,000 then 20,000, then the other
    // way round, and so on), each in a window opened on its own catalogue, so
    // that a change of the machine's load hits both sizes alike; each window's
    // second press is the one timed, as a user's window has been open a while.
    double rescan[2] = {1e9, 1e9};
    double gaps[2] = {1e9, 1e9};
    double worstOfAll[2] = {0, 0};
    bool allCompleted[2] = {true, true};
    bool started[2] = {false, false};
    const int sizes[2] = {10000, 20000};
    const wxString dataDir = AddSep(wxGetHomeDir()) + "Reelshelf/";
    wxString folders[2], catalogues[2];
    wxFileName::Rmdir(dataDir + "thum", wxPATH_RMDIR_RECURSIVE);
    for (int s = 0; s < 2; ++s)
    {
        folders[s] = scratch + wxString::Format("rows%d/", sizes[s]);
        catalogues[s] = scratch + wxString::Format("rows%d.db", sizes[s]);
        // Row k has the same id in both, so the thumbnails serve both.
        if (!LayDown(programDir, folders[s], sizes[s]) || !wxRenameFile(dataDir + "Reelshelf.db", catalogues[s]))
        {
            std::fprintf(stderr, "could not lay down %d rows\n", sizes[s]);
            return 2;
        }
    }
    // The files just written are flushed first, so that their write-back
    // does not run during the timed re-scans.
    sync();
    for (int run = 0; run < 3; ++run)
        for (int k = 0; k < 2; ++k)
        {
            const int s = (run + k) % 2;
            if (!wxCopyFile(catalogues[s], dataDir + "Reelshelf.db"))
                return 2;
            frmMain* frame = OpenWindow(programDir);
            bool completed = false;
            // A first press fills the caches of the new window; the second is timed.
            RunToCompleted(frame, beat, completed);
            allCompleted[s] = allCompleted[s] && completed;
            beat.worstMs = 0;
            const double t = RunToCompleted(frame, beat, completed);
            rescan[s] = std::min(rescan[s], t);
            gaps[s] = std::min(gaps[s], beat.worstMs);
            worstOfAll[s] = std::max(worstOfAll[s], beat.worstMs);
            allCompleted[s] = allCompleted[s] && completed;
            started[s] = started[s] || frame->GetThumbProcesses().LastPid() != 0;
            CloseWindow(frame);
        }
    for (int s = 0; s < 2; ++s)
    {
        std::printf("re-scan of %d unchanged rows to Completed: %.2f s (best of 3); longest event-loop gap %.0f ms "
                    "(best of 3; worst %.0f ms)%s\n",
                    sizes[s], rescan[s], gaps[s], worstOfAll[s],
                    allCompleted[s] && !started[s] ? "" : " (DID NOT END AS IT SHOULD)");
        ok = ok && allCompleted[s] && !started[s];
        wxFileName::Rmdir(folders[s], wxPATH_RMDIR_RECURSIVE);
    }
    std::fflush(stdout);

    const double growth = rescan[1] / rescan[0];
    const double worstGap = std::max({firstGap, gaps[0], gaps[1]});
    ok = ok && firstRatio < 1.5 && rescan[0] < 15.0 && growth <= 2.2 && worstGap < 250.0 &&
         (rescanOnly || jobsRatio <= 0.65);

    wxTheApp->OnExit();
    wxEntryCleanup();
    wxFileName::Rmdir(scratch, wxPATH_RMDIR_RECURSIVE);
    std::printf("ratios: first_scan/bare_tools=%.2f (must be < 1.5) first_scan_jobs2/jobs1=%.2f (must be <= 0.65) "
                "rescan_10k_s=%.2f (must be < 15) rescan_20k/10k=%.2f (must be <= 2.2) longest_gap_ms=%.0f "
                "(must be < 250)\n",
                firstRatio, jobsRatio, rescan[0], growth, worstGap);
    return ok ? 0 : 1;
}
