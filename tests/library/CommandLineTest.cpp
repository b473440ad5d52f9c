// The command line as a user runs it: the real program, no display.
#include "CommandLine.h"
#include "DataFolder.h"
#include "TestSupport.h"

#include <gtest/gtest.h>
#include <wx/filename.h>
#include <wx/utils.h>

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
                 {{"--update", "--jobs", "x"}}, {{"--add-watch"}}, {{"/no/such/folder"}}};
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
