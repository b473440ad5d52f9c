#include "BrowserTabDataManager.h"

#include "DataRecordParser.h"
#include "FilePath.h"

#include <wx/aui/auibook.h>
#include <wx/filename.h>
#include <wx/htmllbox.h>
#include <wx/settings.h>
#include <wx/window.h>

namespace
{
wxString g_badThumbUrl; // file: URL of the placeholder, empty for none

// The list page: a plain wxSimpleHtmlListBox that can also take its rows over
// from the caller instead of copying them.
class BrowserListPage : public wxSimpleHtmlListBox
{
public:
    BrowserListPage(wxWindow* parent, wxWindowID id)
        : wxSimpleHtmlListBox(parent, id, wxDefaultPosition, wxDefaultSize, 0, nullptr, wxBORDER_SUNKEN,
                              wxDefaultValidator, "simpleHtmlListBox")
    {
    }

    void AdoptRows(wxArrayString& rows)
    {
        m_items.swap(rows);
        rows.clear();
        m_HTMLclientData.Empty();
        if (!m_items.empty())
            m_HTMLclientData.Add(nullptr, m_items.size());
        // Not UpdateCount(): it lays the visible rows out a second time, and
        // every caller has them laid out again with their pictures next
        // (WithoutPictures).
        SetItemCount(m_items.size());
    }

    // New rows in this same window: the rows' markup is parsed again, the
    // selection and the scroll position stay where they were as far as the
    // new count allows.
    void ReplaceRows(const wxArrayString& rows, wxArrayString* take)
    {
        if (take)
        {
            AdoptRows(*take);
            return;
        }
        wxArrayString copy(rows);
        AdoptRows(copy);
    }

    // While on, rows are laid out with empty frames of the thumbnails' size
    // (the markup gives it) in place of their pictures: new rows are measured
    // down the whole list, most of them never drawn, and reading their
    // pictures for that costs more than all else. Turned off, the rows
    // laid out meanwhile are dropped and read whole when they are drawn.
    void LayOutWithoutPictures(bool on)
    {
        m_withoutPictures = on;
        if (!on)
            RefreshAll();
    }

    // The selection's background as the rows' colours were chosen for it.
    void TakeListColours()
    {
        SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_LISTBOX));
        const wxColour selection(DataRecordParser::m_colours.selection);
        SetSelectionBackground(selection.IsOk() ? selection : wxColour());
    }

private:
    // The toolkit keeps this figure and uses it nowhere, yet by default
    // lays out every row of a short list (30 of a long one) to make it: with
    // each new listing that is most of its cost. The first row stands in for
    // the rest; rows are laid out as they come on screen.
    wxCoord EstimateTotalHeight() const override
    {
        const size_t count = GetItemCount();
        return count == 0 ? 0 : static_cast<wxCoord>(count) * OnGetRowHeight(0);
    }

    // On the selected row every text colour of the markup gives way to one
    // chosen for the selection's background: the comment's blue on a blue
    // selection read at 2.3:1.
    wxColour GetSelectedTextColour(const wxColour& colFg) const override
    {
        const DataRecordParser::Colours& c = DataRecordParser::m_colours;
        const wxString pairs[][2] = {{c.score, c.selectedScore},
                                     {c.comment, c.selectedComment},
                                     {c.offline, c.selectedOffline}};
        for (const auto& pair : pairs)
        {
            if (!pair[1].empty() && wxColour(pair[0]) == colFg)
                return wxColour(pair[1]);
        }
        const wxColour text(c.selectedText);
        return text.IsOk() ? text : wxSimpleHtmlListBox::GetSelectedTextColour(colFg);
    }

    // A thumbnail left empty or cut short would make the renderer raise an
    // "Unknown image data format" box on every repaint: the placeholder shows.
    wxHtmlOpeningStatus OnHTMLOpeningURL(wxHtmlURLType type, const wxString& url, wxString* redirect) const override
    {
        if (type == wxHTML_URL_IMAGE && m_withoutPictures)
            return wxHTML_BLOCK;
        if (type == wxHTML_URL_IMAGE && url != g_badThumbUrl && DataRecordParser::IsBadThumbUrl(url))
        {
            if (g_badThumbUrl.empty())
                return wxHTML_BLOCK;
            *redirect = g_badThumbUrl;
            return wxHTML_REDIRECT;
        }
        return wxHTML_OPEN; // what the list box itself answers
    }

    bool m_withoutPictures = false;
};

// Rows laid out within its scope go without their pictures (see
// LayOutWithoutPictures).
class WithoutPictures
{
public:
    explicit WithoutPictures(BrowserListPage& page) : m_page(page) { m_page.LayOutWithoutPictures(true); }
    ~WithoutPictures() { m_page.LayOutWithoutPictures(false); }
    WithoutPictures(const WithoutPictures&) = delete;
    WithoutPictures& operator=(const WithoutPictures&) = delete;

private:
    BrowserListPage& m_page;
};
}

// Shared by the manager and the handlers bound on every page, so that a page
// outliving the manager (pages belong to the window tree) stops routing.
struct BrowserTabDataManager::Router
{
    wxWindow* eventWindow = nullptr;
    BrowserPageHandlers handlers;
    bool attached = true;

    template <class E>
    void Deliver(E& event, const std::function<void(E&)>& handler)
    {
        if (!attached)
        {
            event.Skip();
            return;
        }
        if (handler)
        {
            handler(event);
            return;
        }
        if (eventWindow && eventWindow->ProcessWindowEvent(event))
            return;
        event.Skip();
    }
};

BrowserTabDataManager::BrowserTabDataManager(wxWindow* eventWindow, int baseId, int notebookId,
                                             const BrowserPageHandlers& handlers)
    : m_eventWindow(eventWindow)
    , m_notebook(nullptr)
    , m_baseId(baseId)
    , m_router(std::make_shared<Router>())
{
    if (eventWindow)
        m_notebook = wxDynamicCast(wxWindow::FindWindowById(notebookId, eventWindow), wxAuiNotebook);
    for (BrowserTabDataItem*& item : m_items)
        item = nullptr;
    m_router->eventWindow = eventWindow;
    m_router->handlers = handlers;
}

BrowserTabDataManager::~BrowserTabDataManager()
{
    m_router->attached = false;
    for (BrowserTabDataItem*& item : m_items)
    {
        delete item;
        item = nullptr;
    }
}

void BrowserTabDataManager::SetBadThumbImage(const wxString& path)
{
    g_badThumbUrl = path.empty() ? wxString() : wxFileName::FileNameToURL(wxFileName(path));
}

void BrowserTabDataManager::SetPageHandlers(const BrowserPageHandlers& handlers)
{
    m_router->handlers = handlers;
}

BrowserTabDataItem* BrowserTabDataManager::GetBrowserTabDataItem(int id) const
{
    if (id < m_baseId)
        return nullptr;
    const long long slot = static_cast<long long>(id) - m_baseId;
    if (slot >= kMaxTabs)
        return nullptr;
    return m_items[slot];
}

int BrowserTabDataManager::GetActiveBrowserTabId() const
{
    if (!m_notebook)
        return -1;
    const int sel = m_notebook->GetSelection();
    if (sel == wxNOT_FOUND)
        return -1;
    wxWindow* page = m_notebook->GetPage(static_cast<size_t>(sel));
    return page ? page->GetId() : -1;
}

wxString BrowserTabDataManager::GetActiveBrowerTabFolderName() const
{
    if (!m_notebook)
        return wxString();
    const int sel = m_notebook->GetSelection();
    if (sel == wxNOT_FOUND)
        return wxString();
    return m_notebook->GetPageText(static_cast<size_t>(sel));
}

int BrowserTabDataManager::GetBrowserTabIndexByFolderPath(const wxString& path) const
{
    for (int i = 0; i < kMaxTabs; ++i)
    {
        const int slot = static_cast<int>(static_cast<unsigned>(m_lastSlot + kMaxTabs + i) % kMaxTabs);
        const BrowserTabDataItem* item = m_items[slot];
        if (item && FilePath::IsSameDir(item->GetFolderPath(), path))
            return slot;
    }
    return -1;
}

int BrowserTabDataManager::GetBrowserTabId(const wxString& path, bool* existed)
{
    if (existed)
        *existed = false;

    const int found = GetBrowserTabIndexByFolderPath(path);
    if (found >= 0)
    {
        if (existed)
            *existed = true;
        m_lastSlot = found;
        return m_baseId + found;
    }

    for (int i = 0; i < kMaxTabs; ++i)
    {
        const int slot = static_cast<int>(static_cast<unsigned>(m_lastSlot + kMaxTabs + i) % kMaxTabs);
        if (m_items[slot])
            continue;
        m_items[slot] = new BrowserTabDataItem(path);
        ++m_itemCount;
        m_lastSlot = slot;
        return m_baseId + slot;
    }
    return -1;
}

int BrowserTabDataManager::FindPageIndex(int id) const
{
    if (!m_notebook)
        return wxNOT_FOUND;
    const size_t count = m_notebook->GetPageCount();
    for (size_t i = 0; i < count; ++i)
    {
        wxWindow* page = m_notebook->GetPage(i);
        if (page && page->GetId() == id)
            return static_cast<int>(i);
    }
    return wxNOT_FOUND;
}

wxSimpleHtmlListBox* BrowserTabDataManager::GetBrowserTabPage(int id) const
{
    const int index = FindPageIndex(id);
    if (index == wxNOT_FOUND)
        return nullptr;
    return wxDynamicCast(m_notebook->GetPage(static_cast<size_t>(index)), wxSimpleHtmlListBox);
}

wxSimpleHtmlListBox* BrowserTabDataManager::CreatePage(int id, const wxArrayString& rows, wxArrayString* take)
{
    auto* page = new BrowserListPage(m_notebook, id);
    // The rows' markup takes its text colours from the system; the page's
    // background and selection must be the ones they were chosen for.
    page->TakeListColours();
    {
        const WithoutPictures measuring(*page);
        if (take)
            page->AdoptRows(*take);
        else if (!rows.empty())
            page->Append(rows);
    }

    std::shared_ptr<Router> router = m_router;
    const wxEventType mouseTypes[] = {
        wxEVT_LEFT_DOWN,   wxEVT_LEFT_UP,      wxEVT_LEFT_DCLICK,  wxEVT_RIGHT_DOWN,   wxEVT_RIGHT_UP,
        wxEVT_RIGHT_DCLICK, wxEVT_MIDDLE_DOWN, wxEVT_MIDDLE_UP,    wxEVT_MIDDLE_DCLICK, wxEVT_MOTION,
        wxEVT_ENTER_WINDOW, wxEVT_LEAVE_WINDOW, wxEVT_MOUSEWHEEL,
    };
    for (const wxEventType type : mouseTypes)
    {
        page->Bind(wxEventTypeTag<wxMouseEvent>(type),
                   [router](wxMouseEvent& e) { router->Deliver(e, router->handlers.onMouse); });
    }
    page->Bind(wxEVT_CONTEXT_MENU, [router](wxContextMenuEvent& e) {
        router->Deliver(e, router->handlers.onContextMenu);
        // Delivered once: a skipped request must not climb to the main window again.
        e.StopPropagation();
    });
    page->Bind(wxEVT_KEY_DOWN, [router](wxKeyEvent& e) { router->Deliver(e, router->handlers.onKeyDown); });
    return page;
}

int BrowserTabDataManager::CreateNewBrowserTab(const wxString& path, const wxArrayString& rows)
{
    return DoCreateNewBrowserTab(path, rows, nullptr);
}

int BrowserTabDataManager::CreateNewBrowserTab(const wxString& path, wxArrayString&& rows)
{
    return DoCreateNewBrowserTab(path, rows, &rows);
}

int BrowserTabDataManager::DoCreateNewBrowserTab(const wxString& path, const wxArrayString& rows, wxArrayString* take)
{
    bool existed = false;
    const int id = GetBrowserTabId(path, &existed);
    if (id == -1)
        return -1;
    // A tab item can exist without a page (its page was closed, or a lookup
    // made the item); it gets one then, else the rows would never show.
    if ((existed && FindPageIndex(id) != wxNOT_FOUND) || !m_notebook)
        return id;

    wxSimpleHtmlListBox* page = CreatePage(id, rows, take);
    m_notebook->AddPage(page, path, false);
    m_notebook->SetSelection(m_notebook->GetPageCount() - 1);
    return id;
}

void BrowserTabDataManager::RefreshBrowserTabId(int id, const wxArrayString& rows)
{
    DoRefreshBrowserTabId(id, rows, nullptr);
}

void BrowserTabDataManager::RefreshBrowserTabId(int id, wxArrayString&& rows)
{
    DoRefreshBrowserTabId(id, rows, &rows);
}

void BrowserTabDataManager::DoRefreshBrowserTabId(int id, const wxArrayString& rows, wxArrayString* take)
{
    BrowserTabDataItem* item = GetBrowserTabDataItem(id);
    if (!item || !m_notebook)
        return;

    int index = FindPageIndex(id);
    if (index == wxNOT_FOUND)
    {
        wxSimpleHtmlListBox* page = CreatePage(id, rows, take);
        m_notebook->AddPage(page, item->GetFolderPath(), false);
        m_notebook->SetSelection(m_notebook->GetPageCount() - 1);
        return;
    }

    // The page stays the same window: a click or key that arrives while
    // the rows are made lands on the list, and the focus stays where it is.
    auto* page = dynamic_cast<BrowserListPage*>(m_notebook->GetPage(static_cast<size_t>(index)));
    if (!page)
        return;
    const int selected = page->GetSelection();
    const size_t firstVisible = page->GetVisibleRowsBegin();
    // New rows may come with new colours (a theme change): the background too.
    page->TakeListColours();
    {
        const WithoutPictures measuring(*page);
        page->ReplaceRows(rows, take);
        const size_t rowCount = page->GetItemCount();
        if (selected >= 0 && static_cast<size_t>(selected) < rowCount)
            page->SetSelection(selected);
        else
            page->SetSelection(wxNOT_FOUND);
        // Scrolling lays the rows out again, even to where the list is.
        if (firstVisible < rowCount && page->GetVisibleRowsBegin() != firstVisible)
            page->ScrollToRow(firstVisible);
    }
    if (m_notebook->GetSelection() != index)
        m_notebook->SetSelection(static_cast<size_t>(index));
}

bool BrowserTabDataManager::ReleaseSlot(int id)
{
    if (!GetBrowserTabDataItem(id))
        return false;
    const int slot = id - m_baseId;
    delete m_items[slot];
    m_items[slot] = nullptr;
    --m_itemCount;
    return true;
}

void BrowserTabDataManager::DeleteBrowserTabId(int id)
{
    if (!GetBrowserTabDataItem(id))
        return;
    const int index = FindPageIndex(id);
    if (index != wxNOT_FOUND)
        m_notebook->DeletePage(static_cast<size_t>(index));
    ReleaseSlot(id);
}

void BrowserTabDataManager::ReleaseBrowserTabId(int id)
{
    ReleaseSlot(id);
}
