// Folder scan, registration and the thumbnail job queue, run through the main
// window with real ffmpeg, mplayer and Thumbforge on generated clips. Where a
// test needs a snapper that misbehaves, a copied program folder holds a small
// script in its place.
#include "AppFixture.h"
#include "BrowserTabDataManager.h"
#include "DataRecordParser.h"
#include "FilePath.h"
#include "LibraryEngine.h"
#include "StatusProgress.h"
#include "TextFile.h"
#include "VideoInfoProcess.h"
#include "WorkerRoad.h"
#include "Util.h"
#include "frmconfig.h"

#include <wx/dir.h>
#include <wx/evtloop.h>
#include <wx/button.h>
#include <wx/htmllbox.h>
#include <wx/stattext.h>
#include <wx/image.h>
#include <wx/regex.h>
#include <wx/dcmemory.h>
#include <wx/timer.h>

#include <algorithm>
#include <memory>

#include <csignal>
#include <sys/stat.h>

namespace
{
using testsupport::PidAlive;

// These cases follow the snapper's road (ffmpeg probes, Thumbforge strips):
// the media worker, the scans' own road, is tested in tests/worker.
struct ToolsRoad
{
    // The variable holds for as long as the local object lives, so a test declares it as its first
    // statement, before the window opens and before a run starts. It is unset again even when an
    // ASSERT leaves the test early, so the next test is back on the worker's road.
    ToolsRoad() { wxSetEnv("REELSHELF_MEDIA_WORKER", "off"); }
    ~ToolsRoad() { wxUnsetEnv("REELSHELF_MEDIA_WORKER"); }
};

// A test first writes its clips and watch rows to disk, then calls OpenWatching, starts a run
// through a button or menu event and waits for it to end. What happened is then read from three
// places: the recorded status texts, the catalogue rows and the thumbnail files.
class Scan : public AppFixture
{
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        db = SeedCatalogue();
        root = testsupport::MakeTempFolder("lib");
        // The trailing slash belongs to the value: tests append bare file names to it, and the
        // same string is compared with the watch row's DIR and the active tab's folder name.
        v = root + "/v/";
        wxFileName::Mkdir(v, 0777, wxPATH_MKDIR_FULL);
    }
    void TearDown() override
    {
        // A failed ASSERT can end a test in the middle of a run, so the run is stopped here before
        // the base class tears down. The frame is null after a test that closed its window itself.
        // The wait's result is not checked: teardown goes on after 10 seconds either way.
        if (frame && frame->IsThumbRunActive())
        {
            Press(ID_BUTTON_STOP);
            RunUntil([this] { return !frame->IsThumbRunActive(); }, 10000);
        }
        // A test that ended before OpenWatching still holds this connection; after OpenWatching
        // the pointer is already empty and the reset does nothing.
        db.reset();
        AppFixture::TearDown();
    }

    void OpenWatching(const wxString& programDir = testsupport::ProgramDir())
    {
        db.reset(); // the window opens its own
        Open(programDir);
        // The listener is set after the window has opened, so the list starts with the first text
        // of the test's own run. Tests that set another listener append to statuses themselves,
        // because Count and Creating read nothing else.
        frame->SetStatusListener([this](const wxString& s) { statuses.Add(s); });
    }

    // True says that the run is over, not how it ended; tests tell completed, cancelled and failed
    // runs apart by the status text. It fits runs started by Press or Menu, whose handlers have
    // run when the call returns. After a queued event the run may not have begun yet, so those
    // tests also wait for a "Completed" text.
    bool WaitIdle(int timeoutMs = 120000)
    {
        return RunUntil([this] { return !frame->IsThumbRunActive(); }, timeoutMs);
    }

    void Press(int id) { Command(wxEVT_BUTTON, id); }
    void Menu(int id) { Command(wxEVT_MENU, id); }

    void AddWatch(const wxString& dir, const wxString& sub = "0")
    {
        // Goes straight to the catalogue file through a connection of its own, so tests call it
        // before OpenWatching, and the window finds the row when it opens.
        DbAccessor d(CatalogueFile());
        WatchRec w = Watch(dir);
        w.SUB = sub;
        ASSERT_EQ(d.InsertIntoWatchRec(w), 0);
    }
    // Clips of different lengths differ in content, so their ids differ too.
    static void Clip(const wxString& path, double seconds = 2.0)
    {
        wxFileName::Mkdir(wxFileName(path).GetPath(), 0777, wxPATH_MKDIR_FULL);
        // ASSERT in a helper returns from the helper alone: the calling test is marked as failed
        // but runs on.
        ASSERT_TRUE(testsupport::MakeClip(path, seconds, 160, 120, true)) << path;
    }

    wxString StatusText() const { return frame->m_statusBar->GetStatusText(); }
    static wxString ListedTitle(const wxString& folder)
    {
        return folder + " (" + _("single folder") + ") - " + _("Reel Shelf");
    }
    wxString ThumbRoot() const { return frame->GetSettings()->Model().GetThumbDir(); }
    const DataRecordParser::Style& Style() const { return DataRecordParser::m_style_movie; }
    // Worked out anew at each call, so it follows a test's change to the style: 80 by 60 with 3
    // frames gives "80x60x3/", and with the count set to 4 it gives "80x60x4/". A test that needs
    // the former folder must keep the string before it changes the count.
    wxString StyleFolder() const
    {
        return wxString::Format("%s/%dx%dx%d/", ThumbRoot(), Style().width, Style().height, Style().count);
    }
    wxString Thumb(const wxString& id, int n) const { return StyleFolder() + wxString::Format("%s_%02d.jpg", id, n); }
    bool Row(const wxString& path, MovieRec& rec) { return frame->GetDb()->GetMovieByPath(path, rec, true); }
    // Status texts that announce a snapper run for a movie whose path starts so.
    int Creating(const wxString& pathPrefix) const
    {
        // Cuts the translated format at its first '%' and puts the path there, which leaves
        // "Create a " plus the path. A full file path counts the jobs of one movie, while a folder
        // such as v counts the jobs of all movies below it.
        return Count(wxString(_("Create a %s's thumbnail image.")).BeforeFirst('%') + pathPrefix);
    }
    // Matches beginnings, not whole texts: "Completed" also counts an ending that has a remark
    // about a missing tool behind it.
    int Count(const wxString& prefix) const
    {
        int n = 0;
        for (const wxString& s : statuses)
            n += s.StartsWith(prefix) ? 1 : 0;
        return n;
    }

    // A program folder of our own: the real files, and cores/Thumbforge as
    // the given script (none when empty).
    wxString ProgramCopy(const std::string& snapperScript)
    {
        const wxString dir = testsupport::MakeTempFolder("prog");
        wxArrayString files;
        // wxDIR_FILES without wxDIR_DIRS keeps the search in the top folder, so the real
        // cores/Thumbforge is not copied and the script, or nothing, takes its place. Files beside
        // the program do come along, among them error.jpg, which the placeholder test reads back.
        wxDir::GetAllFiles(testsupport::ProgramDir(), &files, wxEmptyString, wxDIR_FILES);
        for (const wxString& f : files)
            wxCopyFile(f, dir + "/" + wxFileName(f).GetFullName());
        wxFileName::Mkdir(dir + "/cores", 0777, 0);
        if (!snapperScript.empty())
        {
            testsupport::WriteFile(dir + "/cores/Thumbforge", "#!/bin/sh\n" + snapperScript);
            // Without the execute bit the script could not be started as a program, and the test
            // would see a snapper that fails to start instead of one that misbehaves.
            chmod((dir + "/cores/Thumbforge").fn_str(), 0755);
        }
        return dir;
    }

    void SelectRow(int row)
    {
        BrowserTabDataManager* tabs = frame->GetTabs();
        // Works on the page of the active tab, so a folder must already be listed. With no page
        // the ASSERT returns before the null pointer is used.
        wxSimpleHtmlListBox* page = tabs->GetBrowserTabPage(tabs->GetActiveBrowserTabId());
        ASSERT_NE(page, nullptr);
        page->SetSelection(row);
        Yield();
    }

    std::unique_ptr<DbAccessor> db;
    wxString root;
    wxString v;
    wxArrayString statuses;
};

// Reads "-o <folder>", "-i <id>" and "-c <count>" as the real snapper gets them.
const char* const kArgLoop = "while [ $# -gt 1 ]; do case \"$1\" in -o) out=\"$2\"; shift;; -i) id=\"$2\"; shift;; "
                             "-c) count=\"$2\"; shift;; esac; shift; done\n";

// Looks at the first two bytes as well as decoding, so a file of another format under a .jpg name
// does not pass. The length test comes first because the indexes need it. The casts matter where
// char is signed: 0xFF would read as -1 there and never equal 255. Height is not compared.
bool IsJpeg(const wxString& path, int width)
{
    const std::string bytes = testsupport::ReadFile(path);
    if (bytes.size() < 3 || static_cast<unsigned char>(bytes[0]) != 0xFF || static_cast<unsigned char>(bytes[1]) != 0xD8)
        return false;
    wxImage image;
    return image.LoadFile(path, wxBITMAP_TYPE_JPEG) && image.GetWidth() == width;
}
}

// Two files need a probe and all three need thumbnails. The row of b.avi is written beforehand
// with the size and time found on disk, so the scan has no reason to read it again, yet its
// missing strip still makes it a job.
TEST_F(Scan, ThreeMoviesOneCataloguedAreProbedThenThumbnailed)
{
    const ToolsRoad road;
    Clip(v + "a.avi", 2.0);
    Clip(v + "b.avi", 2.5);
    Clip(v + "c.avi", 3.0);
    AddWatch(v);
    MovieRec known = Movie(v + "b.avi", "2024-01-01 10:00:00", "2");
    // The id has the shape of a real one but is made up. Finding it unchanged after the run shows
    // that no probe wrote a new id over it, and b.avi's thumbnails must carry it in their names.
    known.MOVIE_NAME = "b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0";
    // Catalogued as the file is on disk now: its size and time say it is unchanged.
    MovieRec facts;
    ASSERT_TRUE(VideoInfoProcess::ReadFileFacts(v + "b.avi", facts));
    known.MOVIE_SIZE = facts.MOVIE_SIZE;
    known.LAST_DATE = facts.LAST_DATE;
    ASSERT_EQ(DbAccessor(CatalogueFile()).InsertIntoMovieRec(known), 0);

    OpenWatching();
    Press(ID_BUTTON_CREATE_THUMBNAIL);
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(StatusText(), _("Completed"));
    EXPECT_EQ(frame->GetTitle(), ListedTitle(v)) << "the start opened the only watch folder";
    EXPECT_FALSE(frame->m_stopButton->IsEnabled());
    EXPECT_TRUE(frame->m_createThumbButton->IsEnabled());

    // The scan's progress counts the files done, as the gauge beside it does
    // (their order is the file system's).
    EXPECT_EQ(statuses.Index(wxString::Format(_("Checking... %d/%d"), 0, 3)), wxNOT_FOUND);
    const int p1 = statuses.Index(wxString::Format(_("Checking... %d/%d"), 1, 3));
    const int p2 = statuses.Index(wxString::Format(_("Checking... %d/%d"), 2, 3));
    const int p3 = statuses.Index(wxString::Format(_("Checking... %d/%d"), 3, 3));
    // The one check for "not found" covers all three texts: wxNOT_FOUND is -1, so once p1 is 0 or
    // more, p1 < p2 < p3 can hold only if the other two were found as well.
    ASSERT_NE(p1, wxNOT_FOUND);
    EXPECT_LT(p1, p2);
    EXPECT_LT(p2, p3);
    // The run's first text has no total; the texts of the form "1/3" come later.
    EXPECT_EQ(statuses[0], wxString::Format(_("Checking... %d"), 0));
    EXPECT_NE(statuses.Index(_("Wait a moment ...")), wxNOT_FOUND);
    EXPECT_EQ(Creating(v + "a.avi"), 1);
    EXPECT_EQ(Creating(v), 3);

    wxRegEx hex("^[0-9a-f]{32}$");
    for (const char* name : {"a.avi", "c.avi"})
    {
        MovieRec rec;
        ASSERT_TRUE(Row(v + name, rec)) << name;
        EXPECT_TRUE(hex.Matches(rec.MOVIE_NAME)) << rec.MOVIE_NAME;
        // The length is stored as text in whole seconds: the 2.0 second a.avi gives "2" and the
        // 3.0 second c.avi gives "3".
        EXPECT_EQ(rec.MOVIE_LENGTH, name[0] == 'a' ? "2" : "3");
        EXPECT_TRUE(rec.VIDEO.Contains("160x120")) << rec.VIDEO;
        for (int n = 1; n <= Style().count; ++n)
            EXPECT_TRUE(IsJpeg(Thumb(rec.MOVIE_NAME, n), Style().width)) << name << " " << n;
    }
    MovieRec b;
    ASSERT_TRUE(Row(v + "b.avi", b));
    EXPECT_EQ(b.MOVIE_NAME, known.MOVIE_NAME) << "a catalogued movie is not probed again";
    EXPECT_TRUE(IsJpeg(Thumb(known.MOVIE_NAME, Style().count), Style().width));

    // The command log holds the latest job's command line.
    const std::string log = testsupport::ReadFile(TempDir() + "CommandLog.txt");
    // rfind with a start position of 0 can match at the very beginning and nowhere else, so a
    // result of 0 means that the log starts with this command line.
    EXPECT_EQ(log.rfind((testsupport::ProgramDir() + "/cores/Thumbforge -a Reelshelf.app -m 0 -d ").ToStdString(), 0),
              0u) << log;
    EXPECT_EQ(log.substr(log.size() - 2), "\r\n");
    // The run's own folder, with the hand-off files, goes with the run.
    EXPECT_FALSE(wxFileExists(TempDir() + "_info.Reelshelf.utf8.txt"));
    EXPECT_TRUE(wxFindFirstFile(TempDir() + "run-*", wxDIR).empty()) << "a run folder was left behind";

    // A second run finds every set present: no snapper, straight to Completed.
    statuses.clear();
    Press(ID_BUTTON_CREATE_THUMBNAIL);
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(StatusText(), _("Completed"));
    EXPECT_EQ(Creating(v), 0);
}

TEST_F(Scan, StopDuringTheScanKeepsInsertedRowsAndStartsNoSnapper)
{
    const ToolsRoad road;
    Clip(v + "a.avi", 2.0);
    Clip(v + "b.avi", 2.5);
    Clip(v + "c.avi", 3.0);
    AddWatch(v);
    OpenWatching();
    // Stop is pressed as soon as the first file is done.
    frame->SetStatusListener([this](const wxString& s) {
        statuses.Add(s);
        if (s == wxString::Format(_("Checking... %d/%d"), 1, 3))
            wxQueueEvent(frame, new wxCommandEvent(wxEVT_BUTTON, ID_BUTTON_STOP));
    });
    Press(ID_BUTTON_CREATE_THUMBNAIL);
    ASSERT_TRUE(WaitIdle(30000));
    EXPECT_EQ(StatusText(), wxGETTEXT_IN_CONTEXT("status", "Cancel"));
    EXPECT_EQ(frame->GetTitle(), ListedTitle(v)) << "the start opened the only watch folder";
    EXPECT_FALSE(frame->m_stopButton->IsEnabled());
    // The process list has never held a pid in this window, and the style folder checked next was
    // not even created: the run ended in the scan, before the thumbnail stage began.
    EXPECT_EQ(frame->GetThumbProcesses().LastPid(), 0) << "no snapper was started";
    EXPECT_FALSE(wxDirExists(StyleFolder()));

    MovieList rows;
    frame->GetDb()->SelectFromMovie(rows, v, wxString(), -1, false, false);
    // Probes run side by side: one more may have finished with the first.
    EXPECT_GE(rows.size(), 1u) << "the file done before Stop stays catalogued";
    EXPECT_LT(rows.size(), 3u) << "the scan ended at Stop";
}

TEST_F(Scan, StopDuringASnapperKillsItWithItsChildren)
{
    const wxString pidFile = root + "/child.pid";
    // The script puts a long sleep in the background, writes that child's pid to a file and waits.
    // Killing the shell alone would leave the sleep alive, so the child's pid is what shows
    // whether the children go too.
    const wxString prog = ProgramCopy(("sleep 60 & echo $! > '" + pidFile + "'\nwait\n").ToStdString());
    Clip(v + "a.avi");
    AddWatch(v);
    OpenWatching(prog);
    Press(ID_BUTTON_CREATE_THUMBNAIL);
    // The shell creates the file when it sets up the redirection and writes the pid a moment
    // later, so the file's existence is not enough: an empty file would give no pid.
    ASSERT_TRUE(RunUntil([&] { return wxFileExists(pidFile) && !testsupport::ReadFile(pidFile).empty(); }, 20000));
    const long snapper = frame->GetSnapperPid();
    ASSERT_GT(snapper, 0);
    long child = 0;
    // echo ends the pid with a newline. Trim takes it off, because ToLong succeeds only if the
    // whole string is a number.
    wxString(testsupport::ReadFile(pidFile)).Trim().ToLong(&child);
    ASSERT_TRUE(PidAlive(child));
    EXPECT_TRUE(frame->m_stopButton->IsEnabled());

    Press(ID_BUTTON_STOP);
    ASSERT_TRUE(WaitIdle(10000));
    // Stop in the thumbnail stage leaves an empty status text, while Stop during the scan leaves
    // the "Cancel" text.
    EXPECT_EQ(StatusText(), wxString());
    EXPECT_FALSE(frame->m_stopButton->IsEnabled());
    // The processes may take a moment longer to vanish than the run takes to end, so their death
    // is waited for instead of being checked once.
    EXPECT_TRUE(RunUntil([&] { return !PidAlive(child) && !PidAlive(snapper); }, 5000));
    MovieRec rec;
    ASSERT_TRUE(Row(v + "a.avi", rec));
    EXPECT_FALSE(wxFileExists(Thumb(rec.MOVIE_NAME, 1))) << "no placeholders for a stopped job";
    EXPECT_FALSE(frame->GetThumbProcesses().Running());
}

TEST_F(Scan, PartlyMadeSetGetsPlaceholdersAndIsSkippedNextTime)
{
    const wxString calls = root + "/calls.txt";
    const wxString real = root + "/real.jpg";
    wxImage(16, 12).SaveFile(real, wxBITMAP_TYPE_JPEG);
    // The script reads the count but does not use it: it always makes frames 01 to 04. It also
    // adds one line to the calls file at each start, so the file's content tells how often the
    // snapper ran.
    const std::string script = std::string(kArgLoop) + "echo run >> '" + calls.ToStdString() +
                               "'\nfor n in 01 02 03 04; do cp '" + real.ToStdString() +
                               "' \"$out/${id}_$n.jpg\"; done\n";
    const wxString prog = ProgramCopy(script);
    Clip(v + "a.avi");
    AddWatch(v);
    OpenWatching(prog);
    // The style is one static object that the program and the helpers share, so this changes what
    // the run asks for and where Thumb and StyleFolder look. With 6 asked for and 4 made, frames 5
    // and 6 are the ones to be patched.
    DataRecordParser::m_style_movie.count = 6;

    Press(ID_BUTTON_CREATE_THUMBNAIL);
    ASSERT_TRUE(WaitIdle());
    MovieRec rec;
    ASSERT_TRUE(Row(v + "a.avi", rec));
    const std::string placeholder = testsupport::ReadFile(prog + "/error.jpg");
    ASSERT_FALSE(placeholder.empty());
    for (int n = 1; n <= 6; ++n)
    {
        const std::string got = testsupport::ReadFile(Thumb(rec.MOVIE_NAME, n));
        if (n <= 4)
            EXPECT_EQ(got, testsupport::ReadFile(real)) << n;
        else
            EXPECT_EQ(got, placeholder) << n;
    }
    // A failed strip is reported in a status text of its own and does not end the run, which still
    // goes on to "Completed".
    EXPECT_EQ(Count(wxString::Format(_("%s's thumbnail image create failed."), v + "a.avi")), 1);
    EXPECT_EQ(StatusText(), _("Completed"));
    EXPECT_EQ(testsupport::ReadFile(calls), "run\n");

    Press(ID_BUTTON_CREATE_THUMBNAIL);
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(testsupport::ReadFile(calls), "run\n") << "the patched set counts as made";
}

TEST_F(Scan, SnapperThatCannotStartEndsTheRun)
{
    const wxString prog = ProgramCopy(std::string()); // no cores/Thumbforge
    Clip(v + "a.avi");
    Clip(v + "b.avi");
    AddWatch(v);
    OpenWatching(prog);
    Press(ID_BUTTON_CREATE_THUMBNAIL);
    ASSERT_TRUE(WaitIdle(30000));
    // Two clips wait for thumbnails but one message appears: the first failure to start ends the
    // run, so the second clip does not bring up the same error again.
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_TRUE(messages[0].StartsWith(_("Error") + ": ")) << messages[0];
    EXPECT_TRUE(messages[0].Contains(prog + "/cores/Thumbforge -a Reelshelf.app")) << messages[0];
    EXPECT_TRUE(StatusText().StartsWith("Execution of '")) << StatusText();
    EXPECT_FALSE(frame->m_stopButton->IsEnabled());
    EXPECT_TRUE(frame->m_createThumbButton->IsEnabled());
}

TEST_F(Scan, MissingToolsAreNamedAndTheRunStillEnds)
{
    const ToolsRoad road;
    // PATH without ffmpeg and mplayer; the program folder's cores/ has neither.
    const wxString bin = testsupport::MakeTempFolder("bin");
    struct Case
    {
        bool withFfmpeg;
        const char* missing;
    };
    // Both cases share one catalogue and one folder. The first case adds the watch row, which the
    // second finds there, and each case brings a new clip, so there is a file not yet catalogued
    // in both passes.
    for (const Case& c : {Case{false, "ffmpeg"}, Case{true, "mplayer"}})
    {
        SCOPED_TRACE(c.missing);
        // Nothing is there to remove in the first pass. The call keeps the link from being left
        // over from an earlier one, since symlink fails if its target name is taken.
        wxRemoveFile(bin + "/ffmpeg");
        if (c.withFfmpeg)
        {
            ASSERT_EQ(symlink("/usr/bin/ffmpeg", (bin + "/ffmpeg").fn_str()), 0);
        }
        Clip(v + (c.withFfmpeg ? "b.avi" : "a.avi"));
        if (!c.withFfmpeg)
            AddWatch(v);
        wxString oldPath;
        wxGetEnv("PATH", &oldPath);
        wxSetEnv("PATH", bin);
        OpenWatching();
        Press(ID_BUTTON_CREATE_THUMBNAIL);
        // The result is kept and asserted only after PATH is back. An ASSERT at this point would
        // leave the test with the shortened PATH, and the tests that follow in the same process
        // would not find their tools.
        const bool idle = WaitIdle(30000);
        wxSetEnv("PATH", oldPath);
        ASSERT_TRUE(idle);
        EXPECT_TRUE(StatusText().StartsWith(_("Completed"))) << StatusText();
        if (c.withFfmpeg)
            EXPECT_TRUE(StatusText().Contains(wxString::Format(_("%s was not found: thumbnails cannot be made."),
                                                               "mplayer")))
                << StatusText();
        else
            EXPECT_TRUE(StatusText().Contains(VideoInfoProcess::FfmpegMissingText())) << StatusText();
        MovieRec rec;
        // The file gets a row even when ffmpeg is missing and the probe cannot run. Missing tools
        // cost the thumbnails, not the catalogue entry.
        ASSERT_TRUE(Row(v + (c.withFfmpeg ? "b.avi" : "a.avi"), rec));
        EXPECT_FALSE(wxFileExists(Thumb(rec.MOVIE_NAME, 1))) << "no placeholders while a tool is missing";
        // Closed here so that the next case opens a window of its own under its own PATH.
        Close();
    }
}

TEST_F(Scan, FilesThatAreNotCatalogued)
{
    testsupport::WriteFile(v + "tiny.avi", std::string(500, 'x'));
    wxImage(64, 48).SaveFile(v + "pic.jpg", wxBITMAP_TYPE_JPEG);
    // The 2000 bytes added behind the picture make it larger than the 1500 bytes that are enough
    // for hang.avi in a later test, so a small size cannot be why it is passed over. The text file
    // has 4000 bytes for the same reason.
    testsupport::WriteFile(v + "pic.jpg", testsupport::ReadFile(v + "pic.jpg") + std::string(2000, '\0'));
    testsupport::WriteFile(v + "notes.txt", std::string(4000, 'n'));
    AddWatch(v);
    OpenWatching();
    ASSERT_FALSE(frame->GetSettings()->Model().GetManageImage());
    Press(ID_BUTTON_CREATE_THUMBNAIL);
    ASSERT_TRUE(WaitIdle(30000));
    // The translated format ends in a newline, which the status text does not have; Trim takes it
    // off so that the whole strings can be compared.
    EXPECT_NE(statuses.Index(wxString::Format(_("Cannot get media information. %s\n"), v + "tiny.avi").Trim()),
              wxNOT_FOUND);
    for (const wxString& s : statuses)
    {
        EXPECT_FALSE(s.Contains("pic.jpg")) << s;
        EXPECT_FALSE(s.Contains("notes.txt")) << s;
    }
    MovieList rows;
    frame->GetDb()->SelectFromMovie(rows, wxString(), wxString(), -1, true, true);
    EXPECT_TRUE(rows.empty());
    EXPECT_EQ(StatusText(), _("Completed"));
}

TEST_F(Scan, RegistrationQuestion)
{
    const wxString empty = root + "/empty/";
    testsupport::WriteFile(empty + "readme.txt", "x");
    Clip(v + "a.avi");
    Clip(v + "b.avi");
    testsupport::WriteFile(v + ".hidden.avi", std::string(2000, 'h'));
    OpenWatching();

    frame->m_dirCtrl->SetPath(empty);
    // Lets the window act on the new tree folder before the command asks which folder is meant.
    Yield();
    Menu(ID_MENUITEM_CREATE_THUMBNAIL);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], _("Message") + ": " + _("no media files to register"));
    EXPECT_FALSE(frame->IsThumbRunActive());
    EXPECT_TRUE(frame->m_createThumbButton->IsEnabled());

    frame->m_dirCtrl->SetPath(v);
    Yield();
    messages.clear();
    answer = wxNO;
    Menu(ID_MENUITEM_CREATE_THUMBNAIL);
    ASSERT_EQ(messages.size(), 1u);
    // The folder holds three .avi names, but the question counts 2: the hidden file is left out.
    EXPECT_EQ(messages[0], _("Reel Shelf") + ": " + wxString::Format(_("%s in %d media files. watch folder regist it?"), v, 2));
    // After No, both the window's own list and the table in the catalogue must be unchanged, so
    // both are checked.
    EXPECT_TRUE(frame->GetWatchFolders().empty());
    WatchList watch;
    frame->GetDb()->SelectFromWatch(watch);
    EXPECT_TRUE(watch.empty());
    EXPECT_FALSE(frame->IsThumbRunActive());

    messages.clear();
    answer = wxYES;
    Command(wxEVT_BUTTON, ID_BUTTON_CREATE_FOLDER_ALBUM); // the make-album button runs the same command
    ASSERT_EQ(messages.size(), 1u);
    ASSERT_TRUE(WaitIdle());
    frame->GetDb()->SelectFromWatch(watch);
    ASSERT_EQ(watch.size(), 1u);
    EXPECT_EQ(watch[0].DIR, v);
    EXPECT_EQ(watch[0].AUTO, "1");
    EXPECT_EQ(watch[0].WATCH, "1");
    EXPECT_EQ(watch[0].SUB, "0");
    ASSERT_EQ(frame->GetWatchFolders().size(), 1u);
    EXPECT_EQ(frame->GetTabs()->GetActiveBrowerTabFolderName(), v);
    BrowserTabDataItem* item = frame->GetTabs()->GetBrowserTabDataItem(frame->GetTabs()->GetActiveBrowserTabId());
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->GetMoviePathStrings().size(), 2u) << "the new rows are listed";
    EXPECT_EQ(StatusText(), _("Completed"));

    // Now a watch folder: no question.
    messages.clear();
    Menu(ID_MENUITEM_CREATE_THUMBNAIL);
    ASSERT_TRUE(WaitIdle());
    EXPECT_TRUE(messages.empty());
}

// Folders > Create Thumbnail and the album button remove the rows of gone
// files only after their scan, so a file renamed meanwhile keeps its row
// (with watching off, nothing else sees the rename).
TEST_F(Scan, CreateThumbnailKeepsTheRowOfARenamedFile)
{
    Clip(v + "a.avi", 2.0);
    Clip(v + "b.avi", 2.5);
    Clip(v + "gone.avi", 3.0);
    AddWatch(v);
    OpenWatching();
    frame->GetSettings()->Model().SetWatchFolders(false);
    // The setting was changed after the window had opened, so the watch is started again to take
    // it up.
    frame->StartFolderWatch();
    Press(ID_BUTTON_CREATE_THUMBNAIL);
    ASSERT_TRUE(WaitIdle());
    // Hides the fixture's member of the same name, which OpenWatching has emptied. This is the
    // open window's own catalogue.
    Catalogue* db = frame->GetDb();
    ASSERT_EQ(db->ScoreUpMovie(v + "a.avi"), 0);
    ASSERT_EQ(db->UpdateMovieComment(v + "a.avi", "keep"), 0);
    ASSERT_EQ(db->UpdateMovieComment(v + "b.avi", "keep too"), 0);

    const std::vector<std::pair<int, const char*>> commands = {{ID_MENUITEM_CREATE_THUMBNAIL, "menu"},
                                                               {ID_BUTTON_CREATE_FOLDER_ALBUM, "album button"}};
    for (const auto& command : commands)
    {
        SCOPED_TRACE(command.second);
        // The first pass renames a.avi and the second b.avi, because a.avi no longer has its old
        // name by then. The comments "keep" and "keep too" both begin with "keep", so one check
        // serves both passes.
        const wxString from = command.first == ID_MENUITEM_CREATE_THUMBNAIL ? "a.avi" : "b.avi";
        ASSERT_TRUE(wxRenameFile(v + from, v + "renamed " + from));
        // Removed in the first pass; in the second the file is already gone and the removal would
        // fail.
        if (wxFileExists(v + "gone.avi"))
        {
            ASSERT_TRUE(wxRemoveFile(v + "gone.avi"));
        }
        frame->m_dirCtrl->SetPath(v);
        Yield();
        Command(command.first == ID_MENUITEM_CREATE_THUMBNAIL ? wxEVT_MENU : wxEVT_BUTTON, command.first);
        ASSERT_TRUE(WaitIdle());
        MovieRec rec;
        ASSERT_TRUE(db->GetMovieByPath(v + "renamed " + from, rec, true));
        EXPECT_TRUE(rec.COMMENT1.StartsWith("keep")) << rec.COMMENT1;
        EXPECT_FALSE(db->ExistsMoviePath(v + from));
        EXPECT_FALSE(db->ExistsMoviePath(v + "gone.avi")) << "a gone file's row goes after the scan";
    }
}

TEST_F(Scan, MovieOfTwoWatchFoldersIsMadeOnce)
{
    const ToolsRoad road;
    const wxString in = v + "in/";
    Clip(in + "a.avi");
    // The first watch row includes sub folders and so reaches in/, which the second row names
    // directly. The scan meets a.avi by two ways, and it must still give one job.
    AddWatch(v, "1");
    AddWatch(in, "0");
    OpenWatching();
    Press(ID_BUTTON_CREATE_THUMBNAIL);
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(StatusText(), _("Completed"));
    EXPECT_EQ(Creating(in + "a.avi"), 1);
    MovieRec rec;
    ASSERT_TRUE(Row(in + "a.avi", rec));
    EXPECT_TRUE(IsJpeg(Thumb(rec.MOVIE_NAME, Style().count), Style().width));
}

TEST_F(Scan, ChangedThumbnailCountMakesEveryMovieAJobAgain)
{
    Clip(v + "a.avi", 2.0);
    Clip(v + "b.avi", 3.0);
    AddWatch(v);
    OpenWatching();
    DataRecordParser::m_style_movie.count = 3;
    Press(ID_BUTTON_CREATE_THUMBNAIL);
    ASSERT_TRUE(WaitIdle());
    const wxString oldFolder = StyleFolder();
    wxArrayString before;
    wxDir::GetAllFiles(oldFolder, &before);
    // Two movies with 3 frames make 6 files; after the change the new folder must hold 2 times 4,
    // which is 8. The count is part of the folder name, so the new sets do not mix with the old
    // ones.
    ASSERT_EQ(before.size(), 6u);

    DataRecordParser::m_style_movie.count = 4;
    statuses.clear();
    Press(ID_BUTTON_CREATE_THUMBNAIL);
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(Creating(v), 2);
    wxArrayString after, old;
    wxDir::GetAllFiles(StyleFolder(), &after);
    EXPECT_EQ(after.size(), 8u);
    wxDir::GetAllFiles(oldFolder, &old);
    EXPECT_EQ(old.size(), 6u) << "the old style folder is left alone";
}

TEST_F(Scan, WatchFolderWindowFollowUpScansAndOpensTheFolder)
{
    Clip(v + "a.avi");
    AddWatch(v);
    OpenWatching();
    auto* event = new wxCommandEvent(wxEVT_MENU, ID_FRMWATCHFOLDERS_UPDATE_CHECK);
    event->SetString(v);
    // The queue takes over the event and deletes it, so the test must not.
    wxQueueEvent(frame, event);
    // No run is active until the queued event has been handled, so the idle state alone would be
    // true at once. The "Completed" text shows that a run took place.
    ASSERT_TRUE(RunUntil([this] { return !frame->IsThumbRunActive() && Count(_("Completed")) > 0; }, 120000));
    EXPECT_EQ(StatusText(), _("Completed"));
    MovieRec rec;
    EXPECT_TRUE(Row(v + "a.avi", rec));
    EXPECT_EQ(frame->GetTabs()->GetActiveBrowerTabFolderName(), v);
}

TEST_F(Scan, AddedTreeOpensItsFirstFolderWithMoviesAndTheTreeOnIt)
{
    // An added tree's top folder holds no movie of its own: "Completed, 0
    // movies" on it would look as if the scan found nothing.
    Clip(v + "a.avi");
    const wxString top = root + "/";
    // The top folder is added without its sub folders, and v is a watch folder of its own.
    AddWatch(top);
    AddWatch(v);
    OpenWatching();
    auto* event = new wxCommandEvent(wxEVT_MENU, ID_FRMWATCHFOLDERS_UPDATE_CHECK);
    event->SetString(top);
    wxQueueEvent(frame, event);
    ASSERT_TRUE(RunUntil([this] { return !frame->IsThumbRunActive() && Count(_("Completed")) > 0; }, 120000));
    EXPECT_EQ(frame->GetTabs()->GetActiveBrowerTabFolderName(), v);
    EXPECT_TRUE(FilePath::IsSameDir(frame->m_dirCtrl->GetPath(), v)) << frame->m_dirCtrl->GetPath();
    ASSERT_EQ(Shown().size(), 1u);
    EXPECT_EQ(Shown()[0], v + "a.avi");
    EXPECT_EQ(frame->GetTitle(), v + " (" + _("single folder") + ") - " + _("Reel Shelf"));
    EXPECT_FALSE(frame->m_emptyHint->IsShown());
}

TEST_F(Scan, ProgressBarShowsDoneOfTotalAndItsStopEndsTheRun)
{
    Clip(v + "a.avi", 2.0);
    Clip(v + "b.avi", 2.5);
    Clip(v + "c.avi", 3.0);
    AddWatch(v);
    OpenWatching();
    StatusProgress* bar = frame->GetProgressBar();
    ASSERT_NE(bar, nullptr);
    EXPECT_FALSE(bar->IsShown());
    wxArrayString seen; // the bar's text at each status text of the run
    bool stopAtSecond = true;
    // The status text keeps most of the bar, beside the progress bar too.
    const auto textRoom = [this] {
        // True if the text field takes more than half of the bar's inner width: in a bar 900 wide
        // the field needs at least 451.
        wxRect field;
        frame->m_statusBar->GetFieldRect(0, field);
        return field.width * 2 > frame->m_statusBar->GetClientSize().x;
    };
    EXPECT_TRUE(textRoom());
    bool roomWhileShown = true;
    frame->SetStatusListener([&](const wxString& s) {
        statuses.Add(s);
        if (bar->IsShown())
        {
            seen.Add(bar->GetText()->GetLabel());
            roomWhileShown = roomWhileShown && textRoom();
        }
        if (stopAtSecond && s == wxString::Format(_("Checking... %d/%d"), 2, 3))
        {
            // Stop beside the bar, as a click sends it.
            ASSERT_TRUE(bar->GetStopButton()->IsShown());
            wxCommandEvent click(wxEVT_BUTTON, ID_BUTTON_STATUS_STOP);
            click.SetEventObject(bar->GetStopButton());
            // The event lives on the stack, while the queue deletes what it is given, so a copy on
            // the heap is handed over.
            wxQueueEvent(bar->GetStopButton(), click.Clone());
        }
    });
    Press(ID_BUTTON_CREATE_THUMBNAIL);
    ASSERT_TRUE(WaitIdle(30000));
    EXPECT_EQ(StatusText(), wxGETTEXT_IN_CONTEXT("status", "Cancel"));
    EXPECT_FALSE(bar->IsShown());
    EXPECT_EQ(frame->GetThumbProcesses().LastPid(), 0) << "no snapper was started";
    EXPECT_FALSE(seen.empty()) << "the bar shows while the scan runs";

    // A whole run: the scan's and the thumbnails' counts, then no bar.
    stopAtSecond = false;
    seen.clear();
    Press(ID_BUTTON_CREATE_THUMBNAIL);
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(StatusText(), _("Completed"));
    EXPECT_FALSE(bar->IsShown());
    // The pattern takes a bare count such as "2/3". The exact counts seen depend on how the work
    // falls, so one match is enough.
    wxRegEx count("^[0-9]+/3$");
    int counts = 0;
    for (const wxString& s : seen)
        counts += count.Matches(s) ? 1 : 0;
    EXPECT_GE(counts, 1) << wxJoin(seen, ' ');
    EXPECT_TRUE(roomWhileShown);
    EXPECT_TRUE(textRoom());
}

TEST_F(Scan, RecreateAndRemoveTheSelectedMovie)
{
    Clip(v + "a.avi", 3.0);
    AddWatch(v);
    OpenWatching();
    Menu(ID_MENUITEM_RECREATE_THUMBNAIL);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], _("Message") + ": " + _("Select one of media files."));

    // The scan cuts the strip with the media worker: no snapper runs.
    ASSERT_FALSE(WorkerRoad::Program(testsupport::ProgramDir()).empty());
    Press(ID_BUTTON_CREATE_THUMBNAIL);
    ASSERT_TRUE(WaitIdle());
    MovieRec rec;
    ASSERT_TRUE(Row(v + "a.avi", rec));
    const wxString last = Thumb(rec.MOVIE_NAME, Style().count);
    ASSERT_TRUE(wxFileExists(last));
    EXPECT_FALSE(wxFileExists(TempDir() + "CommandLog.txt")) << "the scan started a snapper";
    wxRemoveFile(last);
    // Text in place of a JPEG: the frame exists, so an ordinary run would count the set as made,
    // and IsJpeg can pass later only if the strip was really cut again.
    testsupport::WriteFile(last, "stale"); // a set the user wants made again

    frame->m_dirCtrl->SetPath(v);
    Yield();
    SelectRow(0);
    const struct
    {
        int menu;
        int method;
    } commands[] = {{ID_MENUITEM_RECREATE_THUMBNAIL3, 10}, {ID_MENUITEM_RECREATE_THUMBNAIL2, 1},
                    {ID_MENUITEM_RECREATE_THUMBNAIL, 0}};
    // Each of them goes to Thumbforge with its own method (mplayer or the
    // ffmpeg command line), never to the worker.
    for (const auto& c : commands)
    {
        SCOPED_TRACE(c.method);
        messages.clear();
        // The log of the pass before would otherwise satisfy the checks below, even if this
        // command had started nothing.
        wxRemoveFile(TempDir() + "CommandLog.txt");
        Menu(c.menu);
        ASSERT_TRUE(WaitIdle());
        EXPECT_TRUE(messages.empty());
        EXPECT_EQ(frame->GetSnapshotMethod(), c.method);
        const std::string log = testsupport::ReadFile(TempDir() + "CommandLog.txt");
        EXPECT_NE(log.find("Thumbforge"), std::string::npos) << log;
        // The spaces around the numbers matter: " -m 1 " does not match inside " -m 10 ". The 3
        // after -d is the length of the clip in seconds.
        EXPECT_NE(log.find(wxString::Format(" -m %d -d 3 ", c.method).ToStdString()), std::string::npos) << log;
        EXPECT_TRUE(IsJpeg(last, Style().width));
        EXPECT_EQ(StatusText(), _("Completed"));
    }

    // Remove: No keeps the file, Yes deletes only the file.
    messages.clear();
    answer = wxNO;
    Menu(ID_MENUITEM_REMOVE_MOVIE_FILE);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0],
              _("Message") + ": " + wxString::Format(_("Do you want to remove the movie file? %s"), v + "a.avi"));
    EXPECT_TRUE(wxFileExists(v + "a.avi"));
    answer = wxYES;
    Menu(ID_MENUITEM_REMOVE_MOVIE_FILE);
    EXPECT_FALSE(wxFileExists(v + "a.avi"));
    EXPECT_TRUE(Row(v + "a.avi", rec)) << "the row stays until the next run over the folder";

    messages.clear();
    Menu(ID_MENUITEM_RECREATE_THUMBNAIL2);
    // The command stops at the missing file with an error and starts no run, although the row is
    // still in the catalogue.
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], _("Error") + ": " + _("File not exist."));
    EXPECT_FALSE(frame->IsThumbRunActive());

    // Another file keeps the folder from reading as an empty mount point,
    // whose rows would stay.
    ASSERT_TRUE(testsupport::WriteFile(v + "notes.txt", "x"));
    Menu(ID_MENUITEM_CREATE_THUMBNAIL);
    ASSERT_TRUE(WaitIdle());
    EXPECT_FALSE(Row(v + "a.avi", rec)) << "a run over the folder drops the row of the removed file";
}

namespace
{
// The list box draws a row from the cells it keeps; a row drawn by a new
// list box from the same markup shows what is on disk now.
struct RowPainter : wxSimpleHtmlListBox
{
    using wxHtmlListBox::OnDrawItem;
};

wxImage DrawRow(wxSimpleHtmlListBox* page, int row)
{
    const wxRect rect(wxPoint(0, 0), wxSize(page->GetClientSize().x, page->GetItemRect(row).height));
    wxBitmap bitmap(rect.GetSize());
    {
        // The inner block ends the life of the memory DC before the bitmap is read: a bitmap
        // should not be converted while it is still selected into a DC. The white fill is needed
        // because a new bitmap's content is undefined.
        wxMemoryDC dc(bitmap);
        dc.SetBackground(*wxWHITE_BRUSH);
        dc.Clear();
        static_cast<RowPainter*>(page)->OnDrawItem(dc, rect, row);
    }
    return bitmap.ConvertToImage();
}

wxImage DrawRowAfresh(wxSimpleHtmlListBox* page, int row)
{
    // Given the same parent and size as the page, so that both lay out the row at the same width;
    // another width could wrap it differently, and the pixels would differ for that reason alone.
    auto* fresh = new wxSimpleHtmlListBox(page->GetParent(), wxID_ANY, wxDefaultPosition, page->GetSize());
    fresh->Append(page->GetString(row));
    if (page->IsSelected(row))
        fresh->SetSelection(0);
    const wxImage image = DrawRow(fresh, 0);
    fresh->Destroy();
    return image;
}

bool SamePixels(const wxImage& a, const wxImage& b)
{
    // The sizes are compared first because std::equal reads as many bytes from b as a has, at 3
    // bytes a pixel. With a smaller b it would read past the end.
    return a.GetSize() == b.GetSize() &&
           std::equal(a.GetData(), a.GetData() + a.GetWidth() * a.GetHeight() * 3, b.GetData());
}
}

TEST_F(Scan, RecreatedThumbnailsShowWhenTheRunEndsInEveryFolderMode)
{
    Clip(v + "a.avi", 3.0);
    const wxString w = root + "/w/";
    Clip(w + "b.avi", 4.0);
    AddWatch(v);
    AddWatch(w);
    OpenWatching();
    Press(ID_BUTTON_CREATE_THUMBNAIL);
    ASSERT_TRUE(WaitIdle());

    // a.avi is listed from the tree's own folder, from a parent with its sub
    // folders, and from another watch folder with all folders.
    struct Case
    {
        int mode;
        wxString tree;
    } cases[] = {{0, v}, {1, root}, {2, w}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.mode);
        // SetSelection on a choice sends no event. For modes 0 and 1 the choice is in place before
        // the tree changes folder; mode 2 starts out as a single folder and is switched afterwards
        // with an event of its own.
        frame->m_folderModeChoice->SetSelection(c.mode == 1 ? 1 : 0);
        frame->m_dirCtrl->SetPath(c.tree);
        Yield();
        if (c.mode == 2)
        {
            frame->m_folderModeChoice->SetSelection(2);
            Command(wxEVT_CHOICE, ID_CHOICE_SUBFOLDER, 2);
        }
        const int row = Shown().Index(v + "a.avi");
        ASSERT_NE(row, wxNOT_FOUND);
        SelectRow(row);

        // The row is drawn afresh while the old thumbnails are gone and the new ones not made yet.
        auto drawn = std::make_shared<bool>(false);
        // The flag is held by a shared pointer that the listener copies, so it outlives the loop
        // pass for as long as the listener is set. It limits the drawing to the first matching
        // text, and the test asserts it later to prove that the early drawing took place.
        frame->SetStatusListener([this, drawn, row](const wxString& s) {
            statuses.Add(s);
            if (!*drawn && s.StartsWith(wxString(_("Create a %s's thumbnail image.")).BeforeFirst('%') + v))
            {
                // The list lays its rows out anew meanwhile, as a resize does.
                if (wxSimpleHtmlListBox* page = Page())
                {
                    page->RefreshAll();
                    DrawRow(page, row);
                }
                *drawn = true;
            }
        });
        Menu(ID_MENUITEM_RECREATE_THUMBNAIL);
        ASSERT_TRUE(WaitIdle());
        ASSERT_TRUE(*drawn);
        EXPECT_EQ(StatusText(), _("Completed"));

        // Looked up again because the run may have filled the list anew, and the old index need
        // not hold.
        const int after = Shown().Index(v + "a.avi");
        ASSERT_NE(after, wxNOT_FOUND);
        // A plain list box draws a selected row in the toolkit's colours, the
        // page in its own: the thumbnails are compared unselected.
        Page()->SetSelection(wxNOT_FOUND);
        EXPECT_TRUE(SamePixels(DrawRow(Page(), after), DrawRowAfresh(Page(), after)))
            << "the row shows the thumbnails now on disk";
        frame->SetStatusListener([this](const wxString& s) { statuses.Add(s); });
    }
}

TEST_F(Scan, FollowUpDuringARunComesAfterIt)
{
    // A snapper that takes a moment and makes nothing: its job is patched with placeholders.
    const wxString prog = ProgramCopy("sleep 1\n");
    Clip(v + "a.avi");
    AddWatch(v);
    OpenWatching(prog);
    Press(ID_BUTTON_CREATE_THUMBNAIL);
    ASSERT_TRUE(frame->IsThumbRunActive());
    // Waits until the snapper really runs, so that the follow-up arrives in the thumbnail stage;
    // the script's sleep of one second keeps that stage open long enough.
    ASSERT_TRUE(RunUntil([this] { return frame->GetSnapperPid() > 0; }, 30000));

    auto* event = new wxCommandEvent(wxEVT_MENU, ID_FRMWATCHFOLDERS_UPDATE_CHECK);
    event->SetString(v);
    wxQueueEvent(frame, event);
    // The list was on v from the start: the second run's end is what to wait for.
    ASSERT_TRUE(RunUntil([this] { return !frame->IsThumbRunActive() && Count(_("Completed")) == 2; }, 60000))
        << "the follow-up ran once the first run had ended";
    EXPECT_EQ(frame->GetTabs()->GetActiveBrowerTabFolderName(), v);
    EXPECT_EQ(Count(wxString::Format(_("%s's thumbnail image create failed."), v + "a.avi")), 1);
    // One job over two runs: the first run patched the set with placeholders, and the second takes
    // such a set as made.
    EXPECT_EQ(Creating(v), 1);
}

TEST_F(Scan, ClosingDuringTheScanStopsItThenCloses)
{
    // More files than the workers take at once: their answers may be in
    // before the close, the rest are not read.
    static constexpr int clips = 6;
    // Makes a.avi to f.avi with lengths from 2.0 to 4.5 seconds, so no two clips have the same
    // content.
    for (int i = 0; i < clips; ++i)
        Clip(v + wxString::Format("%c.avi", 'a' + i), 2.0 + 0.5 * i);
    AddWatch(v);
    OpenWatching();
    frame->SetStatusListener([this](const wxString& s) {
        statuses.Add(s);
        if (s == wxString::Format(_("Checking... %d/%d"), 1, clips))
        {
            auto* close = new wxCloseEvent(wxEVT_CLOSE_WINDOW, frame->GetId());
            close->SetEventObject(frame);
            // The close event can be refused, which lets the window hold it back until the scan
            // has stopped.
            close->SetCanVeto(true);
            wxQueueEvent(frame, close);
        }
    });
    wxWindow* window = frame;
    Press(ID_BUTTON_CREATE_THUMBNAIL);
    // Once the window is deleted, the kept pointer serves as an address to look for in the list of
    // top-level windows and is not followed. Clearing frame afterwards keeps TearDown from using
    // it.
    ASSERT_TRUE(RunUntil([window] { return !wxTopLevelWindows.Find(window); }, 30000));
    frame = nullptr; // gone with the close
    EXPECT_NE(statuses.Index(wxGETTEXT_IN_CONTEXT("status", "Cancel")), wxNOT_FOUND);
    MovieList rows;
    DbAccessor(CatalogueFile()).SelectFromMovie(rows, v, wxString(), -1, false, false);
    // Probes run side by side: one more may have finished with the first.
    EXPECT_GE(rows.size(), 1u);
    EXPECT_LT(rows.size(), static_cast<size_t>(clips)) << "the scan ended at the close";
}

TEST_F(Scan, ProbeThatNeverEndsGivesWayToStopAndToClosing)
{
    // A concat list naming a pipe nobody writes to: "ffmpeg -i" waits for ever.
    Clip(v + "a.avi");
    // Opening a pipe for reading blocks until some process opens it for writing, and none does
    // here, so the probe can end only by being killed.
    ASSERT_EQ(mkfifo((v + "pipe.fifo").fn_str(), 0644), 0);
    std::string text = "ffconcat version 1.0\nfile pipe.fifo\n";
    while (text.size() < 1500)
        text += "# padding so that the file counts as a movie\n";
    testsupport::WriteFile(v + "hang.avi", text);
    AddWatch(v);
    OpenWatching();

    // Closing comes second because the window is gone after it; Stop leaves the window ready for
    // another run over the same folder.
    for (const bool closing : {false, true})
    {
        SCOPED_TRACE(closing ? "close" : "stop");
        Press(ID_BUTTON_CREATE_THUMBNAIL);
        ASSERT_TRUE(RunUntil([this] { return !frame->GetEngine().RunningPids().empty(); }, 20000));
        // The condition is never true, so this simply keeps the event loop turning for 1.5
        // seconds. The result carries no meaning and is dropped.
        RunUntil([] { return false; }, 1500); // the clip's probe is done, the other one hangs
        ASSERT_TRUE(frame->IsThumbRunActive());
        // Copied before the run is ended: afterwards the pids could not be asked for any more, and
        // after the close there is no window left to ask.
        const std::vector<long> probes = frame->GetEngine().RunningPids();
        ASSERT_FALSE(probes.empty());
        const wxLongLong t0 = wxGetLocalTimeMillis();
        if (!closing)
        {
            Press(ID_BUTTON_STOP);
            ASSERT_TRUE(WaitIdle(5000));
            EXPECT_EQ(StatusText(), wxGETTEXT_IN_CONTEXT("status", "Cancel"));
            EXPECT_TRUE(frame->m_createThumbButton->IsEnabled());
        }
        else
        {
            wxWindow* window = frame;
            // Without force the window may refuse the close at first, as it may when the user
            // closes it.
            frame->Close(false);
            ASSERT_TRUE(RunUntil([window] { return !wxTopLevelWindows.Find(window); }, 5000));
            frame = nullptr; // gone with the close
        }
        // Tighter than the 5 seconds the waits above allow: an ending that comes after 4 seconds
        // passes the wait but fails here.
        EXPECT_LT(wxGetLocalTimeMillis() - t0, 3000);
        for (long pid : probes)
            EXPECT_TRUE(RunUntil([pid] { return !PidAlive(pid); }, 3000)) << pid;
    }
}
