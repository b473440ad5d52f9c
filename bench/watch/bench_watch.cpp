// The main window watching a folder while 500 files are copied into it at
// once, as the watch-window test does it (one 1-second clip written 500
// times; real ffmpeg, mplayer and Thumbforge): the time until the 500 rows
// are listed and the thumbnail run has ended, and the longest gap between
// two turns of the event loop meanwhile (a 10 ms heartbeat timer). The gap
// must stay under 250 ms. Best of three rounds, as the machine is shared;
// the worst round is printed beside it.
#include "BrowserTabDataManager.h"
#include "DbAccessor.h"
#include "Exec.h"
#include "FolderWatcher.h"
#include "MessageBox.h"
#include "Util.h"
#include "frmmain.h"

#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/filename.h>
#include <wx/image.h>
#include <wx/log.h>
#include <wx/timer.h>
#include <wx/utils.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

namespace
{
using Clock = std::chrono::steady_clock;
const int kFiles = 500;
const int kRounds = 3;
// The exit code tests the smallest gap of the rounds against this with a strict less-than, so
// exactly 250 ms fails.
const double kGapLimitMs = 250.0;

class BenchApp : public wxApp
{
public:
    bool OnInit() override
    {
        wxInitAllImageHandlers();
        return true;
    }
};

// Runs the event loop until done() or the time limit; false on the limit.
bool RunUntil(const std::function<bool()>& done, int timeoutMs)
{
    // main starts wxWidgets by hand and never enters the application's main loop, so events are
    // handled only while a loop like this one runs, or in a Yield.
    wxGUIEventLoop loop;
    wxTimer check;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    bool ok = false;
    check.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        // The condition is tested before the deadline, so a condition that comes true on the last
        // tick still counts as success. Both are looked at only on a tick, so a blocked event loop
        // can overrun the time limit.
        ok = done();
        if (ok || Clock::now() > deadline)
            loop.ScheduleExit();
    });
    check.Start(20);
    loop.Run();
    return ok;
}

// Rows in the active tab, counted by their movie paths; 0 while that tab has no data item.
size_t Listed(frmMain* frame)
{
    BrowserTabDataManager* tabs = frame->GetTabs();
    BrowserTabDataItem* item = tabs->GetBrowserTabDataItem(tabs->GetActiveBrowserTabId());
    return item ? item->GetMoviePathStrings().size() : 0;
}

// Gives an empty string when the file cannot be opened, which main treats like a failed ffmpeg
// run.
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
        return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose stands first so that the file is closed even after a short write; its result matters
    // too, as buffered bytes may only fail to reach the disk here.
    return std::fclose(f) == 0 && ok;
}

// The defaults describe a failed round: when RunRound returns early the gap is 0, and only ended
// keeps that from passing as a good result.
struct Round
{
    double seconds = 0;
    double gapMs = 0;
    bool ended = false;
};

// One round in a fresh data folder: a catalogue watching v, the window open
// on v, then the 500 files.
Round RunRound(const wxString& programDir, const wxString& scratch, const std::string& clip, int round)
{
    Round r;
    // main has pointed HOME at a temporary folder by now. The recursive delete below relies on
    // that; with the real HOME it would wipe the user's own Reelshelf folder.
    const wxString data = AddSep(wxGetHomeDir()) + "Reelshelf";
    wxFileName::Rmdir(data, wxPATH_RMDIR_RECURSIVE);
    wxFileName::Mkdir(data, 0777, wxPATH_MKDIR_FULL);
    const wxString v = scratch + wxString::Format("v%d/", round);
    wxFileName::Mkdir(v, 0777, wxPATH_MKDIR_FULL);
    wxCopyFile(programDir + "/nodata.db", data + "/Reelshelf.db");
    {
        // The block closes this connection before the window is created, and the watch record must
        // be stored by then.
        DbAccessor db(data + "/Reelshelf.db");
        WatchRec w;
        w.DIR = v;
        w.AUTO = w.WATCH = "0";
        w.SUB = "0";
        db.InsertIntoWatchRec(w);
    }

    wxFileName::SetCwd(programDir);
    auto* frame = new frmMain(nullptr);
    frame->Show();
    for (int i = 0; i < 5; ++i)
        wxTheApp->Yield(true);
    frame->m_dirCtrl->SetPath(v);
    for (int i = 0; i < 3; ++i)
        wxTheApp->Yield(true);
    // The files may be written only once the watch is running, so that they arrive as changes to a
    // watched folder.
    if (!RunUntil([&] { return frame->GetFolderWatcher().StateOf(v).watching; }, 10000))
    {
        std::fprintf(stderr, "the folder was not watched\n");
        delete frame;
        return r;
    }

    for (int i = 0; i < kFiles; ++i)
        if (!WriteAll(v + wxString::Format("clip%03d.avi", i), clip))
        {
            std::fprintf(stderr, "could not write the files\n");
            delete frame;
            return r;
        }

    Clock::time_point last = Clock::now();
    wxTimer beat;
    beat.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        const Clock::time_point now = Clock::now();
        // Beats at 0, 10 and 320 ms give gaps of 10 and 310, so 310 is kept: a handler that blocks
        // the loop delays the next beat by as long as it runs.
        r.gapMs = std::max(r.gapMs, std::chrono::duration<double, std::milli>(now - last).count());
        last = now;
    });
    const Clock::time_point t0 = Clock::now();
    // Timing starts after the last file is written, so the writing itself counts in neither the
    // seconds nor the gap.
    last = t0;
    beat.Start(10);
    // Both conditions are needed: the thumbnail run can be inactive before it has begun, and the
    // rows can be complete while it still works.
    r.ended = RunUntil([&] { return Listed(frame) == static_cast<size_t>(kFiles) && !frame->IsThumbRunActive(); },
                       800000);
    beat.Stop();
    r.seconds = std::chrono::duration<double>(Clock::now() - t0).count();
    delete frame;
    for (int i = 0; i < 3; ++i)
        wxTheApp->Yield(true);
    wxFileName::Rmdir(v, wxPATH_RMDIR_RECURSIVE);
    return r;
}
}

int main(int argc, char** argv)
{
    // mkdtemp fills in the X's in place, so this must be a writable array, and home points into
    // it.
    char tmpl[] = "/tmp/bench-watch-XXXXXX";
    const char* home = mkdtemp(tmpl);
    if (!home)
        return 2;
    setenv("HOME", home, 1);
    // These would take precedence over HOME for programs that follow them, and lead out of the
    // temporary folder.
    for (const char* var : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
        unsetenv(var);

    wxApp::SetInstance(new BenchApp);
    if (!wxEntryStart(argc, argv))
    {
        std::fprintf(stderr, "bench_watch needs a display (run it under xvfb-run)\n");
        return 2;
    }
    // SetActiveTarget hands back the old target, which the caller must delete. Logging to stderr
    // also keeps log messages from opening dialogs that would hold up a round.
    delete wxLog::SetActiveTarget(new wxLogStderr);
    wxTheApp->CallOnInit();
    // Nobody answers questions in a benchmark.
    SetMessageBoxHandler([](const wxString&, const wxString&, long) { return wxNO; });

    const wxString programDir = wxString::FromUTF8(RS_PROGRAM_DIR);
    const wxString scratch = AddSep(wxString::FromUTF8(home));
    const wxString source = scratch + "one.avi";
    wxArrayString make;
    for (const char* a : {"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                          "testsrc=duration=1:size=160x120:rate=25", "-f", "lavfi", "-i",
                          "sine=frequency=440:duration=1"})
        make.Add(a);
    make.Add(source);
    const std::string clip = ExecArgv(make) == 0 ? ReadAll(source) : std::string();
    if (clip.empty())
    {
        std::fprintf(stderr, "ffmpeg could not make the clip\n");
        return 2;
    }

    double best = 1e9, worst = 0, seconds = 1e9;
    bool ended = true;
    for (int round = 0; round < kRounds; ++round)
    {
        const Round r = RunRound(programDir, scratch, clip, round);
        std::printf("round %d: %d files listed and thumbnailed in %.1f s; longest event-loop gap %.0f ms%s\n",
                    round + 1, kFiles, r.seconds, r.gapMs, r.ended ? "" : " (DID NOT END AS IT SHOULD)");
        std::fflush(stdout);
        // One round that did not end fails the whole run, whatever the others measured.
        ended = ended && r.ended;
        // The best gap and the best time are taken separately and may come from different rounds.
        best = std::min(best, r.gapMs);
        worst = std::max(worst, r.gapMs);
        seconds = std::min(seconds, r.seconds);
    }

    wxTheApp->OnExit();
    wxEntryCleanup();
    wxFileName::Rmdir(scratch, wxPATH_RMDIR_RECURSIVE);
    std::printf("ratios: watch_500_s=%.1f longest_gap_ms=%.0f (best of %d, must be < %.0f; worst %.0f)\n", seconds,
                best, kRounds, kGapLimitMs, worst);
    // Gaps of 300, 180 and 400 ms pass, as the best is 180. 1 means a missed limit or an
    // unfinished round, 2 a setup that failed.
    return ended && best < kGapLimitMs ? 0 : 1;
}
