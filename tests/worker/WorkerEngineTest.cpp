// The library engine on the media worker's road: the rows and strips it
// makes against those of the outside tools, and what happens to a run when
// a worker dies or a file goes.
#include "WorkerClips.h"

#include "CreateThumbProcess.h"
#include "DbAccessor.h"
#include "LibraryEngine.h"
#include "TestSupport.h"
#include "TextFile.h"
#include "ThumbJobs.h"
#include "WorkerRoad.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/apptrait.h>
#include <wx/evtloop.h>
#include <wx/filename.h>
#include <wx/intl.h>
#include <wx/stopwatch.h>
#include <wx/timer.h>
#include <wx/utils.h>

#include <csignal>
#include <map>
#include <memory>
#include <random>
#include <sys/stat.h>

namespace
{
bool RunLoopUntil(const std::function<bool()>& done, int timeoutMs)
{
    if (done())
        return true;
    std::unique_ptr<wxEventLoopBase> loop(wxTheApp->GetTraits()->CreateEventLoop());
    wxEventLoopActivator activate(loop.get());
    wxStopWatch sw;
    wxTimer timer;
    timer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        if (done() || sw.Time() > timeoutMs)
            loop->Exit();
    });
    timer.Start(10);
    loop->Run();
    timer.Stop();
    return done();
}

class WorkerEngine : public testing::Test
{
protected:
    void SetUp() override
    {
        root = testsupport::MakeTempFolder("road") + "/";
        v = root + "v/";
        wxFileName::Mkdir(v, 0777, wxPATH_MKDIR_FULL);
    }
    void TearDown() override
    {
        if (engine && engine->IsRunning())
        {
            engine->Stop();
            RunLoopUntil([this] { return !engine->IsRunning(); }, 10000);
        }
        engine.reset();
        dbs.clear();
    }

    // A fresh catalogue with v/ as its one watch folder.
    DbAccessor& Catalogue(const wxString& name)
    {
        const wxString path = root + name + ".db";
        wxCopyFile(testsupport::ProgramDir() + "/nodata.db", path);
        dbs.push_back(std::make_unique<DbAccessor>(path));
        WatchRec w;
        w.DIR = v;
        w.AUTO = w.WATCH = "1";
        w.SUB = "0";
        EXPECT_EQ(dbs.back()->InsertIntoWatchRec(w), 0);
        return *dbs.back();
    }

    LibraryRunRequest Request(DbAccessor& db, const wxString& thumbs, int jobs)
    {
        LibraryRunRequest r;
        db.SelectFromWatch(r.watchFolders);
        r.mediaType = [](const wxString& path) {
            const wxString ext = wxFileName(path).GetExt().Lower();
            return ext == "jpg" ? 2 : ext == "txt" ? 0 : 1;
        };
        r.programDir = testsupport::ProgramDir();
        r.thumbRoot = thumbs;
        r.tempDir = root + "temp/";
        wxFileName::Mkdir(r.tempDir, 0777, wxPATH_MKDIR_FULL);
        r.width = 80;
        r.height = 60;
        r.count = 4;
        r.jobs = jobs;
        return r;
    }

    // A run on a new engine, or on the one there (its workers kept).
    bool Run(DbAccessor& db, const LibraryRunRequest& request, int timeoutMs = 240000, bool sameEngine = false)
    {
        if (!sameEngine || !engine)
            engine = std::make_unique<LibraryEngine>(db);
        done = false;
        texts.clear();
        LibraryRunCallbacks cb;
        cb.status = [this](const wxString& t) {
            texts.Add(t);
            if (onStatus)
                onStatus(t);
        };
        cb.advanced = [this](bool scanning, size_t n, size_t) {
            if (scanning && onScanned)
                onScanned(n);
        };
        cb.finished = [this](const LibraryRunSummary& s) {
            summary = s;
            done = true;
        };
        if (!engine->Start(request, cb))
            return false;
        return RunLoopUntil([this] { return done; }, timeoutMs);
    }

    void Put(const std::string& clip, const wxString& as)
    {
        ASSERT_TRUE(wxCopyFile(workertest::Clip(clip), v + as));
    }

    // A concat list naming a pipe nobody writes to: reading it blocks.
    wxString HangingFile(const wxString& name)
    {
        EXPECT_EQ(mkfifo((v + "pipe.fifo").fn_str(), 0644), 0);
        std::string text = "ffconcat version 1.0\nfile pipe.fifo\n";
        while (text.size() < 1500)
            text += "# padding so that the file counts as a movie\n";
        testsupport::WriteFile(v + name, text);
        return v + name;
    }

    bool SetIsWhole(const wxString& thumbs, const MovieRec& rec) const
    {
        return ThumbJobs::LastThumbExists(thumbs + "/80x60x4", rec.MOVIE_NAME, 4);
    }

    wxString root, v;
    std::vector<std::unique_ptr<DbAccessor>> dbs;
    std::unique_ptr<LibraryEngine> engine;
    bool done = false;
    wxArrayString texts;
    LibraryRunSummary summary;
    std::function<void(const wxString&)> onStatus;
    std::function<void(size_t)> onScanned;
};
}

TEST_F(WorkerEngine, RowsAndStripsAsTheToolsMakeThemWithoutStartingThem)
{
    const char* const clips[][2] = {
        {"h264.mp4", "h264.mp4"},           {"plain.avi", "plain.avi"},
        {"keyframes 10 s.mp4", "keys.mp4"}, {"browser.webm", "browser.webm"},
        {"audio only.mp4", "sound.mp4"},    {"mkvmerge.mkv", "other muxer.mkv"},
        {"rotated 90.mp4", "phone.mp4"},
    };
    for (const auto& c : clips)
        Put(c[0], c[1]);
    // Noise the worker cannot read: the tools get it, as before.
    std::mt19937 random(7);
    std::string noise(64 * 1024, '\0');
    for (char& b : noise)
        b = static_cast<char>(random());
    ASSERT_TRUE(testsupport::WriteFile(v + "noise.avi", noise));

    DbAccessor& byWorker = Catalogue("worker");
    ASSERT_TRUE(Run(byWorker, Request(byWorker, root + "thum1", 2)));
    const LibraryRunSummary worker = summary;
    // Only the noise went to the snapper.
    EXPECT_NE(engine->Snappers().LastPid(), 0);
    wxArrayString command;
    ASSERT_TRUE(ReadTextFileLines(root + "temp/CommandLog.txt", command));
    ASSERT_EQ(command.size(), 1u);
    EXPECT_TRUE(command[0].Contains("noise.avi")) << command[0];

    DbAccessor& byTools = Catalogue("tools");
    LibraryRunRequest tools = Request(byTools, root + "thum2", 2);
    tools.useWorker = false;
    ASSERT_TRUE(Run(byTools, tools));

    MovieList rows;
    byWorker.SelectFromMovie(rows, v, wxString(), -1, false, false);
    ASSERT_EQ(rows.size(), 8u);
    for (const MovieRec& mine : rows)
    {
        SCOPED_TRACE(mine.MOVIE_PATH);
        MovieRec theirs;
        ASSERT_TRUE(byTools.GetMovieByPath(mine.MOVIE_PATH, theirs, false));
        EXPECT_EQ(mine.MOVIE_NAME, theirs.MOVIE_NAME);
        EXPECT_EQ(mine.MOVIE_SIZE, theirs.MOVIE_SIZE);
        EXPECT_EQ(mine.VIDEO, theirs.VIDEO);
        EXPECT_EQ(mine.AUDIO, theirs.AUDIO);
        EXPECT_EQ(mine.CONTAINER, theirs.CONTAINER);
        // The length ffmpeg cannot give, the worker reads from the last timestamps.
        if (mine.MOVIE_PATH.EndsWith("browser.webm"))
        {
            EXPECT_EQ(theirs.MOVIE_LENGTH, "-1");
            EXPECT_EQ(mine.MOVIE_LENGTH, "12");
        }
        else
            EXPECT_EQ(mine.MOVIE_LENGTH, theirs.MOVIE_LENGTH);
        EXPECT_TRUE(SetIsWhole(root + "thum1", mine));
        EXPECT_TRUE(SetIsWhole(root + "thum2", theirs));
    }
    // The sound file and the noise get placeholders on both roads; the
    // snapper, told no length, cuts one frame of the browser's recording.
    EXPECT_EQ(worker.made, 6);
    EXPECT_EQ(worker.failed, 2);
    EXPECT_EQ(summary.made, 5);
    EXPECT_EQ(summary.failed, 3);
    EXPECT_EQ(worker.added, 8);
}

TEST_F(WorkerEngine, RoadIsChosenByProgramFolderAndEnvironment)
{
    EXPECT_FALSE(WorkerRoad::Program(testsupport::ProgramDir()).empty());
    EXPECT_TRUE(WorkerRoad::Program(root).empty()) << "no worker in that folder's cores/";
    wxSetEnv("REELSHELF_MEDIA_WORKER", "off");
    EXPECT_TRUE(WorkerRoad::Program(testsupport::ProgramDir()).empty());
    wxUnsetEnv("REELSHELF_MEDIA_WORKER");
}

// The engine takes a strip the worker calls made as whole without looking
// at its files: it is made only when every thumbnail is named as written.
TEST(WorkerRoadAnswer, AStripIsMadeOnlyWithEveryThumbnailWritten)
{
    struct Case
    {
        const char* what;
        mediaworker::Status status;
        std::vector<int> written;
        bool present;
        WorkerRoad::Strip strip;
    };
    using mediaworker::Status;
    const Case cases[] = {
        {"every one", Status::Ok, {1, 2, 3, 4}, false, WorkerRoad::Strip::Made},
        {"out of order", Status::Ok, {4, 2, 3, 1}, false, WorkerRoad::Strip::Made},
        {"one short", Status::Ok, {1, 2, 3}, false, WorkerRoad::Strip::Failed},
        {"a gap", Status::Ok, {1, 2, 4}, false, WorkerRoad::Strip::Failed},
        {"one named four times", Status::Ok, {1, 1, 1, 1}, false, WorkerRoad::Strip::Failed},
        {"numbers outside the set", Status::Ok, {0, 1, 2, 3, 5}, false, WorkerRoad::Strip::Failed},
        {"none", Status::Ok, {}, false, WorkerRoad::Strip::Failed},
        {"whole already", Status::Ok, {}, true, WorkerRoad::Strip::Present},
        {"timed out with every one", Status::TimedOut, {1, 2, 3, 4}, false, WorkerRoad::Strip::Failed},
        {"unreadable", Status::Unreadable, {}, false, WorkerRoad::Strip::Tools},
    };
    for (const Case& c : cases)
    {
        mediaworker::StripResult result;
        result.status = c.status;
        result.asked = true;
        result.written = c.written;
        result.present = c.present;
        EXPECT_EQ(WorkerRoad::TakeStrip(result, 4).strip, c.strip) << c.what;
    }
}

TEST_F(WorkerEngine, AWorkerKilledDuringARunFailsOnlyItsFile)
{
    Put("h264.mp4", "a.mp4");
    Put("plain.avi", "b.avi");
    const wxString hang = HangingFile("hang.mkv");
    DbAccessor& db = Catalogue("killed");
    LibraryRunRequest r = Request(db, root + "thum", 1);
    r.probeLimitMs = 120000;
    bool killed = false;
    // Once the status says the worker is stuck on the file, it is killed.
    onStatus = [&](const wxString& t) {
        if (!killed && t == wxString::Format(_("Reading %s ..."), hang))
        {
            for (long pid : engine->RunningPids())
                kill(static_cast<pid_t>(pid), SIGKILL);
            killed = true;
        }
    };
    wxStopWatch sw;
    ASSERT_TRUE(Run(db, r));
    EXPECT_TRUE(killed);
    EXPECT_LT(sw.Time(), 60000) << "the run did not wait for the limit";
    EXPECT_NE(texts.Index(wxString::Format(_("Cannot get media information. %s\n"), hang).Trim()), wxNOT_FOUND);
    MovieRec rec;
    EXPECT_FALSE(db.GetMovieByPath(hang, rec, true));
    for (const char* name : {"a.mp4", "b.avi"})
    {
        ASSERT_TRUE(db.GetMovieByPath(v + name, rec, false)) << name;
        EXPECT_TRUE(SetIsWhole(root + "thum", rec)) << name;
    }
    EXPECT_EQ(summary.made, 2);
    EXPECT_TRUE(engine->RunningPids().empty());
}

TEST_F(WorkerEngine, AFileThatGoesDuringARunFailsAloneAndTheRunGoesOn)
{
    int i = 0;
    for (const char* clip : {"flash.flv", "h264.mp4", "plain.avi", "program.mpg"})
        Put(clip, wxString::Format("clip%d", i++));
    wxArrayString listed;
    ThumbJobs::ListWatchFolderFiles(v, false, listed);
    ASSERT_EQ(listed.size(), 4u);
    DbAccessor& db = Catalogue("gone");
    // When the first file is written, the next one goes.
    onScanned = [&](size_t n) {
        if (n == 1)
            wxRemoveFile(listed[1]);
    };
    ASSERT_TRUE(Run(db, Request(db, root + "thum", 1)));
    EXPECT_EQ(summary.failed, 1);
    EXPECT_EQ(summary.added, 3);
    EXPECT_EQ(summary.made, 3);
    MovieRec rec;
    EXPECT_FALSE(db.GetMovieByPath(listed[1], rec, true));
    for (size_t i : {0u, 2u, 3u})
    {
        ASSERT_TRUE(db.GetMovieByPath(listed[i], rec, false)) << listed[i];
        EXPECT_TRUE(SetIsWhole(root + "thum", rec));
    }
}

// Workers started ahead serve the runs that follow, after a Stop too, until
// a run asks for another number of jobs or they have waited long enough.
TEST_F(WorkerEngine, WorkersStartedAheadServeTheNextRunsUntilIdle)
{
    Put("h264.mp4", "a.mp4");
    DbAccessor& db = Catalogue("kept");
    engine = std::make_unique<LibraryEngine>(db);
    engine->PrepareWorkers(testsupport::ProgramDir(), 2);
    ASSERT_TRUE(RunLoopUntil([this] { return engine->KeptWorkerPids().size() == 2; }, 20000));
    const std::vector<long> started = engine->KeptWorkerPids();

    ASSERT_TRUE(Run(db, Request(db, root + "thum", 2), 240000, true));
    EXPECT_EQ(summary.added, 1);
    EXPECT_EQ(summary.made, 1);
    EXPECT_TRUE(engine->RunningPids().empty()) << "kept, not at work";
    EXPECT_EQ(engine->KeptWorkerPids(), started) << "the run was served by the workers started ahead";

    // Stopped while a worker hangs on a file: the next run is served all the same.
    const wxString hang = HangingFile("hang.mkv");
    ASSERT_TRUE(engine->Start(Request(db, root + "thum", 2), {}));
    ASSERT_TRUE(RunLoopUntil([this] { return !engine->RunningPids().empty(); }, 20000));
    RunLoopUntil([] { return false; }, 500);
    engine->Stop();
    ASSERT_TRUE(RunLoopUntil([this] { return !engine->IsRunning(); }, 10000));
    wxRemoveFile(hang);
    wxRemoveFile(v + "pipe.fifo");
    Put("plain.avi", "b.avi");
    ASSERT_TRUE(Run(db, Request(db, root + "thum", 2), 240000, true));
    EXPECT_EQ(summary.added, 1);
    EXPECT_EQ(summary.made, 1);

    // Another number of jobs: workers of their own; the kept ones end.
    const std::vector<long> two = engine->KeptWorkerPids();
    Put("program.mpg", "c.mpg");
    ASSERT_TRUE(Run(db, Request(db, root + "thum", 1), 240000, true));
    EXPECT_EQ(summary.added, 1);
    for (long pid : two)
        EXPECT_TRUE(RunLoopUntil([pid] { return !testsupport::PidAlive(pid); }, 5000)) << pid;
    const std::vector<long> one = engine->KeptWorkerPids();
    ASSERT_EQ(one.size(), 1u);

    // Left idle, they end.
    engine->SetWorkerIdleMs(300);
    engine->PrepareWorkers(testsupport::ProgramDir(), 1);
    EXPECT_TRUE(RunLoopUntil([&] { return !testsupport::PidAlive(one[0]); }, 10000));
    EXPECT_TRUE(engine->KeptWorkerPids().empty());

    // And with the engine.
    engine->SetWorkerIdleMs(60000);
    engine->PrepareWorkers(testsupport::ProgramDir(), 1);
    ASSERT_TRUE(RunLoopUntil([this] { return engine->KeptWorkerPids().size() == 1; }, 20000));
    const long last = engine->KeptWorkerPids().front();
    engine.reset();
    EXPECT_TRUE(RunLoopUntil([last] { return !testsupport::PidAlive(last); }, 5000));

    // Nothing is started where the tools are to do everything.
    wxSetEnv("REELSHELF_MEDIA_WORKER", "off");
    engine = std::make_unique<LibraryEngine>(db);
    engine->PrepareWorkers(testsupport::ProgramDir(), 2);
    RunLoopUntil([] { return false; }, 300);
    EXPECT_TRUE(engine->KeptWorkerPids().empty());
    wxUnsetEnv("REELSHELF_MEDIA_WORKER");
}

// Answers wait in the road until the owner takes them in: every one comes,
// in the order the requests went out, and the owner is called about them
// once the worker has run dry rather than for each.
TEST_F(WorkerEngine, RoadHandsAnswersInTogetherAndInOrder)
{
    Put("plain.avi", "a.avi");
    wxEvtHandler owner;
    int calls = 0;
    std::vector<size_t> order;
    std::unique_ptr<WorkerRoad> road;
    road = std::make_unique<WorkerRoad>(owner, WorkerRoad::Program(testsupport::ProgramDir()), 1, [&] {
        ++calls;
        road->Deliver();
    });
    const size_t requests = 1 + WorkerRoad::kWaitingPerWorker;
    for (size_t i = 0; i < requests; ++i)
        road->Probe(v + "a.avi", 20000, nullptr, 0, [&order, i](const WorkerRoad::ProbeAnswer& a) {
            EXPECT_EQ(a.then, WorkerRoad::Then::Row);
            order.push_back(i);
        });
    ASSERT_TRUE(RunLoopUntil([&] { return order.size() == requests; }, 60000));
    for (size_t i = 0; i < requests; ++i)
        EXPECT_EQ(order[i], i);
    EXPECT_LE(calls, 2);
    EXPECT_EQ(road->Running(), 0u);
}
