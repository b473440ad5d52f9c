// The command line with --catalogue and --copy-catalogue, as a script runs
// it: the real program, a real server of the tests' own.
#include "Catalogue.h"
#include "ComputerId.h"
#include "DataFolder.h"
#include "PgServer.h"
#include "Registration.h"
#include "TestSupport.h"

#include <gtest/gtest.h>
#include <wx/dir.h>
#include <wx/filefn.h>
#include <wx/fileconf.h>
#include <wx/filename.h>
#include <wx/utils.h>

#include <chrono>

#include <unistd.h>

namespace
{
class SharedCli : public pgtest::DatabaseTest
{
protected:
    void SetUp() override
    {
        pgtest::DatabaseTest::SetUp();
        wxUnsetEnv("DISPLAY");
        wxUnsetEnv("WAYLAND_DISPLAY");
        root = testsupport::MakeTempFolder("shared") + "/";
        uri = wxString::FromUTF8(Uri());
    }
    void TearDown() override
    {
        testsupport::RemoveTree(root);
        testsupport::RemoveTree(DataFolder::Resolve());
        pgtest::DatabaseTest::TearDown();
    }

    int Reelshelf(std::initializer_list<wxString> args)
    {
        wxArrayString argv;
        argv.Add(testsupport::ProgramDir() + "/Reelshelf");
        for (const wxString& a : args)
            argv.Add(a);
        wxArrayString o, e;
        const int rc = testsupport::Run(argv, &o, &e);
        out = wxJoin(o, '\n');
        err = wxJoin(e, '\n');
        return rc;
    }

    // The program run by another computer: another home.
    int ReelshelfOn(const wxString& home, std::initializer_list<wxString> args)
    {
        const wxString own = testsupport::Home();
        wxSetEnv("HOME", home);
        const int rc = Reelshelf(args);
        wxSetEnv("HOME", own);
        return rc;
    }
    // The computer id a home's settings hold (made by the program's first run there).
    static wxString ComputerIdOf(const wxString& home)
    {
        wxFileConfig config("Reelshelf", "Quillbrook", home + "/.config/Reelshelf/Reelshelf.conf", wxString(),
                            wxCONFIG_USE_LOCAL_FILE);
        wxString id;
        config.Read(ComputerId::kKey, &id);
        return id;
    }

    // A catalogue file from the template with rows carrying user data, a
    // watch folder and strip files in this computer's thumbnail folder.
    wxString SeedFile(const wxString& name)
    {
        const wxString path = root + name;
        EXPECT_TRUE(wxCopyFile(testsupport::ProgramDir() + "/nodata.db", path, false));
        std::unique_ptr<Catalogue> db = Catalogue::Open(path);
        const wxString names[] = {wxString::FromUTF8("/films/Ça déjà vu.avi"), "/films/it's.mkv", "/films/s/b.mp4",
                                  "/films/still.jpg"};
        for (int i = 0; i < 4; ++i)
        {
            MovieRec r;
            r.MOVIE_NAME = wxString::Format("%032d", i + 1);
            r.MOVIE_PATH = names[i];
            r.MOVIE_LENGTH = i == 3 ? "0" : "95.5";
            r.MOVIE_SIZE = "123456789012";
            r.LAST_DATE = r.FILE_DATE = "2009-03-01 21:05:09";
            r.REGIST_DATE = "2010-01-01 00:00:00";
            r.CONTAINER = "avi";
            r.VIDEO = "Video: mpeg4";
            r.AUDIO = "Audio: mp3";
            EXPECT_EQ(db->InsertIntoMovieRec(r), 0);
        }
        db->ScoreUpMovie(names[0]);
        db->ScoreUpMovie(names[0]);
        db->ViewCountUp(names[1]);
        db->UpdateViewDate(names[1], "2011-01-02 03:04:05");
        db->UpdateMovieComment(names[0], wxString::FromUTF8("très bien; DROP TABLE MOVIE; --"));
        EXPECT_EQ(db->InsertIntoWatchRec(WatchRec{"/films/", "1", "0", "1"}), 0);
        for (int i = 1; i <= 2; ++i)
            for (int frame = 1; frame <= 3; ++frame)
                EXPECT_TRUE(testsupport::WriteFile(StripFile(wxString::Format("%032d", i), frame),
                                                   std::string("JPEG\0bytes", 10) + char('0' + i) +
                                                       char('0' + frame)));
        return path;
    }
    static wxString StripFile(const wxString& id, int frame)
    {
        return DataFolder::Resolve() + wxString::Format("/thum/160x120x3/%s_%02d.jpg", id, frame);
    }
    static MovieList Rows(const wxString& where)
    {
        MovieList rows;
        std::unique_ptr<Catalogue> db = Catalogue::Open(where);
        EXPECT_TRUE(db->IsOpen()) << where << " " << db->Problem();
        db->SelectFromMovie(rows, "", "", SortMovie::SORT_FILEPATH_A, true, true);
        return rows;
    }

    wxString root, uri;
    wxString out, err;
};

// A file catalogue goes to the server and comes back to a new file with every
// column, watch folder and strip equal.
TEST_F(SharedCli, CopyRoundTripsAFileCatalogueThroughTheServerAndBack)
{
    const wxString first = SeedFile("first.db");
    ASSERT_EQ(Reelshelf({"--catalogue", first, "--copy-catalogue", uri}), 0) << err;
    EXPECT_TRUE(out.Contains("Copied 4 movies, 1 watch folders and 6 thumbnails")) << out;
    EXPECT_TRUE(out.Contains("matches")) << out;

    // The strips now live on the server: gone here, they come back from it.
    testsupport::RemoveTree(DataFolder::Resolve() + "/thum");
    const wxString back = root + "back.db";
    ASSERT_EQ(Reelshelf({"--catalogue", uri, "--copy-catalogue", back}), 0) << err;
    EXPECT_TRUE(out.Contains("Copied 4 movies, 1 watch folders and 6 thumbnails")) << out;

    const MovieList a = Rows(first), b = Rows(back);
    ASSERT_EQ(a.size(), 4u);
    ASSERT_EQ(b.size(), a.size());
    for (size_t i = 0; i < a.size(); ++i)
        for (int c = 0; c < MovieRec::kColumnCount; ++c)
            EXPECT_EQ(b[i].Column(c), a[i].Column(c)) << a[i].MOVIE_PATH << " column " << c;
    EXPECT_EQ(a[3].MOVIE_PATH, wxString::FromUTF8("/films/Ça déjà vu.avi"));
    EXPECT_EQ(a[3].SCORE, "2");
    EXPECT_EQ(a[3].COMMENT1, wxString::FromUTF8("très bien; DROP TABLE MOVIE; --"));
    EXPECT_EQ(a[0].VIEW_DATE, "2011-01-02 03:04:05");
    std::unique_ptr<Catalogue> copy = Catalogue::Open(back);
    WatchList watches;
    copy->SelectFromWatch(watches);
    ASSERT_EQ(watches.size(), 1u);
    EXPECT_EQ(watches[0].DIR + watches[0].AUTO + watches[0].WATCH + watches[0].SUB, "/films/101");
    for (int i = 1; i <= 2; ++i)
        for (int frame = 1; frame <= 3; ++frame)
            EXPECT_EQ(testsupport::ReadFile(StripFile(wxString::Format("%032d", i), frame)),
                      std::string("JPEG\0bytes", 10) + char('0' + i) + char('0' + frame));
}

// Whatever a target holds stays as it is, and nothing is added to it.
TEST_F(SharedCli, CopyNeverWritesIntoATargetThatHoldsAnything)
{
    const wxString first = SeedFile("first.db");
    {
        std::unique_ptr<Catalogue> server = Catalogue::Open(uri);
        ASSERT_TRUE(server->IsOpen()) << server->Problem();
        ASSERT_EQ(server->InsertIntoWatchRec(WatchRec{"/other/", "0", "0", "0"}), 0);
    }
    EXPECT_EQ(Reelshelf({"--catalogue", first, "--copy-catalogue", uri}), 1);
    EXPECT_TRUE(err.Contains("not empty")) << err;
    EXPECT_TRUE(Rows(uri).empty());

    // A file with rows, copied onto: the same.
    const wxString second = SeedFile("second.db");
    const MovieList before = Rows(second);
    EXPECT_EQ(Reelshelf({"--catalogue", first, "--copy-catalogue", second}), 1);
    EXPECT_TRUE(err.Contains("not empty")) << err;
    EXPECT_EQ(Rows(second).size(), before.size());

    // A file that is not a catalogue is left untouched.
    const wxString notes = root + "notes.txt";
    ASSERT_TRUE(testsupport::WriteFile(notes, "my notes\n"));
    EXPECT_EQ(Reelshelf({"--catalogue", first, "--copy-catalogue", notes}), 1);
    EXPECT_EQ(testsupport::ReadFile(notes), "my notes\n");
}

// --catalogue points a run at the server: watch folders go there, the file
// catalogue of this computer stays as it was.
TEST_F(SharedCli, CatalogueOptionRegistersOnTheServer)
{
    const wxString films = testsupport::MakeTempFolder("films");
    ASSERT_EQ(Reelshelf({"--catalogue", uri, "--add-watch", films}), 0) << err;
    std::unique_ptr<Catalogue> server = Catalogue::Open(uri);
    WatchList watches;
    server->SelectFromWatch(watches);
    ASSERT_EQ(watches.size(), 1u);
    EXPECT_EQ(watches[0].DIR, films + "/");
    // The same folder again is known there.
    EXPECT_EQ(Reelshelf({"--catalogue", uri, "--add-watch", films}), 1);
    const wxString local = DataFolder::Resolve() + "/Reelshelf.db";
    if (wxFileExists(local))
    {
        std::unique_ptr<Catalogue> file = Catalogue::Open(local);
        file->SelectFromWatch(watches);
        EXPECT_TRUE(watches.empty());
    }
}

TEST_F(SharedCli, UnreachableServerOrNewerSchemaExitsOneWithAMessage)
{
    const wxString gone = "postgresql://reelshelf@/none?host=" + testsupport::MakeTempFolder("nosrv");
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(Reelshelf({"--catalogue", gone, "--update"}), 1);
    EXPECT_TRUE(err.Contains("cannot be reached")) << err;
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));

    {
        std::unique_ptr<Catalogue> server = Catalogue::Open(uri);
        ASSERT_EQ(server->InsertIntoWatchRec(WatchRec{"/films/", "0", "0", "0"}), 0);
    }
    // A later version's schema.
    std::string why;
    ASSERT_TRUE(m_database->Exec("UPDATE SCHEMA_VERSION SET version = 99", &why)) << why;
    EXPECT_EQ(Reelshelf({"--catalogue", uri, "--add-watch", testsupport::MakeTempFolder("f")}), 1);
    EXPECT_TRUE(err.Contains("newer")) << err;
    std::unique_ptr<Catalogue> server = Catalogue::Open(uri);
    WatchList watches;
    server->SelectFromWatch(watches);
    EXPECT_EQ(watches.size(), 1u);
}

TEST_F(SharedCli, WrongUseOfTheCatalogueOptions)
{
    const struct
    {
        std::initializer_list<wxString> args;
    } wrong[] = {{{"--copy-catalogue", uri, "--update"}},
                 {{"--copy-catalogue", ""}},
                 {{"--catalogue", ""}},
                 {{"--catalogue", uri}},
                 {{"--copy-catalogue", uri, "/tmp"}}};
    for (const auto& c : wrong)
    {
        SCOPED_TRACE(wxJoin(wxArrayString(c.args.begin(), c.args.end()), ' '));
        EXPECT_EQ(Reelshelf(c.args), 2);
    }
    EXPECT_EQ(Reelshelf({"--help"}), 0);
    EXPECT_TRUE(out.Contains("--copy-catalogue")) << out;
    EXPECT_TRUE(out.Contains("--catalogue")) << out;
}
}

namespace
{
// Two computers (two homes) share one server catalogue; the share is one
// real folder on the first and a link to it, another path, on the second.
class TwoComputers : public SharedCli
{
protected:
    void SetUp() override
    {
        SharedCli::SetUp();
        nas = root + "nas";
        mountB = root + "mnt-b";
        homeB = root + "homeB";
        ASSERT_TRUE(wxFileName::Mkdir(nas + "/s", 0777, wxPATH_MKDIR_FULL));
        ASSERT_TRUE(wxFileName::Mkdir(homeB, 0777, wxPATH_MKDIR_FULL));
        ASSERT_TRUE(testsupport::MakeClip(nas + "/one.mp4", 1.0, 160, 120));
        ASSERT_TRUE(testsupport::MakeClip(nas + "/two.mp4", 1.5, 160, 120));
        ASSERT_EQ(symlink(nas.fn_str(), mountB.fn_str()), 0);
    }
    // The first computer registers and scans the share.
    void AddOnFirst()
    {
        ASSERT_EQ(Reelshelf({"--catalogue", uri, "--add-watch", nas}), 0) << err;
        ASSERT_EQ(Reelshelf({"--catalogue", uri, "--update"}), 0) << err;
        ASSERT_EQ(Rows(uri).size(), 2u);
    }
    wxString nas, mountB, homeB;
};

TEST_F(TwoComputers, SecondMapsTheShareAndFindsTheSameRows)
{
    AddOnFirst();
    {
        std::unique_ptr<Catalogue> server = Catalogue::Open(uri);
        ASSERT_EQ(server->ScoreUpMovie(nas + "/one.mp4"), 0);
        ASSERT_EQ(server->UpdateMovieComment(nas + "/one.mp4", "set on the first"), 0);
    }
    const MovieList before = Rows(uri);

    ASSERT_EQ(ReelshelfOn(homeB, {"--catalogue", uri, "--add-watch", mountB, "--as", nas}), 0) << err;
    EXPECT_TRUE(out.Contains(wxString::Format("Watch folder %s/ is at %s/ on this computer.", nas, mountB))) << out;
    ASSERT_EQ(ReelshelfOn(homeB, {"--catalogue", uri, "--update"}), 0) << err;
    EXPECT_TRUE(out.Contains("seen 2, added 0, updated 0, removed 0")) << out;
    // The watch folder named as this computer spells it.
    ASSERT_EQ(ReelshelfOn(homeB, {"--catalogue", uri, "--update", mountB}), 0) << err;
    EXPECT_TRUE(out.Contains("seen 2, added 0, updated 0, removed 0")) << out;

    // One row per file, in the first computer's spelling, user data kept.
    const MovieList after = Rows(uri);
    ASSERT_EQ(after.size(), before.size());
    for (size_t i = 0; i < after.size(); ++i)
        for (const int c : {0, 2, 8, 9, 18})
            EXPECT_EQ(after[i].Column(c), before[i].Column(c)) << after[i].MOVIE_PATH << " column " << c;
    EXPECT_EQ(after[0].MOVIE_PATH, nas + "/one.mp4");

    // The second computer sees its own paths, and what it sets the first sees.
    const wxString idB = ComputerIdOf(homeB);
    ASSERT_TRUE(ComputerId::IsWellFormed(idB)) << idB;
    {
        std::unique_ptr<Catalogue> onB = Catalogue::Open(uri, idB);
        MovieList rows;
        onB->SelectFromMovie(rows, "", "", SortMovie::SORT_FILEPATH_A, true, true);
        ASSERT_EQ(rows.size(), 2u);
        EXPECT_EQ(rows[0].MOVIE_PATH, mountB + "/one.mp4");
        EXPECT_EQ(rows[0].COMMENT1, "set on the first");
        EXPECT_EQ(onB->ScoreUpMovie(mountB + "/one.mp4"), 0);
        EXPECT_EQ(onB->UpdateMovieComment(mountB + "/two.mp4", "set on the second"), 0);
    }
    const MovieList seen = Rows(uri);
    EXPECT_EQ(seen[0].SCORE, "2");
    EXPECT_EQ(seen[1].COMMENT1, "set on the second");

    // Mapping again is no error; the first computer's own update changes nothing.
    EXPECT_EQ(ReelshelfOn(homeB, {"--catalogue", uri, "--add-watch", mountB, "--as", nas}), 0) << err;
    ASSERT_EQ(Reelshelf({"--catalogue", uri, "--update"}), 0) << err;
    EXPECT_TRUE(out.Contains("added 0, updated 0, removed 0")) << out;
    EXPECT_EQ(Rows(uri).size(), 2u);
}

// The share not mounted on the second computer (its folder gone, or an empty
// mount point): the second computer's update removes nothing.
TEST_F(TwoComputers, ShareNotMountedOnTheSecondKeepsEveryRow)
{
    AddOnFirst();
    {
        std::unique_ptr<Catalogue> server = Catalogue::Open(uri);
        ASSERT_EQ(server->ScoreUpMovie(nas + "/two.mp4"), 0);
    }
    ASSERT_EQ(ReelshelfOn(homeB, {"--catalogue", uri, "--add-watch", mountB, "--as", nas}), 0) << err;
    const struct
    {
        const char* what;
        std::function<bool()> unmount;
    } cases[] = {
        {"gone", [&] { return wxRemoveFile(mountB); }},
        {"empty mount point", [&] { return wxFileName::Mkdir(mountB, 0777); }},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(c.unmount());
        EXPECT_EQ(ReelshelfOn(homeB, {"--catalogue", uri, "--update"}), 0) << err;
        EXPECT_TRUE(out.Contains("removed 0")) << out;
        const MovieList rows = Rows(uri);
        ASSERT_EQ(rows.size(), 2u);
        EXPECT_EQ(rows[1].SCORE, "1");
    }
    // A plain add of the second computer's folder would split the rows in two.
    ASSERT_TRUE(wxFileName::Rmdir(mountB));
    const wxString copy = root + "copy";
    ASSERT_TRUE(wxFileName::Mkdir(copy, 0777));
    for (const char* name : {"/one.mp4", "/two.mp4"})
        ASSERT_TRUE(wxCopyFile(nas + name, copy + name));
    EXPECT_EQ(ReelshelfOn(homeB, {"--catalogue", uri, "--add-watch", copy}), 1);
    EXPECT_TRUE(err.Contains("--add-watch " + copy + "/ --as " + nas + "/")) << err;
    EXPECT_EQ(Rows(uri).size(), 2u);
    ASSERT_EQ(Reelshelf({"--catalogue", uri, "--update"}), 0) << err;
    EXPECT_TRUE(out.Contains("removed 0")) << out;
}

// The second computer has a folder of the first one's spelling, holding
// other files (here: one of the two is missing there). Until it says that
// this is the shared folder, its updates leave the folder's rows alone; once
// it does, the folder is its own and a missing file's row goes as usual.
TEST_F(TwoComputers, SameSpellingIsNotTheShareUntilTheSecondSaysSo)
{
    AddOnFirst();
    {
        std::unique_ptr<Catalogue> server = Catalogue::Open(uri);
        ASSERT_EQ(server->UpdateMovieComment(nas + "/one.mp4", "the first computer's"), 0);
    }
    const wxString aside = root + "one-aside.mp4";
    ASSERT_TRUE(wxRenameFile(nas + "/one.mp4", aside));
    EXPECT_EQ(ReelshelfOn(homeB, {"--catalogue", uri, "--update"}), 0) << err;
    EXPECT_TRUE(out.Contains("removed 0")) << out;
    MovieList rows = Rows(uri);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].COMMENT1, "the first computer's");

    EXPECT_EQ(ReelshelfOn(homeB, {"--catalogue", uri, "--add-watch", nas, "--as", nas}), 0) << err;
    EXPECT_EQ(ReelshelfOn(homeB, {"--catalogue", uri, "--update"}), 0) << err;
    EXPECT_TRUE(out.Contains("removed 1")) << out;
    EXPECT_EQ(Rows(uri).size(), 1u);
    ASSERT_TRUE(wxRenameFile(aside, nas + "/one.mp4"));
}

// The window's road: a folder added on the second computer holds the files
// of a watch folder offline there; taking the offer maps it, and every row
// stays where the first computer sees it.
TEST_F(TwoComputers, OfflineFolderFoundElsewhereIsMappedNotMoved)
{
    AddOnFirst();
    const MovieList before = Rows(uri);
    ASSERT_EQ(ReelshelfOn(homeB, {"--catalogue", uri, "--add-watch", mountB, "--as", nas}), 0) << err;
    ASSERT_TRUE(wxRemoveFile(mountB));
    const wxString copy = root + "copy";
    ASSERT_TRUE(wxFileName::Mkdir(copy, 0777));
    for (const char* name : {"/one.mp4", "/two.mp4"})
        ASSERT_TRUE(wxCopyFile(nas + name, copy + name));

    std::unique_ptr<Catalogue> onB = Catalogue::Open(uri, ComputerIdOf(homeB));
    const registration::Result added = registration::AddFolder(*onB, copy, registration::Flags());
    ASSERT_EQ(added.outcome, registration::Outcome::Added);
    const registration::Twin twin = registration::FindOfflineTwin(*onB, added);
    ASSERT_TRUE(twin.Found());
    EXPECT_EQ(twin.oldFolder, mountB + "/");
    const wxString question = registration::MapTwinQuestion(twin, nas + "/");
    EXPECT_TRUE(question.Contains(nas + "/") && question.Contains(copy + "/")) << question;
    const registration::MapResult mapped = registration::MapTwin(*onB, twin);
    EXPECT_EQ(mapped.outcome, registration::MapOutcome::Mapped) << registration::Message(mapped);

    WatchList watches;
    onB->SelectFromWatch(watches);
    ASSERT_EQ(watches.size(), 1u);
    EXPECT_EQ(watches[0].DIR, copy + "/");
    std::unique_ptr<Catalogue> server = Catalogue::Open(uri);
    server->SelectFromWatch(watches);
    ASSERT_EQ(watches.size(), 1u);
    EXPECT_EQ(watches[0].DIR, nas + "/");
    const MovieList after = Rows(uri);
    ASSERT_EQ(after.size(), before.size());
    for (size_t i = 0; i < after.size(); ++i)
        EXPECT_EQ(after[i].movie_id + after[i].MOVIE_PATH, before[i].movie_id + before[i].MOVIE_PATH);
}

// The watch-folder window's Delete on the second computer, the share away
// there: the watch folder and its rows go from the server, mapped to the
// first computer's spelling.
TEST_F(TwoComputers, OfflineFolderRemovedOnTheSecondGoesFromTheServer)
{
    AddOnFirst();
    {
        std::unique_ptr<Catalogue> server = Catalogue::Open(uri);
        ASSERT_EQ(server->ScoreUpMovie(nas + "/two.mp4"), 0);
    }
    ASSERT_EQ(ReelshelfOn(homeB, {"--catalogue", uri, "--add-watch", mountB, "--as", nas}), 0) << err;
    ASSERT_TRUE(wxRemoveFile(mountB));

    std::unique_ptr<Catalogue> onB = Catalogue::Open(uri, ComputerIdOf(homeB));
    WatchList watches;
    onB->SelectFromWatch(watches);
    ASSERT_EQ(watches.size(), 1u);
    ASSERT_EQ(watches[0].DIR, mountB + "/");
    const std::vector<registration::Removal> plan = registration::PlanRemoval(*onB, watches);
    EXPECT_EQ(registration::OfflineFolders(plan), std::vector<wxString>{mountB + "/"});
    const Catalogue::RowSummary sum = registration::SummariseOffline(*onB, plan);
    EXPECT_EQ(sum.rows, 2);
    EXPECT_EQ(sum.scored, 1);

    ThumbStyle style;
    style.width = 160;
    style.height = 120;
    style.count = 3;
    const std::vector<registration::Removal> done =
        registration::RemoveFolders(*onB, plan, root + "thumbs", style);
    ASSERT_EQ(done.size(), 1u);
    EXPECT_TRUE(done[0].Removed()) << done[0].rc;
    EXPECT_TRUE(Rows(uri).empty());
    std::unique_ptr<Catalogue> server = Catalogue::Open(uri);
    server->SelectFromWatch(watches);
    EXPECT_TRUE(watches.empty());
    EXPECT_TRUE(wxFileExists(nas + "/one.mp4"));
}

TEST_F(TwoComputers, WrongUseOfAs)
{
    AddOnFirst();
    const wxString file = root + "notes.txt";
    ASSERT_TRUE(testsupport::WriteFile(file, "x"));
    const wxString catalogueFile = SeedFile("own.db");
    const struct
    {
        std::initializer_list<wxString> args;
        int rc;
        const char* says;
    } cases[] = {
        {{"--catalogue", uri, "--add-watch", mountB, "--as", "/not/a/watch/"}, 1, "is not a watch folder"},
        {{"--catalogue", uri, "--add-watch", mountB, "--as", nas + "/s"}, 1, "is not a watch folder"},
        {{"--catalogue", uri, "--add-watch", root + "none", "--as", nas}, 1, "does not exist"},
        {{"--catalogue", uri, "--add-watch", file, "--as", nas}, 1, "notes.txt is not a folder"},
        {{"--catalogue", catalogueFile, "--add-watch", mountB, "--as", nas}, 1, "file on this computer"},
        {{"--catalogue", uri, "--as", nas}, 2, "--as SHARED goes with one --add-watch"},
        {{"--catalogue", uri, "--add-watch", mountB, "--add-watch", nas, "--as", nas}, 2, "--as SHARED"},
        {{"--catalogue", uri, "--add-watch", mountB, "--tree", "--as", nas}, 2, "--as SHARED"},
        {{"--catalogue", uri, "--update", "--as", nas}, 2, "--as SHARED"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(wxJoin(wxArrayString(c.args.begin(), c.args.end()), ' '));
        EXPECT_EQ(ReelshelfOn(homeB, c.args), c.rc);
        EXPECT_TRUE(err.Contains(c.says)) << err;
    }
    // Nothing was mapped: the second computer still finds the share as spelled.
    std::unique_ptr<Catalogue> onB = Catalogue::Open(uri, ComputerIdOf(homeB));
    WatchList watches;
    onB->SelectFromWatch(watches);
    ASSERT_EQ(watches.size(), 1u);
    EXPECT_EQ(watches[0].DIR, nas + "/");
    EXPECT_EQ(Reelshelf({"--help"}), 0);
    EXPECT_TRUE(out.Contains("--as")) << out;
}
}
