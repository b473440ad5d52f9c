#pragma once

#include "BrowserTabDataItem.h"

#include <wx/arrstr.h>
#include <wx/event.h>
#include <wx/string.h>

#include <functional>
#include <memory>

class wxAuiNotebook;
class wxSimpleHtmlListBox;
class wxWindow;

// Where the mouse, context-menu and key-down events of every list page go.
// A handler runs directly on the page's event, as if bound by the page itself:
// calling Skip() lets the list box go on with its own handling (selecting,
// scrolling, the wheel), not calling it consumes the event. A handler left
// empty hands its events to the event window instead (see the manager).
struct BrowserPageHandlers
{
    // Left, right, middle down/up/double-click, motion, enter, leave, wheel.
    std::function<void(wxMouseEvent&)> onMouse;
    std::function<void(wxContextMenuEvent&)> onContextMenu;
    std::function<void(wxKeyEvent&)> onKeyDown;
};

// The folder tabs of the main window's notebook: a 50-slot table of tab items,
// tab ids from the base id up, and the list page (a wxSimpleHtmlListBox whose
// window id is the tab id) shown for each.
//
// Event routing from a page: its mouse events, context-menu requests and
// key-down events go to the matching BrowserPageHandlers entry; when that entry
// is empty, the event is processed by the event window's own handler chain
// (ProcessWindowEvent on the event window, so an event-table entry such as
// EVT_KEY_DOWN or EVT_MOUSE_EVENTS of the main window catches it) and skipped
// on the page unless a handler there consumed it. The event's object and id
// stay the page's. A context-menu request reaches the handler or the event
// window exactly once: it does not bubble up further afterwards. The list
// box's selection event (wxEVT_LISTBOX) is not routed; it travels up the
// parent chain to the main window as command events do.
class BrowserTabDataManager
{
public:
    static constexpr int kMaxTabs = 50;

    // notebookId is looked up below eventWindow; it must name a wxAuiNotebook.
    BrowserTabDataManager(wxWindow* eventWindow, int baseId, int notebookId,
                          const BrowserPageHandlers& handlers = BrowserPageHandlers());
    // Deletes the remaining items; pages belong to the window tree and stay,
    // but from here on their events no longer reach the handlers.
    ~BrowserTabDataManager();

    BrowserTabDataManager(const BrowserTabDataManager&) = delete;
    BrowserTabDataManager& operator=(const BrowserTabDataManager&) = delete;

    void SetPageHandlers(const BrowserPageHandlers& handlers);

    // The picture list pages show for a thumbnail file that cannot be shown
    // (DataRecordParser::IsBadThumbUrl); without one such a picture is left out.
    static void SetBadThumbImage(const wxString& path);

    // The item of tab id; null when there is none.
    BrowserTabDataItem* GetBrowserTabDataItem(int id) const;

    // Window id of the notebook's selected page; -1 when none.
    int GetActiveBrowserTabId() const;
    // Caption of the selected page (the tab's folder path); empty when none.
    wxString GetActiveBrowerTabFolderName() const;

    // Slot of the tab showing the same folder as path, or -1.
    int GetBrowserTabIndexByFolderPath(const wxString& path) const;

    // Id of the tab for path, creating its item (not its page) when there is
    // none; -1 when all slots are taken. existed tells which case happened.
    int GetBrowserTabId(const wxString& path, bool* existed = nullptr);

    // Id of the tab for path with its list page holding rows, added at the
    // end of the notebook and selected; an existing page is left as it is
    // (a tab item without a page gets one). -1 when no slot is free. The rvalue form hands the rows over to the page
    // instead of copying them (rows of a long list run to hundreds of MB);
    // rows is left empty then.
    int CreateNewBrowserTab(const wxString& path, const wxArrayString& rows);
    int CreateNewBrowserTab(const wxString& path, wxArrayString&& rows);

    // Puts rows into the page of tab id and selects that page; the page stays
    // the same window (its focus, and input that arrives meanwhile, stay with
    // it). The selected row is kept when it is below the new row count,
    // otherwise no row is selected; the first visible row is kept. A tab
    // without a page gets one at the end of the notebook.
    void RefreshBrowserTabId(int id, const wxArrayString& rows);
    void RefreshBrowserTabId(int id, wxArrayString&& rows);

    // Destroys the page of tab id and releases its slot; nothing when the
    // slot is empty.
    void DeleteBrowserTabId(int id);

    // Releases the slot of tab id without touching its page: for a page the
    // notebook is closing itself (page-close notification).
    void ReleaseBrowserTabId(int id);

    // The list page of tab id; null when it has none.
    wxSimpleHtmlListBox* GetBrowserTabPage(int id) const;

    wxAuiNotebook* GetNotebook() const { return m_notebook; }
    int GetBaseId() const { return m_baseId; }
    int GetItemCount() const { return m_itemCount; }

private:
    struct Router;

    int FindPageIndex(int id) const;
    // A page holding a copy of rows, or the rows of take (emptied).
    wxSimpleHtmlListBox* CreatePage(int id, const wxArrayString& rows, wxArrayString* take);
    int DoCreateNewBrowserTab(const wxString& path, const wxArrayString& rows, wxArrayString* take);
    void DoRefreshBrowserTabId(int id, const wxArrayString& rows, wxArrayString* take);
    bool ReleaseSlot(int id);

    wxWindow* m_eventWindow;
    wxAuiNotebook* m_notebook;
    int m_itemCount = 0;
    int m_baseId;
    int m_lastSlot = -1;
    BrowserTabDataItem* m_items[kMaxTabs];
    std::shared_ptr<Router> m_router;
};
