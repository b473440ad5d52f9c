// The library engine without a window: a real catalogue, real ffmpeg, mplayer
// and Thumbforge on generated clips, and stand-in snappers where a test needs
// one that hangs or reports what it was given.
#include "DbAccessor.h"
#include "FilePath.h"
#include "LibraryEngine.h"
#include "TestSupport.h"
#include "CreateThumbProcess.h"
#include "ThumbJobs.h"
#include "VideoInfoProcess.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/apptrait.h>
#include <wx/dir.h>
#include <wx/evtloop.h>
#include <wx/filename.h>
#include <wx/intl.h>
#include <wx/stopwatch.h>
#include <wx/timer.h>
#include <wx/utils.h>

#include <algorithm>
#include <csignal>
#include <memory>
#include <sys/stat.h>

namespace
{
using testsupport::PidAlive;
// Runs an event loop until done() is true or the time is up, and returns the last answer of
// done(), so false means a timeout. Timers and the ends of child processes are handled only while
// a loop runs, so a test that merely slept would wait for ever. done() is asked again and again
// and must not mind that.
bool RunLoopUntil(const std::function<bool()>& done, int timeoutMs)
{
    if (done())
        return true;
    std::unique_ptr<wxEventLoopBase> loop(wxTheApp->GetTraits()->CreateEventLoop());
    // Makes this the active loop and puts the former one back when the function returns.
    wxEventLoopActivator activate(loop.get());
    wxStopWatch sw;
    wxTimer timer;
    timer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        // Exit() is called from inside the loop by the 10 ms timer, so the wait may overrun its
        // limit by about one tick, or by as long as another handler blocks.
        if (done() || sw.Time() > timeoutMs)
            loop->Exit();
    });
    timer.Start(10);
    loop->Run();
    timer.Stop();
    return done();
}

class Engine : public testing::Test
{
protected:
    void SetUp() override
    {
        root = testsupport::MakeTempFolder("lib") + "/";
        v = root + "v/";
        wxFileName::Mkdir(v, 0777, wxPATH_MKDIR_FULL);
    }
    void TearDown() override
    {
        if (engine && engine->IsRunning())
        {
            // Stop() only asks for the end; the run winds down through events. Without the loop
            // the engine would be destroyed while still running.
            engine->Stop();
            RunLoopUntil([this] { return !engine->IsRunning(); }, 10000);
        }
        // The engine works on one of the catalogues, so it goes before them, and they are closed
        // before their files are deleted.
        engine.reset();
        dbs.clear();
        testsupport::RemoveTree(root);
    }

    // A fresh catalogue with v/ as its one watch folder.
    DbAccessor& Catalogue(const wxString& name)
    {
        const wxString path = root + name + ".db";
        wxCopyFile(testsupport::ProgramDir() + "/nodata.db", path);
        // Held by pointer so that the reference returned stays valid when a second catalogue makes
        // the vector grow.
        dbs.push_back(std::make_unique<DbAccessor>(path));
        WatchRec w;
        w.DIR = v;
        w.AUTO = w.WATCH = "1";
        // Subfolders of v/ are not part of this watch folder.
        w.SUB = "0";
        EXPECT_EQ(dbs.back()->InsertIntoWatchRec(w), 0);
        return *dbs.back();
    }

    LibraryRunRequest Request(DbAccessor& db, const wxString& thumbs, int jobs,
                              const wxString& programDir = testsupport::ProgramDir())
    {
        LibraryRunRequest r;
        // The list is read now. A watch folder put into the catalogue later is missing from this
        // request, so insert first and ask afterwards.
        db.SelectFromWatch(r.watchFolders);
        r.removeVanished = true;
        r.mediaType = [](const wxString& path) {
            const wxString ext = wxFileName(path).GetExt().Lower();
            // Gives 1 for avi and mkv, 2 for jpg and 0 for the rest; files with 0 are not counted
            // as seen.
            return ext == "avi" || ext == "mkv" ? 1 : ext == "jpg" ? 2 : 0;
        };
        r.programDir = programDir;
        r.thumbRoot = thumbs;
        r.tempDir = root + "temp/";
        wxFileName::Mkdir(r.tempDir, 0777, wxPATH_MKDIR_FULL);
        // Size and count together name the folder of a set, here 80x60x4, and its last picture
        // ends in _04.jpg.
        r.width = 80;
        r.height = 60;
        r.count = 4;
        r.jobs = jobs;
        return r;
    }

    // Runs to the end; the texts and the summary are kept. With
    // listingWaitMs >= 0 the start waits that long for its listing, and
    // the probes running when it returns are counted in probesAtStart.
    bool Run(DbAccessor& db, const LibraryRunRequest& request, int timeoutMs = 120000, long listingWaitMs = -1)
    {
        engine = std::make_unique<LibraryEngine>(db);
        if (listingWaitMs >= 0)
            engine->SetListingWaitMs(listingWaitMs);
        done = false;
        texts.clear();
        LibraryRunCallbacks cb;
        cb.progress = [this](const wxString& t, bool) { texts.Add("P:" + t); };
        cb.status = [this](const wxString& t) { texts.Add("S:" + t); };
        cb.jobEnded = [this](const MovieRec& job, bool made, bool ran) {
            texts.Add(wxString::Format("J:%s %d %d", job.MOVIE_PATH, made, ran));
        };
        cb.finished = [this](const LibraryRunSummary& s) {
            summary = s;
            done = true;
        };
        if (!engine->Start(request, cb))
            return false;
        probesAtStart = engine->RunningPids().size();
        return RunLoopUntil([this] { return done; }, timeoutMs);
    }

    // A program folder whose cores/Thumbforge is a script.
    wxString StandInProgram(const std::string& script)
    {
        const wxString dir = root + "prog/";
        wxFileName::Mkdir(dir + "cores", 0777, wxPATH_MKDIR_FULL);
        // The picture is copied because it serves as the placeholder of a failed job.
        wxCopyFile(testsupport::ProgramDir() + "/error.jpg", dir + "error.jpg");
        testsupport::WriteFile(dir + "cores/Thumbforge", "#!/bin/sh\n" + script);
        chmod((dir + "cores/Thumbforge").fn_str(), 0755);
        return dir;
    }

    // A file with a movie extension that makes "ffmpeg -i" wait for ever: a
    // concat list naming a pipe nobody writes to.
    wxString HangingFile(const wxString& name)
    {
        const wxString pipe = v + "pipe.fifo";
        // The pipe has a fixed name and mkfifo fails on an existing one, so this can be called
        // once in a test.
        EXPECT_EQ(mkfifo(pipe.fn_str(), 0644), 0);
        std::string text = "ffconcat version 1.0\nfile pipe.fifo\n";
        while (text.size() < 1500)
            text += "# padding so that the file counts as a movie\n";
        testsupport::WriteFile(v + name, text);
        return v + name;
    }

    int Count(const wxString& prefix) const
    {
        int n = 0;
        for (const wxString& t : texts)
            n += t.StartsWith(prefix) ? 1 : 0;
        return n;
    }

    wxString root, v;
    std::vector<std::unique_ptr<DbAccessor>> dbs;
    std::unique_ptr<LibraryEngine> engine;
    bool done = false;
    wxArrayString texts;
    LibraryRunSummary summary;
    size_t probesAtStart = 0;
};

// Every column but the time of registration, in row order.
wxArrayString Rows(DbAccessor& db)
{
    MovieList rows;
    db.SelectFromMovie(rows, wxString(), wxString(), -1, true, true);
    wxArrayString out;
    for (const MovieRec& r : rows)
        out.Add(wxString::Format("%s|%s|%s|%s|%s|%s|%s|%s", r.movie_id, r.MOVIE_NAME, r.MOVIE_PATH, r.MOVIE_LENGTH,
                                 r.MOVIE_SIZE, r.LAST_DATE, r.VIDEO, r.AUDIO));
    return out;
}

// Lists the files as "path size", sorted because a directory has no fixed order. The folder must
// end in a slash for the paths to come out relative. Contents are not read: two sets count as
// equal when names and sizes agree. A missing folder gives an empty list.
wxArrayString Files(const wxString& folder)
{
    wxArrayString files;
    if (wxDirExists(folder))
        wxDir::GetAllFiles(folder, &files);
    // The right side is worked out in full before f changes, so the size is still taken from the
    // whole path.
    for (wxString& f : files)
        f = f.Mid(folder.length()) + wxString::Format(" %lld", wxFileName(f).GetSize().GetValue());
    files.Sort();
    return files;
}
}

TEST_F(Engine, ScansThenMakesThumbnailsAndReportsEachStep)
{
    ASSERT_TRUE(testsupport::MakeClip(v + "a.avi", 2.0, 160, 120));
    ASSERT_TRUE(testsupport::MakeClip(v + "b.avi", 2.5, 160, 120));
    testsupport::WriteFile(v + "notes.txt", std::string(4000, 'n'));
    testsupport::WriteFile(v + "tiny.avi", std::string(500, 'x'));
    DbAccessor& db = Catalogue("one");
    MovieRec gone;
    // An invented row whose file does not exist. v/ holds other files, so the folder counts as
    // present and the row must go.
    gone.MOVIE_NAME = "0123456789abcdef0123456789abcdef";
    gone.MOVIE_PATH = v + "gone.avi";
    gone.MOVIE_LENGTH = "10";
    ASSERT_EQ(db.InsertIntoMovieRec(gone), 0);

    ASSERT_TRUE(Run(db, Request(db, root + "thum", 2)));
    EXPECT_EQ(summary.removed, 1);
    // The three are a.avi, b.avi and tiny.avi; notes.txt has no media type.
    EXPECT_EQ(summary.seen, 3);
    EXPECT_EQ(summary.added, 2);
    EXPECT_EQ(summary.made, 2);
    EXPECT_EQ(summary.failed, 1) << "tiny.avi";
    EXPECT_FALSE(summary.cancelled);
    EXPECT_TRUE(summary.inserted);
    EXPECT_EQ(summary.lastFolder, v);
    // Trim() takes the newline off the expected text, since the status arrives without it.
    EXPECT_EQ(Count("S:" + wxString::Format(_("Cannot get media information. %s\n"), v + "tiny.avi").Trim()), 1);
    EXPECT_EQ(Count("P:" + _("Wait a moment ...")), 1);
    // tiny.avi has already failed in the scan and never becomes a job.
    EXPECT_EQ(Count("J:"), 2);
    EXPECT_EQ(Rows(db).size(), 2u);
    for (const char* name : {"a.avi", "b.avi"})
    {
        MovieRec rec;
        ASSERT_TRUE(db.GetMovieByPath(v + name, rec, false));
        EXPECT_TRUE(wxFileExists(root + "thum/80x60x4/" + rec.MOVIE_NAME + "_04.jpg")) << name;
    }

    // Nothing new: no probe, no snapper, every job found done.
    ASSERT_TRUE(Run(db, Request(db, root + "thum", 2)));
    EXPECT_EQ(summary.added + summary.updated + summary.made + summary.removed, 0);
    // A job is reported even when its set was there already, so the count stays 2 while made is 0.
    EXPECT_EQ(Count("J:"), 2);
    // This is a new engine, so 0 means that it has started no snapper at all.
    EXPECT_EQ(engine->Snappers().LastPid(), 0);
}

TEST_F(Engine, JobsAtOnceLeaveTheCatalogueAsOneAtATime)
{
    // Different lengths give different ids; a copy shares its original's id.
    for (int i = 0; i < 6; ++i)
        ASSERT_TRUE(testsupport::MakeClip(v + wxString::Format("c%d.avi", i), 2.0 + 0.3 * i, 160, 120));
    wxCopyFile(v + "c0.avi", v + "copy.avi");
    testsupport::WriteFile(v + "tiny.avi", std::string(500, 'x'));

    DbAccessor& serial = Catalogue("serial");
    ASSERT_TRUE(Run(serial, Request(serial, root + "thum1", 1)));
    // Copied because the next Run() overwrites summary.
    const LibraryRunSummary one = summary;
    DbAccessor& parallel = Catalogue("parallel");
    ASSERT_TRUE(Run(parallel, Request(parallel, root + "thum4", 4)));

    // The rows include their numbers, so jobs running side by side must still register the movies
    // in the same order as one at a time.
    EXPECT_EQ(Rows(serial), Rows(parallel));
    // Six clips and the copy; tiny.avi gets no row.
    EXPECT_EQ(Rows(serial).size(), 7u);
    EXPECT_EQ(Files(root + "thum1/"), Files(root + "thum4/"));
    EXPECT_EQ(one.made, summary.made);
    // Picture files are named after the id that the copy shares, so a second set would have the
    // same names.
    EXPECT_EQ(summary.made, 6) << "the copy's set is made once";
    EXPECT_EQ(one.added, summary.added);
}

// A listing that ends while the run starts hands its first files out at
// once; a longer one hands them out in a later turn. Both runs end alike.
TEST_F(Engine, TheFirstFilesGoOutWithinTheStartOrAfterItAlike)
{
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(testsupport::MakeClip(v + wxString::Format("c%d.avi", i), 2.0 + 0.3 * i, 160, 120));
    testsupport::WriteFile(v + "tiny.avi", std::string(500, 'x'));
    struct Case
    {
        const char* name;
        long waitMs;
        size_t probesAtStart;
    };
    const Case cases[] = {{"within", 60000, 2}, {"after", 0, 0}};
    std::vector<wxArrayString> rows;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        DbAccessor& db = Catalogue(c.name);
        LibraryRunRequest request = Request(db, root + "thum-" + c.name, 2);
        request.useWorker = false; // its probes are children, counted when the start returns
        ASSERT_TRUE(Run(db, request, 120000, c.waitMs));
        EXPECT_EQ(probesAtStart, c.probesAtStart);
        EXPECT_EQ(summary.added, 3);
        EXPECT_EQ(summary.made, 3);
        EXPECT_EQ(summary.failed, 1) << "tiny.avi";
        EXPECT_EQ(Count("J:"), 3);
        rows.push_back(Rows(db));
    }
    EXPECT_EQ(rows[0].size(), 3u);
    EXPECT_EQ(rows[0], rows[1]);
    EXPECT_EQ(Files(root + "thum-within/"), Files(root + "thum-after/"));
}

TEST_F(Engine, ProbeThatNeverEndsIsEndedAndTheRunGoesOn)
{
    ASSERT_TRUE(testsupport::MakeClip(v + "a.avi", 2.0, 160, 120));
    const wxString hang = HangingFile("hang.avi");
    DbAccessor& db = Catalogue("hang");
    LibraryRunRequest r = Request(db, root + "thum", 2);
    // The probe may take 3 seconds. The 30 seconds allowed below leave room for the other work and
    // still show that the limit was applied.
    r.probeLimitMs = 3000;
    wxStopWatch sw;
    ASSERT_TRUE(Run(db, r, 60000));
    EXPECT_LT(sw.Time(), 30000);
    // While it hangs the status names it, not what the file before it left.
    EXPECT_EQ(Count("S:" + wxString::Format(_("Reading %s ..."), hang)), 1);
    EXPECT_EQ(Count("S:" + wxString::Format(_("Cannot get media information. %s\n"), hang).Trim()), 1);
    EXPECT_EQ(summary.skipped, std::vector<wxString>{hang}) << "named as skipped for the closing status";
    MovieRec rec;
    EXPECT_FALSE(db.GetMovieByPath(hang, rec, true));
    EXPECT_TRUE(db.GetMovieByPath(v + "a.avi", rec, false)) << "the run went on";
    EXPECT_EQ(summary.made, 1);
    // The hanging probe was really ended and not just given up.
    EXPECT_TRUE(engine->RunningPids().empty());
}

TEST_F(Engine, StopEndsEveryRunningChildAtOnce)
{
    // A probe that hangs, then snappers that hang: Stop ends each at once.
    HangingFile("hang.avi");
    DbAccessor& db = Catalogue("stop");
    engine = std::make_unique<LibraryEngine>(db);
    bool ended = false;
    LibraryRunCallbacks cb;
    // The test has its own callbacks because it must step in while the engine runs, whereas Run()
    // returns only at the end. They are used for both starts of this engine.
    cb.finished = [&](const LibraryRunSummary& s) {
        summary = s;
        ended = true;
    };
    ASSERT_TRUE(engine->Start(Request(db, root + "thum", 2), cb));
    ASSERT_TRUE(RunLoopUntil([&] { return !engine->RunningPids().empty(); }, 10000));
    // The hanging file is the only movie in v/, so the first child to appear is its probe.
    const long probe = engine->RunningPids().front();
    wxStopWatch sw;
    engine->Stop();
    ASSERT_TRUE(RunLoopUntil([&] { return ended; }, 5000));
    EXPECT_LT(sw.Time(), 3000);
    // The stop fell into the scan, before any thumbnail job had begun. The second half expects the
    // opposite.
    EXPECT_TRUE(summary.cancelledBeforeJobs);
    // The run may report its end slightly before the system has cleared the process away, so this
    // is waited for.
    EXPECT_TRUE(RunLoopUntil([&] { return !PidAlive(probe); }, 3000));
    // Left in place, it would hold up the scan again and no snapper would be reached. The pipe may
    // stay, since its extension has no media type.
    wxRemoveFile(v + "hang.avi");

    ASSERT_TRUE(testsupport::MakeClip(v + "a.avi", 2.0, 160, 120));
    ASSERT_TRUE(testsupport::MakeClip(v + "b.avi", 2.5, 160, 120));
    ASSERT_TRUE(testsupport::MakeClip(v + "c.avi", 3.0, 160, 120));
    // exec puts sleep in the place of the shell, so the process the engine started is the one that
    // hangs and ending it leaves no child behind.
    const wxString prog = StandInProgram("exec sleep 60\n");
    ended = false;
    ASSERT_TRUE(engine->Start(Request(db, root + "thum", 2, prog), cb));
    // Three clips and two jobs at once: both places are taken and the third clip is still waiting
    // when Stop() comes.
    ASSERT_TRUE(RunLoopUntil([&] { return engine->Snappers().Count() == 2; }, 30000));
    const std::vector<long> snappers = engine->RunningPids();
    engine->Stop();
    ASSERT_TRUE(RunLoopUntil([&] { return ended; }, 5000));
    EXPECT_TRUE(summary.cancelled);
    EXPECT_FALSE(summary.cancelledBeforeJobs);
    // A stopped job is not a failed one, so it neither counts here nor gets placeholder pictures.
    EXPECT_EQ(summary.failed, 0);
    for (long pid : snappers)
        EXPECT_TRUE(RunLoopUntil([&] { return !PidAlive(pid); }, 3000)) << pid;
    EXPECT_FALSE(wxDirExists(root + "thum/80x60x4") && Files(root + "thum/80x60x4/").size() > 0)
        << "no placeholders for stopped jobs";
}

TEST_F(Engine, SnapperThatNeverEndsFailsItsJobAfterItsLimit)
{
    ASSERT_TRUE(testsupport::MakeClip(v + "a.avi", 2.0, 160, 120));
    DbAccessor& db = Catalogue("slow");
    LibraryRunRequest r = Request(db, root + "thum", 1, StandInProgram("exec sleep 60\n"));
    // One second against a snapper that sleeps for 60, so only the limit can end it.
    r.snapperLimitMs = 1000;
    ASSERT_TRUE(Run(db, r, 30000));
    EXPECT_EQ(summary.failed, 1);
    // Running into the limit is the failure of one job and does not cancel the run.
    EXPECT_FALSE(summary.cancelled);
    MovieRec rec;
    ASSERT_TRUE(db.GetMovieByPath(v + "a.avi", rec, false));
    // A failed job gets the error picture, byte for byte, under the name of its real pictures.
    EXPECT_EQ(testsupport::ReadFile(root + "thum/80x60x4/" + rec.MOVIE_NAME + "_04.jpg"),
              testsupport::ReadFile(testsupport::ProgramDir() + "/error.jpg"));
}

TEST_F(Engine, JobsRunningTogetherHaveTheirOwnTemporaryFolders)
{
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(testsupport::MakeClip(v + wxString::Format("c%d.avi", i), 2.0 + 0.5 * i, 160, 120));
    const wxString record = root + "record.txt";
    // Each stand-in waits a moment so that the jobs overlap, then notes the
    // folder it was given and the movie its hand-off file names.
    const wxString prog = StandInProgram("sleep 1\nprintf '%s %s\\n' \"$THUMBFORGE_TEMP\" \"$(tail -n 1 \"$THUMBFORGE_TEMP/_info.Reelshelf.utf8.txt\" | tr -d '\\r')\" >> '" +
                                         record.ToStdString() + "'\n");
    DbAccessor& db = Catalogue("temp");
    ASSERT_TRUE(Run(db, Request(db, root + "thum", 3, prog)));
    wxArrayString lines = wxSplit(wxString::FromUTF8(testsupport::ReadFile(record)).Trim(), '\n');
    ASSERT_EQ(lines.size(), 3u) << testsupport::ReadFile(record);
    wxArrayString folders, movies;
    for (const wxString& l : lines)
    {
        folders.Add(l.BeforeFirst(' '));
        movies.Add(l.AfterFirst(' '));
    }
    folders.Sort();
    movies.Sort();
    // Below a folder of the run's own, which goes when the run ends.
    EXPECT_TRUE(folders[0].StartsWith(root + "temp/run-")) << folders[0];
    EXPECT_EQ(folders[1], folders[0] + "job1/");
    EXPECT_EQ(folders[2], folders[0] + "job2/");
    EXPECT_EQ(movies[0], v + "c0.avi");
    EXPECT_EQ(movies[2], v + "c2.avi");
    EXPECT_FALSE(wxDirExists(folders[0]));

    // A folder left by a run whose program died goes at the next start; one
    // of a program still running stays.
    const wxString dead = root + "temp/run-999999999-abcdef/";
    const wxString living = root + wxString::Format("temp/run-%d-abcdef/", static_cast<int>(getppid()));
    for (const wxString& f : {dead, living})
        ASSERT_TRUE(wxFileName::Mkdir(f + "job1", 0700, wxPATH_MKDIR_FULL));
    ASSERT_TRUE(Run(db, Request(db, root + "thum", 1, prog)));
    EXPECT_FALSE(wxDirExists(dead));
    EXPECT_TRUE(wxDirExists(living));
}

TEST_F(Engine, HandOffFilesGoWithTheirJobs)
{
    // A hand-off file left behind would be another run's to find: each is
    // removed when its job ends (while the run goes on), also when the job
    // was stopped.
    for (int i = 0; i < 2; ++i)
        ASSERT_TRUE(testsupport::MakeClip(v + wxString::Format("c%d.avi", i), 2.0 + 0.5 * i, 160, 120));
    const wxString record = root + "record.txt";
    const std::string to = " >> '" + record.ToStdString() + "'\n";
    // Each notes that it had its file; the second job (in job1/) then waits
    // for the first one's file to go, which ends at once.
    const std::string seen = "test -f \"$THUMBFORGE_TEMP/_info.Reelshelf.utf8.txt\" && echo seen" + to;
    const std::string sibling = "case \"$THUMBFORGE_TEMP\" in */job1/)\n"
                                "  i=0; while [ $i -lt 100 ] && [ -f \"$THUMBFORGE_TEMP/../_info.Reelshelf.utf8.txt\" ]; do"
                                " sleep 0.1; i=$((i+1)); done\n"
                                "  test -f \"$THUMBFORGE_TEMP/../_info.Reelshelf.utf8.txt\" && echo left || echo gone;;\n"
                                "esac" + to;
    struct Case
    {
        const char* name;
        std::string script;
        bool stop;
    };
    const Case cases[] = {
        {"jobs that end", seen + sibling + "exit 0\n", false},
        {"jobs stopped", seen + "exec sleep 60\n", true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        if (wxFileExists(record))
            wxRemoveFile(record);
        DbAccessor& db = Catalogue(c.stop ? "handoff-stop" : "handoff");
        const LibraryRunRequest request =
            Request(db, root + (c.stop ? "thum-stop" : "thum"), 2, StandInProgram(c.script));
        if (c.stop)
        {
            engine = std::make_unique<LibraryEngine>(db);
            bool ended = false;
            LibraryRunCallbacks cb;
            cb.finished = [&](const LibraryRunSummary&) { ended = true; };
            ASSERT_TRUE(engine->Start(request, cb));
            ASSERT_TRUE(RunLoopUntil([&] { return engine->Snappers().Count() == 2; }, 30000));
            ASSERT_TRUE(RunLoopUntil([&] { return wxFileExists(record); }, 10000));
            engine->Stop();
            ASSERT_TRUE(RunLoopUntil([&] { return ended; }, 5000));
        }
        else
        {
            ASSERT_TRUE(Run(db, request));
            EXPECT_NE(testsupport::ReadFile(record).find("gone"), std::string::npos) << testsupport::ReadFile(record);
        }
        EXPECT_NE(testsupport::ReadFile(record).find("seen"), std::string::npos) << "the snappers had theirs";
        wxArrayString left;
        wxDir::GetAllFiles(request.tempDir, &left, ThumbJobs::InfoFilePath("").AfterLast('/'));
        EXPECT_TRUE(left.empty()) << wxJoin(left, '\n');
    }
}

// What the user gave a movie survives the everyday changes a scan meets.
TEST_F(Engine, UpdatesKeepTheUserDataThroughMovesRenamesAndUnpluggedDrives)
{
    // The originals lie outside the watch folders. Each case starts from copies of them, so their
    // ids are the same every time.
    const wxString clips = root + "clips/";
    wxFileName::Mkdir(clips, 0777, wxPATH_MKDIR_FULL);
    ASSERT_TRUE(testsupport::MakeClip(clips + "a.avi", 2.0, 160, 120));
    ASSERT_TRUE(testsupport::MakeClip(clips + "b.avi", 2.5, 160, 120));
    ASSERT_TRUE(testsupport::MakeClip(clips + "c.avi", 3.0, 160, 120));
    ASSERT_TRUE(testsupport::MakeClip(clips + "d.avi", 3.5, 160, 120));

    // One change on disk and what the catalogue must hold after it. Every case starts with v/a.avi
    // (score 2, note-a, played once), v/b.avi (nothing set) and w/sub/c.avi (score 1, note-c).
    struct Case
    {
        const char* name;
        std::function<void(const wxString& v, const wxString& w)> change;
        // Rows afterwards: path below root, then score, comment and plays.
        std::vector<std::string> rows;
        // Paths below root that the folder watcher saw going.
        std::vector<std::string> removed = {};
    };
    // A failed ASSERT returns only from this lambda; the case goes on and its later checks run.
    const auto mv = [](const wxString& from, const wxString& to) { ASSERT_TRUE(wxRenameFile(from, to)) << from; };
    // User data follows a file whose old path is gone, but a copy starts from nothing because the
    // original still has its row. New content under an old name keeps the row of that path. A
    // folder that is missing or empty may be an unplugged drive, so its rows stay unless the
    // watcher saw the files go.
    const std::vector<Case> cases = {
        {"nothing changed", [](const wxString&, const wxString&) {},
         {"v/a.avi 2 note-a 1", "v/b.avi 0  0", "w/sub/c.avi 1 note-c 0"}},
        {"rename in one folder", [&](const wxString& v, const wxString&) { mv(v + "a.avi", v + "z.avi"); },
         {"v/b.avi 0  0", "v/z.avi 2 note-a 1", "w/sub/c.avi 1 note-c 0"}},
        {"move to another watch folder",
         [&](const wxString& v, const wxString& w) { mv(v + "a.avi", w + "sub/a.avi"); },
         {"v/b.avi 0  0", "w/sub/a.avi 2 note-a 1", "w/sub/c.avi 1 note-c 0"}},
        {"move of a whole folder", [&](const wxString&, const wxString& w) { mv(w + "sub", w + "moved"); },
         {"v/a.avi 2 note-a 1", "v/b.avi 0  0", "w/moved/c.avi 1 note-c 0"}},
        {"copy", [&](const wxString& v, const wxString&) { ASSERT_TRUE(wxCopyFile(v + "a.avi", v + "a2.avi")); },
         {"v/a.avi 2 note-a 1", "v/a2.avi 0  0", "v/b.avi 0  0", "w/sub/c.avi 1 note-c 0"}},
        {"content replaced under the same name",
         [&](const wxString& v, const wxString&) { ASSERT_TRUE(wxCopyFile(clips + "d.avi", v + "a.avi", true)); },
         {"v/a.avi 2 note-a 1", "v/b.avi 0  0", "w/sub/c.avi 1 note-c 0"}},
        {"deleted file", [&](const wxString& v, const wxString&) { ASSERT_TRUE(wxRemoveFile(v + "b.avi")); },
         {"v/a.avi 2 note-a 1", "w/sub/c.avi 1 note-c 0"}},
        {"watch folder unplugged", [&](const wxString&, const wxString& w) { mv(w, root + "away"); },
         {"v/a.avi 2 note-a 1", "v/b.avi 0  0", "w/sub/c.avi 1 note-c 0"}},
        {"empty mount point left behind",
         [&](const wxString&, const wxString& w) {
             mv(w, root + "away");
             // The folder is there but holds nothing, as when a drive has been unmounted.
             wxFileName::Mkdir(w, 0777, 0);
         },
         {"v/a.avi 2 note-a 1", "v/b.avi 0  0", "w/sub/c.avi 1 note-c 0"}},
        // Unseen, a folder emptied by hand reads as an empty mount point: its
        // rows stay and the files get rows of their own.
        {"every file of a folder moved to another",
         [&](const wxString& v, const wxString& w) {
             mv(v + "a.avi", w + "sub/a.avi");
             mv(v + "b.avi", w + "sub/b.avi");
         },
         {"v/a.avi 2 note-a 1", "v/b.avi 0  0", "w/sub/a.avi 0  0", "w/sub/b.avi 0  0", "w/sub/c.avi 1 note-c 0"}},
        // Seen by the watcher, the rows follow their files.
        {"every file of a folder moved to another, seen going",
         [&](const wxString& v, const wxString& w) {
             mv(v + "a.avi", w + "sub/a.avi");
             mv(v + "b.avi", w + "sub/b.avi");
         },
         {"w/sub/a.avi 2 note-a 1", "w/sub/b.avi 0  0", "w/sub/c.avi 1 note-c 0"},
         {"v/a.avi", "v/b.avi"}},
        // A drive unplugged takes the folder itself away: seen or not, it is offline.
        {"watch folder unplugged, seen going",
         [&](const wxString&, const wxString& w) { mv(w, root + "away"); },
         {"v/a.avi 2 note-a 1", "v/b.avi 0  0", "w/sub/c.avi 1 note-c 0"},
         {"w/sub/c.avi", "w/sub/"}},
    };

    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        testsupport::RemoveTree(root + "away");
        testsupport::RemoveTree(v);
        const wxString w = root + "w/";
        testsupport::RemoveTree(w);
        wxFileName::Mkdir(v, 0777, wxPATH_MKDIR_FULL);
        wxFileName::Mkdir(w + "sub", 0777, wxPATH_MKDIR_FULL);
        ASSERT_TRUE(wxCopyFile(clips + "a.avi", v + "a.avi"));
        ASSERT_TRUE(wxCopyFile(clips + "b.avi", v + "b.avi"));
        ASSERT_TRUE(wxCopyFile(clips + "c.avi", w + "sub/c.avi"));

        // The position of the case in the list makes the name of its catalogue, from c0 onwards,
        // so no case sees another's rows.
        DbAccessor& db = Catalogue(wxString::Format("c%zu", &c - &cases[0]));
        WatchRec tree;
        tree.DIR = w;
        // This folder is watched with its subfolders, otherwise w/sub/c.avi would not be found.
        tree.AUTO = tree.WATCH = tree.SUB = "1";
        ASSERT_EQ(db.InsertIntoWatchRec(tree), 0);
        LibraryRunRequest request = Request(db, root + "thum", 2);
        // The first run registers the three files, so that there are rows to carry the user data
        // set below.
        ASSERT_TRUE(Run(db, request));
        ASSERT_EQ(summary.added, 3);
        db.ScoreUpMovie(v + "a.avi");
        db.ScoreUpMovie(v + "a.avi");
        db.UpdateMovieComment(v + "a.avi", "note-a");
        db.ViewCountUp(v + "a.avi");
        db.ScoreUpMovie(w + "sub/c.avi");
        db.UpdateMovieComment(w + "sub/c.avi", "note-c");

        c.change(v, w);
        // These paths stand for what the folder watcher would report, and they count for the next
        // run only.
        for (const std::string& gone : c.removed)
            request.removedPaths.push_back(root + wxString::FromUTF8(gone));
        ASSERT_TRUE(Run(db, request));
        // The paths are back once the folder returns, so an old report of their going must not
        // reach that run.
        request.removedPaths.clear();
        // Brought back, an unplugged folder is found where it was and nothing changes.
        if (wxDirExists(root + "away"))
        {
            // An empty mount point may stand at this path, and it is removed before the real
            // folder is moved back.
            testsupport::RemoveTree(w);
            mv(root + "away", w);
            ASSERT_TRUE(Run(db, request));
        }

        MovieList rows;
        db.SelectFromMovie(rows, wxString(), wxString(), -1, true, true);
        std::vector<std::string> got;
        // An unset score or play count may be stored as an empty text and is read as 0.
        for (const MovieRec& r : rows)
            got.push_back((r.MOVIE_PATH.Mid(root.length()) + " " + (r.SCORE.empty() ? "0" : r.SCORE) + " " +
                           r.COMMENT1 + " " + (r.VIEW_COUNT.empty() ? "0" : r.VIEW_COUNT))
                              .ToStdString());
        std::sort(got.begin(), got.end());
        EXPECT_EQ(got, c.rows);
    }
}

// Rows of vanished files go only at the end of a run over every folder it
// names: a stopped run removes nothing, and a run over two folders lets a
// file moved from one to the other keep its row.
TEST_F(Engine, RowsGoOnlyAfterAWholeRunOverEveryFolderItNames)
{
    const wxString w = root + "w/";
    wxFileName::Mkdir(w, 0777, wxPATH_MKDIR_FULL);
    ASSERT_TRUE(testsupport::MakeClip(v + "a.avi", 2.0, 160, 120));
    ASSERT_TRUE(testsupport::MakeClip(v + "b.avi", 2.5, 160, 120));
    ASSERT_TRUE(testsupport::MakeClip(v + "stays.avi", 3.5, 160, 120)); // v/ is not left empty
    ASSERT_TRUE(testsupport::MakeClip(w + "c.avi", 3.0, 160, 120));
    DbAccessor& db = Catalogue("runs");
    WatchRec other;
    other.DIR = w;
    // With all three switched off, w/ takes part only when a run names it, as request.folders does
    // below.
    other.AUTO = other.WATCH = other.SUB = "0";
    ASSERT_EQ(db.InsertIntoWatchRec(other), 0);
    LibraryRunRequest request = Request(db, root + "thum", 1);
    ASSERT_TRUE(Run(db, request));
    ASSERT_EQ(summary.added, 4);
    ASSERT_EQ(db.UpdateMovieComment(v + "a.avi", "keep"), 0);

    // Stopped as soon as the scan has a new file to read: nothing is removed.
    ASSERT_TRUE(wxRemoveFile(v + "b.avi"));
    // Under its new path the file is unknown to the catalogue, so the scan has something to read
    // and calls progress.
    ASSERT_TRUE(wxRenameFile(v + "a.avi", w + "a.avi"));
    request.folders = {v, w};
    // The callback below uses the member engine, so the new one must be in place before the run
    // starts.
    engine = std::make_unique<LibraryEngine>(db);
    done = false;
    LibraryRunCallbacks cb;
    cb.progress = [this](const wxString&, bool) {
        // Progress can be reported again while the run winds down; the test above keeps Stop() to
        // one call.
        if (!engine->IsStopping())
            engine->Stop();
    };
    cb.finished = [this](const LibraryRunSummary& s) {
        summary = s;
        done = true;
    };
    ASSERT_TRUE(engine->Start(request, cb));
    ASSERT_TRUE(RunLoopUntil([this] { return done; }, 60000));
    EXPECT_TRUE(summary.cancelled);
    // Both files are gone from v/, yet a scan that was cut short cannot tell whether they have
    // turned up elsewhere.
    EXPECT_EQ(summary.removed, 0);
    EXPECT_TRUE(db.ExistsMoviePath(v + "a.avi"));
    EXPECT_TRUE(db.ExistsMoviePath(v + "b.avi"));

    // The whole run over both folders: the moved file keeps its row.
    ASSERT_TRUE(Run(db, request));
    // b.avi is really gone and counts as removed. a.avi was found in w/ and counts as moved, so
    // its row changes its path and keeps the comment.
    EXPECT_EQ(summary.removed, 1);
    EXPECT_EQ(summary.moved, 1);
    MovieRec rec;
    ASSERT_TRUE(db.GetMovieByPath(w + "a.avi", rec, true));
    EXPECT_EQ(rec.COMMENT1, "keep");
    EXPECT_FALSE(db.ExistsMoviePath(v + "a.avi"));
    EXPECT_FALSE(db.ExistsMoviePath(v + "b.avi"));
}

// A file replaced in place (same name, other content) is read again: its
// size, length, id and strip are the new file's, its score, comment and plays
// stay. A file only touched is not read again.
TEST_F(Engine, FileReplacedInPlaceIsReadAgainKeepingTheUserData)
{
    const wxString clips = root + "clips/";
    wxFileName::Mkdir(clips, 0777, wxPATH_MKDIR_FULL);
    ASSERT_TRUE(testsupport::MakeClip(clips + "short.avi", 2.0, 160, 120));
    ASSERT_TRUE(testsupport::MakeClip(clips + "long.avi", 4.0, 160, 120));
    ASSERT_TRUE(wxCopyFile(clips + "short.avi", v + "a.avi"));
    DbAccessor& db = Catalogue("replaced");
    const LibraryRunRequest request = Request(db, root + "thum", 1);
    ASSERT_TRUE(Run(db, request));
    MovieRec before;
    ASSERT_TRUE(db.GetMovieByPath(v + "a.avi", before, true));
    ASSERT_EQ(db.ScoreUpMovie(v + "a.avi"), 0);
    ASSERT_EQ(db.UpdateMovieComment(v + "a.avi", "keep"), 0);
    ASSERT_EQ(db.ViewCountUp(v + "a.avi"), 0);
    const wxString style = ThumbJobs::StyleFolderOf(root + "thum", 80, 60, 4);
    ASSERT_TRUE(ThumbJobs::LastThumbExists(style, before.MOVIE_NAME, 4));

    // Touched only: nothing is read again.
    ASSERT_TRUE(wxFileName(v + "a.avi").Touch());
    ASSERT_TRUE(Run(db, request));
    EXPECT_EQ(summary.updated, 0);

    ASSERT_TRUE(wxCopyFile(clips + "long.avi", v + "a.avi", true));
    ASSERT_TRUE(Run(db, request));
    EXPECT_EQ(summary.updated, 1);
    EXPECT_EQ(summary.made, 1);
    MovieRec after;
    ASSERT_TRUE(db.GetMovieByPath(v + "a.avi", after, true));
    EXPECT_NE(after.MOVIE_NAME, before.MOVIE_NAME);
    EXPECT_NE(after.MOVIE_SIZE, before.MOVIE_SIZE);
    EXPECT_NEAR(wxAtof(after.MOVIE_LENGTH), 4.0, 0.5);
    EXPECT_EQ(after.SCORE, "1");
    EXPECT_EQ(after.COMMENT1, "keep");
    EXPECT_EQ(after.VIEW_COUNT, "1");
    EXPECT_EQ(after.REGIST_DATE, before.REGIST_DATE);
    EXPECT_TRUE(ThumbJobs::LastThumbExists(style, after.MOVIE_NAME, 4));
    EXPECT_FALSE(wxFileExists(style + before.MOVIE_NAME + "_01.jpg")) << "the old strip is left behind";
}

// Rows are looked up many files at once: each file is still compared with
// its own row, in every group of them.
TEST_F(Engine, EveryFileOfALongFolderIsComparedWithItsOwnRow)
{
    DbAccessor& db = Catalogue("long");
    const int kFiles = 150;
    for (int i = 0; i < kFiles; ++i)
    {
        const wxString path = v + wxString::Format("%03d.avi", i);
        ASSERT_TRUE(testsupport::WriteFile(path, std::string(2000 + i, 'x')));
        MovieRec rec;
        ASSERT_TRUE(VideoInfoProcess::ReadFileFacts(path, rec));
        rec.MOVIE_PATH = path;
        rec.MOVIE_NAME = wxString::Format("%032x", i + 1);
        rec.MOVIE_LENGTH = "60";
        ASSERT_EQ(db.InsertIntoMovieRec(rec), 0);
    }
    LibraryRunRequest request = Request(db, root + "thum", 1);
    request.count = 0;
    ASSERT_TRUE(Run(db, request));
    EXPECT_EQ(summary.seen, kFiles);
    EXPECT_EQ(summary.updated + summary.added + summary.failed + summary.removed, 0);

    // One file in a later group changed: that row alone is read again.
    const wxArrayString before = Rows(db);
    const wxString changed = v + "140.avi";
    ASSERT_TRUE(testsupport::WriteFile(changed, std::string(9000, 'y')));
    ASSERT_TRUE(Run(db, request));
    EXPECT_EQ(summary.seen, kFiles);
    EXPECT_EQ(summary.updated, 1);
    EXPECT_EQ(summary.added + summary.removed, 0);
    const wxArrayString after = Rows(db);
    ASSERT_EQ(after.size(), before.size());
    for (size_t i = 0; i < after.size(); ++i)
        EXPECT_EQ(after[i] != before[i], after[i].Contains(changed)) << after[i];
    MovieRec row;
    ASSERT_TRUE(db.GetMovieByPath(changed, row, true));
    EXPECT_EQ(row.MOVIE_SIZE, "9000");
}
