// What a new user sees before and after the first watch folder: the title,
// the hint in place of an empty list and the first window's size.
#include "AppFixture.h"
#include "DataRecordParser.h"
#include "SettingsStore.h"
#include "frmwatchfolders.h"

#include <wx/fileconf.h>
#include <wx/grid.h>
#include <wx/settings.h>
#include <wx/stattext.h>

namespace
{
class FirstHour : public AppFixture
{
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        ForgetEverything();
        v = testsupport::MakeTempFolder("lib") + "/";
        empty = testsupport::MakeTempFolder("none") + "/";
        other = testsupport::MakeTempFolder("other") + "/";
    }
    void TearDown() override
    {
        AppFixture::TearDown();
        ForgetEverything();
    }
    wxString Hint() const { return frame->m_emptyHint->IsShown() ? frame->m_emptyHint->GetLabel() : wxString(); }
    wxString Tab() const { return frame->GetTabs()->GetActiveBrowerTabFolderName(); }
    bool WaitIdle() { return RunUntil([this] { return !frame->IsThumbRunActive(); }, 120000); }
    static void StoreTreeFolder(const wxString& folder)
    {
        std::unique_ptr<wxFileConfig> config = SettingsStore::Open(); // where the window reads it
        if (folder.empty())
            config->DeleteEntry("SelectedTreeDir");
        else
            config->Write("SelectedTreeDir", folder);
        config->Flush();
    }
    wxString v, empty, other;
};
}

TEST_F(FirstHour, EmptyListSaysWhyAndTitleNamesTheListedFolder)
{
    const wxString app = _("Reel Shelf");
    const wxString single = _("single folder");
    {
        // No watch folders at all: how to add one.
        Open();
        EXPECT_TRUE(Hint().Contains("no watch folders")) << Hint();
        EXPECT_TRUE(Hint().Contains("Create Thumbnail")) << Hint();
        EXPECT_FALSE(frame->m_notebook->IsShown());
        EXPECT_EQ(frame->GetTitle(), app);
        Close();
    }
    {
        auto db = SeedCatalogue();
        db->InsertIntoWatchRec(Watch(v));
        db->InsertIntoWatchRec(Watch(empty));
        db->InsertIntoMovieRec(Movie(v + "a.avi"));
    }
    Open();
    struct Case
    {
        wxString tree;
        wxString filter;
        wxString hint; // a piece of it; empty: the list shows
        wxString title;
    } cases[] = {
        {v, "", "", v + " (" + single + ") - " + app},
        {empty, "", "has no movies", empty + " (" + single + ") - " + app},
        {v, "zzz", "matches the filter \"zzz\"", v + " (" + single + ") - " + app},
        {other, "", "is not a watch folder", app},
    };
    for (const Case& c : cases)
    {
        frame->m_searchCombo->SetValue(c.filter);
        SelectTree(c.tree);
        frame->SearchKeyword();
        Yield();
        if (c.hint.empty())
        {
            EXPECT_EQ(Hint(), "") << c.tree;
            EXPECT_TRUE(frame->m_notebook->IsShown()) << c.tree;
            EXPECT_EQ(Shown().size(), 1u) << c.tree;
        }
        else
        {
            EXPECT_TRUE(Hint().Contains(c.hint)) << c.tree << ": " << Hint();
            EXPECT_FALSE(frame->m_notebook->IsShown()) << c.tree;
        }
        EXPECT_EQ(frame->GetTitle(), c.title) << c.tree;
    }

    // The mode is named too; all folders lists every watch folder.
    frame->m_searchCombo->SetValue("");
    SelectTree(v);
    frame->m_folderModeChoice->SetSelection(1);
    Command(wxEVT_CHOICE, ID_CHOICE_SUBFOLDER, 1);
    EXPECT_EQ(frame->GetTitle(), v + " (" + _("sub folders") + ") - " + app);
}

TEST_F(FirstHour, FirstWindowShowsAWholeRowOfTheDefaultStrip)
{
    Open();
    const DataRecordParser::Style& style = DataRecordParser::m_style_movie;
    ASSERT_GT(style.count, 0);
    const int row = style.width * style.count + 10 + style.textWidth;
    const int scrollBar = wxSystemSettings::GetMetric(wxSYS_VSCROLL_X, frame);
    EXPECT_GE(frame->m_listPanel->GetClientSize().x, row + scrollBar) << frame->GetSize().x;
    // Within the screen all the same.
    EXPECT_LE(frame->GetSize().x, wxGetClientDisplayRect().width);
}

// The first scan of a folder added in the watch-folder window, from a window
// whose tree stood on the root: the list said "/ is not a watch folder... add
// this one" and "0 movies" for the whole run. It is on the folder from the
// start and says that it is being catalogued; the movies follow the scan.
TEST_F(FirstHour, FirstScanListsTheFolderFromItsStartAndSaysItIsCataloguing)
{
    ASSERT_TRUE(testsupport::MakeClip(v + "a.avi", 1.0, 160, 120, false));
    Open();
    ASSERT_TRUE(frame->GetTabs()->GetActiveBrowerTabFolderName().empty());
    // What the watch-folder window does with an added folder, then its follow-up.
    ASSERT_EQ(frame->GetDb()->InsertIntoWatchRec(Watch(v)), 0);
    frame->GetWatchFolders().push_back(Watch(v));
    wxCommandEvent followUp(wxEVT_MENU, ID_FRMWATCHFOLDERS_UPDATE_CHECK);
    followUp.SetString(v);
    frame->GetEventHandler()->ProcessEvent(followUp);

    ASSERT_TRUE(frame->IsThumbRunActive());
    EXPECT_EQ(Tab(), v);
    EXPECT_TRUE(FilePath::IsSameDir(frame->m_dirCtrl->GetPath(), v)) << frame->m_dirCtrl->GetPath();
    EXPECT_TRUE(Hint().StartsWith("Cataloguing " + v)) << Hint();
    EXPECT_EQ(frame->m_countText->GetLabel(), "") << "no \"0 movies\" before the folder is read";

    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(Hint(), "");
    ASSERT_EQ(Shown().size(), 1u);
    EXPECT_EQ(Shown()[0], v + "a.avi");
}

// A folder registered from the command line, never scanned. A start with no
// folder stored (or only the root the tree starts on) opened on "/" with
// "0 movies"; it opens on the first watch folder, and an unscanned one says
// so (it read "has no movies... listed with sub folders") and names the
// command that scans it, which then lists its movie.
TEST_F(FirstHour, StartOpensOnTheFirstWatchFolderAndSaysWhenItIsNotScannedYet)
{
    ASSERT_TRUE(testsupport::MakeClip(v + "a.avi", 1.0, 160, 120, false));
    {
        auto db = SeedCatalogue();
        db->InsertIntoWatchRec(Watch(v));
    }
    struct Case
    {
        wxString stored;
        wxString opened; // the tab; empty: none
    } cases[] = {
        {"", v},
        {"/", v},
        {other, ""}, // a folder the user chose stays chosen
    };
    for (const Case& c : cases)
    {
        StoreTreeFolder(c.stored);
        Open();
        EXPECT_EQ(Tab(), c.opened) << c.stored;
        if (!c.opened.empty())
        {
            EXPECT_TRUE(Hint().StartsWith(v + " is not scanned yet")) << Hint();
            EXPECT_TRUE(Hint().Contains("Folders > Create Thumbnail")) << Hint();
        }
        Close();
    }

    StoreTreeFolder("");
    Open();
    Command(wxEVT_MENU, ID_MENUITEM_CREATE_THUMBNAIL);
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(Hint(), "");
    EXPECT_EQ(Shown().size(), 1u);
}

// Which watch folder a start opens on, and what an empty one says.
TEST_F(FirstHour, StartPrefersAWatchFolderWithMoviesAndKnowsAScannedEmptyOne)
{
    const wxString a = testsupport::MakeTempFolder("a") + "/"; // sorts first: scanned, no media files
    const wxString b = testsupport::MakeTempFolder("b") + "/";
    ASSERT_TRUE(testsupport::WriteFile(a + "notes.txt", "x"));
    ASSERT_TRUE(testsupport::WriteFile(b + "m.avi", "movie"));
    {
        auto db = SeedCatalogue();
        db->InsertIntoWatchRec(Watch(a));
        db->InsertIntoWatchRec(Watch(b));
        db->InsertIntoMovieRec(Movie(b + "m.avi"));
    }
    StoreTreeFolder("");
    Open();
    EXPECT_EQ(Tab(), b);
    EXPECT_EQ(Hint(), "");
    SelectTree(a);
    EXPECT_EQ(Tab(), a);
    EXPECT_TRUE(Hint().StartsWith(a + " has no movies")) << Hint();
}

// A folder added in the watch-folder window read "starting" for as long as
// the window was open: the watcher took it up only once the window was gone.
// It is watched at once, and the window shows it.
TEST_F(FirstHour, WatchFolderWindowShowsAnAddedFolderWatched)
{
    Open();
    Command(wxEVT_MENU, ID_MENUITEM_EDIT_WATCH_FOLDER);
    auto* window = dynamic_cast<frmWatchFolders*>(wxWindow::FindWindowById(10123));
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->GetPathBox()->GetValue(), "") << "the tree's root is not offered";
    window->GetPathBox()->ChangeValue(v);
    wxCommandEvent add(wxEVT_BUTTON, frmWatchFolders::ID_BUTTON_ADD);
    window->GetEventHandler()->ProcessEvent(add);
    ASSERT_EQ(window->GetGrid()->GetNumberRows(), 1);
    EXPECT_TRUE(RunUntil([&] { return window->GetGrid()->GetCellValue(0, 1) == _("yes"); },
                         5 * frmWatchFolders::kStateRefreshMs))
        << window->GetGrid()->GetCellValue(0, 1);
    window->Destroy();
    Yield();
}
