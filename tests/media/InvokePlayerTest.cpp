#include "InvokePlayer.h"
#include "Launch.h"
#include "MediaTestUtil.h"
#include "TestSupport.h"

#include <gtest/gtest.h>
#include <wx/filename.h>
#include <wx/tokenzr.h>

#include <signal.h>

using mediatest::PidAlive;
using mediatest::WriteScript;

namespace
{
wxArrayString Words(std::initializer_list<wxString> words)
{
    wxArrayString a;
    for (const wxString& w : words)
        a.Add(w);
    return a;
}

// A stand-in player: writes its own path and each argument, one a line, then
// stays up like a real player until it is ended.
struct StubPlayer
{
    explicit StubPlayer(const wxString& path)
    {
        log = testsupport::MakeTempFolder("log") + "/args.txt";
        program = WriteScript(path, "for a in \"$0\" \"$@\"; do printf '%s\\n' \"$a\" >> '" + log.ToStdString() +
                                        ".part'; done\nmv '" + log.ToStdString() + ".part' '" +
                                        log.ToStdString() + "'\nexec sleep 30\n");
    }
    // The recorded lines once the stub has written them, empty after 5 s.
    wxArrayString Recorded() const
    {
        mediatest::RunLoopUntil([&] { return wxFileExists(log); }, 5000);
        return wxStringTokenize(wxString::FromUTF8(testsupport::ReadFile(log).c_str()), "\n", wxTOKEN_RET_EMPTY);
    }
    wxString program;
    wxString log;
};
}

TEST(PlayerFamily, BaseNameDecidesWithOrWithoutExe)
{
    struct Case
    {
        const char* path;
        PlayerFamily family;
        bool ends;
        bool status;
    } cases[] = {
        {"smplayer", PlayerFamily::SMPlayer, false, false},
        {"/usr/bin/smplayer", PlayerFamily::SMPlayer, false, false},
        {"cores/gmplayer.exe", PlayerFamily::GMPlayer, true, true},
        {"/opt/Media Player Classic/MPlayerC.EXE", PlayerFamily::MPlayerC, true, true},
        {"/usr/bin/mplayer", PlayerFamily::MPlayer, true, true},
        {"/Apps/MPlayer.EXE", PlayerFamily::MPlayer, true, true},
        {"/opt/R-Irazoz.exe", PlayerFamily::RIrazoz, true, false},
        {"mpv", PlayerFamily::Mpv, true, true},
        {"/usr/bin/vlc", PlayerFamily::Vlc, true, true},
        {"VLC.exe", PlayerFamily::Vlc, true, true},
        // Only the program's own name counts, not its folder or a longer name.
        {"/home/u/mplayer/totem", PlayerFamily::Other, false, false},
        {"/usr/bin/mplayer2", PlayerFamily::Other, false, false},
        {"/usr/bin/mpv.sh", PlayerFamily::Other, false, false},
        {"xdg-open", PlayerFamily::Other, false, false},
        {"", PlayerFamily::Other, false, false},
    };
    for (const Case& c : cases)
    {
        const PlayerFamily f = ClassifyPlayer(c.path);
        EXPECT_EQ(f, c.family) << c.path;
        EXPECT_EQ(EndsPreviousPlayer(f), c.ends) << c.path;
        EXPECT_EQ(ShowsStartInStatus(f), c.status) << c.path;
    }
}

TEST(PlayerFamily, StartOptionPerFamily)
{
    struct Case
    {
        PlayerFamily family;
        double seconds;
        wxArrayString words;
    } cases[] = {
        {PlayerFamily::GMPlayer, 125.25, Words({"-ss", "125.250000"})},
        {PlayerFamily::MPlayer, 95.5, Words({"-ss", "95.500000"})},
        {PlayerFamily::MPlayer, 0, Words({"-ss", "0.000000"})},
        {PlayerFamily::MPlayerC, 2.5, Words({"-start", "2500"})},
        {PlayerFamily::MPlayerC, 0, Words({"-start", "0"})},
        {PlayerFamily::MPlayerC, 1.9996, Words({"-start", "1999"})},
        {PlayerFamily::Mpv, 95.5, Words({"--start=95.500000"})},
        {PlayerFamily::Vlc, 95.5, Words({"--start-time=95.500000"})},
        {PlayerFamily::SMPlayer, 95.5, Words({})},
        {PlayerFamily::RIrazoz, 95.5, Words({})},
        {PlayerFamily::Other, 95.5, Words({})},
    };
    for (const Case& c : cases)
        EXPECT_EQ(StartOptionWords(c.family, c.seconds), c.words)
            << static_cast<int>(c.family) << " at " << c.seconds;
}

TEST(PlayerFamily, ArgvAndDisplayString)
{
    const wxString movie = "/v/It's a \"film\", part 1.avi";
    EXPECT_EQ(PlayerArgv("/Apps/MPlayer", movie, Words({"-ss", "1.000000"})),
              Words({"/Apps/MPlayer", "-ss", "1.000000", movie}));
    EXPECT_EQ(PlayerArgv("smplayer", movie, Words({})), Words({"smplayer", movie}));

    EXPECT_EQ(PlayerDisplayCommand("/Apps/MPlayer", "/v/a.avi", Words({"-ss", "95.500000"})),
              "\"/Apps/MPlayer\" -ss 95.500000 \"/v/a.avi\"");
    EXPECT_EQ(PlayerDisplayCommand("xdg-open", "/v/a.jpg", Words({})), "\"xdg-open\"  \"/v/a.jpg\"")
        << "no option: two blanks between program and file";
}

TEST(InvokePlayer, StartsFromArgvAndEndsItsPlayerWhenDestroyed)
{
    const wxString dir = testsupport::MakeTempFolder("Players Dir");
    StubPlayer stub(dir + "/MPlayer");
    const wxString movie = testsupport::MakeTempFolder("v") + "/-odd 'name' $(x) ; *.avi";
    testsupport::WriteFile(movie, "x");

    long pid = 0;
    {
        InvokePlayer player(stub.program, movie, Words({"-ss", "2.000000"}));
        pid = player.GetPid();
        ASSERT_GT(pid, 0);
        EXPECT_EQ(stub.Recorded(), Words({stub.program, "-ss", "2.000000", movie}))
            << "the path keeps its letter case; no shell touches the movie name";
        EXPECT_TRUE(PidAlive(pid));
    }
    EXPECT_FALSE(PidAlive(pid)) << "destroying the object ends its player";
}

TEST(InvokePlayer, DetachedPlayerOutlivesTheObject)
{
    StubPlayer stub(testsupport::MakeTempFolder("p") + "/smplayer");
    long pid = 0;
    {
        InvokePlayer player(stub.program, "/v/a.avi", Words({}));
        pid = player.GetPid();
        ASSERT_GT(pid, 0);
        stub.Recorded();
        player.Detach();
    }
    EXPECT_TRUE(PidAlive(pid));
    kill(static_cast<pid_t>(pid), SIGKILL);
}

TEST(InvokePlayer, MissingPlayerIsNotStarted)
{
    InvokePlayer absent("/nonexistent/folder/mpv", "/v/a.avi", Words({"--start=0.000000"}));
    EXPECT_EQ(absent.GetPid(), 0);
    InvokePlayer notOnPath("reelshelf-no-such-player", "/v/a.avi", Words({}));
    EXPECT_EQ(notOnPath.GetPid(), 0);
    // Destroying them ends nothing.
}

TEST(Launch, FileUriEscapesEverythingButPlainCharacters)
{
    EXPECT_EQ(FileUri("/home/u/Movies/a_b-c.~1.avi"), "file:///home/u/Movies/a_b-c.~1.avi");
    EXPECT_EQ(FileUri(wxString::FromUTF8("/v/a b,c#d%e?f'g\xC3\xA9.avi")),
              "file:///v/a%20b%2Cc%23d%25e%3Ff%27g%C3%A9.avi")
        << "a comma would split dbus-send's array";
}

TEST(Launch, ShowItemsCallIsBoundedAndOneArgumentPerItem)
{
    const wxArrayString argv = ShowItemsArgv("/v/a,b.avi", 4000);
    EXPECT_EQ(argv[0], "dbus-send");
    EXPECT_NE(argv.Index("--session"), wxNOT_FOUND);
    EXPECT_NE(argv.Index("--print-reply"), wxNOT_FOUND) << "without a reply no failure can be seen";
    EXPECT_NE(argv.Index("--reply-timeout=4000"), wxNOT_FOUND);
    EXPECT_NE(argv.Index("--dest=org.freedesktop.FileManager1"), wxNOT_FOUND);
    EXPECT_NE(argv.Index("org.freedesktop.FileManager1.ShowItems"), wxNOT_FOUND);
    EXPECT_EQ(argv[argv.size() - 2], "array:string:file:///v/a%2Cb.avi");
    EXPECT_EQ(argv.Last(), "string:");
}
