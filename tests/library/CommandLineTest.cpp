// The command line as a user runs it: the real program, no display.
#include "CommandLine.h"
#include "DataFolder.h"
#include "DbAccessor.h"
#include "TestSupport.h"

#include <gtest/gtest.h>
#include <wx/filename.h>
#include <wx/utils.h>

#include <unistd.h>

namespace
{
class Cli : public testing::Test
{
protected:
    void SetUp() override
    {
        wxUnsetEnv("DISPLAY");
        wxUnsetEnv("WAYLAND_DISPLAY");
        root = testsupport::MakeTempFolder("cli") + "/";
    }
    void TearDown() override
    {
        // The program's settings and data folder go too: the next test starts as a new user.
        testsupport::RemoveTree(root);
        testsupport::RemoveTree(DataFolder::Resolve());
        if (wxFileExists(testsupport::Home() + "/.Reelshelf"))
            wxRemoveFile(testsupport::Home() + "/.Reelshelf");
    }

    int Reelshelf(std::initializer_list<wxString> args)
    {
        wxArrayString argv;
        argv.Add(testsupport::ProgramDir() + "/Reelshelf");
        for (const wxString& a : args)
            argv.Add(a);
        out.clear();
        err.clear();
        wxArrayString o, e;
        const int rc = testsupport::Run(argv, &o, &e);
        out = wxJoin(o, '\n');
        err = wxJoin(e, '\n');
        return rc;
    }

    wxString root;
    wxString out, err;
};
}

TEST_F(Cli, HelpVersionAndWrongUse)
{
    EXPECT_EQ(Reelshelf({"--help"}), 0);
    EXPECT_TRUE(out.Contains("--update")) << out;
    EXPECT_TRUE(out.Contains("--add-watch")) << out;
    EXPECT_EQ(Reelshelf({"--version"}), 0);
    EXPECT_TRUE(out.StartsWith("Reelshelf ")) << out;

    const struct
    {
        std::initializer_list<wxString> args;
    } wrong[] = {{{"--bogus"}}, {{"--update", "--tree"}}, {{"--jobs", "2"}}, {{"--update", "--jobs", "0"}},
                 {{"--update", "--jobs", "x"}}, {{"--add-watch"}}, {{"/no/such/folder"}},
                 {{"--add-watch", ""}}, {{"--add-watch", "/tmp", "--add-watch", ""}}};
    for (const auto& c : wrong)
    {
        SCOPED_TRACE(wxJoin(wxArrayString(c.args.begin(), c.args.end()), ' '));
        EXPECT_EQ(Reelshelf(c.args), 2);
        EXPECT_TRUE(err.Contains("--update")) << "the usage follows: " << err;
        EXPECT_TRUE(out.empty()) << out;
    }
}

TEST_F(Cli, AddWatchRefusesWhatTheWindowRefuses)
{
    const wxString v = root + "v/";
    wxFileName::Mkdir(v + "one/two", 0777, wxPATH_MKDIR_FULL);
    wxFileName::Mkdir(v + "three", 0777, wxPATH_MKDIR_FULL);

    // The window's texts (through the message catalogue), each with the folder.
    EXPECT_EQ(Reelshelf({"--add-watch", root + "missing"}), 1);
    EXPECT_TRUE(err.EndsWith("(" + root + "missing/)")) << err;
    const wxString missingText = err;
    EXPECT_EQ(Reelshelf({"--add-watch", v + "one"}), 0) << err;
    EXPECT_EQ(Reelshelf({"--add-watch", v + "one/"}), 1);
    EXPECT_TRUE(err.EndsWith("(" + v + "one/)")) << err;
    EXPECT_NE(err.BeforeLast('('), missingText.BeforeLast('('));

    // The tree adds every folder below that is not watched yet.
    EXPECT_EQ(Reelshelf({"--add-watch", v, "--tree"}), 0) << err;
    EXPECT_TRUE(out.Contains(v + "three/")) << out;
    EXPECT_TRUE(out.Contains(v + "one/two/")) << out;
    EXPECT_FALSE(out.Contains(v + "one/\n")) << out;
    EXPECT_EQ(Reelshelf({"--add-watch", v + "three"}), 1);
}

TEST_F(Cli, UpdateScansMakesThumbnailsAndSumsUp)
{
    const wxString v = root + "v/";
    wxFileName::Mkdir(v, 0777, wxPATH_MKDIR_FULL);
    ASSERT_TRUE(testsupport::MakeClip(v + "a.avi", 2.0, 160, 120));
    ASSERT_TRUE(testsupport::MakeClip(v + "b b.avi", 2.5, 160, 120));
    ASSERT_EQ(Reelshelf({"--add-watch", v}), 0) << err;

    EXPECT_EQ(Reelshelf({"--update", "--jobs", "2"}), 0) << err;
    EXPECT_TRUE(out.Contains("Thumbnails made: " + v + "a.avi")) << out;
    EXPECT_TRUE(out.Contains("Thumbnails made: " + v + "b b.avi")) << out;
    EXPECT_TRUE(out.EndsWith("seen 2, added 2, updated 0, removed 0, thumbnail sets made 2, failed 0")) << out;

    wxRemoveFile(v + "a.avi");
    EXPECT_EQ(Reelshelf({"--update", v}), 0) << err;
    EXPECT_EQ(out, "seen 1, added 0, updated 0, removed 1, thumbnail sets made 0, failed 0");

    EXPECT_EQ(Reelshelf({"--update", root}), 1);
    EXPECT_TRUE(err.Contains(root) && err.Contains("--add-watch")) << err;
}

TEST_F(Cli, RefusedWhileAWindowHoldsTheCatalogue)
{
    commandline::CatalogueLock window;
    ASSERT_TRUE(window.TryShared(DataFolder::Resolve()));
    EXPECT_EQ(Reelshelf({"--update"}), 1);
    EXPECT_TRUE(err.Contains("close its window")) << err;
    EXPECT_EQ(Reelshelf({"--add-watch", root}), 1);
}

TEST_F(Cli, CatalogueThatCannotBeOpened)
{
    // A folder where the catalogue file should be.
    wxFileName::Mkdir(DataFolder::Resolve() + "/Reelshelf.db", 0777, wxPATH_MKDIR_FULL);
    EXPECT_EQ(Reelshelf({"--update"}), 1);
    EXPECT_TRUE(err.StartsWith("Cannot open the catalogue ")) << err;
}

TEST_F(Cli, EveryAddWatchGivenIsTakenAndLinksLeadToTheirFolder)
{
    const wxString v = root + "v/";
    wxFileName::Mkdir(v + "a", 0777, wxPATH_MKDIR_FULL);
    wxFileName::Mkdir(root + "w", 0777, wxPATH_MKDIR_FULL);
    ASSERT_EQ(symlink(v.fn_str(), (v + "a/up").fn_str()), 0);
    ASSERT_EQ(symlink((root + "w").fn_str(), (root + "lw").fn_str()), 0);

    EXPECT_EQ(Reelshelf({"--add-watch", v, "--add-watch", root + "w"}), 0) << err;
    EXPECT_EQ(out, "Watch folder added: " + v + "\nWatch folder added: " + root + "w/");
    // One refused, the other still added.
    EXPECT_EQ(Reelshelf({"--add-watch", root + "lw", "--add-watch", v + "a"}), 1);
    EXPECT_EQ(out, "Watch folder added: " + v + "a/");
    EXPECT_TRUE(err.EndsWith("(" + root + "lw/)")) << err;
    // A loop through a link adds nothing new.
    EXPECT_EQ(Reelshelf({"--add-watch", v + "a/up", "--tree"}), 0) << err;
    EXPECT_FALSE(out.Contains("Watch folder added")) << out;
}

TEST_F(Cli, UpdateOfAFileSaysItIsNoFolder)
{
    ASSERT_TRUE(testsupport::WriteFile(root + "afile", "x"));
    wxFileName::Mkdir(root + "v", 0777, wxPATH_MKDIR_FULL);
    ASSERT_EQ(Reelshelf({"--add-watch", root + "v"}), 0) << err;
    EXPECT_EQ(Reelshelf({"--update", root + "afile"}), 1);
    EXPECT_EQ(err, root + "afile is not a folder.");
}

TEST_F(Cli, AddWatchOfARenamedFolderMovesItsRows)
{
    const wxString v = root + "v/";
    wxFileName::Mkdir(v, 0777, wxPATH_MKDIR_FULL);
    ASSERT_TRUE(testsupport::MakeClip(v + "a.avi", 1.0, 160, 120));
    ASSERT_TRUE(testsupport::MakeClip(v + "b.avi", 1.5, 160, 120));
    ASSERT_EQ(Reelshelf({"--add-watch", v}), 0) << err;
    ASSERT_EQ(Reelshelf({"--update"}), 0) << err;
    const wxString catalogue = DataFolder::Resolve() + "/Reelshelf.db";
    {
        DbAccessor db(catalogue);
        ASSERT_EQ(db.ScoreUpMovie(v + "a.avi"), 0);
        ASSERT_EQ(db.UpdateMovieComment(v + "b.avi", "mine"), 0);
    }
    ASSERT_EQ(wxRename(root + "v", root + "renamed"), 0);

    EXPECT_EQ(Reelshelf({"--add-watch", root + "renamed"}), 0) << err;
    EXPECT_TRUE(out.EndsWith("The files of the offline watch folder " + v + " are in " + root +
                             "renamed/: its 2 movies were moved there, with their scores, comments and plays."))
        << out;
    DbAccessor db(catalogue);
    MovieRec a, b;
    ASSERT_TRUE(db.GetMovieByPath(root + "renamed/a.avi", a, true));
    ASSERT_TRUE(db.GetMovieByPath(root + "renamed/b.avi", b, true));
    EXPECT_EQ(a.SCORE, "1");
    EXPECT_EQ(b.COMMENT1, "mine");
    WatchList watch;
    db.SelectFromWatch(watch);
    ASSERT_EQ(watch.size(), 1u);
    EXPECT_EQ(watch[0].DIR, root + "renamed/");
}
