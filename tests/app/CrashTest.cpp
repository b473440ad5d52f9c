// The real program killed outright (SIGKILL) in the middle of a scan and in
// the middle of a thumbnail run, then started again: the catalogue opens and
// passes SQLite's integrity check, every row written before is whole,
// scores, comments and play counts survive, and the next run finishes.
//
// Reelshelf runs as a child on the test's display with the test's HOME. The
// scan is started the way a person starts it from the keyboard (xdotool): the
// start re-opens the seeded watch folder in the tree (SelectedTreeDir), then
// F10, Right, Down, Return choose the folder menu's first item, "Create
// Thumbnail".
#include "DbAccessor.h"
#include "SettingsStore.h"
#include "TestSupport.h"

#include <gtest/gtest.h>
#include <wx/dir.h>
#include <wx/fileconf.h>
#include <wx/filename.h>
#include <wx/image.h>
#include <wx/time.h>
#include <wx/utils.h>

#include <csignal>
#include <functional>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
using testsupport::Argv;

constexpr int kClips = 24;
constexpr int kThumbs = 3;

class Crash : public testing::Test
{
protected:
    void SetUp() override
    {
        home = testsupport::Home();
        data = home + "/Reelshelf/";
        testsupport::RemoveTree(data); // an earlier test's catalogue and strips
        wxFileName::Mkdir(data, 0777, wxPATH_MKDIR_FULL);
        dbFile = data + "Reelshelf.db";
        ASSERT_TRUE(wxCopyFile(testsupport::ProgramDir() + "/nodata.db", dbFile));
        v = testsupport::MakeTempFolder("lib") + "/";
        for (int i = 0; i < kClips; ++i)
            ASSERT_TRUE(testsupport::MakeClip(Clip(i), 1.0 + 0.1 * i, 160, 120, false));

        // Played and scored before: these rows must come through every kill.
        DbAccessor db(dbFile);
        WatchRec w;
        w.DIR = v;
        w.AUTO = w.WATCH = "0";
        w.SUB = "0";
        ASSERT_EQ(db.InsertIntoWatchRec(w), 0);
        for (int i = 0; i < 2; ++i)
        {
            MovieRec m;
            m.MOVIE_NAME = wxString::Format("%032x", 0xabc0 + i);
            m.MOVIE_PATH = Clip(i);
            m.MOVIE_LENGTH = "1";
            m.MOVIE_SIZE = "1000";
            m.LAST_DATE = m.FILE_DATE = m.REGIST_DATE = "2024-01-01 10:00:00";
            ASSERT_EQ(db.InsertIntoMovieRec(m), 0);
            db.ScoreUpMovie(m.MOVIE_PATH);
            db.ScoreUpMovie(m.MOVIE_PATH);
            db.ViewCountUp(m.MOVIE_PATH);
            db.UpdateMovieComment(m.MOVIE_PATH, "kept & sound");
        }

        // The store an earlier test's run left would win over this one.
        wxRemoveFile(SettingsStore::Path());
        wxFileConfig config("Reelshelf", "Quillbrook");
        config.Write("config/ThumbNum", kThumbs);
        // Two at once, as on a two-core machine: with eight, a loaded machine
        // wrote every row in two or three turns, before a kill could come.
        config.Write("config/JobsAtOnce", 2);
        config.Write("SelectedTreeDir", v);
        config.Flush();
    }
    void TearDown() override
    {
        Kill();
        // Snappers left behind by a killed program end with their group.
        for (pid_t group : groups)
            kill(-group, SIGKILL);
    }

    wxString Clip(int i) const { return v + wxString::Format("clip %02d.avi", i); }

    void Start()
    {
        const std::string program = std::string(testsupport::ProgramDir().fn_str()) + "/Reelshelf";
        pid = fork();
        if (pid == 0)
        {
            setpgid(0, 0);
            execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        ASSERT_GT(pid, 0);
        setpgid(pid, pid);
        groups.push_back(pid);
    }
    void Kill()
    {
        if (pid <= 0)
            return;
        kill(pid, SIGKILL);
        int status = 0;
        waitpid(pid, &status, 0);
        pid = 0;
    }
    bool Alive() const
    {
        return pid > 0 && waitpid(pid, nullptr, WNOHANG) == 0;
    }

    // Chooses Folder > Create Thumbnail in the running program's window; once
    // more when nothing has moved a few seconds later (keys that came before
    // the window took input).
    bool StartScan()
    {
        wxArrayString out;
        // Pointer to a corner: a tooltip under it is a window named after the program too.
        testsupport::Run(Argv({"xdotool", "mousemove", "0", "0"}));
        if (testsupport::Run(Argv({"xdotool", "search", "--sync", "--onlyvisible", "--name", "Reelshelf$"}), &out) !=
                0 ||
            out.empty())
            return false;
        const wxString window = out.Last();
        wxMilliSleep(500); // the start re-opens the tree folder first
        const wxString idle = Title(window); // the listed folder's title; a run shows its progress there
        for (int attempt = 0; attempt < 2; ++attempt)
        {
            const long rows = Rows();
            const int made = Made();
            testsupport::Run(Argv({"xdotool", "windowfocus", "--sync", window}));
            for (const char* key : {"Escape", "F10", "Right", "Down", "Return"})
            {
                if (testsupport::Run(Argv({"xdotool", "key", key})) != 0)
                    return false;
                wxMilliSleep(200);
            }
            if (WaitFor([&] { return Rows() != rows || Made() != made || Title(window) != idle; }, 5000))
                return true;
        }
        return false;
    }
    static wxString Title(const wxString& window)
    {
        wxArrayString out;
        testsupport::Run(Argv({"xdotool", "getwindowname", window}), &out);
        return out.empty() ? wxString() : out[0];
    }

    static bool WaitFor(const std::function<bool()>& cond, int ms)
    {
        const wxLongLong end = wxGetLocalTimeMillis() + ms;
        while (!cond())
        {
            if (wxGetLocalTimeMillis() > end)
                return false;
            wxMilliSleep(20);
        }
        return true;
    }

    // One answer from the sqlite3 shell, read-only beside the running program.
    wxString Query(const wxString& sql) const
    {
        wxArrayString out;
        if (testsupport::Run(Argv({"sqlite3", "-readonly", dbFile, sql}), &out) != 0 || out.empty())
            return wxString();
        return out[0];
    }
    long Rows() const
    {
        long n = -1;
        Query("SELECT COUNT(*) FROM MOVIE;").ToLong(&n);
        return n;
    }

    // The one style folder a run makes under thum/ (the style is the settings' default).
    wxString StyleFolder() const
    {
        wxDir thum;
        wxString name;
        if (!wxDirExists(data + "thum") || !thum.Open(data + "thum") ||
            !thum.GetFirst(&name, wxString::Format("*x%d", kThumbs), wxDIR_DIRS))
            return wxString();
        return data + "thum/" + name + "/";
    }
    // Movies whose last thumbnail exists.
    int Made() const
    {
        wxArrayString files;
        if (!StyleFolder().empty())
            wxDir::GetAllFiles(StyleFolder(), &files, wxString::Format("*_%02d.jpg", kThumbs), wxDIR_FILES);
        return static_cast<int>(files.size());
    }

    // The catalogue after a kill: sound file, whole rows, nothing lost.
    void ExpectSound(long minRows)
    {
        EXPECT_EQ(Query("PRAGMA integrity_check;"), "ok");
        DbAccessor db(dbFile);
        ASSERT_TRUE(db.IsOpen());
        MovieList rows;
        db.SelectFromMovie(rows, v, wxString(), -1, false, true);
        EXPECT_GE(static_cast<long>(rows.size()), minRows);
        EXPECT_LE(rows.size(), static_cast<size_t>(kClips));
        for (const MovieRec& r : rows)
        {
            SCOPED_TRACE(r.MOVIE_PATH.ToStdString());
            EXPECT_TRUE(wxFileExists(r.MOVIE_PATH));
            EXPECT_EQ(r.MOVIE_NAME.length(), 32u);
            EXPECT_FALSE(r.MOVIE_LENGTH.empty());
            EXPECT_FALSE(r.MOVIE_SIZE.empty());
            EXPECT_FALSE(r.FILE_DATE.empty());
        }
        for (int i = 0; i < 2; ++i)
        {
            MovieRec r;
            ASSERT_TRUE(db.GetMovieByPath(Clip(i), r, true));
            EXPECT_EQ(r.SCORE, "2");
            EXPECT_EQ(r.COMMENT1, "kept & sound");
            EXPECT_EQ(r.VIEW_COUNT, "1");
        }
        WatchList watch;
        db.SelectFromWatch(watch);
        ASSERT_EQ(watch.size(), 1u);
        EXPECT_EQ(watch[0].DIR, v);
    }

    // A fresh start finishes every row and every strip.
    void ExpectNextRunFinishes()
    {
        Start();
        ASSERT_TRUE(StartScan());
        const bool done = WaitFor([&] { return Rows() == kClips && Made() == kClips; }, 180000);
        EXPECT_TRUE(done) << Rows() << " rows, " << Made() << " strips";
        EXPECT_TRUE(Alive());
        Kill();
        ExpectSound(kClips);
        for (int i = 0; i < kClips; ++i)
        {
            MovieRec r;
            DbAccessor db(dbFile);
            ASSERT_TRUE(db.GetMovieByPath(Clip(i), r, true));
            for (int n = 1; n <= kThumbs; ++n)
            {
                const wxString thumb = StyleFolder() + wxString::Format("%s_%02d.jpg", r.MOVIE_NAME, n);
                EXPECT_TRUE(wxImage(thumb, wxBITMAP_TYPE_JPEG).IsOk()) << thumb;
            }
        }
    }

    wxString home;
    wxString data;
    wxString dbFile;
    wxString v;
    pid_t pid = 0;
    std::vector<pid_t> groups;
};
}

TEST_F(Crash, KilledDuringTheScan)
{
    // The media worker reads these clips faster than a kill can be aimed
    // between two of them: the tools' road, one ffmpeg per file, is the scan
    // killed here (a killed worker run: Cli.KilledUpdate… and WorkerHostile).
    wxSetEnv("REELSHELF_MEDIA_WORKER", "off");
    Start();
    wxUnsetEnv("REELSHELF_MEDIA_WORKER");
    ASSERT_TRUE(StartScan());
    // Killed once the scan has stored some rows but not all.
    ASSERT_TRUE(WaitFor([&] { return Rows() > 3; }, 60000)) << Rows();
    Kill();
    const long before = Rows();
    EXPECT_LT(before, kClips) << "the kill came after the scan";
    EXPECT_EQ(Made(), 0) << "no strip was made before the scan ended";
    ExpectSound(before);
    ExpectNextRunFinishes();
}

TEST_F(Crash, KilledDuringTheThumbnailRun)
{
    // The media worker cuts strips with its probes, leaving the thumbnail
    // run little to do: the tools' road has one to kill.
    wxSetEnv("REELSHELF_MEDIA_WORKER", "off");
    Start();
    wxUnsetEnv("REELSHELF_MEDIA_WORKER");
    ASSERT_TRUE(StartScan());
    ASSERT_TRUE(WaitFor([&] { return Made() >= 2; }, 120000)) << Made();
    Kill();
    EXPECT_LT(Made(), kClips) << "the kill came after the run";
    ExpectSound(kClips);
    ExpectNextRunFinishes();
}
