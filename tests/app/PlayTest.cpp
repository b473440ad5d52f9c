#include "AppFixture.h"
#include "BrowserTabDataManager.h"
#include "DataRecordParser.h"
#include "FilePath.h"
#include "InvokePlayer.h"
#include "Launch.h"
#include "Util.h"
#include "frmabout.h"
#include "frmconfig.h"

#include <wx/fileconf.h>
#include <wx/htmllbox.h>
#include <wx/menu.h>
#include <wx/regex.h>
#include <wx/stopwatch.h>
#include <wx/tokenzr.h>
#include <wx/treectrl.h>

#include <dlfcn.h>
#include <signal.h>
#include <sys/stat.h>

#include <functional>
#include <vector>

namespace
{
// One start of a stand-in program: its own path, its arguments, its pid.
struct Start
{
    // The first word is the path the program was started by, so a test can check the folder and
    // the letter case too; the arguments follow it.
    wxArrayString argv;
    long pid = 0;
};

// Stand-in programs (players, xdg-open, dbus-send) append how they were
// started to one log: a line per word, then "pid=N" and "--".
class StartLog
{
public:
    StartLog() : m_path(testsupport::MakeTempFolder("log") + "/starts.txt") {}

    // tail: what the program does after recording (a player stays up).
    wxString WriteProgram(const wxString& path, const std::string& tail) const
    {
        // The folder may not exist yet, as with the one with a space in its name that the player
        // family test uses.
        wxFileName::Mkdir(wxFileName(path).GetPath(), 0777, wxPATH_MKDIR_FULL);
        // The script collects its words in b, one per line, and writes the whole record with a
        // single appending printf, so programs that start close together do not mix their lines. A
        // player started with one option leaves five lines: its path, the option, the movie, pid=N
        // and the closing mark.
        const std::string body = "#!/bin/sh\n"
                                 "b=\"$0\n\"\n"
                                 "for a in \"$@\"; do b=\"$b$a\n\"; done\n"
                                 "printf '%spid=%s\\n--\\n' \"$b\" \"$$\" >> '" +
                                 m_path.ToStdString() + "'\n" + tail + "\n";
        testsupport::WriteFile(path, body);
        // Without the execute bit the file could not be started as a program.
        chmod(path.fn_str(), 0755);
        return path;
    }

    std::vector<Start> Starts() const
    {
        std::vector<Start> starts;
        // The log comes into being with the first start, so a missing file means that nothing was
        // started.
        if (!wxFileExists(m_path))
            return starts;
        Start cur;
        // Empty lines are kept as tokens, so an empty argument shows up as an empty word and does
        // not vanish from the comparison.
        const wxArrayString lines =
            wxStringTokenize(wxString::FromUTF8(testsupport::ReadFile(m_path).c_str()), "\n", wxTOKEN_RET_EMPTY);
        for (const wxString& line : lines)
        {
            // A record counts only once its closing mark is read, so one that is still being
            // written is left out until the next look. The mark and pid=N belong to the log: a
            // program under test must not be given such words as arguments.
            if (line == "--")
            {
                starts.push_back(cur);
                cur = Start();
            }
            else if (line.StartsWith("pid=") && line.Mid(4).ToLong(&cur.pid))
            {
            }
            else
            {
                cur.argv.Add(line);
            }
        }
        return starts;
    }

    // Waits (running the event loop) until n starts are recorded.
    bool WaitFor(size_t n, int timeoutMs = 10000) const
    {
        // The log is read again every 10 ms. Yield lets the window's own events run in between;
        // without it, work the window does from its event loop would stand still while the test
        // waits.
        wxStopWatch sw;
        while (Starts().size() < n && sw.Time() < timeoutMs)
        {
            wxTheApp->Yield(true);
            wxMilliSleep(10);
        }
        // Counted once more, as a start may have come in after the last look. More than n also
        // passes; StaysAt is there for an exact count.
        return Starts().size() >= n;
    }
    // Nothing more is started for a while.
    bool StaysAt(size_t n) const
    {
        // Waits up to 400 ms for one start too many and returns early if it comes. The comparison
        // after it is exact, so too few starts fail as well.
        WaitFor(n + 1, 400);
        return Starts().size() == n;
    }
    Start Last() const
    {
        const auto s = Starts();
        // With no record yet the result has an empty argv, so tests assert WaitFor before they
        // index into it.
        return s.empty() ? Start() : s.back();
    }
    void KillAll() const
    {
        // A pid of 0 means none was read. It must be skipped, because kill with 0 signals the
        // whole process group, the test itself included.
        for (const Start& s : Starts())
            if (s.pid > 0)
                kill(static_cast<pid_t>(s.pid), SIGKILL);
    }

private:
    wxString m_path;
};

wxArrayString Words(std::initializer_list<wxString> words)
{
    wxArrayString a;
    for (const wxString& w : words)
        a.Add(w);
    return a;
}

// A library with two watch folders: v holds one movie of 382 s (so the
// second of four thumbnails starts at 95.5 s), w a movie of unknown length
// and a file no player takes. Thumbnails are 160 wide, four per movie; player
// 1 is a stand-in mpv.
class Play : public AppFixture
{
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        root = testsupport::MakeTempFolder("lib");
        v = root + "/v/";
        w = root + "/w/";
        movie = v + "a.avi";
        testsupport::WriteFile(movie, "movie");
        testsupport::WriteFile(w + "n.avi", "movie");
        testsupport::WriteFile(w + "x.xyz", "other");

        // The handle goes out of scope at the end of SetUp, before a test calls Open and the
        // window works on the catalogue itself.
        auto db = SeedCatalogue();
        db->InsertIntoWatchRec(Watch(v));
        db->InsertIntoWatchRec(Watch(w));
        db->InsertIntoMovieRec(Movie(movie, "2024-01-01 10:00:00", "382"));
        db->ScoreUpMovie(movie);
        db->UpdateMovieComment(movie, "seen <twice>");
        for (int i = 0; i < 3; ++i)
            db->ViewCountUp(movie);
        // Set after the three counts, so this fixed date stands whatever the counting did to it.
        // Tests that expect no play look for the count 3 and this date.
        db->UpdateViewDate(movie, "2020-02-03 04:05:06");
        // The list shows the newest first, so the later date puts n.avi in row 0 and x.xyz in row
        // 1. A length of -1 stands for unknown.
        db->InsertIntoMovieRec(Movie(w + "n.avi", "2024-01-02 10:00:00", "-1"));
        db->InsertIntoMovieRec(Movie(w + "x.xyz", "2024-01-01 10:00:00", "60"));

        players = testsupport::MakeTempFolder("players") + "/";
        // With exec the sleep takes over the shell's process, so the recorded pid is that of the
        // program that stays up, and killing it leaves no child behind.
        for (const char* name : {"smplayer", "gmplayer", "mplayerc", "mplayer", "mpv", "vlc", "r-irazoz", "totem"})
            starts.WriteProgram(players + name, "exec sleep 30");

        wxFileConfig config("Reelshelf", "Quillbrook");
        // Four thumbnails of 160 pixels make a strip 640 wide; the x positions in the double-click
        // tests are chosen around that edge.
        config.Write("/config/ThumbWidth", "160");
        config.Write("/config/ThumbHeight", "120");
        config.Write("/config/ThumbNum", "4");
        config.Write("/config/Player1Path", players + "mpv");
        config.Flush();
    }
    void TearDown() override
    {
        starts.KillAll(); // its log lives in the home folder the fixture empties
        AppFixture::TearDown();
    }

    // Stand-in desktop tools first on PATH.
    void DesktopTools(const std::string& dbusTail)
    {
        // The new folder goes in front of the old PATH, so these two scripts are found first while
        // the shell still finds sleep. dbusTail decides how the file manager call ends: exit 0 is
        // an answer, exit 1 a failure, a long sleep a call that hangs.
        const wxString bin = testsupport::MakeTempFolder("bin");
        starts.WriteProgram(bin + "/xdg-open", "exit 0");
        starts.WriteProgram(bin + "/dbus-send", dbusTail);
        wxString path;
        wxGetEnv("PATH", &path);
        wxSetEnv("PATH", bin + ":" + path);
    }

    // Changes the settings model in place. The path is looked up at each play, so a test can
    // switch players without opening the window again.
    void SetPlayer(const wxString& path) { frame->GetSettings()->Model().SetPlayerPath(1, path); }

    // Mouse events as the list page gets them from the display.
    bool Mouse(wxEventType type, int x, int y)
    {
        wxSimpleHtmlListBox* page = Page();
        wxMouseEvent e(type);
        e.SetPosition(wxPoint(x, y));
        e.SetEventObject(page);
        e.SetId(page->GetId());
        e.m_leftDown = type == wxEVT_LEFT_DOWN || type == wxEVT_LEFT_DCLICK;
        page->GetEventHandler()->ProcessEvent(e);
        Yield();
        // The skipped flag tells whether a handler passed the event on; false is what a handler
        // that kept it leaves behind.
        return e.GetSkipped();
    }
    // A left double-click: the first click selects the row under the pointer.
    void DoubleClick(int x, int y = 5)
    {
        // The order a toolkit sends for a double-click: the second press arrives as the
        // double-click event, not as another down. The default y of 5 falls in the first row; for
        // another row a test passes that row's top plus 5.
        Mouse(wxEVT_LEFT_DOWN, x, y);
        Mouse(wxEVT_LEFT_UP, x, y);
        Mouse(wxEVT_LEFT_DCLICK, x, y);
        Mouse(wxEVT_LEFT_UP, x, y);
    }
    // A key press as a control sends it; true when the key was let through.
    bool Key(wxWindow* control, int code)
    {
        // Only the key-down is sent, with no character event after it, so this types nothing into
        // a text control; tests set such text with SetValue.
        wxKeyEvent e(wxEVT_KEY_DOWN);
        e.m_keyCode = code;
        e.SetId(control->GetId());
        e.SetEventObject(control);
        control->GetEventHandler()->ProcessEvent(e);
        Yield();
        return e.GetSkipped();
    }
    void Spin(wxEventType type)
    {
        // The event carries a direction but no position, so the tests count on the handler
        // stepping from the score the movie has.
        wxSpinEvent e(type, ID_SPINBUTTON_SCORE);
        e.SetEventObject(frame->m_scoreSpin);
        frame->m_scoreSpin->GetEventHandler()->ProcessEvent(e);
        Yield();
    }
    MovieRec Rec(const wxString& path)
    {
        MovieRec rec;
        frame->GetDb()->GetMovieByPath(path, rec, false);
        return rec;
    }
    wxString Status() { return frame->m_statusBar->GetStatusText(0); }

    StartLog starts;
    wxString root, v, w, movie, players;
};
}

TEST_F(Play, SelectionFillsDetailPanel)
{
    Open();
    EXPECT_EQ(frame->GetSelectedMoviePath(), wxString()) << "no tab";
    SelectTree(v);
    EXPECT_EQ(frame->GetSelectedMoviePath(), wxString()) << "no row";
    Mouse(wxEVT_LEFT_DOWN, 30, 5);
    Mouse(wxEVT_LEFT_UP, 30, 5);
    EXPECT_EQ(frame->GetSelectedMoviePath(), movie);
    EXPECT_TRUE(frame->m_commentText->IsEnabled());
    EXPECT_EQ(frame->m_commentText->GetValue(), "seen <twice>");
    EXPECT_EQ(frame->m_scoreText->GetLabel(), DataRecordParser::ParseScore("1", true));
    EXPECT_TRUE(frame->m_scoreText->GetLabel().EndsWith("+++")) << "filled to four places with plus signs";
    EXPECT_TRUE(frame->m_propertyText->GetValue().Contains(movie));
    // 382 seconds are 6 minutes and 22 seconds.
    EXPECT_TRUE(frame->m_propertyText->GetValue().Contains("00:06:22"));
}

TEST_F(Play, DoubleClickOnThumbnailPlaysFromItsShare)
{
    Open();
    // The x positions below rest on this style, so the test stops here if the settings were not
    // taken over.
    ASSERT_EQ(DataRecordParser::m_style_movie.width, 160);
    ASSERT_EQ(DataRecordParser::m_style_movie.count, 4);
    SelectTree(v);
    ASSERT_EQ(Shown(), Words({movie}));

    // The thumbnail's index times a quarter of the length gives the start: x 170 lies in index 1,
    // so 1 * 382 / 4 = 95.5; x 639 lies in index 3, so 286.5; x 640 gives index 4 and with it the
    // full 382. From 641 on the click is outside the strip and the start is 0.
    struct Case
    {
        int x;
        const char* option;
    } cases[] = {
        {0, "--start=0.000000"},       // first thumbnail: the beginning
        {170, "--start=95.500000"},    // second: a quarter
        {639, "--start=286.500000"},   // last: three quarters
        {640, "--start=382.000000"},   // the strip's right edge: the very end
        {641, "--start=0.000000"},     // right of the strip: the beginning
    };
    size_t n = 0;
    for (const Case& c : cases)
    {
        DoubleClick(c.x);
        ASSERT_TRUE(starts.WaitFor(++n)) << c.x;
        EXPECT_EQ(starts.Last().argv, Words({players + "mpv", c.option, movie})) << c.x;
        if (c.x == 170)
        {
            // The status bar shows whole seconds: 95.5 becomes 00:01:35, cut and not rounded.
            EXPECT_EQ(Status(), movie + "  00:01:35");
        }
    }

    EXPECT_FALSE(Mouse(wxEVT_RIGHT_DCLICK, 170, 5)) << "a double-click of any button plays";
    ASSERT_TRUE(starts.WaitFor(++n));
    EXPECT_EQ(starts.Last().argv[1], "--start=95.500000");

    Mouse(wxEVT_LEFT_DOWN, 170, 5);
    Mouse(wxEVT_LEFT_UP, 170, 5);
    EXPECT_TRUE(starts.StaysAt(n)) << "a single click plays nothing";

    // A count of 0 leaves nothing to divide the length by, so the movie has to start at the
    // beginning. The style is static and outlives the window, so it is set back before the next
    // plays.
    DataRecordParser::m_style_movie.count = 0; // no style
    DoubleClick(170);
    ASSERT_TRUE(starts.WaitFor(++n));
    EXPECT_EQ(starts.Last().argv[1], "--start=0.000000");
    DataRecordParser::m_style_movie.count = 4;

    SelectTree(w);
    ASSERT_EQ(Shown()[0], w + "n.avi");
    // The stored length is -1; taking a quarter of it would ask the player for a start before the
    // beginning.
    DoubleClick(170); // no length known
    ASSERT_TRUE(starts.WaitFor(++n));
    EXPECT_EQ(starts.Last().argv, Words({players + "mpv", "--start=0.000000", w + "n.avi"}));
}

TEST_F(Play, EachPlayerFamilyStartsAtTheMomentAndEndsItsPredecessorWhereDue)
{
    // The file name must be recognised as mplayer whatever its letter case, while the command line
    // keeps the path as written, space included.
    const wxString capital = players + "Players Dir/MPlayer.EXE";
    starts.WriteProgram(capital, "exec sleep 30");
    Open();
    SelectTree(v);

    // Several names contain the word mplayer, yet smplayer gets no option and ends nothing, and
    // mplayerc takes milliseconds under another option, so that word alone does not settle the
    // kind. The status bar shows a time just for the players that are given a start option;
    // r-irazoz gets none but still ends its predecessor.
    struct Case
    {
        wxString player;
        wxArrayString option; // at 95.5 s
        bool endsPrevious;
        bool status;
    } cases[] = {
        {players + "smplayer", Words({}), false, false},
        {players + "gmplayer", Words({"-ss", "95.500000"}), true, true},
        {players + "mplayerc", Words({"-start", "95500"}), true, true},
        {players + "mplayer", Words({"-ss", "95.500000"}), true, true},
        {players + "mpv", Words({"--start=95.500000"}), true, true},
        {players + "vlc", Words({"--start-time=95.500000"}), true, true},
        {players + "r-irazoz", Words({}), true, false},
        {players + "totem", Words({}), false, false},
        {capital, Words({"-ss", "95.500000"}), true, true},
    };
    size_t n = 0;
    for (const Case& c : cases)
    {
        SetPlayer(c.player);
        // A marker: for a player without a start option the text must still be there after the
        // play.
        frame->m_statusBar->SetStatusText("before");
        DoubleClick(170);
        ASSERT_TRUE(starts.WaitFor(++n)) << c.player;
        const Start first = starts.Last();
        DoubleClick(170);
        ASSERT_TRUE(starts.WaitFor(++n)) << c.player;
        const Start second = starts.Last();

        wxArrayString expected = Words({c.player});
        for (const wxString& word : c.option)
            expected.Add(word);
        expected.Add(movie);
        EXPECT_EQ(second.argv, expected) << "path as set, letter case kept";
        // Looked at once the second start is in the log, with no further wait, so a predecessor
        // that is to end must be gone by then.
        EXPECT_EQ(testsupport::PidAlive(first.pid), !c.endsPrevious) << c.player;
        EXPECT_TRUE(testsupport::PidAlive(second.pid)) << c.player;
        EXPECT_EQ(Status(), c.status ? movie + "  00:01:35" : wxString("before")) << c.player;
        // Clears away both players, so the next case begins without a living predecessor from this
        // one.
        starts.KillAll();
    }
}

TEST_F(Play, StartOptionIsPassedAlsoFromTheBeginning)
{
    Open();
    SelectTree(v);
    Mouse(wxEVT_LEFT_DOWN, 30, 5);
    SetPlayer(players + "mplayerc");
    // mplayerc counts in milliseconds, so 2.5 becomes 2500; the status bar cuts the half second.
    frame->PlayMovie(2.5);
    ASSERT_TRUE(starts.WaitFor(1));
    EXPECT_EQ(starts.Last().argv, Words({players + "mplayerc", "-start", "2500", movie}));
    EXPECT_EQ(Status(), movie + "  00:00:02");

    SetPlayer(players + "mplayer");
    // The menu command plays from 0, and the option is passed even then.
    Command(wxEVT_MENU, ID_MENUITEM_PLAY_MOVIE);
    ASSERT_TRUE(starts.WaitFor(2));
    EXPECT_EQ(starts.Last().argv, Words({players + "mplayer", "-ss", "0.000000", movie}));
    EXPECT_EQ(Status(), movie + "  00:00:00");
}

TEST_F(Play, ViewCounterCountsBeforeThePlayerStartsOnlyWhenOn)
{
    Open();
    SelectTree(v);
    Mouse(wxEVT_LEFT_DOWN, 30, 5);

    frame->GetSettings()->Model().SetUseViewCounter(false);
    frame->PlayMovie(0);
    ASSERT_TRUE(starts.WaitFor(1));
    EXPECT_EQ(Rec(movie).VIEW_COUNT, "3");
    EXPECT_EQ(Rec(movie).VIEW_DATE, "2020-02-03 04:05:06");

    frame->GetSettings()->Model().SetUseViewCounter(true);
    const wxDateTime before = wxDateTime::Now();
    frame->PlayMovie(0);
    // Read before any wait for the player, so the count must be stored by PlayMovie itself and not
    // by something that runs later from the event loop.
    EXPECT_EQ(Rec(movie).VIEW_COUNT, "4") << "counted by the time PlayMovie returns";
    const wxString date = Rec(movie).VIEW_DATE;
    EXPECT_TRUE(wxRegEx("^[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}$").Matches(date)) << date;
    wxDateTime stored;
    ASSERT_TRUE(stored.ParseFormat(date, "%Y-%m-%d %H:%M:%S"));
    // The stored time has whole seconds, so it can lie a little before the one noted: 10:00:00
    // against 10:00:00.7. Hence the absolute value. A time stored in UTC would be off by the
    // zone's whole offset.
    EXPECT_LE((stored - before).GetSeconds().Abs().ToLong(), 5) << "local time of the play";
    ASSERT_TRUE(starts.WaitFor(2));
}

TEST_F(Play, MissingFileOrUnplayableFileShowsWhyAndChangesNothing)
{
    Open();
    SelectTree(v);
    Mouse(wxEVT_LEFT_DOWN, 30, 5);
    // Another file keeps the folder from reading as an empty mount point.
    ASSERT_TRUE(testsupport::WriteFile(v + "notes.txt", "x"));
    ASSERT_TRUE(wxRemoveFile(movie));
    EXPECT_TRUE(Key(Page(), WXK_RETURN));
    ASSERT_EQ(messages, Words({_("Error") + ": " + _("File not exist.")}));
    EXPECT_EQ(Rec(movie).VIEW_COUNT, "3") << "a deleted file keeps its view count";
    EXPECT_EQ(Rec(movie).VIEW_DATE, "2020-02-03 04:05:06");

    messages.clear();
    SelectTree(w);
    ASSERT_EQ(Shown()[1], w + "x.xyz");
    // x.xyz is in the second row, so the click goes 5 pixels below that row's top instead of the
    // default y.
    DoubleClick(30, Page()->GetItemRect(1).GetTop() + 5);
    ASSERT_EQ(frame->GetSelectedMoviePath(), w + "x.xyz");
    EXPECT_EQ(messages, Words({_("Reelshelf") + ": " + _("This file is not valid Media file.")}));
    EXPECT_EQ(Rec(w + "x.xyz").VIEW_COUNT, "0");
    EXPECT_TRUE(starts.StaysAt(0));
}

// A player that is not installed is no play: the count and the date stay
// (it counted one), and the status bar says why nothing plays.
TEST_F(Play, PlayerThatCannotStartIsToldAndNotCounted)
{
    Open();
    SelectTree(v);
    Mouse(wxEVT_LEFT_DOWN, 30, 5);
    const wxString missing = root + "/no such folder/mpv";
    SetPlayer(missing);
    frame->PlayMovie(0);
    EXPECT_EQ(Rec(movie).VIEW_COUNT, "3");
    EXPECT_EQ(Rec(movie).VIEW_DATE, "2020-02-03 04:05:06");
    EXPECT_TRUE(Status().Contains(missing)) << Status();
    EXPECT_TRUE(Status().Contains("could not be started")) << Status();
    EXPECT_TRUE(messages.empty()) << "the error log reports it, not a message box of ours";
    EXPECT_TRUE(starts.StaysAt(0));

    SetPlayer(players + "mpv"); // the failed one ends nothing
    frame->PlayMovie(0);
    ASSERT_TRUE(starts.WaitFor(1));
    // From 3 to 4: the start that failed added nothing, the one that worked added one.
    EXPECT_EQ(Rec(movie).VIEW_COUNT, "4");
}

// No program for the target (xdg-open's status 3, as without a browser):
// nothing was said. The status bar names what was not opened and why.
TEST_F(Play, DesktopOpenThatFailsIsToldWithItsTarget)
{
    // This test needs an exit status of 3 from xdg-open, which DesktopTools does not offer, so it
    // sets up its own script and PATH.
    const wxString bin = testsupport::MakeTempFolder("bin");
    starts.WriteProgram(bin + "/xdg-open", "exit 3");
    wxString path;
    wxGetEnv("PATH", &path);
    wxSetEnv("PATH", bin + ":" + path);
    Open();
    SelectTree(v);
    // Two of the targets come from the window's folder tree and album path, so the table is built
    // after Open and SelectTree.
    struct Case
    {
        int id;
        wxString target;
    } cases[] = {
        {ID_MENUITEM_MANUAL, FilePath::Combine(frame->GetProgramDir(), frmMain::kManualFile)},
        {ID_MENUITEM_OPEN_FOLDER, frame->m_dirCtrl->GetPath()},
        {ID_MENUITEM_SHOW_HTML, frame->AlbumPath()},
    };
    size_t n = 0;
    for (const Case& c : cases)
    {
        // Emptied so that a message left by the case before cannot pass for this one.
        frame->m_statusBar->SetStatusText(wxEmptyString);
        Command(wxEVT_MENU, c.id);
        ASSERT_TRUE(starts.WaitFor(++n)) << c.id;
        EXPECT_EQ(starts.Last().argv[1], c.target);
        const wxString told = frmMain::DesktopOpenFailure(c.target, 3);
        // The log records the start, but the exit status comes later, when the script has ended
        // and the event loop has heard of it; so the text needs a wait of its own.
        EXPECT_TRUE(RunUntil([&] { return Status() == told; }, 5000)) << c.id << ": " << Status();
    }
    EXPECT_TRUE(Status().Contains("no program to open it was found")) << Status();
    EXPECT_TRUE(messages.empty());
}

TEST_F(Play, ImageOpensInItsViewerWhenImagesAreManaged)
{
    DesktopTools("exit 1");
    const wxString image = w + "p.jpg";
    testsupport::WriteFile(image, "picture");
    SeedCatalogue()->InsertIntoMovieRec(Movie(image, "2024-01-03 10:00:00", "0"));
    Open();
    // Switched on before the folder is selected, so the list is built with images managed.
    frame->GetSettings()->Model().SetManageImage(true);
    SelectTree(w);
    ASSERT_EQ(Shown()[0], image);
    // On a movie x 170 would ask for the second thumbnail's moment. The two words checked below
    // show that an image is opened with its path and no start time.
    DoubleClick(170);
    ASSERT_TRUE(starts.WaitFor(1));
    EXPECT_EQ(starts.Last().argv.size(), 2u);
    EXPECT_TRUE(starts.Last().argv[0].EndsWith("/xdg-open")) << "the default viewer";
    EXPECT_EQ(starts.Last().argv[1], image);
    EXPECT_TRUE(frame->m_propertyText->GetValue().Contains(image)) << "an image shows its details too";
    MovieRec rec;
    ASSERT_TRUE(frame->GetDb()->GetMovieByPath(image, rec, true));
    EXPECT_EQ(rec.VIEW_COUNT, "1");
}

TEST_F(Play, ScoreAtItsBoundsStillRefreshesTheList)
{
    Open();
    SelectTree(v);
    Mouse(wxEVT_LEFT_DOWN, 30, 5);
    // The seeded score is 1: one step down gives 0 and a second changes nothing; four steps up
    // give 4 and a fifth changes nothing.
    struct Case
    {
        wxEventType press;
        int times;
        const char* score;
    } cases[] = {
        {wxEVT_SPIN_DOWN, 1, "0"}, {wxEVT_SPIN_DOWN, 1, "0"}, // at 0 already
        {wxEVT_SPIN_UP, 4, "4"},   {wxEVT_SPIN_UP, 1, "4"},   // at 4 already
    };
    int round = 0;
    for (const Case& c : cases)
    {
        // A change made behind the window's back shows only after a refresh.
        const wxString marker = wxString::Format("round %d", ++round);
        // Written straight to the catalogue, past the window. The row shows the marker only if the
        // spin rebuilt the list, which it must do also in the two rounds where the score stays as
        // it is.
        frame->GetDb()->UpdateMovieComment(movie, marker);
        for (int i = 0; i < c.times; ++i)
            Spin(c.press);
        EXPECT_EQ(Rec(movie).SCORE, c.score) << marker;
        EXPECT_EQ(frame->m_scoreText->GetLabel(), DataRecordParser::ParseScore(c.score, true)) << marker;
        EXPECT_TRUE(Page()->GetString(0).Contains(marker)) << marker;
        // Rebuilding the list must not lose the selection, or the next step would have no movie to
        // act on.
        EXPECT_EQ(Page()->GetSelection(), 0);
    }

    // Without a selection the spin does nothing.
    SelectTree(root);
    frame->GetDb()->UpdateMovieComment(movie, "untouched");
    // The last round left the score at 4; a step that still reached the movie would make it 3.
    Spin(wxEVT_SPIN_DOWN);
    EXPECT_EQ(Rec(movie).SCORE, "4");
}

TEST_F(Play, EnterSearchesInTheSearchBoxAndPlaysOnTheList)
{
    Open();
    SelectTree(v);
    frame->m_searchCombo->SetValue("nothing like it");
    EXPECT_TRUE(Key(frame->m_searchCombo, WXK_RETURN)) << "typing goes on";
    EXPECT_EQ(Shown().size(), 0u);
    // Part of the name in other letter case still finds a.avi. The keypad's Enter has a key code
    // of its own, so it is tried separately, here and on the list.
    frame->m_searchCombo->SetValue("A.AV");
    EXPECT_TRUE(Key(frame->m_searchCombo, WXK_NUMPAD_ENTER));
    ASSERT_EQ(Shown(), Words({movie}));
    EXPECT_TRUE(starts.StaysAt(0)) << "Enter in the search box plays nothing";

    Mouse(wxEVT_LEFT_DOWN, 30, 5);
    Key(Page(), WXK_RETURN);
    ASSERT_TRUE(starts.WaitFor(1));
    EXPECT_EQ(starts.Last().argv, Words({players + "mpv", "--start=0.000000", movie})) << "from the beginning";
    Key(Page(), WXK_NUMPAD_ENTER);
    ASSERT_TRUE(starts.WaitFor(2));

    // Other keys reach the list: the arrow moves the selection, nothing plays.
    frame->m_searchCombo->SetValue("");
    // The search text is empty again, so w lists both its files and the arrow key has a second row
    // to go to.
    SelectTree(w);
    Mouse(wxEVT_LEFT_DOWN, 30, 5);
    ASSERT_EQ(Page()->GetSelection(), 0);
    Key(Page(), 'A');
    Key(Page(), WXK_DOWN);
    EXPECT_EQ(Page()->GetSelection(), 1);
    EXPECT_TRUE(starts.StaysAt(2));
}

TEST_F(Play, ContextMenusOpenFromTheTreeAndTheListKeyboardOnesAtTheCentre)
{
    Open();
    SelectTree(v);
    // A context menu asked for by keyboard carries wxDefaultPosition instead of a pointer
    // position, so the middle of the window is used. A real position arrives in screen coordinates
    // and has to become one within the window.
    EXPECT_EQ(frame->ContextMenuPosition(wxDefaultPosition),
              wxPoint(frame->GetSize().x / 2, frame->GetSize().y / 2));
    const wxPoint screen = frame->ClientToScreen(wxPoint(40, 70));
    EXPECT_EQ(frame->ContextMenuPosition(screen), wxPoint(40, 70));

    // The pop-up menus run their own loop; close each as soon as it opens.
    using Popdown = void (*)(void*);
    // The GTK function is looked up in the libraries already loaded, so the test needs no GTK
    // header; the type above gives it the one pointer argument it takes.
    auto popdown = reinterpret_cast<Popdown>(dlsym(RTLD_DEFAULT, "gtk_menu_popdown"));
    ASSERT_NE(popdown, nullptr);
    struct Opened
    {
        std::vector<int> ids;
        std::vector<bool> enabled;
    };
    std::vector<Opened> opened;
    frame->Bind(wxEVT_MENU_OPEN, [&](wxMenuEvent& e) {
        wxMenu* menu = e.GetMenu();
        // Menus attached to the menu bar send the same event; they are not the pop-up menus looked
        // for here.
        if (!menu || menu->IsAttached())
            return;
        Opened o;
        for (const wxMenuItem* item : menu->GetMenuItems())
        {
            o.ids.push_back(item->IsSeparator() ? 0 : item->GetId());
            o.enabled.push_back(item->IsEnabled());
        }
        opened.push_back(o);
        // Put off until after the event, because the menu is only just opening at this point. The
        // pop-up's own loop then runs the call, and closing the menu ends that loop.
        frame->CallAfter([menu, popdown] { popdown(menu->m_menu); });
    });
    auto request = [&](wxWindow* source) {
        opened.clear();
        // The default position makes this a keyboard request. ProcessEvent comes back once the
        // pop-up has closed, so opened is filled when the lambda returns.
        wxContextMenuEvent e(wxEVT_CONTEXT_MENU, source->GetId(), wxDefaultPosition);
        e.SetEventObject(source);
        source->GetEventHandler()->ProcessEvent(e);
        Yield();
    };

    request(frame->m_dirCtrl->GetTreeCtrl());
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].ids,
              std::vector<int>({ID_MENUITEM_CREATE_THUMBNAIL, ID_MENUITEM_EDIT_WATCH_FOLDER, 0,
                                ID_MENUITEM_OPEN_FOLDER}));

    request(Page());
    ASSERT_EQ(opened.size(), 1u) << "one menu per request";
    EXPECT_EQ(opened[0].ids,
              std::vector<int>({ID_MENUITEM_PLAY_MOVIE, ID_MENUITEM_OPEN_MOVIE_FOLDER, 0,
                                ID_MENUITEM_RECREATE_THUMBNAIL, ID_MENUITEM_RECREATE_THUMBNAIL2,
                                ID_MENUITEM_RECREATE_THUMBNAIL3, 0, ID_MENUITEM_REMOVE_MOVIE_FILE}));
    EXPECT_EQ(opened[0].enabled, std::vector<bool>(8, true));

    // While thumbnails are being made the menu shows the same items disabled
    // as the menu bar does.
    frame->DisableGUIforProcessRunning(true);
    request(Page());
    ASSERT_EQ(opened.size(), 1u);
    // The three disabled entries, at places 3 to 5, are those that make thumbnails again; the
    // separators at 2 and 6 read as enabled.
    EXPECT_EQ(opened[0].enabled, std::vector<bool>({true, true, true, false, false, false, true, true}));
    frame->DisableGUIforProcessRunning(false);
}

TEST_F(Play, HelpCommandsOpenWhatTheyName)
{
    DesktopTools("exit 1");
    Open();
    const wxString manual = FilePath::Combine(frame->GetProgramDir(), frmMain::kManualFile);
    ASSERT_TRUE(wxFileExists(manual)) << "shipped in the program folder";
    // Reads the shipped manual and looks for each topic by its wording, so renaming a topic there
    // means changing this list too.
    const std::string text = testsupport::ReadFile(manual);
    for (const char* topic : {"Registering folders", "Making thumbnails", "Playing movies", "Scores and comments",
                              "Searching", "Sorting", "Finding duplicates", "Exporting the album", "Settings"})
        EXPECT_NE(text.find(topic), std::string::npos) << topic;

    // The web pages where the build has their addresses; without, nothing opens.
#ifdef REELSHELF_SUPPORT_URL
    // test_app_addresses: its window code was built with these.
    ASSERT_EQ(frmMain::SupportUrl(), REELSHELF_SUPPORT_URL);
    ASSERT_EQ(frmMain::UpdateUrl(AppVersion(1, 1, 2)), REELSHELF_UPDATE_URL "?app=linux&ver=1_1_2");
#endif
    struct Case
    {
        int id;
        wxString target;
    } cases[] = {
        {ID_MENUITEM_MANUAL, manual},
        {ID_MENUITEM_SUPPORT, frmMain::SupportUrl()},
        {ID_MENUITEM_UPDATE, frmMain::UpdateUrl(AppVersion(1, 1, 2))},
    };
    size_t n = 0;
    for (const Case& c : cases)
    {
        Command(wxEVT_MENU, c.id);
        if (c.target.empty())
        {
            // The command is sent even without an address and must start nothing; n is not raised,
            // so the next case waits for the right record.
            EXPECT_TRUE(starts.StaysAt(n)) << c.id;
            continue;
        }
        ASSERT_TRUE(starts.WaitFor(++n)) << c.id;
        // The program and one argument: the address reaches xdg-open as a single word, question
        // mark and ampersand included.
        EXPECT_EQ(starts.Last().argv.size(), 2u);
        EXPECT_TRUE(starts.Last().argv[0].EndsWith("/xdg-open"));
        EXPECT_EQ(starts.Last().argv[1], c.target) << c.id;
    }
    if (!frmMain::SupportUrl().empty())
    {
        EXPECT_TRUE(frmMain::SupportUrl().Contains("k=")) << frmMain::SupportUrl();
    }
    if (!frmMain::UpdateUrl(AppVersion(1, 1, 2)).empty())
    {
        EXPECT_TRUE(frmMain::UpdateUrl(AppVersion(1, 1, 2)).EndsWith("?app=linux&ver=1_1_2"));
    }
}

TEST_F(Play, FolderCommandsAskTheFileManagerAndFallBackToTheFolder)
{
    DesktopTools("exit 1"); // no file manager answers
    Open();
    SelectTree(v);

    Command(wxEVT_MENU, ID_MENUITEM_OPEN_FOLDER);
    ASSERT_TRUE(starts.WaitFor(1));
    // Compared as folders and not as text, since v ends in a slash and the tree's path need not.
    EXPECT_TRUE(FilePath::IsSameDir(starts.Last().argv[1], v)) << starts.Last().argv[1];

    Mouse(wxEVT_LEFT_DOWN, 30, 5);
    Command(wxEVT_MENU, ID_MENUITEM_OPEN_MOVIE_FOLDER);
    // Start 1 was the folder command above; this command adds two, the call to the file manager
    // and, after its failure, the opening of the folder.
    ASSERT_TRUE(starts.WaitFor(3));
    const auto s = starts.Starts();
    EXPECT_TRUE(s[1].argv[0].EndsWith("/dbus-send"));
    EXPECT_EQ(s[1].argv[s[1].argv.size() - 2], "array:string:" + FileUri(movie));
    // The limit for the reply is handed to dbus-send itself, 5 seconds in milliseconds.
    EXPECT_NE(s[1].argv.Index("--reply-timeout=5000"), wxNOT_FOUND);
    EXPECT_TRUE(s[2].argv[0].EndsWith("/xdg-open")) << "the failed call falls back to the folder";
    EXPECT_TRUE(FilePath::IsSameDir(s[2].argv[1], v));
}

TEST_F(Play, WithoutASelectedMovieMovieCommandsAskForOneAndStartNothing)
{
    DesktopTools("exit 0");
    Open();
    struct Case
    {
        const char* name;
        std::function<void()> command;
    } cases[] = {
        {"Play", [&] { Command(wxEVT_MENU, ID_MENUITEM_PLAY_MOVIE); }},
        {"Open movie folder", [&] { Command(wxEVT_MENU, ID_MENUITEM_OPEN_MOVIE_FOLDER); }},
        {"Enter on the list", [&] { Key(Page(), WXK_RETURN); }},
    };
    for (const char* where : {"no list open", "a list without a selected row"})
    {
        if (wxString(where) == "no list open")
            SelectTree(root);
        else
            SelectTree(v);
        for (const Case& c : cases)
        {
            // With no list open there is no control to send the key to, so this pair is left out.
            if (!Page() && wxString(c.name) == "Enter on the list")
                continue;
            // Emptied before each command, so the comparison below also proves that exactly one
            // message came.
            messages.clear();
            c.command();
            EXPECT_EQ(messages, Words({_("Message") + ": " + _("Select one of media files.")})) << where << ": " << c.name;
        }
    }
    EXPECT_TRUE(starts.StaysAt(0)) << "no player, no folder window";
    EXPECT_EQ(Rec(movie).VIEW_COUNT, "3");
}

TEST_F(Play, FileManagerThatAnswersShowsTheMovieAlone)
{
    DesktopTools("exit 0");
    Open();
    SelectTree(v);
    Mouse(wxEVT_LEFT_DOWN, 30, 5);
    Command(wxEVT_MENU, ID_MENUITEM_OPEN_MOVIE_FOLDER);
    ASSERT_TRUE(starts.WaitFor(1));
    EXPECT_TRUE(starts.Last().argv[0].EndsWith("/dbus-send"));
    // The call succeeded, so the fallback to xdg-open must not follow; a second record would be
    // that.
    EXPECT_TRUE(starts.StaysAt(1)) << "no folder window besides";
}

TEST_F(Play, FileManagerCallThatHangsNeverHoldsTheWindow)
{
    DesktopTools("exec sleep 60");
    Open();
    SelectTree(v);
    Mouse(wxEVT_LEFT_DOWN, 30, 5);
    wxStopWatch sw;
    Command(wxEVT_MENU, ID_MENUITEM_OPEN_MOVIE_FOLDER);
    EXPECT_LT(sw.Time(), 2000) << "the command returns at once";
    ASSERT_TRUE(starts.WaitFor(1));
    const long stuck = starts.Last().pid;

    // A short bound cuts it and opens the folder.
    EXPECT_TRUE(ShowInFileManager(movie, 100));
    // Three records by now: the window's call that still hangs, the second call with its limit of
    // 100 ms, and the folder opened once that one was cut.
    ASSERT_TRUE(starts.WaitFor(3, 15000));
    const Start folder = starts.Last();
    EXPECT_TRUE(folder.argv[0].EndsWith("/xdg-open"));
    EXPECT_TRUE(FilePath::IsSameDir(folder.argv[1], v));
    kill(static_cast<pid_t>(stuck), SIGKILL);
}

TEST_F(Play, AboutOpensANewWindowEachTimeAndCloseOnlyHidesIt)
{
    Open();
    Command(wxEVT_MENU, wxID_ABOUT);
    frmAbout* first = frame->GetLastAbout();
    Command(wxEVT_MENU, wxID_ABOUT);
    frmAbout* second = frame->GetLastAbout();
    ASSERT_TRUE(first && second);
    EXPECT_NE(first, second);
    EXPECT_EQ(first->GetVersionText(), "1.1.2");
    EXPECT_EQ(second->GetVersionText(), "1.1.2");
    EXPECT_TRUE(first->IsShown() && second->IsShown());

    wxCommandEvent close(wxEVT_BUTTON, wxID_OK);
    close.SetEventObject(first->FindWindow(wxID_OK));
    // Sent to the button itself, as a click would be; being a command event it climbs from there
    // to the About window.
    first->FindWindow(wxID_OK)->GetEventHandler()->ProcessEvent(close);
    Yield();
    EXPECT_FALSE(first->IsShown()) << "hidden";
    EXPECT_TRUE(second->IsShown()) << "only that one";
    // A hidden window remains among the frame's children, and the frame destroys it together with
    // itself.
    EXPECT_NE(frame->GetChildren().Find(first), nullptr) << "not destroyed";

    // No delete is needed, as the parent frame owns the window. A last number of 0 is left out of
    // the text, while 1.1.2 above shows all three.
    auto* build0 = new frmAbout(frame, AppVersion(2, 0, 0));
    EXPECT_EQ(build0->GetVersionText(), "2.0");
}

// About names the licence and the holder that LICENSE gives.
TEST_F(Play, AboutSaysTheLicence)
{
    const std::string licence = testsupport::ReadFile(testsupport::SourceDir() + "/LICENSE");
    // rfind with position 0 can match at the very start only, so this tests how the file begins.
    ASSERT_EQ(licence.rfind("MIT License", 0), 0u);
    Open();
    auto* about = new frmAbout(frame, AppVersion(1, 1, 2));
    wxString texts;
    // A std::function, since the lambda calls itself for each child by that name. It gathers the
    // labels of the static texts at any depth, so the checks do not depend on the window's layout.
    std::function<void(wxWindow*)> collect = [&](wxWindow* w) {
        if (dynamic_cast<wxStaticText*>(w))
            texts += w->GetLabel() + "\n";
        for (wxWindow* child : w->GetChildren())
            collect(child);
    };
    collect(about);
    EXPECT_TRUE(texts.Contains("MIT License")) << texts;
    EXPECT_TRUE(texts.Contains("The Reelshelf developers")) << texts;
    // The holder is looked for in the window and in LICENSE, so changing the name in one place
    // alone makes the test fail.
    EXPECT_NE(licence.find("The Reelshelf developers"), std::string::npos);
    EXPECT_FALSE(texts.Contains("Free to use")) << texts;
}
