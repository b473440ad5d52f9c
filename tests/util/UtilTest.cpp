#include "DataFolder.h"
#include "FilePath.h"
#include "Signals.h"
#include "TestSupport.h"
#include "TextFile.h"
#include "Tools.h"
#include "Util.h"

#include <gtest/gtest.h>
#include <wx/filename.h>
#include <wx/utils.h>

#include <atomic>
#include <csignal>
#include <cstring>
#include <thread>

#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

TEST(Util, TempDirLiesInDataFolder)
{
    DataFolder::Set("/data/Reelshelf");
    EXPECT_EQ(TempDir(), "/data/Reelshelf/temp/");
    // A separator already at the end must not be doubled.
    DataFolder::Set("/data/Reelshelf/");
    EXPECT_EQ(TempDir(), "/data/Reelshelf/temp/");
}

TEST(Util, ArrayStringAppendKeepsOrderAndDuplicates)
{
    wxArrayString dst;
    dst.Add("a");
    dst.Add("b");
    wxArrayString src;
    src.Add("c");
    src.Add("a");
    src.Add("d");
    // The result is the new length, 2 + 3 = 5.
    EXPECT_EQ(ArrayStringAppend(dst, src), 5u);
    EXPECT_EQ(wxJoin(dst, ','), "a,b,c,a,d");
    EXPECT_EQ(src.size(), 3u);
    // Appending a list to itself doubles it from 5 to 10. A loop running up to the growing size of
    // its source would not end.
    EXPECT_EQ(ArrayStringAppend(dst, dst), 10u);
}

TEST(Util, FitRectInAreaKeepsTheWindowOnTheScreen)
{
    // Begins at y 30 and ends at 30 + 994 = 1024, so a fit that ignored the area's origin would
    // show.
    const ScreenRect area{0, 30, 1280, 994}; // a panel above
    struct Case { const char* what; ScreenRect in; ScreenRect out; };
    // A size too large is cut first, then the position is moved: 100000 wide becomes 1280, which
    // leaves just x 0. A window of 400 at x 1200 keeps its size and goes to 1280 - 400 = 880. With
    // no usable size the whole area is taken.
    const Case cases[] = {
        {"inside", {40, 50, 1000, 650}, {40, 50, 1000, 650}},
        {"100000 wide", {40, 50, 100000, 650}, {0, 50, 1280, 650}},
        {"100000 high and far down", {40, 100000, 800, 100000}, {40, 30, 800, 994}},
        {"off to the right", {1200, 50, 400, 300}, {880, 50, 400, 300}},
        {"off to the left and above", {-5000, -40, 400, 300}, {0, 30, 400, 300}},
        {"no size", {10, 40, 0, -7}, {0, 30, 1280, 994}},
        {"exactly the area", {0, 30, 1280, 994}, {0, 30, 1280, 994}},
    };
    for (const Case& c : cases)
    {
        const ScreenRect r = FitRectInArea(c.in, area);
        EXPECT_TRUE(r == c.out) << c.what << ": " << r.x << "," << r.y << " " << r.width << "x" << r.height;
    }
}

TEST(DataFolder, DocumentsFolderFallsBackToHome)
{
    // No user-dirs.dirs in the fresh HOME: the home folder itself.
    EXPECT_EQ(FilePath::AddPathSeparator(DataFolder::DocumentsFolder()),
              FilePath::AddPathSeparator(testsupport::Home()));
    EXPECT_EQ(DataFolder::Resolve(), FilePath::AddPathSeparator(testsupport::Home()) + "Reelshelf");
}

TEST(DataFolder, XdgDocumentsFolderIsUsedWhenItExists)
{
    const wxString home = testsupport::Home();
    wxFileName::Mkdir(home + "/Dokumente", 0777, wxPATH_MKDIR_FULL);
    // The XDG file that names the user's folders; the $HOME in it has to be expanded.
    testsupport::WriteFile(home + "/.config/user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n");
    EXPECT_EQ(DataFolder::Resolve(), home + "/Dokumente/Reelshelf");
}

TEST(DataFolder, NeverTheRootFolder)
{
    wxString saved;
    wxGetEnv("HOME", &saved);
    wxSetEnv("HOME", "/");
    const wxString docs = DataFolder::DocumentsFolder();
    // Put back before the checks, so that the tests after this one find their own home folder.
    wxSetEnv("HOME", saved);
    EXPECT_NE(FilePath::AddPathSeparator(docs), "/");
    EXPECT_FALSE(docs.empty());
}

TEST(DataFolder, InitCreatesDataAndTempFolders)
{
    const wxString data = DataFolder::Init();
    EXPECT_TRUE(wxDirExists(data));
    EXPECT_TRUE(wxDirExists(TempDir()));
}

TEST(TextFile, WritesUtf8CrlfWithoutBomAndReadsBack)
{
    const wxString path = testsupport::MakeTempFolder() + "/out.txt";
    wxArrayString lines;
    lines.Add(wxString::FromUTF8("ä日本"));
    lines.Add("");
    lines.Add("last");
    ASSERT_TRUE(WriteTextFileCrlf(path, lines));
    // The bytes are the UTF-8 of ä (C3 A4), 日 (E6 97 A5) and 本 (E6 9C AC). The empty line and the
    // last one end in CR LF too.
    EXPECT_EQ(testsupport::ReadFile(path), "\xC3\xA4\xE6\x97\xA5\xE6\x9C\xAC\r\n\r\nlast\r\n");

    wxArrayString back;
    ASSERT_TRUE(ReadTextFileLines(path, back));
    // The CR LF after "last" must not turn into a fourth, empty line.
    EXPECT_EQ(back, lines);

    // Starts with a byte order mark, which must not end up in the first line, and has no line end
    // after the last.
    testsupport::WriteFile(path, "\xEF\xBB\xBFone\r\ntwo");
    ASSERT_TRUE(ReadTextFileLines(path, back));
    // Two and not five: reading replaces the three lines that back still held.
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[0], "one");
    EXPECT_EQ(back[1], "two");
    EXPECT_FALSE(ReadTextFileLines(path + ".missing", back));
}

TEST(Tools, PreferredFolderThenPath)
{
    const wxString cores = testsupport::MakeTempFolder("cores");
    testsupport::WriteFile(cores + "/mytool", "#!/bin/sh\n");
    EXPECT_EQ(FindTool("mytool", cores), wxString()); // not executable
    wxFileName(cores + "/mytool").SetPermissions(wxPOSIX_USER_READ | wxPOSIX_USER_WRITE | wxPOSIX_USER_EXECUTE);
    EXPECT_EQ(FindTool("mytool", cores), cores + "/mytool");
    EXPECT_TRUE(FindTool("sh", cores).EndsWith("/sh")) << "falls back to PATH";
    EXPECT_EQ(FindTool("no-such-tool-here", cores), wxString());
}

TEST(Util, AppVersionStrings)
{
    EXPECT_EQ(AppVersion(1, 1, 2).GetString(), "1.1.2");
    EXPECT_EQ(AppVersion(1, 1, 2).GetRegString(), "1_1_2");
    // GetString leaves out a last number of 0, while GetRegString keeps all three.
    EXPECT_EQ(AppVersion(2, 0, 0).GetString(), "2.0");
    EXPECT_EQ(AppVersion(2, 0, 0).GetRegString(), "2_0_0");
    // Start values that fail the checks below, so each of the two checked results must really have
    // been set by the call.
    int major = -5, minor = -5, build = 0;
    OS_INFO::GetVersion(&major, &minor, &build);
    EXPECT_GT(major, 0);
    EXPECT_EQ(build, -1);
}

// Signals stay with the main thread: threads made with them blocked take
// none, and a signal another thread takes is handled on the main one.
namespace
{
std::atomic<long> g_handledOn{0};
std::atomic<int> g_handled{0};
void NoteHandler(int)
{
    g_handledOn = static_cast<long>(syscall(SYS_gettid));
    ++g_handled;
}
bool Blocks(int sig)
{
    sigset_t now;
    pthread_sigmask(SIG_BLOCK, nullptr, &now);
    return sigismember(&now, sig) == 1;
}
}

TEST(Signals, ThreadsMadeWithSignalsBlockedTakeNone)
{
    ASSERT_FALSE(Blocks(SIGCHLD));
    bool blocked = false;
    {
        const SignalsBlocked scope;
        std::thread t([&] { blocked = Blocks(SIGCHLD) && Blocks(SIGTERM); });
        t.join();
    }
    EXPECT_TRUE(blocked);
    EXPECT_FALSE(Blocks(SIGCHLD)) << "the maker's own mask comes back";
}

TEST(Signals, ASignalAnotherThreadTakesIsHandledOnTheMainThread)
{
    ASSERT_EQ(static_cast<pid_t>(syscall(SYS_gettid)), getpid()) << "tests run on the main thread";
    struct sigaction old, mine;
    std::memset(&mine, 0, sizeof mine);
    mine.sa_handler = NoteHandler;
    mine.sa_flags = SA_RESTART;
    ASSERT_EQ(sigaction(SIGUSR2, &mine, &old), 0);
    KeepSignalOnMainThread(SIGUSR2);
    KeepSignalOnMainThread(SIGUSR2); // a second keep changes nothing
    g_handled = 0;
    g_handledOn = 0;
    long other = 0;
    std::thread t([&] {
        other = static_cast<long>(syscall(SYS_gettid));
        pthread_kill(pthread_self(), SIGUSR2);
    });
    t.join();
    for (int i = 0; i < 200 && g_handled == 0; ++i)
        usleep(5000);
    EXPECT_EQ(g_handled, 1) << "handled once";
    EXPECT_EQ(g_handledOn, static_cast<long>(getpid())) << "on the main thread, not on " << other;
    sigaction(SIGUSR2, &old, nullptr);
}
