/*
 * Opens the real main window through the shared fixture and checks what a user finds there:
 * controls, menus and their keys, names for assistive tools, the busy state, and the data folder
 * from first start to exit. Each window test calls Open itself, so whatever must exist, or be
 * absent, before the start is arranged ahead of that call, and Close runs the exit path whose
 * traces are then looked for on disk. The last test needs no window: it builds the help menu and
 * the update address from plain arguments.
 */
#include "AppFixture.h"
#include "DataFolder.h"
#include "TestSupport.h"
#include "Util.h"
#include "DbAccessor.h"
#include "frmmain.h"
#include "startup.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/filename.h>
#include <wx/menu.h>
#include <wx/translation.h>

#include <set>

using MainWindow = AppFixture;

TEST_F(MainWindow, OpensWithEveryControl)
{
    Open();
    EXPECT_EQ(frame->GetTitle(), _("Reel Shelf"));
    EXPECT_EQ(frame->GetMinSize(), wxSize(800, 250));
    wxMenuBar* bar = frame->GetMenuBar();
    ASSERT_EQ(bar->GetMenuCount(), 4u);
    // Without a message catalogue _() hands back the text it was given, so label and expectation
    // agree with or without a translation.
    EXPECT_EQ(bar->GetMenuLabel(3), _("Help_Windows"));
    for (int id : std::initializer_list<int>{ID_MENUITEM_SHOW_HTML, ID_MENUITEM_COMMON_SETTING, ID_MENUITEM_INITIALIZE_SETTING,
                   ID_MENUITEM_EXIT, ID_MENUITEM_CREATE_THUMBNAIL, ID_MENUITEM_EDIT_WATCH_FOLDER,
                   ID_MENUITEM_OPEN_FOLDER, ID_MENUITEM_PLAY_MOVIE, ID_MENUITEM_OPEN_MOVIE_FOLDER,
                   ID_MENUITEM_RECREATE_THUMBNAIL, ID_MENUITEM_RECREATE_THUMBNAIL2, ID_MENUITEM_RECREATE_THUMBNAIL3,
                   ID_MENUITEM_REMOVE_MOVIE_FILE, ID_MENUITEM_MANUAL, int(wxID_ABOUT)})
        EXPECT_NE(bar->FindItem(id), nullptr) << id;
    // The web pages only with the addresses the build was given.
#ifdef REELSHELF_SUPPORT_URL
    // test_app_addresses: its window code was built with addresses.
    EXPECT_FALSE(frmMain::SupportUrl().empty());
    EXPECT_FALSE(frmMain::UpdateUrl(AppVersion(1, 1, 2)).empty());
#endif
    // Both sides are compared as booleans, so an item without an address fails just as an address
    // without its item does, and the same lines hold for either build.
    EXPECT_EQ(bar->FindItem(ID_MENUITEM_SUPPORT) != nullptr, !frmMain::SupportUrl().empty());
    EXPECT_EQ(bar->FindItem(ID_MENUITEM_UPDATE) != nullptr, !frmMain::UpdateUrl(AppVersion(1, 1, 2)).empty());
    for (int id : std::initializer_list<int>{ID_CHOICE_SUBFOLDER, ID_CHOICE_SORT_MOVIE, ID_COMBOBOX_SEARCH, ID_BUTTON_SEARCH,
                   ID_GENERICDIRCTRL, ID_BUTTON_DESKTOP, ID_BUTTON_MYDOCUMENTS, ID_AUINOTEBOOK_BROWSER,
                   ID_SPINBUTTON_SCORE, ID_TEXTCTRL_COMMENT, ID_BUTTON_COMMENT_COMMIT, ID_BUTTON_CREATE_FOLDER_ALBUM,
                   ID_BUTTON_CREATE_THUMBNAIL, ID_BUTTON_STOP, ID_TEXTCTRL_PROPERTY, ID_STATUSBAR})
        EXPECT_NE(frame->FindWindow(id), nullptr) << id;
    EXPECT_EQ(frame->m_folderModeChoice->GetCount(), 3u);
    // No folder has been selected yet, so there is no list page, and with no movie selected the
    // comment box stays disabled.
    EXPECT_EQ(frame->m_notebook->GetPageCount(), 0u);
    EXPECT_FALSE(frame->m_stopButton->IsEnabled());
    EXPECT_FALSE(frame->m_commentText->IsEnabled());
    EXPECT_TRUE(frame->m_searchButton->GetBitmapLabel().IsOk());
}

// Assistive tools read a control's name; a tooltip tells the same to the eye.
TEST_F(MainWindow, ControlsWithoutALabelHaveNamesAndTooltips)
{
    Open();
    for (int id : {ID_BUTTON_SEARCH, ID_COMBOBOX_SEARCH, ID_SPINBUTTON_SCORE, ID_TEXTCTRL_COMMENT,
                   ID_BUTTON_CREATE_FOLDER_ALBUM, ID_BUTTON_CREATE_THUMBNAIL, ID_BUTTON_STOP})
    {
        wxWindow* control = frame->FindWindow(id);
        ASSERT_NE(control, nullptr) << id;
        const wxString name = control->GetName();
        EXPECT_TRUE(name.Contains(" ")) << id << ": a phrase, not the class default \"" << name.ToStdString() << "\"";
        EXPECT_FALSE(control->GetToolTipText().empty()) << id;
    }
}

TEST_F(MainWindow, OpensWithoutAnyImageFile)
{
    // Open gets a fresh, empty folder, so there is no picture to load from it: the search button
    // goes without its bitmap and the window must still come up.
    Open(testsupport::MakeTempFolder("emptyprog"));
    EXPECT_FALSE(frame->m_searchButton->GetBitmapLabel().IsOk());
    EXPECT_TRUE(frame->IsShown());
}

TEST_F(MainWindow, BusyStateLeavesOnlyStop)
{
    Open();
    // The title is set before the switch to show both directions: going busy leaves a progress
    // title alone, going idle puts the program's name back.
    frame->SetTitle("Checking... 1/3");
    frame->DisableGUIforProcessRunning(true);
    EXPECT_TRUE(frame->m_stopButton->IsEnabled());
    EXPECT_FALSE(frame->m_createThumbButton->IsEnabled());
    EXPECT_FALSE(frame->m_makeAlbumButton->IsEnabled());
    for (int id : std::initializer_list<int>{ID_MENUITEM_CREATE_THUMBNAIL, ID_MENUITEM_RECREATE_THUMBNAIL, ID_MENUITEM_RECREATE_THUMBNAIL2,
                   ID_MENUITEM_RECREATE_THUMBNAIL3})
        EXPECT_FALSE(frame->GetMenuBar()->IsEnabled(id)) << id;
    EXPECT_EQ(frame->GetTitle(), "Checking... 1/3");

    frame->DisableGUIforProcessRunning(false);
    EXPECT_FALSE(frame->m_stopButton->IsEnabled());
    EXPECT_TRUE(frame->m_createThumbButton->IsEnabled());
    EXPECT_TRUE(frame->GetMenuBar()->IsEnabled(ID_MENUITEM_RECREATE_THUMBNAIL3));
    EXPECT_EQ(frame->GetTitle(), _("Reel Shelf"));
}

TEST_F(MainWindow, StartCreatesDataFoldersAndExitEmptiesTemp)
{
    Open();
    const wxString data = DataFolder::Get();
    EXPECT_EQ(data, testsupport::Home() + "/Reelshelf");
    ASSERT_TRUE(wxDirExists(TempDir()));

    // One plain file, one hidden file and one two folders down: emptying has to reach all three,
    // yet it keeps the folders, so sub/deep is still there after the exit.
    testsupport::WriteFile(TempDir() + "a.txt", "x");
    testsupport::WriteFile(TempDir() + ".hidden", "x");
    testsupport::WriteFile(TempDir() + "sub/deep/b.jpg", "x");
    Close();
    EXPECT_TRUE(wxDirExists(TempDir()));
    EXPECT_TRUE(wxDirExists(TempDir() + "sub/deep"));
    for (const char* f : {"a.txt", ".hidden", "sub/deep/b.jpg"})
        EXPECT_FALSE(wxFileExists(TempDir() + f)) << f;
}

TEST_F(MainWindow, FirstStartCopiesTemplateOnceOnly)
{
    const wxString db = testsupport::Home() + "/Reelshelf/Reelshelf.db";
    EXPECT_FALSE(wxFileExists(db));
    Open();
    ASSERT_TRUE(wxFileExists(db));
    // A SQLite 3 database file begins with these 15 characters, followed by a zero byte that is
    // left out of the comparison.
    EXPECT_EQ(testsupport::ReadFile(db).substr(0, 15), "SQLite format 3");
    WatchRec w;
    w.DIR = "/movies/";
    w.AUTO = w.WATCH = "1";
    w.SUB = "0";
    // This row is the marker. Had the second start copied the template over the database again,
    // the row would be gone and the list below would not hold exactly one folder.
    ASSERT_EQ(frame->GetDb()->InsertIntoWatchRec(w), 0);
    Close();

    Open();
    ASSERT_EQ(frame->GetWatchFolders().size(), 1u);
    EXPECT_EQ(frame->GetWatchFolders()[0].DIR, "/movies/");
}

TEST_F(MainWindow, EveryTopLevelMenuHasItsOwnMnemonic)
{
    // The loaded translations are global to the process. The destructor drops them even when an
    // ASSERT leaves the test early, so later tests see untranslated labels again.
    struct DropCatalogue
    {
        ~DropCatalogue() { wxTranslations::Set(nullptr); }
    } drop;
    ASSERT_EQ(startup::LoadMessageCatalogue(testsupport::ProgramDir()), "en"); // the labels a user sees
    Open();
    wxMenuBar* bar = frame->GetMenuBar();
    std::set<wxUniChar> keys;
    for (size_t i = 0; i < bar->GetMenuCount(); ++i)
    {
        const wxString label = bar->GetMenuLabel(i);
        const int amp = label.Find('&');
        ASSERT_NE(amp, wxNOT_FOUND) << label;
        // A label that ends in the ampersand has no letter after it, and amp + 1 in the next line
        // would lie outside the string.
        ASSERT_LT(static_cast<size_t>(amp) + 1, label.size()) << label;
        // Mnemonics ignore case, so keys are compared in lower case; insert reports false in
        // second when the letter was already in the set.
        EXPECT_TRUE(keys.insert(wxTolower(label[amp + 1])).second) << "Alt key taken twice: " << label;

        // Within the menu too, each item has a key of its own.
        std::set<wxUniChar> itemKeys;
        for (const wxMenuItem* item : bar->GetMenu(i)->GetMenuItems())
        {
            if (item->IsSeparator())
                continue;
            const wxString text = item->GetItemLabel();
            const int at = text.Find('&');
            ASSERT_NE(at, wxNOT_FOUND) << label << " > " << item->GetItemLabel();
            EXPECT_TRUE(itemKeys.insert(wxTolower(text[at + 1])).second)
                << label << " > " << item->GetItemLabel() << ": key taken twice";
        }
    }
}

TEST(HelpMenu, WebPagesOnlyWithAnAddress)
{
    struct Case
    {
        bool support, update;
        std::vector<int> ids; // 0 for a separator
    } cases[] = {
        {false, false, {ID_MENUITEM_MANUAL, 0, wxID_ABOUT}},
        {true, false, {ID_MENUITEM_MANUAL, ID_MENUITEM_SUPPORT, 0, wxID_ABOUT}},
        {false, true, {ID_MENUITEM_MANUAL, ID_MENUITEM_UPDATE, 0, wxID_ABOUT}},
        {true, true, {ID_MENUITEM_MANUAL, ID_MENUITEM_SUPPORT, ID_MENUITEM_UPDATE, 0, wxID_ABOUT}},
    };
    for (const Case& c : cases)
    {
        // A menu that is not attached to a menu bar has no owner, so the test deletes it itself.
        std::unique_ptr<wxMenu> menu(frmMain::CreateHelpMenu(c.support, c.update));
        std::vector<int> ids;
        for (const wxMenuItem* item : menu->GetMenuItems())
            ids.push_back(item->IsSeparator() ? 0 : item->GetId());
        EXPECT_EQ(ids, c.ids) << c.support << c.update;
    }

    EXPECT_EQ(frmMain::UpdateUrl("", AppVersion(1, 1, 2)), "") << "no address, no page";
    EXPECT_EQ(frmMain::UpdateUrl("https://updates.test/rs/", AppVersion(1, 1, 2)),
              "https://updates.test/rs/?app=linux&ver=1_1_2");
    // The About window shortens 2.0.0 to 2.0, but the address keeps all three numbers, with
    // underscores in place of the dots.
    EXPECT_EQ(frmMain::UpdateUrl("https://updates.test/rs/", AppVersion(2, 0, 0)),
              "https://updates.test/rs/?app=linux&ver=2_0_0")
        << "all three numbers, also for a build of 0";
}
