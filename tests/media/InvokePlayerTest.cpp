/*
 * Checks how a player program is recognised, which start option it gets, how it is started and
 * ended, and how the file manager call is put together. The table tests compare returned values;
 * the process tests run a stub shell script in place of a player. The stub writes what it was
 * started with to a log, then sleeps, so a test can wait for the log and look at the process by
 * its pid. One test runs real players on a generated clip.
 */
#include "InvokePlayer.h"
#include "Launch.h"
#include "MediaTestUtil.h"
#include "TestSupport.h"
#include "Tools.h"

#include <memory>
#include <vector>

#include <gtest/gtest.h>
#include <wx/filename.h>
#include <wx/tokenzr.h>

#include <wx/ffile.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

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
        // The order of the steps matters to the reader of the log: the folder is saved first, the
        // arguments gather in .part, and mv then makes the log appear complete in one step. $0 is
        // the path the script was started by. With exec, sleep takes over the shell's pid, so
        // ending that pid leaves no child behind. The paths stand in single quotes, so they must
        // not contain one.
        program = WriteScript(path, "pwd > '" + log.ToStdString() + ".cwd'\nfor a in \"$0\" \"$@\"; do printf '%s\\n' \"$a\" >> '" + log.ToStdString() +
                                        ".part'; done\nmv '" + log.ToStdString() + ".part' '" +
                                        log.ToStdString() + "'\nexec sleep 30\n");
    }
    // The recorded lines once the stub has written them, empty after 5 s.
    wxArrayString Recorded() const
    {
        mediatest::RunLoopUntil([&] { return wxFileExists(log); }, 5000);
        return wxStringTokenize(wxString::FromUTF8(testsupport::ReadFile(log).c_str()), "\n", wxTOKEN_RET_EMPTY);
    }
    wxString WorkingFolder() const
    {
        // Called only for its wait: the script writes the .cwd file before the log appears, so
        // after this it can be read.
        Recorded();
        return wxString::FromUTF8(testsupport::ReadFile(log + ".cwd").c_str()).Trim();
    }
    wxString program;
    wxString log;
};
}

TEST(PlayerFamily, BaseNameDecidesWithOrWithoutExe)
{
    struct Case
    {
        // Letter case and a trailing .exe make no difference to the family: MPlayer.EXE is found
        // like mplayer, and VLC.exe like vlc.
        const char* path;
        PlayerFamily family;
        bool ends;
        // Kept apart from ends because the two differ for RIrazoz, which ends the previous player
        // but shows no start in the status.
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
        {"/usr/bin/celluloid", PlayerFamily::Celluloid, true, true},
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
        // Seconds are written with six decimals, except for MPlayerC, which takes whole
        // milliseconds, cut off and not rounded: 1.9996 s is 1999.6 ms and gives 1999. A start at
        // 0 still yields an option; an empty list means the family gets none.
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
        {PlayerFamily::Celluloid, 95.5, Words({"--mpv-start=95.500000"})},
        {PlayerFamily::SMPlayer, 95.5, Words({})},
        {PlayerFamily::RIrazoz, 95.5, Words({})},
        {PlayerFamily::Other, 95.5, Words({})},
    };
    for (const Case& c : cases)
        EXPECT_EQ(StartOptionWords(c.family, c.seconds), c.words)
            << static_cast<int>(c.family) << " at " << c.seconds;
}

TEST(PlayerFamily, FirstStartTakesTheFirstTwoInstalledPlayers)
{
    struct Case
    {
        // The order here has no effect on the result: mpv comes last in the first row and is still
        // picked first, with vlc second. Programs such as totem and gmplayer are passed over, and
        // xdg-open is the answer when nothing else is found.
        std::vector<const char*> installed;
        const char* player1;
        const char* player2;
    } cases[] = {
        {{"mplayer", "smplayer", "celluloid", "vlc", "mpv"}, "mpv", "vlc"},
        {{"mplayer", "celluloid"}, "celluloid", "mplayer"},
        {{"smplayer", "totem"}, "smplayer", ""},
        {{"mplayer"}, "mplayer", ""},
        {{}, "xdg-open", ""},
        {{"totem", "gmplayer"}, "xdg-open", ""},
    };
    for (const Case& c : cases)
    {
        const wxArrayString players = FirstStartPlayers([&](const wxString& name) {
            for (const char* i : c.installed)
                if (name == i)
                    return true;
            return false;
        });
        // There are two entries even when one player or none was found; the second is then empty.
        // The assertion must stop the test here, as the lines below index both.
        ASSERT_EQ(players.size(), 2u);
        EXPECT_EQ(players[0], c.player1) << c.installed.size();
        EXPECT_EQ(players[1], c.player2) << c.installed.size();
    }
    for (const wxString& name : KnownDesktopPlayers())
        EXPECT_NE(ClassifyPlayer(name), PlayerFamily::Other) << name << " starts at a given second";
}

// The start option as the Debian programs understand it: each starts the
// clip (a keyframe every frame) near the second asked for.
TEST(PlayerFamily, StartOptionReachesTheRealPlayers)
{
    const wxString clip = testsupport::MakeTempFolder("clip") + "/c.avi";
    ASSERT_TRUE(testsupport::MakeClip(clip, 4, 160, 120, false, "-c:v mpeg4 -g 1"));
    struct Case
    {
        const char* program;
        PlayerFamily family;
        std::vector<const char*> quiet; // headless, one frame, show the position
        const char* shows; // followed by the position in seconds
    } cases[] = {
        {"mpv", PlayerFamily::Mpv,
         {"--no-config", "--frames=1", "--vo=null", "--ao=null", "--term-status-msg=",
          "--term-playing-msg=POS=${=time-pos}"},
         "POS="},
        {"mplayer", PlayerFamily::MPlayer, {"-noconfig", "all", "-frames", "1", "-vo", "null", "-nosound"}, "V:"},
    };
    for (const Case& c : cases)
    {
        if (FindTool(c.program, wxString()).empty())
        {
            ADD_FAILURE() << c.program << " is not installed (./dev installs it)";
            continue;
        }
        wxArrayString argv;
        argv.Add(c.program);
        for (const char* q : c.quiet)
            argv.Add(q);
        const wxArrayString words = StartOptionWords(c.family, 2.0); // a frame's own time at 25 fps
        for (const wxString& w : words)
            argv.Add(w);
        argv.Add(clip);
        wxArrayString out, err;
        EXPECT_EQ(testsupport::Run(argv, &out, &err), 0) << c.program << "\n" << wxJoin(err, '\n').ToStdString();
        const wxString all = wxJoin(out, '\n') + "\n" + wxJoin(err, '\n');
        // Players land on a frame near the start (not from 0).
        double pos = -1;
        const int at = all.Find(c.shows);
        // From "V:   2.0 ..." this takes what follows the marker, drops the leading blanks and
        // cuts at the next blank or line end, leaving 2.0. ToCDouble reads a decimal point in
        // every locale. Without the marker pos stays -1 and the check below fails.
        if (at != wxNOT_FOUND)
            all.Mid(at + strlen(c.shows)).Trim(false).BeforeFirst(' ').BeforeFirst('\n').ToCDouble(&pos);
        // Accepts 1.4 to 2.6, so a player that ignored the option and started at 0 is caught.
        EXPECT_NEAR(pos, 2.0, 0.6) << c.program << " printed:\n" << all.ToStdString();
    }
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
    // A shell would act on the quotes, the $(x), the semicolon and the star, so the name arrives
    // whole only if no shell sees it.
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
        EXPECT_EQ(stub.WorkingFolder(), wxFileName(movie).GetPath()) << "players start in the movie's folder";
    }
    // There is no wait here: the destructor must have ended the process by the time it returns. A
    // zombie counts as not alive.
    EXPECT_FALSE(PidAlive(pid)) << "destroying the object ends its player";
}

TEST(InvokePlayer, RelativePlayerPathIsTakenFromOurFolder)
{
    const wxString ours = testsupport::MakeTempFolder("program");
    StubPlayer stub(ours + "/bin/mpv");
    const wxString movie = testsupport::MakeTempFolder("movies") + "/a.avi";
    const wxString before = wxFileName::GetCwd();
    wxFileName::SetCwd(ours);
    {
        InvokePlayer player("bin/mpv", movie, Words({"--start=0.000000"}));
        // Set back before the first assertion that could leave the test, as the working folder
        // belongs to the whole test process.
        wxFileName::SetCwd(before);
        ASSERT_GT(player.GetPid(), 0);
        // $0 is the absolute path, although bin/mpv was passed: the player runs in the movie's
        // folder, where the relative path would not be found.
        EXPECT_EQ(stub.Recorded()[0], stub.program);
        EXPECT_EQ(stub.WorkingFolder(), wxFileName(movie).GetPath());
    }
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
    // After Detach nothing else ends the stub, which would otherwise sleep on for up to 30 s.
    kill(static_cast<pid_t>(pid), SIGKILL);
}

// Waits until the child is gone from the process table (reaped, not a zombie).
bool Reaped(long pid)
{
    // A zombie still has its folder in /proc, so the folder goes only once the exit status has
    // been collected. Polling inside an event loop lets pending events be handled meanwhile.
    return mediatest::RunLoopUntil([&] { return !wxDirExists(wxString::Format("/proc/%ld", pid)); }, 5000);
}

TEST(InvokePlayer, PlayerThatEndedIsForgotten)
{
    const wxString program = WriteScript(testsupport::MakeTempFolder("p") + "/mplayer", "exit 0\n");
    InvokePlayer player(program, "/v/a.avi", Words({"-ss", "0.000000"}));
    const long pid = player.GetPid();
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(Reaped(pid));
    EXPECT_FALSE(player.IsRunning()) << "its end was seen";
}

// After our player ended and was reaped its pid is free; a process that gets
// it later is someone else's and must survive the end of the player object.
TEST(InvokePlayer, NeverSignalsAPidThatIsNoLongerItsChild)
{
    // The kernel starts its search for the next pid after the number in this file, so writing to
    // it steers which pid the next fork gets. That takes rights an ordinary user lacks, hence the
    // skip below.
    const char* const lastPid = "/proc/sys/kernel/ns_last_pid";
    if (access(lastPid, W_OK) != 0)
        GTEST_SKIP() << "cannot choose the next pid here";

    const wxString program = WriteScript(testsupport::MakeTempFolder("p") + "/mplayer", "exit 0\n");
    auto player = std::make_unique<InvokePlayer>(program, "/v/a.avi", Words({"-ss", "0.000000"}));
    const long pid = player->GetPid();
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(Reaped(pid));

    // Another process takes the freed pid (other programs may race for it: retry).
    pid_t stranger = -1;
    for (int attempt = 0; attempt < 200 && stranger != pid; ++attempt)
    {
        // A child that got some other pid is ended and collected before the next try, so the tries
        // do not pile up processes.
        if (stranger > 0)
        {
            kill(stranger, SIGKILL);
            waitpid(stranger, nullptr, 0);
        }
        wxFFile f(lastPid, "w");
        ASSERT_TRUE(f.IsOpened());
        // For pid 4321 this writes 4320, and the next fork gets 4321 if it is still free and no
        // other program forks first.
        f.Write(wxString::Format("%ld", pid - 1));
        f.Close();
        stranger = fork();
        if (stranger == 0)
        {
            pause();
            _exit(0);
        }
    }
    if (stranger != pid)
    {
        kill(stranger, SIGKILL);
        waitpid(stranger, nullptr, 0);
        GTEST_SKIP() << "the freed pid went to another process";
    }

    player.reset();
    int status = 0;
    // With WNOHANG, waitpid returns 0 as long as the child is still running, and its pid if it has
    // been ended.
    const pid_t reaped = waitpid(stranger, &status, WNOHANG);
    EXPECT_EQ(reaped, 0) << "the stranger was ended (status " << status << ")";
    kill(stranger, SIGKILL);
    waitpid(stranger, nullptr, 0);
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
    // Each byte of the UTF-8 form is escaped by itself, so the two bytes C3 A9 become %C3%A9. A
    // percent sign becomes %25, so that it cannot be read as the start of an escape.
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
    // The last two words are the call's own arguments, so their places matter: the array of file
    // URIs, then an empty string. The comma in the file name is escaped as %2C, which keeps the
    // array at one element.
    EXPECT_EQ(argv[argv.size() - 2], "array:string:file:///v/a%2Cb.avi");
    EXPECT_EQ(argv.Last(), "string:");
}
