// The command line as a user runs it: the real program, no display.
#include "CommandLine.h"
#include "DataFolder.h"
#include "DbAccessor.h"
#include "ScratchMount.h"
#include "TestSupport.h"

#include <gtest/gtest.h>
#include <wx/dir.h>
#include <wx/filename.h>
#include <wx/intl.h>
#include <wx/log.h>
#include <wx/time.h>
#include <wx/utils.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace
{
// Runs the built program as a separate process and judges it by exit code, standard output and
// standard error. Each call of Reelshelf() overwrites out and err, so checks refer to the latest
// run, and text needed later must be copied first. The program keeps its catalogue in the data
// folder between runs of one test, which lets a test add a folder, update and then look into the
// database itself.
class Cli : public testing::Test
{
protected:
    void SetUp() override
    {
        // The child inherits this environment, so with both variables gone it finds neither an X11
        // nor a Wayland display.
        wxUnsetEnv("DISPLAY");
        wxUnsetEnv("WAYLAND_DISPLAY");
        root = testsupport::MakeTempFolder("cli") + "/";
    }
    void TearDown() override
    {
        // The program's settings and data folder go too: the next test starts as a new user.
        testsupport::RemoveTree(root);
        // Resolve() is called in the test process, so the tests depend on it naming the same
        // folder the child uses.
        testsupport::RemoveTree(DataFolder::Resolve());
        if (wxFileExists(testsupport::Home() + "/.Reelshelf"))
            wxRemoveFile(testsupport::Home() + "/.Reelshelf");
    }

    // Returns the exit code. The output lines are joined with a newline between them and none at
    // the end, so EndsWith and whole-text comparisons need not allow for a last line break.
    int Reelshelf(std::initializer_list<wxString> args)
    {
        // Each argument stays an element of its own, so an empty one, as in {"--add-watch", ""},
        // is not lost in joining a command line.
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

    // Wrong use ends with 2, while a well-formed command that cannot be carried out ends with 1.
    // An option without the command it belongs to is wrong use too: --jobs needs --update, and
    // --tree does not go with it. In the last case one empty folder refuses the whole command,
    // although /tmp before it exists.
    const struct
    {
        // The arrays behind these lists live as long as the table because they are written in its
        // own initializer. A list assigned to this field later would point to an array that is
        // already gone.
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
    // The folder was given without a slash at its end and is reported with one, so the program
    // brings paths to that form before it looks at them.
    EXPECT_TRUE(err.EndsWith("(" + root + "missing/)")) << err;
    const wxString missingText = err;
    EXPECT_EQ(Reelshelf({"--add-watch", v + "one"}), 0) << err;
    // With or without the last slash it is the same folder, so the second adding is a duplicate.
    EXPECT_EQ(Reelshelf({"--add-watch", v + "one/"}), 1);
    EXPECT_TRUE(err.EndsWith("(" + v + "one/)")) << err;
    // Cutting at the last bracket drops the folder and leaves the reason, which shows that
    // "missing" and "already watched" are told in different words.
    EXPECT_NE(err.BeforeLast('('), missingText.BeforeLast('('));

    // The tree adds every folder below that is not watched yet.
    EXPECT_EQ(Reelshelf({"--add-watch", v, "--tree"}), 0) << err;
    EXPECT_TRUE(out.Contains(v + "three/")) << out;
    EXPECT_TRUE(out.Contains(v + "one/two/")) << out;
    // The newline matters: "one/" alone would also be found inside the line for one/two/.
    EXPECT_FALSE(out.Contains(v + "one/\n")) << out;
    // The tree run has already added three/, so adding it by itself is now a duplicate.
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
    // The other clip is still in v/, so the folder does not look like an empty mount point and the
    // row of the deleted file may go.
    EXPECT_EQ(Reelshelf({"--update", v}), 0) << err;
    // The whole output is compared, so a "Thumbnails made" line for the clip that already has its
    // set would fail here.
    EXPECT_EQ(out, "seen 1, added 0, updated 0, removed 1, thumbnail sets made 0, failed 0");

    // The folder above a watch folder is not itself watched, so it is refused with a hint at
    // --add-watch.
    EXPECT_EQ(Reelshelf({"--update", root}), 1);
    EXPECT_TRUE(err.Contains(root) && err.Contains("--add-watch")) << err;
}

TEST_F(Cli, RefusedWhileAWindowHoldsTheCatalogue)
{
    {
        // This process plays the window by holding the shared lock. The inner block ends its life
        // before the exclusive lock below is tried, which could not be had while the shared one is
        // held.
        commandline::CatalogueLock window;
        ASSERT_TRUE(window.TryShared(DataFolder::Resolve()));
        EXPECT_EQ(Reelshelf({"--update"}), 1);
        EXPECT_TRUE(err.Contains("close its window")) << err;
        EXPECT_EQ(Reelshelf({"--add-watch", root}), 1);
    }
    // Another update holds it alone: no window to close.
    commandline::CatalogueLock update;
    ASSERT_TRUE(update.TryExclusive(DataFolder::Resolve()));
    EXPECT_EQ(Reelshelf({"--update"}), 1);
    // The text is translated here and compared with the child's, so both must run in the same
    // language.
    EXPECT_TRUE(err.Contains(_("Another update of this catalogue is running: wait for it to end."))) << err;
    EXPECT_FALSE(err.Contains("close its window")) << err;
}

// A full disk is told once, in words: at the start, and when it fills during a run.
TEST_F(Cli, FullDiskIsToldInWords)
{
    const wxString v = root + "v/";
    wxFileName::Mkdir(v, 0777, wxPATH_MKDIR_FULL);
    ASSERT_TRUE(testsupport::MakeClip(v + "a.avi", 2.0, 160, 120));
    ASSERT_TRUE(testsupport::MakeClip(v + "b.avi", 2.5, 160, 120));
    const wxString data = DataFolder::Resolve();
    // The folder must exist before a disk can be mounted on it.
    wxFileName::Mkdir(data, 0700, wxPATH_MKDIR_FULL);
    {
        ScratchMount disk(data, "4m");
        if (!disk.Mounted())
            GTEST_SKIP() << "no right to mount a scratch disk";
        ASSERT_TRUE(disk.Fill());
        EXPECT_EQ(Reelshelf({"--add-watch", v}), 1);
        EXPECT_TRUE(err.Contains(_("the disk is full"))) << err;
    }
    {
        // A catalogue there already, on a disk that is full when it is opened.
        ScratchMount disk(data, "4m");
        // The first disk is gone with its block, so this one starts empty and the catalogue can be
        // made before the space runs out.
        ASSERT_EQ(Reelshelf({"--add-watch", v}), 0) << err;
        ASSERT_TRUE(disk.Fill());
        // SQLite needs this index for a database in WAL mode and makes it anew when it is missing.
        // Removing it forces the next opening to write to the full disk.
        wxRemoveFile(data + "/Reelshelf.db-shm");
        EXPECT_EQ(Reelshelf({"--update"}), 1);
        EXPECT_TRUE(err.Contains(_("the disk is full"))) << err;
        // SQLite lays out the index in blocks of 32768 bytes. It must be absent or hold at least
        // one whole block, since a shorter file could trip a later opening.
        EXPECT_TRUE(!wxFileExists(data + "/Reelshelf.db-shm") || wxFileName::GetSize(data + "/Reelshelf.db-shm") >= 32768)
            << "a cut short shared-memory index is left behind";
    }
    {
        // The catalogue opens; the thumbnails' disk is full.
        ASSERT_EQ(Reelshelf({"--add-watch", v}), 0) << err;
        // Only the thumbnail folder lies on the small disk here. The catalogue is on the ordinary
        // disk, so the scan can write its rows.
        wxFileName::Mkdir(data + "/thum", 0700, wxPATH_MKDIR_FULL);
        ScratchMount disk(data + "/thum", "256k");
        ASSERT_TRUE(disk.Fill());
        // The scan itself succeeds, so the exit code stays 0 although neither clip can get its
        // pictures.
        EXPECT_EQ(Reelshelf({"--update"}), 0) << err;
        EXPECT_FALSE(err.Contains("Error:")) << err;
        // The last line has no newline of its own, hence the + 1. Empty output would count as one
        // line too, so the check of the text below is needed as well.
        EXPECT_EQ(err.Freq('\n') + 1, 1u) << err; // one line
        EXPECT_TRUE(err.Contains(wxString::Format(_("The disk of %s is full"), data + "/thum"))) << err;
    }
}

TEST_F(Cli, CatalogueThatCannotBeOpened)
{
    // A folder where the catalogue file should be.
    wxFileName::Mkdir(DataFolder::Resolve() + "/Reelshelf.db", 0777, wxPATH_MKDIR_FULL);
    EXPECT_EQ(Reelshelf({"--update"}), 1);
    EXPECT_TRUE(err.StartsWith("Cannot open the catalogue ")) << err;
}

namespace
{
// The parent's id of a process, 0 when it is gone.
long ParentOf(long pid)
{
    wxLogNull quiet; // it may be gone
    const std::string stat = testsupport::ReadFile(wxString::Format("/proc/%ld/stat", pid));
    // The process name stands in brackets and may hold spaces or brackets itself, so the last ')'
    // is looked for. In "42 (a b) S 7" it is at 7; two further on the text reads "S 7", the state
    // is skipped and 7 is the parent. An unreadable file gives an empty text and so 0.
    const size_t close = stat.rfind(')');
    if (close == std::string::npos)
        return 0;
    long ppid = 0;
    return sscanf(stat.c_str() + close + 2, "%*c %ld", &ppid) == 1 ? ppid : 0;
}

// Every living process below pid.
std::vector<long> Descendants(long pid)
{
    std::vector<long> found{pid};
    // The list is its own queue: children are appended while it is walked, so grandchildren get
    // their turn too. The index is needed because push_back may move the elements and would make
    // an iterator invalid.
    for (size_t i = 0; i < found.size(); ++i)
    {
        wxArrayString entries;
        wxDir proc("/proc");
        wxString name;
        for (bool more = proc.GetFirst(&name, wxString(), wxDIR_DIRS); more; more = proc.GetNext(&name))
        {
            long child = 0;
            // Names that are no numbers, such as "self", are passed over.
            if (name.ToLong(&child) && ParentOf(child) == found[i] && testsupport::PidAlive(child))
                found.push_back(child);
        }
    }
    // The starting process was only the seed of the search and is not its own descendant.
    found.erase(found.begin());
    return found;
}

// The mean colour of a picture as "R G B", through ffmpeg.
wxString MeanColour(const wxString& jpeg)
{
    const wxString raw = jpeg + ".rgb";
    // Scaling to one pixel by area averages the whole picture, and rgb24 writes that pixel as
    // exactly three bytes. Any other size means that ffmpeg failed, and the answer is empty.
    testsupport::Run(testsupport::Argv({"ffmpeg", "-v", "error", "-y", "-i", jpeg, "-vf", "scale=1:1:flags=area", "-f",
                                        "rawvideo", "-pix_fmt", "rgb24", raw}));
    const std::string rgb = testsupport::ReadFile(raw);
    wxRemoveFile(raw);
    if (rgb.size() != 3)
        return wxString();
    // A plain char may be signed, in which case a full channel would print as -1 and not 255.
    return wxString::Format("%d %d %d", static_cast<unsigned char>(rgb[0]), static_cast<unsigned char>(rgb[1]),
                            static_cast<unsigned char>(rgb[2]));
}
}

// A run killed outright takes its tools with it, and the run started right
// after it gives every movie its own pictures.
TEST_F(Cli, KilledUpdateLeavesNoToolsAndNoMixedUpThumbnails)
{
    struct RoadChoice
    {
        // A failed ASSERT leaves the test at once. The destructor still clears the variable then,
        // so later tests do not inherit the choice.
        ~RoadChoice() { wxUnsetEnv("REELSHELF_MEDIA_WORKER"); }
    } road;
    const wxString v = root + "v/";
    wxFileName::Mkdir(v, 0777, wxPATH_MKDIR_FULL);
    const std::vector<std::pair<const char*, const char*>> colours = {
        {"red", "255 0 0"},    {"lime", "0 255 0"},      {"blue", "0 0 255"},
        {"yellow", "255 255 0"}, {"cyan", "0 255 255"}, {"magenta", "255 0 255"}};
    for (size_t i = 0; i < colours.size(); ++i)
    {
        // Lengths of their own give each file its own size, and so its own id.
        const char* colour = colours[i].first;
        ASSERT_EQ(testsupport::Run(testsupport::Argv(
                      {"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                       wxString::Format("color=c=%s:s=96x72:d=%.1f:r=25,noise=alls=8:allf=t+u", colour, 3.0 + 0.4 * i),
                       "-c:v", "mpeg4", "-q:v", "2", v + colour + ".avi"})),
                  0)
            << colour;
    }
    ASSERT_EQ(Reelshelf({"--add-watch", v}), 0) << err;

    // Killed while two media workers cut, then while two snappers of the
    // tools' road do.
    const struct
    {
        const char* worker;
        const char* tool;
    } roads[] = {{"", "MediaWorker"}, {"off", "Thumbforge"}};
    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE(roads[round].tool);
        // Set before both the run to be killed and the one after it, so both take the same road.
        wxSetEnv("REELSHELF_MEDIA_WORKER", roads[round].worker);
        // Run-time files of an earlier round go, so that each round cuts again.
        testsupport::RemoveTree(DataFolder::Resolve() + "/thum");
        wxArrayString argv = testsupport::Argv({testsupport::ProgramDir() + "/Reelshelf", "--update", "--jobs", "2"});
        std::vector<const char*> args;
        // Holds the bytes that args points to. It is filled completely before the first c_str() is
        // taken, because growing it could move the strings and leave the pointers dangling.
        std::vector<std::string> keep;
        for (const wxString& a : argv)
            keep.push_back(a.ToStdString());
        for (const std::string& a : keep)
            args.push_back(a.c_str());
        args.push_back(nullptr);
        // Started without waiting, unlike Reelshelf(), because the process id is needed while the
        // program is still at work.
        const long pid = wxExecute(const_cast<char**>(args.data()), wxEXEC_ASYNC);
        ASSERT_GT(pid, 0);
        std::vector<long> tools;
        const wxLongLong until = wxGetLocalTimeMillis() + 60000;
        while (wxGetLocalTimeMillis() < until)
        {
            tools = Descendants(pid);
            int snappers = 0;
            for (long t : tools)
            {
                wxLogNull quiet; // a tool may end while it is looked at
                // A prefix is compared because the name read from /proc ends with a newline.
                snappers +=
                    testsupport::ReadFile(wxString::Format("/proc/%ld/comm", t)).rfind(roads[round].tool, 0) == 0;
            }
            if (snappers >= 2)
                break;
            wxMilliSleep(50);
        }
        ASSERT_FALSE(tools.empty());
        // SIGKILL cannot be caught, so the program gets no chance to end its tools itself.
        ASSERT_EQ(kill(static_cast<pid_t>(pid), SIGKILL), 0);
        bool allGone = false;
        const wxLongLong gone = wxGetLocalTimeMillis() + 3000;
        while (!allGone && wxGetLocalTimeMillis() < gone)
        {
            // The ids noted before the kill are checked. Searching again from pid would find
            // nothing, since orphans get another parent.
            allGone = std::none_of(tools.begin(), tools.end(), [](long t) { return testsupport::PidAlive(t); });
            wxMilliSleep(20);
        }
        EXPECT_TRUE(allGone) << "tools of the killed run live on";

        EXPECT_EQ(Reelshelf({"--update", "--jobs", "2"}), 0) << err;
        DbAccessor db(DataFolder::Resolve() + "/Reelshelf.db");
        for (const auto& c : colours)
        {
            MovieRec rec;
            ASSERT_TRUE(db.GetMovieByPath(v + c.first + ".avi", rec, false)) << c.first;
            wxArrayString thumbs;
            wxDir::GetAllFiles(DataFolder::Resolve() + "/thum", &thumbs, rec.MOVIE_NAME + "_*.jpg");
            ASSERT_FALSE(thumbs.empty()) << c.first;
            for (const wxString& t : thumbs)
            {
                long r = 0, g = 0, b = 0, er = 0, eg = 0, eb = 0;
                sscanf(MeanColour(t).utf8_str(), "%ld %ld %ld", &r, &g, &b);
                sscanf(c.second, "%ld %ld %ld", &er, &eg, &eb);
                // The tolerance leaves room for the noise and for lossy coding. Any two of the six
                // colours differ by 255 in at least one channel, such as green between red and
                // yellow, so another movie's picture cannot pass. Neither can an empty MeanColour,
                // which leaves 0 0 0.
                EXPECT_TRUE(std::abs(r - er) < 40 && std::abs(g - eg) < 40 && std::abs(b - eb) < 40)
                    << c.first << ": " << t << " is " << MeanColour(t);
            }
        }
    }
}

TEST_F(Cli, EveryAddWatchGivenIsTakenAndLinksLeadToTheirFolder)
{
    const wxString v = root + "v/";
    wxFileName::Mkdir(v + "a", 0777, wxPATH_MKDIR_FULL);
    wxFileName::Mkdir(root + "w", 0777, wxPATH_MKDIR_FULL);
    // v/a/up leads back to v/, so following it blindly would never end.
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
        // The block closes this connection before the program opens the same catalogue.
        DbAccessor db(catalogue);
        ASSERT_EQ(db.ScoreUpMovie(v + "a.avi"), 0);
        ASSERT_EQ(db.UpdateMovieComment(v + "b.avi", "mine"), 0);
    }
    // The old path no longer exists, which makes its watch folder an offline one whose files can
    // be recognised elsewhere.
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
    // The old watch entry was replaced: a second one for v/ would still be here if the new folder
    // had merely been added.
    ASSERT_EQ(watch.size(), 1u);
    EXPECT_EQ(watch[0].DIR, root + "renamed/");
}
