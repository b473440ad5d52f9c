// The main window with a catalogue that cannot take a write, is damaged, or
// lists movies of a drive that is away.
#include "AppFixture.h"
#include "CatalogueFile.h"
#include "DataRecordParser.h"
#include "ScratchMount.h"
#include "SettingsStore.h"
#include "frmconfig.h"
#include "frmwatchfolders.h"

#include <wx/grid.h>
#include <wx/settings.h>
#include <wx/treectrl.h>

#include <wx/dir.h>
#include <wx/fileconf.h>
#include <wx/log.h>
#include <wx/statusbr.h>

#include <sqlite3.h>

namespace
{
class CatalogueSafety : public AppFixture
{
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        v = testsupport::MakeTempFolder("lib") + "/v/";
        wxFileName::Mkdir(v, 0777, wxPATH_MKDIR_FULL);
        ASSERT_TRUE(testsupport::WriteFile(v + "a.avi", std::string(4096, 'a')));
        auto db = SeedCatalogue();
        db->InsertIntoWatchRec(Watch(v));
        db->InsertIntoMovieRec(Movie(v + "a.avi"));
        db->UpdateMovieComment(v + "a.avi", "stored");
    }

    wxString StoredComment()
    {
        DbAccessor db(CatalogueFile());
        MovieRec rec;
        EXPECT_TRUE(db.GetMovieByPath(v + "a.avi", rec, false));
        return rec.COMMENT1;
    }

    // Names in the catalogue's folder beginning with "Reelshelf.db", without
    // the open catalogue's -wal and -shm files.
    wxArrayString CatalogueFiles()
    {
        wxArrayString names;
        wxDir::GetAllFiles(testsupport::Home() + "/Reelshelf", &names, "Reelshelf.db*", wxDIR_FILES);
        wxArrayString kept;
        for (const wxString& n : names)
        {
            const wxString name = wxFileName(n).GetFullName();
            if (!name.EndsWith("-wal") && !name.EndsWith("-shm"))
                kept.Add(name);
        }
        kept.Sort();
        return kept;
    }

    wxString v;
};
}

// Another program holds the write lock: the wait shows in the status, then
// the user is told once that the comment was not saved, and it stays typed.
TEST_F(CatalogueSafety, HeldWriteLockKeepsTheTypedCommentAndSaysWhy)
{
    Open();
    wxArrayString statuses;
    frame->SetStatusListener([&](const wxString& text) { statuses.Add(text); });
    frame->GetDb()->SetBusyWait(600);
    SelectTree(v);
    SelectRow(0);

    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(CatalogueFile().utf8_str(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);

    frame->m_commentText->ChangeValue("typed while busy");
    Command(wxEVT_BUTTON, ID_BUTTON_COMMENT_COMMIT);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_TRUE(messages[0].Contains("comment was not saved")) << messages[0];
    EXPECT_TRUE(messages[0].Contains("Another program")) << messages[0];
    EXPECT_EQ(frame->m_commentText->GetValue(), "typed while busy");
    EXPECT_TRUE(frame->m_statusBar->GetStatusText().Contains("not saved"));
    bool waitShown = false;
    for (const wxString& s : statuses)
        waitShown = waitShown || s.Contains("busy");
    EXPECT_TRUE(waitShown);

    wxSpinEvent up(wxEVT_SPIN_UP, ID_SPINBUTTON_SCORE);
    frame->GetEventHandler()->ProcessEvent(up);
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_TRUE(messages[1].Contains("score was not saved")) << messages[1];

    ASSERT_EQ(sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(other);
    EXPECT_EQ(StoredComment(), "stored");

    Command(wxEVT_BUTTON, ID_BUTTON_COMMENT_COMMIT); // once the lock is gone
    EXPECT_EQ(messages.size(), 2u);
    EXPECT_EQ(StoredComment(), "typed while busy");
}

// A damaged catalogue is never replaced behind the user's back.
TEST_F(CatalogueSafety, DamagedCatalogueIsKeptAsideOnlyWhenTheUserAgrees)
{
    ASSERT_TRUE(testsupport::WriteFile(CatalogueFile(), std::string(20000, 'j')));
    answer = wxNO;
    Open();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_TRUE(messages[0].Contains("damaged")) << messages[0];
    EXPECT_TRUE(frame->m_statusBar->GetStatusText().Contains("damaged"));
    Close();
    EXPECT_EQ(CatalogueFiles(), wxArrayString(1, "Reelshelf.db"));
    EXPECT_EQ(testsupport::ReadFile(CatalogueFile()), std::string(20000, 'j'));

    answer = wxYES;
    messages.clear();
    Open();
    ASSERT_EQ(messages.size(), 1u);
    const wxArrayString files = CatalogueFiles();
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files[0], "Reelshelf.db");
    EXPECT_TRUE(files[1].StartsWith("Reelshelf.db.damaged-")) << files[1];
    EXPECT_EQ(testsupport::ReadFile(testsupport::Home() + "/Reelshelf/" + files[1]), std::string(20000, 'j'));
    EXPECT_TRUE(frame->m_statusBar->GetStatusText().Contains(files[1]));
    EXPECT_EQ(CatalogueFile::Check(CatalogueFile()).state, CatalogueFile::State::Ready);
}

// The disk of the settings information folder is full at start: there is no
// catalogue. Add in the watch-folder window did nothing and said nothing, and
// only a restart helped. Now each add tries again: refused with the reason
// while the disk is full, and once there is room the catalogue is made, the
// folder goes in, and the status says so.
TEST_F(CatalogueSafety, CatalogueThatCouldNotBeMadeIsTriedAgainOnTheNextAdd)
{
    ScratchMount full(testsupport::Home() + "/full");
    if (!full.Mounted())
        GTEST_SKIP() << "no right to mount a scratch file system";
    ASSERT_TRUE(full.Fill());
    {
        std::unique_ptr<wxFileConfig> config = SettingsStore::Open();
        config->Write("config/SettingInfoDir", full.Folder());
    }
    const wxString catalogue = full.Folder() + "/Reelshelf.db";
    Open();
    ASSERT_FALSE(frame->GetDb()->IsOpen());
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_TRUE(messages[0].Contains("cannot be created")) << messages[0];
    EXPECT_TRUE(frame->m_emptyHint->GetLabel().Contains("cannot be created")) << frame->m_emptyHint->GetLabel();

    Command(wxEVT_MENU, ID_MENUITEM_EDIT_WATCH_FOLDER);
    auto* window = dynamic_cast<frmWatchFolders*>(wxWindow::FindWindowById(10123));
    ASSERT_NE(window, nullptr);
    auto add = [&] {
        window->GetPathBox()->ChangeValue(v);
        wxCommandEvent e(wxEVT_BUTTON, frmWatchFolders::ID_BUTTON_ADD);
        window->GetEventHandler()->ProcessEvent(e);
        Yield();
    };
    messages.clear();
    add();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_TRUE(messages[0].Contains(catalogue + " cannot be created")) << messages[0];
    EXPECT_TRUE(frame->m_statusBar->GetStatusText().Contains("cannot be created"));
    EXPECT_EQ(window->GetGrid()->GetNumberRows(), 0);
    EXPECT_EQ(window->GetLastAddedPath(), "") << "nothing to scan on closing";

    // Room again.
    ASSERT_TRUE(wxRemoveFile(full.Folder() + "/filler"));
    messages.clear();
    add();
    EXPECT_TRUE(messages.empty()) << messages[0];
    EXPECT_TRUE(frame->GetDb()->IsOpen());
    EXPECT_EQ(frame->m_statusBar->GetStatusText(), "The catalogue " + catalogue + " was created.");
    ASSERT_EQ(window->GetGrid()->GetNumberRows(), 1);
    EXPECT_EQ(window->GetGrid()->GetCellValue(0, 0), v);
    ASSERT_EQ(frame->GetWatchFolders().size(), 1u);
    EXPECT_EQ(CatalogueFile::Check(catalogue).state, CatalogueFile::State::Ready);
    EXPECT_FALSE(frame->m_emptyHint->GetLabel().Contains("cannot be created"));
    window->Destroy();
    Close();
}

// The watch folder's drive is away: its movies keep their rows, the details
// say so, and playing one names the drive instead of "File not exist.".
TEST_F(CatalogueSafety, MovieOfAnOfflineDriveSaysTheDriveIsOffline)
{
    Open();
    SelectTree(v);
    SelectRow(0);
    const wxString away = v.BeforeLast('/') + "-away";
    ASSERT_EQ(rename(v.fn_str(), away.fn_str()), 0);
    SelectRow(0);
    EXPECT_TRUE(frame->m_propertyText->GetValue().Contains("Offline")) << frame->m_propertyText->GetValue();
    frame->PlayMovie(0);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_TRUE(messages[0].Contains("drive is offline")) << messages[0];
    EXPECT_TRUE(messages[0].Contains(v)) << messages[0];
    MovieRec rec;
    EXPECT_TRUE(frame->GetDb()->GetMovieByPath(v + "a.avi", rec, false));
    ASSERT_EQ(rename(away.fn_str(), v.fn_str()), 0);
}

// The drive is away when the program starts: the tree has an item for the
// gone watch folder, muted and marked, that opens its list; the rows are
// marked. Its Delete says what it removes: No keeps every row, Yes removes them.
TEST_F(CatalogueSafety, OfflineFolderIsMarkedAndItsRowsGoOnlyOnAnExplicitYes)
{
    {
        DbAccessor db(CatalogueFile());
        db.InsertIntoMovieRec(Movie(v + "b.avi"));
        db.ScoreUpMovie(v + "b.avi");
        db.ViewCountUp(v + "a.avi");
    }
    Open();
    SelectTree(v);
    ASSERT_EQ(Shown().size(), 2u);
    EXPECT_EQ(Page()->GetString(0).Find("Offline"), wxNOT_FOUND);
    Close(); // the tree's folder is kept for the next start

    const wxString away = v.BeforeLast('/') + "-away";
    ASSERT_EQ(rename(v.fn_str(), away.fn_str()), 0);
    Open();
    wxTreeCtrl* tree = frame->m_dirCtrl->GetTreeCtrl();
    const wxTreeItemId item = tree->GetSelection();
    ASSERT_TRUE(item.IsOk());
    EXPECT_TRUE(FilePath::IsSameDir(frame->m_dirCtrl->GetPath(), v)) << frame->m_dirCtrl->GetPath();
    EXPECT_EQ(tree->GetItemText(item), "v (offline)");
    EXPECT_EQ(tree->GetItemTextColour(item), wxSystemSettings::GetColour(wxSYS_COLOUR_GRAYTEXT));
    ASSERT_EQ(Shown().size(), 2u);
    for (int row = 0; row < 2; ++row)
    {
        const wxString html = Page()->GetString(row);
        EXPECT_NE(html.Find("<I>Offline</I>"), wxNOT_FOUND) << html;
        // The system's grey, as far as it reads on the list.
        EXPECT_NE(html.Find("<FONT COLOR=\"" + DataRecordParser::m_colours.offline + "\">"), wxNOT_FOUND) << html;
    }

    Command(wxEVT_MENU, ID_MENUITEM_EDIT_WATCH_FOLDER);
    auto* window = dynamic_cast<frmWatchFolders*>(wxWindow::FindWindowById(10123));
    ASSERT_NE(window, nullptr);
    auto pressDelete = [&] {
        window->GetGrid()->SelectRow(0);
        wxCommandEvent e(wxEVT_BUTTON, frmWatchFolders::ID_BUTTON_DELETE);
        window->GetEventHandler()->ProcessEvent(e);
        Yield();
    };
    answer = wxNO;
    pressDelete();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_TRUE(messages[0].Contains(v)) << messages[0];
    EXPECT_TRUE(messages[0].Contains("2 movies (1 with a score, 1 with a comment, 1 played) will be removed from the "
                                     "catalogue; the files themselves are not touched."))
        << messages[0];
    EXPECT_EQ(StoredComment(), "stored");
    EXPECT_EQ(window->GetGrid()->GetNumberRows(), 1);

    answer = wxYES;
    pressDelete();
    EXPECT_EQ(messages.size(), 2u);
    EXPECT_EQ(window->GetGrid()->GetNumberRows(), 0);
    MovieList left;
    frame->GetDb()->SelectFromMovie(left, wxString(), wxString(), -1, true, true);
    EXPECT_TRUE(left.empty());
    EXPECT_TRUE(wxFileExists(away + "/a.avi"));
    window->Destroy();
    Yield();
    // Once the window is gone, the tree no longer lists the folder as offline.
    std::vector<wxTreeItemId> stack{tree->GetRootItem()};
    while (!stack.empty())
    {
        const wxTreeItemId parent = stack.back();
        stack.pop_back();
        wxTreeItemIdValue cookie;
        for (wxTreeItemId i = tree->GetFirstChild(parent, cookie); i.IsOk(); i = tree->GetNextChild(parent, cookie))
        {
            EXPECT_NE(tree->GetItemText(i), "v (offline)");
            stack.push_back(i);
        }
    }
}

// The drive comes back: the next list build shows the folder as the disk
// has it again, still selected and listed, and nothing marked.
TEST_F(CatalogueSafety, FolderThatIsBackLosesItsOfflineMarks)
{
    Open();
    SelectTree(v);
    Close();
    const wxString away = v.BeforeLast('/') + "-away";
    ASSERT_EQ(rename(v.fn_str(), away.fn_str()), 0);
    Open();
    wxTreeCtrl* tree = frame->m_dirCtrl->GetTreeCtrl();
    ASSERT_EQ(tree->GetItemText(tree->GetSelection()), "v (offline)");

    ASSERT_EQ(rename(away.fn_str(), v.fn_str()), 0);
    Command(wxEVT_BUTTON, ID_BUTTON_SEARCH);
    const wxTreeItemId item = tree->GetSelection();
    ASSERT_TRUE(item.IsOk());
    EXPECT_TRUE(FilePath::IsSameDir(frame->m_dirCtrl->GetPath(), v)) << frame->m_dirCtrl->GetPath();
    EXPECT_EQ(tree->GetItemText(item), "v");
    EXPECT_FALSE(tree->GetItemTextColour(item).IsOk());
    ASSERT_EQ(Shown().size(), 1u);
    EXPECT_EQ(Page()->GetString(0).Find("Offline"), wxNOT_FOUND) << Page()->GetString(0);
}

namespace
{
// Warnings and errors logged while it is the active log target.
class LogCatcher : public wxLog
{
public:
    LogCatcher() : m_previous(wxLog::SetActiveTarget(this)) {}
    ~LogCatcher() override { wxLog::SetActiveTarget(m_previous); }
    wxArrayString problems;

protected:
    void DoLogRecord(wxLogLevel level, const wxString& msg, const wxLogRecordInfo&) override
    {
        if (level <= wxLOG_Warning)
            problems.Add(msg);
    }

private:
    wxLog* m_previous;
};
}

// Thumbnails left empty or cut short by a full disk: the row shows the
// placeholder, and nothing is logged (a logged error would be a box).
TEST_F(CatalogueSafety, BadThumbnailsShowThePlaceholderWithoutAnError)
{
    Open();
    const DataRecordParser::Style style = DataRecordParser::m_style_movie;
    const wxString folder = frame->GetSettings()->Model().GetThumbDir() +
                            wxString::Format("/%dx%dx%d/", style.width, style.height, style.count);
    wxFileName::Mkdir(folder, 0777, wxPATH_MKDIR_FULL);
    const std::string jpeg = testsupport::ReadFile(testsupport::ProgramDir() + "/error.jpg");
    for (int n = 1; n <= style.count; ++n)
    {
        const wxString thumb = folder + wxString::Format("0123456789abcdef0123456789abcdef_%02d.jpg", n);
        ASSERT_TRUE(testsupport::WriteFile(thumb, n % 2 ? std::string() : jpeg.substr(0, jpeg.size() / 2)));
    }
    LogCatcher log;
    SelectTree(v);
    ASSERT_EQ(Shown().size(), 1u);
    Page()->RefreshAll();
    Page()->Update();
    Yield();
    EXPECT_TRUE(log.problems.empty()) << log.problems[0];
    EXPECT_TRUE(messages.empty());
}
