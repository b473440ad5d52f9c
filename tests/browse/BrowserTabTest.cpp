/*
 * Drives BrowserTabDataManager against a live frame and notebook and checks slots, ids, page
 * contents, refreshes and event routing by what the widgets themselves report. The fixture builds
 * frame, notebook and manager afresh for each test, and the manager is handed only the frame and
 * the notebook's window id. Tests feed generated rows through create or refresh calls and then
 * look the page up again by its tab id. Some send hand-made events straight to a page, which needs
 * no event loop. The tests with real clicks or screenshots need the window placed and painted
 * first, so they pump events between steps.
 */
#include "BrowserTabDataManager.h"
#include "DataRecordParser.h"
#include "TestSupport.h"

#include <gtest/gtest.h>
#include <wx/aui/auibook.h>
#include <wx/filename.h>
#include <wx/frame.h>
#include <wx/htmllbox.h>
#include <wx/image.h>
#include <wx/uiaction.h>
#include <wx/utils.h>

namespace
{
// A tab id is this base plus the slot number. With 50 slots the ids run from 12000 to 12049, so
// 11999 and 12050 lie just outside.
constexpr int kBase = 12000;
constexpr int kNotebookId = 10047;

// Gives each row a fixed cell height of 40, so a position on screen can be turned into a row
// number. The text depends only on the tag and the index, so Rows(1, "new")[0] equals the first
// row of a longer "new" list.
wxArrayString Rows(int n, const wxString& tag = "row")
{
    wxArrayString rows;
    for (int i = 0; i < n; ++i)
        rows.Add(wxString::Format("<TABLE><TR><TD height=\"40\">%s %d</TD></TR></TABLE>", tag, i));
    return rows;
}

// Runs the event loop for at least the given time. The check comes after the body, so events are
// handled at least once even for 0 ms. Showing, layout and painting arrive as events, and the
// short sleep keeps the loop from spinning.
void Pump(int ms = 100)
{
    const wxLongLong end = wxGetLocalTimeMillis() + ms;
    do
    {
        wxYield();
        wxMilliSleep(5);
    } while (wxGetLocalTimeMillis() < end);
}

class BrowserTabTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The process id makes the title unique among programs on the display; the screenshot test
        // finds its window by this title.
        frame = new wxFrame(nullptr, wxID_ANY, "browse-tabs-" + wxString::Format("%lu", wxGetProcessId()),
                            wxPoint(0, 0), wxSize(700, 500));
        notebook = new wxAuiNotebook(frame, kNotebookId, wxDefaultPosition, wxDefaultSize,
                                     wxAUI_NB_TAB_MOVE | wxAUI_NB_SCROLL_BUTTONS);
        frame->Show();
        Pump();
        // Comes after the notebook is made, because the manager gets just an id by which to find
        // it.
        tabs = new BrowserTabDataManager(frame, kBase, kNotebookId);
    }
    void TearDown() override
    {
        // The manager goes first, while the notebook and its pages still exist. A test that has
        // already deleted it leaves a null pointer here, and deleting null does nothing.
        delete tabs;
        // A top-level window is only queued for deletion by this call, so the short pump
        // afterwards lets the event loop carry it out before the next test.
        frame->Destroy();
        Pump(20);
    }

    // Tests that look at the screen or move the pointer keep to a corner of
    // their own, clear of other test programs' windows on the shared display.
    void MoveToCorner(bool bottom)
    {
        // The corners need a display of at least 1275 by 1015 pixels: 1005 + 270 across and 815 +
        // 200 down.
        frame->SetSize(wxRect(1005, bottom ? 815 : 5, 270, 200));
        frame->Raise();
        Pump(200);
    }

    // What the main window does to open a folder: close the open tab, then create.
    int Open(const wxString& folder, const wxArrayString& rows)
    {
        // A page's window id is its tab id, so it can be passed on directly. Closing before
        // creating frees the slot, which is why the new tab gets the same id as the old one. Only
        // the page at position 0 is closed, which is enough while one tab is open at a time.
        if (notebook->GetPageCount() > 0)
            tabs->DeleteBrowserTabId(notebook->GetPage(0)->GetId());
        return tabs->CreateNewBrowserTab(folder, rows);
    }

    wxFrame* frame = nullptr;
    wxAuiNotebook* notebook = nullptr;
    BrowserTabDataManager* tabs = nullptr;
};
}

TEST_F(BrowserTabTest, SlotsAndIds)
{
    ASSERT_EQ(tabs->GetNotebook(), notebook);
    EXPECT_EQ(tabs->GetActiveBrowserTabId(), -1);
    EXPECT_EQ(tabs->GetActiveBrowerTabFolderName(), "");

    // The first tab goes into the last slot, not the first: 12000 + 49 = 12049.
    const int first = tabs->CreateNewBrowserTab("/m/a/", Rows(3));
    EXPECT_EQ(first, 12049);
    EXPECT_EQ(tabs->GetActiveBrowserTabId(), 12049);
    EXPECT_EQ(tabs->GetActiveBrowerTabFolderName(), "/m/a/");
    // This lookup returns the slot number, 49, and not the id. It also finds the folder when the
    // trailing slash is left off.
    EXPECT_EQ(tabs->GetBrowserTabIndexByFolderPath("/m/a"), 49);
    EXPECT_EQ(tabs->GetBrowserTabIndexByFolderPath("/m/b/"), -1);

    bool existed = false;
    EXPECT_EQ(tabs->GetBrowserTabId("/m/a/", &existed), 12049);
    EXPECT_TRUE(existed);

    wxSimpleHtmlListBox* page = tabs->GetBrowserTabPage(12049);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->GetName(), "simpleHtmlListBox");
    EXPECT_EQ(page->GetItemCount(), 3u);
    EXPECT_TRUE(page->HasFlag(wxBORDER_SUNKEN));

    BrowserTabDataItem* item = tabs->GetBrowserTabDataItem(12049);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->GetFolderPath(), "/m/a/");
    // The list is returned by reference, so the added path is stored in the item itself. Index 1
    // is then one past the end and gives an empty string, as a negative index does.
    item->GetMoviePathStrings().Add("/m/a/x.avi");
    EXPECT_EQ(item->GetMoviePath(0), "/m/a/x.avi");
    EXPECT_EQ(item->GetMoviePath(1), "");
    EXPECT_EQ(item->GetMoviePath(-1), "");
    // Three ways to miss: an id below the range, one just past it, and one inside the range whose
    // slot holds no tab yet.
    EXPECT_EQ(tabs->GetBrowserTabDataItem(11999), nullptr);
    EXPECT_EQ(tabs->GetBrowserTabDataItem(12050), nullptr);
    EXPECT_EQ(tabs->GetBrowserTabDataItem(12000), nullptr);

    // Creating an open folder again adds no page.
    EXPECT_EQ(tabs->CreateNewBrowserTab("/m/a/", Rows(1)), 12049);
    EXPECT_EQ(notebook->GetPageCount(), 1u);
    // Still three rows: the single row passed with the repeated call does not replace what the
    // page shows.
    EXPECT_EQ(tabs->GetBrowserTabPage(12049)->GetItemCount(), 3u);

    // A second tab beside it takes the next slot round.
    EXPECT_EQ(tabs->CreateNewBrowserTab("/m/b/", Rows(1)), 12000);
    EXPECT_EQ(tabs->GetItemCount(), 2);

    tabs->DeleteBrowserTabId(12049);
    tabs->DeleteBrowserTabId(12000);
    tabs->DeleteBrowserTabId(12000); // already gone: nothing
    EXPECT_EQ(tabs->GetItemCount(), 0);
    EXPECT_EQ(notebook->GetPageCount(), 0u);
}

TEST_F(BrowserTabTest, FullTableRefusesNewTab)
{
    // Asking for the id of an unknown folder makes an item without a page. That fills the table
    // with 50 items while the notebook stays empty.
    for (int i = 0; i < BrowserTabDataManager::kMaxTabs; ++i)
        ASSERT_GE(tabs->GetBrowserTabId(wxString::Format("/m/%d/", i)), kBase);
    EXPECT_EQ(tabs->GetItemCount(), 50);
    // A full table gives -1 and leaves no stray page behind, which the page count below confirms.
    EXPECT_EQ(tabs->CreateNewBrowserTab("/m/more/", Rows(1)), -1);
    EXPECT_EQ(notebook->GetPageCount(), 0u);
    bool existed = false;
    // Slots fill from 49 round to 48: "/m/7/" sits in slot 6.
    EXPECT_EQ(tabs->GetBrowserTabId("/m/7/", &existed), kBase + 6);
    EXPECT_TRUE(existed);
}

TEST_F(BrowserTabTest, OpeningFoldersKeepsOnePageAndReusesTheSlot)
{
    // The folder opened first comes round again at the end, so a closed path can be opened anew.
    // The id stays 12049 because each tab is closed before the next is made; a tab opened beside
    // it would get 12000.
    for (const char* folder : {"/m/a/", "/m/b/", "/m/c/", "/m/a/"})
    {
        EXPECT_EQ(Open(folder, Rows(2)), 12049) << folder;
        EXPECT_EQ(notebook->GetPageCount(), 1u);
        EXPECT_EQ(tabs->GetItemCount(), 1);
        EXPECT_EQ(tabs->GetActiveBrowerTabFolderName(), folder);
    }
}

TEST_F(BrowserTabTest, ItemWithoutPageGetsOneOnCreate)
{
    // A lookup alone makes the item; opening the folder must still show it.
    EXPECT_EQ(tabs->GetBrowserTabId("/m/a/"), 12049);
    EXPECT_EQ(tabs->CreateNewBrowserTab("/m/a/", Rows(4)), 12049);
    ASSERT_NE(tabs->GetBrowserTabPage(12049), nullptr);
    EXPECT_EQ(tabs->GetBrowserTabPage(12049)->GetItemCount(), 4u);
}

TEST_F(BrowserTabTest, RefreshKeepsSelectionAndScrollWhenRowsRemain)
{
    // 200 rows of 40 pixels make about 8000 pixels in a frame 500 high, so there is plenty to
    // scroll.
    const int id = Open("/m/a/", Rows(200));
    Pump();
    wxSimpleHtmlListBox* page = tabs->GetBrowserTabPage(id);
    ASSERT_NE(page, nullptr);
    // Row 65 is only five rows below row 60 and so already in view, and selecting it need not
    // scroll. The real top row is read back afterwards instead of being taken to be 60.
    page->ScrollToRow(60);
    page->SetSelection(65);
    Pump();
    const size_t top = page->GetVisibleRowsBegin();
    ASSERT_GT(top, 0u);
    page->SetName("the open page"); // a new window would have the default name

    // The same number of rows but another tag, so the new text shows that the contents changed
    // while selection and scroll position stayed.
    tabs->RefreshBrowserTabId(id, Rows(200, "new"));
    Pump();
    page = tabs->GetBrowserTabPage(id);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->GetName(), "the open page") << "the rows go into the same window";
    EXPECT_EQ(notebook->GetPageCount(), 1u);
    EXPECT_EQ(notebook->GetPageText(0), "/m/a/");
    EXPECT_EQ(tabs->GetActiveBrowserTabId(), id);
    EXPECT_EQ(page->GetString(0), Rows(1, "new")[0]);
    EXPECT_EQ(page->GetSelection(), 65);
    EXPECT_EQ(page->GetVisibleRowsBegin(), top);

    // Keyboard focus stays on the refreshed page. Checked before events run:
    // other test programs on the same display may take the real focus.
    page->SetFocus();
    ASSERT_EQ(wxWindow::FindFocus(), page);
    tabs->RefreshBrowserTabId(id, Rows(200));
    EXPECT_EQ(wxWindow::FindFocus(), tabs->GetBrowserTabPage(id));

    // Exactly as many rows as the selected index + 1 still keeps it.
    tabs->RefreshBrowserTabId(id, Rows(66));
    page = tabs->GetBrowserTabPage(id);
    EXPECT_EQ(page->GetSelection(), 65);
}

TEST_F(BrowserTabTest, RowsHandedOverInsteadOfCopied)
{
    wxArrayString rows = Rows(30);
    // Moving the list in lets the page take over the strings, and the empty list left behind is
    // the proof. The expected text below is therefore built anew.
    const int id = tabs->CreateNewBrowserTab("/m/a/", std::move(rows));
    EXPECT_TRUE(rows.empty());
    wxSimpleHtmlListBox* page = tabs->GetBrowserTabPage(id);
    ASSERT_NE(page, nullptr);
    ASSERT_EQ(page->GetItemCount(), 30u);
    EXPECT_EQ(page->GetString(29), Rows(30)[29]);
    page->SetSelection(12);

    // Index 12 still exists among 20 rows, so the selection survives although the list got
    // shorter.
    wxArrayString fewer = Rows(20, "new");
    tabs->RefreshBrowserTabId(id, std::move(fewer));
    EXPECT_TRUE(fewer.empty());
    page = tabs->GetBrowserTabPage(id);
    EXPECT_EQ(page->GetItemCount(), 20u);
    EXPECT_EQ(page->GetString(0), Rows(1, "new")[0]);
    EXPECT_EQ(page->GetSelection(), 12);

    // An empty list gives an empty page.
    tabs->RefreshBrowserTabId(id, wxArrayString());
    EXPECT_EQ(tabs->GetBrowserTabPage(id)->GetItemCount(), 0u);
    EXPECT_EQ(tabs->GetBrowserTabPage(id)->GetSelection(), wxNOT_FOUND);
}

TEST_F(BrowserTabTest, RefreshWithFewerRowsDropsSelection)
{
    const int id = Open("/m/a/", Rows(20));
    wxSimpleHtmlListBox* page = tabs->GetBrowserTabPage(id);
    // Index 10 needs at least 11 rows. With 10 rows the last index is 9, and the selection is
    // dropped, not moved to the last row.
    page->SetSelection(10);
    tabs->RefreshBrowserTabId(id, Rows(10));
    page = tabs->GetBrowserTabPage(id);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->GetItemCount(), 10u);
    EXPECT_EQ(page->GetSelection(), wxNOT_FOUND);

    // No selection before: none after.
    tabs->RefreshBrowserTabId(id, Rows(10));
    EXPECT_EQ(tabs->GetBrowserTabPage(id)->GetSelection(), wxNOT_FOUND);
}

TEST_F(BrowserTabTest, RefreshReplacesOnlyItsOwnPage)
{
    const int a = tabs->CreateNewBrowserTab("/m/a/", Rows(2));
    const int b = tabs->CreateNewBrowserTab("/m/b/", Rows(2));
    // Selecting the other tab first shows two things: the refreshed page keeps its position 0 in
    // the notebook, and the refresh makes its own tab the active one.
    notebook->SetSelection(1); // b selected; refresh a
    tabs->RefreshBrowserTabId(a, Rows(5));
    ASSERT_EQ(notebook->GetPageCount(), 2u);
    EXPECT_EQ(notebook->GetPage(0)->GetId(), a);
    EXPECT_EQ(notebook->GetPage(1)->GetId(), b);
    EXPECT_EQ(tabs->GetBrowserTabPage(a)->GetItemCount(), 5u);
    EXPECT_EQ(tabs->GetBrowserTabPage(b)->GetItemCount(), 2u);
    EXPECT_EQ(tabs->GetActiveBrowserTabId(), a);
}

TEST_F(BrowserTabTest, PageEventsReachTheHandlers)
{
    int mouse = 0, dclickX = -1, keys = 0, menus = 0;
    BrowserPageHandlers h;
    // Not skipping the double click marks it as handled, so ProcessWindowEvent returns true for
    // it. The other mouse events are skipped and go on to the list box.
    h.onMouse = [&](wxMouseEvent& e) {
        ++mouse;
        if (e.ButtonDClick())
            dclickX = e.GetX();
        else
            e.Skip();
    };
    h.onKeyDown = [&](wxKeyEvent& e) {
        ++keys;
        e.Skip();
    };
    h.onContextMenu = [&](wxContextMenuEvent& e) {
        ++menus;
        e.Skip();
    };
    tabs->SetPageHandlers(h);
    int frameMenus = 0;
    frame->Bind(wxEVT_CONTEXT_MENU, [&](wxContextMenuEvent& e) {
        ++frameMenus;
        e.Skip();
    });

    const int id = Open("/m/a/", Rows(5));
    wxSimpleHtmlListBox* page = tabs->GetBrowserTabPage(id);

    // Events built by hand are delivered inside the call, so the counters can be checked at once
    // without pumping.
    wxMouseEvent dclick(wxEVT_LEFT_DCLICK);
    dclick.SetEventObject(page);
    dclick.SetId(id);
    dclick.m_x = 170;
    EXPECT_TRUE(page->ProcessWindowEvent(dclick));
    EXPECT_EQ(dclickX, 170);

    // Five more mouse events with the double click before them make the six counted below.
    for (wxEventType t : {wxEVT_MOTION, wxEVT_MOUSEWHEEL, wxEVT_MIDDLE_UP, wxEVT_RIGHT_DOWN, wxEVT_LEAVE_WINDOW})
    {
        wxMouseEvent e(t);
        e.SetEventObject(page);
        page->ProcessWindowEvent(e);
    }
    EXPECT_EQ(mouse, 6);

    wxKeyEvent key(wxEVT_KEY_DOWN);
    key.m_keyCode = WXK_RETURN;
    key.SetEventObject(page);
    key.SetId(id);
    page->ProcessWindowEvent(key);
    EXPECT_EQ(keys, 1);

    // The position (-1, -1) is how wxWidgets reports a context menu asked for by keyboard, without
    // a pointer position.
    wxContextMenuEvent menu(wxEVT_CONTEXT_MENU, id, wxPoint(-1, -1));
    menu.SetEventObject(page);
    page->ProcessWindowEvent(menu);
    EXPECT_EQ(menus, 1);
    EXPECT_EQ(frameMenus, 0); // delivered once, not again by bubbling up

    // After a refresh the new page routes the same way.
    tabs->RefreshBrowserTabId(id, Rows(5));
    page = tabs->GetBrowserTabPage(id);
    wxMouseEvent again(wxEVT_LEFT_DCLICK);
    again.SetEventObject(page);
    again.m_x = 7;
    page->ProcessWindowEvent(again);
    EXPECT_EQ(dclickX, 7);

    // A manager that is gone routes nothing more.
    delete tabs;
    // Keeps TearDown from deleting the manager a second time.
    tabs = nullptr;
    // The page belongs to the notebook and outlives the manager, so it can still receive this
    // event. The recorded x must stay 7.
    wxMouseEvent late(wxEVT_LEFT_DCLICK);
    late.SetEventObject(page);
    late.m_x = 99;
    page->ProcessWindowEvent(late);
    EXPECT_EQ(dclickX, 7);
}

TEST_F(BrowserTabTest, WithoutHandlersEventsGoToTheEventWindow)
{
    wxObject* keySource = nullptr;
    int keyId = 0, mouse = 0, menus = 0;
    // Key and mouse events do not climb to parent windows by themselves in wxWidgets, so their
    // arrival at the frame shows that they are passed on, with source and id unchanged.
    frame->Bind(wxEVT_KEY_DOWN, [&](wxKeyEvent& e) {
        keySource = e.GetEventObject();
        keyId = e.GetId();
        e.Skip();
    });
    frame->Bind(wxEVT_LEFT_DCLICK, [&](wxMouseEvent&) { ++mouse; });
    frame->Bind(wxEVT_CONTEXT_MENU, [&](wxContextMenuEvent& e) {
        ++menus;
        e.Skip();
    });

    const int id = Open("/m/a/", Rows(5));
    wxSimpleHtmlListBox* page = tabs->GetBrowserTabPage(id);

    wxKeyEvent key(wxEVT_KEY_DOWN);
    key.m_keyCode = 'A';
    key.SetEventObject(page);
    key.SetId(id);
    EXPECT_FALSE(page->ProcessWindowEvent(key)); // skipped: the list box still sees it
    EXPECT_EQ(keySource, page);
    EXPECT_EQ(keyId, id);

    wxMouseEvent dclick(wxEVT_LEFT_DCLICK);
    dclick.SetEventObject(page);
    EXPECT_TRUE(page->ProcessWindowEvent(dclick)); // consumed by the window's handler
    EXPECT_EQ(mouse, 1);

    wxContextMenuEvent menu(wxEVT_CONTEXT_MENU, id, wxPoint(-1, -1));
    menu.SetEventObject(page);
    page->ProcessWindowEvent(menu);
    // Context menu events do climb to parents, so a count of exactly one shows that passing them
    // on does not deliver them twice.
    EXPECT_EQ(menus, 1);
}

TEST_F(BrowserTabTest, RealClicksSelectAndReachHandlers)
{
    int dclicks = 0;
    BrowserPageHandlers h;
    // Skipping matters here: without it the list box would not see the click and would select
    // nothing.
    h.onMouse = [&](wxMouseEvent& e) {
        if (e.LeftDClick())
            ++dclicks;
        e.Skip();
    };
    int menus = 0, frameMenus = 0;
    h.onContextMenu = [&](wxContextMenuEvent& e) {
        ++menus;
        e.Skip();
    };
    frame->Bind(wxEVT_CONTEXT_MENU, [&](wxContextMenuEvent& e) {
        ++frameMenus;
        e.Skip();
    });
    tabs->SetPageHandlers(h);
    int selectedId = 0, selectedRow = -1;
    // A list box selection is a command event, which climbs from the page to the frame.
    frame->Bind(wxEVT_LISTBOX, [&](wxCommandEvent& e) {
        selectedId = e.GetId();
        selectedRow = e.GetSelection();
    });

    const int id = Open("/m/a/", Rows(5));
    MoveToCorner(false);
    wxSimpleHtmlListBox* page = tabs->GetBrowserTabPage(id);
    ASSERT_NE(page, nullptr);
    // Worked out after the frame has moved, since screen coordinates depend on where it stands.
    const wxPoint target = page->ClientToScreen(wxPoint(20, 60)); // second row (rows are ~40 px)

    wxUIActionSimulator sim;
    sim.MouseMove(target);
    Pump(100);
    sim.MouseClick();
    Pump(300);
    EXPECT_EQ(selectedId, id);
    EXPECT_EQ(selectedRow, 1);
    EXPECT_EQ(page->GetSelection(), 1);

    sim.MouseDblClick();
    Pump(300);
    EXPECT_GE(dclicks, 1);

    // A right click raises one context-menu request, seen by its handler once.
    sim.MouseClick(wxMOUSE_BTN_RIGHT);
    Pump(300);
    EXPECT_EQ(menus, 1);
    EXPECT_EQ(frameMenus, 0);
}

namespace
{
// Counts pixels close to pure red in a screenshot of a window.
int RedPixels(const wxImage& img)
{
    // The image data is three bytes per pixel without padding, hence the step of 3. The loose
    // limits let pixels altered by JPEG compression still count. The image must be valid, so
    // callers check IsOk first.
    int red = 0;
    const unsigned char* p = img.GetData();
    const int n = img.GetWidth() * img.GetHeight();
    for (int i = 0; i < n; ++i, p += 3)
        if (p[0] > 200 && p[1] < 60 && p[2] < 60)
            ++red;
    return red;
}

wxImage Screenshot(const wxString& title, const wxString& file)
{
    // Looks the window up by its exact title and grabs the first match. A tool that fails or a
    // window that is not found gives an invalid image, so callers must test IsOk.
    wxArrayString out;
    wxArrayString search;
    search.Add("xdotool");
    search.Add("search");
    search.Add("--name");
    search.Add("^" + title + "$");
    if (testsupport::Run(search, &out) != 0 || out.empty())
        return wxImage();
    wxArrayString grab;
    grab.Add("import");
    grab.Add("-window");
    grab.Add(out[0]);
    grab.Add(file);
    if (testsupport::Run(grab) != 0)
        return wxImage();
    return wxImage(file);
}
}

TEST_F(BrowserTabTest, ThumbnailsShowFromAwkwardFolder)
{
    // The settings information folder with a space, '#', '%' and non-ASCII letters.
    const wxString info = testsupport::MakeTempFolder() + wxString::FromUTF8("/my #1 100% \xC3\xA9t\xC3\xA9 & co");
    const wxString thumbRoot = info + "/thum";
    // Size and count must agree with the folder 80x60x2 and the files _01 and _02 written below,
    // because the rows build their image references from them.
    DataRecordParser::m_style_movie = {80, 60, 2, 200};
    const wxString id = "0123456789abcdef0123456789abcdef";
    ASSERT_TRUE(wxFileName::Mkdir(thumbRoot + "/80x60x2", 0777, wxPATH_MKDIR_FULL));
    wxImage red(80, 60);
    red.SetRGB(wxRect(0, 0, 80, 60), 255, 0, 0);
    for (int i = 1; i <= 2; ++i)
        ASSERT_TRUE(red.SaveFile(wxString::Format("%s/80x60x2/%s_%02d.jpg", thumbRoot, id, i), wxBITMAP_TYPE_JPEG));

    MovieRec m;
    m.MOVIE_NAME = id;
    m.MOVIE_PATH = info + "/clip.avi";
    m.MOVIE_LENGTH = "10";
    m.MOVIE_SIZE = "1000";
    m.LAST_DATE = "2020-01-01 00:00:00";
    MovieList list{m};
    wxArrayString rows;
    ASSERT_EQ(DataRecordParser::QueryHtmlFromWatch(list, rows, thumbRoot, 1), 1);

    // The same row with plain-path image references: what the renderer cannot show.
    wxArrayString plain;
    plain.Add(rows[0]);
    plain[0].Replace(DataRecordParser::GetThumbUrlPrefix(thumbRoot), thumbRoot + "/80x60x2/");

    const wxString title = frame->GetTitle();
    const wxString shot = testsupport::Home() + "/shot.png";

    // The row with plain paths goes first as a control: almost no red here means that red counted
    // later comes from the thumbnails.
    Open(info + "/", plain);
    MoveToCorner(true);
    Pump(300);
    const wxImage before = Screenshot(title, shot);
    // A missing tool skips the test. Once the first screenshot has worked, a failing second one is
    // an error.
    if (!before.IsOk())
        GTEST_SKIP() << "no screenshot tool";
    EXPECT_LT(RedPixels(before), 100);

    tabs->RefreshBrowserTabId(tabs->GetActiveBrowserTabId(), rows);
    frame->Raise();
    Pump(500);
    const wxImage after = Screenshot(title, shot);
    ASSERT_TRUE(after.IsOk());
    // Two 80x60 thumbnails, less JPEG edge noise.
    EXPECT_GT(RedPixels(after), 2 * 80 * 60 * 8 / 10);
}
