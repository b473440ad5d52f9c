// The folder scan and the thumbnail job queue of the main window, run as a
// user runs them (the create-thumbnail button, the event loop turning):
//  1. first scans of 100 short clips to "Completed": probe, id, insert and
//     7 thumbnails each.
//     a. By today's tools (ffmpeg probes, Thumbforge with mplayer), beside
//        the bare tool runs for the same clips (ffmpeg -i and the mplayer
//        strip command the snapper runs), in four rounds that take turns at
//        going first: at most 1.5 times the bare runs.
//     b. By the media worker with 1 and 2 jobs at once, by the tools with 1
//        job, and a baseline of one process that reads each clip with libav
//        (seek, decode, scale, JPEG; one thread), in fifteen rounds of changing
//        order (the tools in three), their medians compared: the worker's
//        1-job scan at most 1.3 times the baseline and 0.35 times the tools'
//        scan, 2 jobs at most 0.6 times 1 job. The baseline also runs on two
//        threads, to show what two cores give the work itself here. Each
//        window is given half a second before the press, as a user's is: its
//        workers start as it opens. A scan ends when the window has drawn
//        its last list.
//     c. The worker alone: the median probe of one clip at most 5 ms; its
//        resident size after 2,000 files (each probed and its strip cut)
//        at most 30 MiB above its size after 20.
//  2. a re-scan of an unchanged, fully thumbnailed catalogue of 10,000 and of
//     20,000 rows (1 KiB stand-in files), pressed in turns: under 15 s, and
//     20,000 at most 2.2 times 10,000.
// Throughout, a 10 ms heartbeat timer measures the longest gap between two
// turns of the event loop: it must stay under 250 ms. Re-scans are the best
// of three runs (time and gap each), as the machine is shared.
// "--roads-only" measures 1b and 1c alone, "--worker-only" the same without
// today's tools (which take most of its time), "--rescan-only" the re-scans
// alone (bench/scan/run.sh build/bench/scan/bench_scan --roads-only).
#include "Baseline.h"
#include "DataRecordParser.h"
#include "DbAccessor.h"
#include "Exec.h"
#include "FilePath.h"
#include "Thumbforge.h"
#include "Tools.h"
#include "SettingsStore.h"
#include "Util.h"
#include "WorkerClient.h"
#include "frmconfig.h"
#include "frmmain.h"

#include <sqlite3.h>
#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/fileconf.h>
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
#include <memory>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace
{
using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point since)
{
    return std::chrono::duration<double>(Clock::now() - since).count();
}

double Median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Processor time of this process's main thread alone (the window and its
// engine; not the workers, nor the threads that talk to them), in seconds.
double OwnCpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_THREAD, &u);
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
const int kRoadRounds = 15; // first scans of each side, taken in turns
const int kToolRounds = 3; // of them with today's tools, thirty times slower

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
    wxGUIEventLoop loop;
    Clock::time_point t0, end;
    // The run is over once the window has drawn what it ends with: the
    // status is set first and the list refreshed after it in the same
    // handler, so the end is taken just after that handler, with the
    // window's drawing done.
    auto finish = [&] {
        if (end != Clock::time_point() || !sawCompleted || frame->IsThumbRunActive())
            return;
        frame->Update();
        end = Clock::now();
        loop.ScheduleExit();
    };
    frame->SetStatusListener([&](const wxString& s) {
        if (!s.StartsWith(_("Completed")))
            return;
        sawCompleted = true;
        frame->CallAfter(finish);
    });
    wxTimer check;
    check.Bind(wxEVT_TIMER, [&](wxTimerEvent&) { finish(); });
    // Only a fallback, coarse on purpose: every turn of the loop costs the
    // window an idle pass, which two jobs at once would pay for in their
    // own time.
    check.Start(20);
    t0 = Clock::now();
    beat.Arm();
    wxQueueEvent(frame, new wxCommandEvent(wxEVT_BUTTON, ID_BUTTON_CREATE_THUMBNAIL));
    loop.Run();
    const double s = std::chrono::duration<double>(end - t0).count();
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
    // A user reaches for the button a moment after the window is there.
    wxGUIEventLoop loop;
    wxTimer settle;
    settle.Bind(wxEVT_TIMER, [&](wxTimerEvent&) { loop.ScheduleExit(); });
    settle.StartOnce(500);
    loop.Run();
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
        // The row tells the file as it is (size and date): the catalogue is
        // unchanged, and a re-scan has nothing to read again.
        const wxDateTime stamp(1, wxDateTime::Jan, 2020);
        if (!wxFileName(path).SetTimes(&stamp, &stamp, nullptr))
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

// The figures of the roads' comparison.
struct Roads
{
    double worker1 = 0, worker2 = 0, tools1 = 0, baseline = 0, baseline2 = 0;
    double worker1Cpu = 0, worker2Cpu = 0; // the window's own processor time
    double probeMedianMs = 0;
    long rss20KiB = 0, rss2000KiB = 0;
};

// Catalogued clips of the four groups whose last thumbnail is there.
int CountSets(frmMain* frame, const wxString groups[4])
{
    int made = 0;
    for (int g = 0; g < 4; ++g)
    {
        MovieList list;
        frame->GetDb()->SelectFromMovie(list, groups[g], wxString(), -1, false, false);
        for (const MovieRec& r : list)
            made += wxFileExists(AddSep(frame->GetSettings()->Model().GetThumbDir()) +
                                 wxString::Format("%dx%dx%d/%s_%02d.jpg", kWidth, kHeight, kCount, r.MOVIE_NAME,
                                                  kCount))
                        ? 1
                        : 0;
    }
    return made;
}

// A first scan of the four groups from an empty catalogue and thumbnail
// folder, with `jobs` at once, by the media worker or by the tools. The
// seconds it took; gap and ok are updated.
double FirstScan(const wxString& programDir, const wxString groups[4], int jobs, bool worker, Heartbeat& beat,
                 double& gap, bool& ok, double* cpu = nullptr)
{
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
    if (!worker)
        wxSetEnv("REELSHELF_MEDIA_WORKER", "off");
    {
        // A user's setting is there before the window opens.
        std::unique_ptr<wxFileConfig> config = SettingsStore::Open();
        config->Write("/config/JobsAtOnce", static_cast<long>(jobs));
    }
    frmMain* frame = OpenWindow(programDir);
    bool completed = false;
    beat.worstMs = 0;
    const double cpu0 = OwnCpuSeconds();
    const double seconds = RunToCompleted(frame, beat, completed);
    if (cpu)
        *cpu += OwnCpuSeconds() - cpu0;
    gap = std::max(gap, beat.worstMs);
    const int sets = CountSets(frame, groups);
    CloseWindow(frame);
    wxUnsetEnv("REELSHELF_MEDIA_WORKER");
    if (!completed || sets != 100)
    {
        std::printf("first scan (%s, %d jobs) did not end as it should: completed=%d thumbnail sets=%d\n",
                    worker ? "worker" : "tools", jobs, completed, sets);
        ok = false;
    }
    return seconds;
}

mediaworker::WorkerClient::Options WorkerOptions(const wxString& programDir)
{
    mediaworker::WorkerClient::Options options;
    options.program = std::string((programDir + "/cores/MediaWorker").fn_str());
    return options;
}

// The median time of the worker's probe of one clip, in ms.
double ProbeMedianMs(const wxString& programDir, const std::vector<std::string>& clips, bool& ok)
{
    mediaworker::WorkerClient client(WorkerOptions(programDir));
    client.Probe(clips.front(), 20000); // the worker starts
    std::vector<double> ms;
    for (const std::string& clip : clips)
    {
        const Clock::time_point t0 = Clock::now();
        const mediaworker::ProbeResult r = client.Probe(clip, 20000);
        ms.push_back(Seconds(t0) * 1000.0);
        ok = ok && r.status == mediaworker::Status::Ok;
    }
    std::sort(ms.begin(), ms.end());
    return ms[ms.size() / 2];
}

// The worker's resident size after 20 and after 2,000 files, each probed and
// its strip cut as a first scan asks.
void WorkerSizes(const wxString& programDir, const std::vector<std::string>& clips, const wxString& folder,
                 long& after20, long& after2000, bool& ok)
{
    mediaworker::WorkerClient client(WorkerOptions(programDir));
    wxFileName::Mkdir(folder, 0777, wxPATH_MKDIR_FULL);
    mediaworker::StripTarget target;
    target.count = kCount;
    target.width = kWidth;
    target.height = kHeight;
    target.folder = std::string(folder.fn_str());
    for (int k = 1; k <= 2000; ++k)
    {
        // Every file a set of its own; the folder is emptied now and then.
        target.id = std::string(wxString::Format("size%04d", k).utf8_str());
        const mediaworker::ProbeResult r = client.Probe(clips[static_cast<size_t>(k) % clips.size()], 20000, &target,
                                                        20000);
        ok = ok && r.status == mediaworker::Status::Ok && r.strip.status == mediaworker::Status::Ok;
        if (k == 20)
            after20 = client.ResidentKiB();
        if (k % 200 == 0)
        {
            wxFileName::Rmdir(folder, wxPATH_RMDIR_RECURSIVE);
            wxFileName::Mkdir(folder, 0777, wxPATH_MKDIR_FULL);
        }
    }
    after2000 = client.ResidentKiB();
    if (client.Starts() != 1)
    {
        std::printf("the worker was started %d times\n", client.Starts());
        ok = false;
    }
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

    // 1. First scans of 100 clips.
    const std::string part = argc > 1 ? std::string(argv[1]) : std::string();
    const bool rescanOnly = part == "--rescan-only";
    const bool workerOnly = part == "--worker-only";
    const bool roadsOnly = part == "--roads-only" || workerOnly;
    double firstScan = 0, bare = 1, firstRatio = 0, firstGap = 0;
    Roads roads;
    if (!rescanOnly)
    {
        const wxString ffmpeg = FindTool("ffmpeg", programDir + "/cores");
        const wxString mplayer = FindTool("mplayer", programDir + "/cores");
        const wxString frames = scratch + "frames/";
        wxFileName::Mkdir(frames, 0777, wxPATH_MKDIR_FULL);
        wxString groups[4];
        std::vector<std::string> clips;
        for (int g = 0; g < 4; ++g)
        {
            groups[g] = scratch + wxString::Format("clips%d/", g);
            wxFileName::Mkdir(groups[g], 0777, wxPATH_MKDIR_FULL);
        }
        for (int i = 0; i < 100; ++i)
        {
            const wxString path = groups[i / 25] + wxString::Format("clip %03d.avi", i);
            if (!MakeClip(path, i))
            {
                std::fprintf(stderr, "ffmpeg could not make the clips\n");
                return 2;
            }
            clips.push_back(std::string(path.fn_str()));
        }

        // 1a. The scan by today's tools (ffmpeg probes, Thumbforge and
        // mplayer strips) beside the bare tool runs, in four rounds of 25
        // clips, each group a watch folder of its own; in each round the
        // scan and the bare tools take turns at going first.
        if (!roadsOnly)
        {
            bare = 0;
            wxSetEnv("REELSHELF_MEDIA_WORKER", "off");
            FreshCatalogue(programDir, groups[0]);
            frmMain* frame = OpenWindow(programDir);
            auto bareRound = [&](int g) {
                const Clock::time_point b0 = Clock::now();
                for (int i = g * 25; i < g * 25 + 25; ++i)
                {
                    const wxString path = groups[g] + wxString::Format("clip %03d.avi", i);
                    wxArrayString probe;
                    for (const wxString& a :
                         {ffmpeg, wxString("-nostdin"), wxString("-hide_banner"), wxString("-i"), path})
                        probe.Add(a);
                    wxArrayString out, err;
                    ExecArgv(probe, &out, &err);
                    const long length = static_cast<long>(2.0 + (i % 50) * 0.04); // as the catalogue holds it
                    ExecArgv(Thumbforge::PlayerArgv(mplayer, path, wxString::Format("%dx%d", kWidth, kHeight),
                                                    kCount, 0, static_cast<double>(length) / kCount, frames),
                             &out, &err);
                }
                return Seconds(b0);
            };
            bool allCompleted = true;
            for (int g = 0; g < 4; ++g)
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
            const int sets = CountSets(frame, groups);
            CloseWindow(frame);
            wxUnsetEnv("REELSHELF_MEDIA_WORKER");
            if (!allCompleted || sets != 100)
            {
                std::printf("first scan by the tools did not end as it should: completed=%d thumbnail sets=%d\n",
                            allCompleted, sets);
                ok = false;
            }
            firstRatio = firstScan / bare;
            std::printf("first scan of 100 clips by the tools to Completed (probe, id, insert, %d thumbnails each; "
                        "4 rounds of 25): %.2f s\n",
                        kCount, firstScan);
            std::printf("bare tools for the same clips (ffmpeg -i and the mplayer strip, one after the other): "
                        "%.2f s\n",
                        bare);
            std::printf("  ratio %.2f (must be < 1.5); longest event-loop gap %.0f ms\n", firstRatio, firstGap);
            std::fflush(stdout);
        }

        // 1b. The same first scan of all 100 clips from an empty catalogue:
        // by the media worker with 1 and with 2 jobs at once, by today's
        // tools with 1 job, and the baseline (one process reading the clips
        // with libav, one thread), in rounds of changing order, so that a
        // change of the machine's load hits every side.
        const wxString baseFolder = scratch + "baseline";
        wxFileName::Mkdir(baseFolder, 0777, wxPATH_MKDIR_FULL);
        // Medians are taken, as a scan here is a fifth of a second and one
        // hiccup of a shared machine would otherwise decide a ratio.
        std::vector<double> worker1, worker2, tools1, baseline, baseline2, worker1Cpu, worker2Cpu;
        for (int round = 0; round < kRoadRounds; ++round)
            for (int k = 0; k < 5; ++k)
            {
                const int side = (k + round * 2) % 5;
                if (side == 1 && (workerOnly || round >= kToolRounds))
                    continue;
                switch (side)
                {
                case 0:
                {
                    double cpu = 0;
                    worker1.push_back(FirstScan(programDir, groups, 1, true, beat, firstGap, ok, &cpu));
                    worker1Cpu.push_back(cpu);
                    break;
                }
                case 1:
                    tools1.push_back(FirstScan(programDir, groups, 1, false, beat, firstGap, ok));
                    break;
                case 2:
                {
                    const Clock::time_point b0 = Clock::now();
                    const int written = BaselineStrips(clips, std::string(baseFolder.fn_str()), kCount, kWidth,
                                                       kHeight);
                    baseline.push_back(Seconds(b0));
                    if (written != 100 * kCount)
                    {
                        std::printf("the baseline wrote %d thumbnails\n", written);
                        ok = false;
                    }
                    break;
                }
                case 3:
                {
                    double cpu = 0;
                    worker2.push_back(FirstScan(programDir, groups, 2, true, beat, firstGap, ok, &cpu));
                    worker2Cpu.push_back(cpu);
                    break;
                }
                case 4:
                {
                    // The same baseline on two threads: how far two cores
                    // take this work on this machine.
                    const Clock::time_point b0 = Clock::now();
                    const int written = BaselineStrips(clips, std::string(baseFolder.fn_str()), kCount, kWidth,
                                                       kHeight, 2);
                    baseline2.push_back(Seconds(b0));
                    if (written != 100 * kCount)
                    {
                        std::printf("the baseline on two threads wrote %d thumbnails\n", written);
                        ok = false;
                    }
                    break;
                }
                }
            }
        roads.worker1 = Median(worker1);
        roads.worker2 = Median(worker2);
        roads.tools1 = Median(tools1);
        roads.baseline = Median(baseline);
        roads.baseline2 = Median(baseline2);
        roads.worker1Cpu = Median(worker1Cpu);
        roads.worker2Cpu = Median(worker2Cpu);
        std::printf("first scan of the 100 clips (medians of %d runs each, %d by today's tools): media worker, "
                    "1 job: %.2f s; 2 jobs: %.2f s; today's tools, 1 job: %.2f s; baseline (libav in one process, "
                    "one thread): %.2f s; the same baseline on two threads: %.2f s\n",
                    kRoadRounds, workerOnly ? 0 : kToolRounds, roads.worker1, roads.worker2, roads.tools1,
                    roads.baseline, roads.baseline2);
        std::printf("  ratios: worker 1 job / baseline %.2f (must be <= 1.3); worker / tools %.2f (must be <= 0.35); "
                    "2 jobs / 1 job %.2f (must be <= 0.6; the baseline's own two threads / one: %.2f, what this "
                    "machine's two cores give the work with nothing else in the way); the window's own processor "
                    "time with the worker: %.2f s with 1 job, %.2f s with 2\n",
                    roads.worker1 / roads.baseline, roads.worker1 / roads.tools1, roads.worker2 / roads.worker1,
                    roads.baseline2 / roads.baseline, roads.worker1Cpu, roads.worker2Cpu);
        std::fflush(stdout);

        // 1c. The worker alone: probes, and its size over many files.
        roads.probeMedianMs = ProbeMedianMs(programDir, clips, ok);
        WorkerSizes(programDir, clips, scratch + "sizes", roads.rss20KiB, roads.rss2000KiB, ok);
        std::printf("media worker: probe alone, median per file %.2f ms (must be <= 5); resident size after 20 "
                    "files %.1f MiB, after 2,000 files %.1f MiB (must grow by <= 30 MiB)\n",
                    roads.probeMedianMs, roads.rss20KiB / 1024.0, roads.rss2000KiB / 1024.0);
        std::fflush(stdout);
    }
    const bool roadsHold = roads.worker1 <= 1.3 * roads.baseline &&
                           (workerOnly || roads.worker1 <= 0.35 * roads.tools1) &&
                           roads.worker2 <= 0.6 * roads.worker1 && roads.probeMedianMs <= 5.0 &&
                           roads.rss2000KiB - roads.rss20KiB <= 30 * 1024;
    auto roadRatios = [&] {
        return wxString::Format("worker_1job/baseline=%.2f (must be <= 1.3) worker/tools=%.2f (must be <= 0.35) "
                                "jobs2/jobs1=%.2f (must be <= 0.6; baseline_2threads/1thread=%.2f) "
                                "probe_median_ms=%.2f (must be <= 5) worker_growth_mib=%.1f (must be <= 30)",
                                roads.worker1 / roads.baseline, roads.worker1 / roads.tools1,
                                roads.worker2 / roads.worker1, roads.baseline2 / roads.baseline, roads.probeMedianMs,
                                (roads.rss2000KiB - roads.rss20KiB) / 1024.0);
    };

    if (roadsOnly)
    {
        wxTheApp->OnExit();
        wxEntryCleanup();
        wxFileName::Rmdir(scratch, wxPATH_RMDIR_RECURSIVE);
        std::printf("ratios: %s longest_gap_ms=%.0f (must be < 250)\n", static_cast<const char*>(roadRatios().utf8_str()),
                    firstGap);
        return ok && roadsHold && firstGap < 250.0 ? 0 : 1;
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
    ok = ok && (rescanOnly || (firstRatio < 1.5 && roadsHold)) && rescan[0] < 15.0 && growth <= 2.2 &&
         worstGap < 250.0;

    wxTheApp->OnExit();
    wxEntryCleanup();
    wxFileName::Rmdir(scratch, wxPATH_RMDIR_RECURSIVE);
    // The first scans' figures only where they were measured.
    const wxString first =
        rescanOnly ? wxString()
                   : wxString::Format("tools_first_scan/bare_tools=%.2f (must be < 1.5) %s ", firstRatio, roadRatios());
    std::printf("ratios: %srescan_10k_s=%.2f (must be < 15) rescan_20k/10k=%.2f (must be <= 2.2) "
                "longest_gap_ms=%.0f (must be < 250)\n",
                static_cast<const char*>(first.utf8_str()), rescan[0], growth, worstGap);
    return ok ? 0 : 1;
}
