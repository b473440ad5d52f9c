// Which movies the open tab shows and when the list is rebuilt: the folder
// tab, the refresh, tree navigation, folder mode, sort order and search.
#include "ProgramData.h"
#include "BrowserTabDataManager.h"
#include "DataFolder.h"
#include "DataRecordParser.h"
#include "Catalogue.h"
#include "FilePath.h"
#include "LiveView.h"
#include "MessageBox.h"
#include "accessible.h"
#include "frmconfig.h"
#include "frmmain.h"

#include <wx/app.h>
#include <wx/filename.h>
#include <wx/htmllbox.h>
#include <wx/settings.h>
#include <wx/statbmp.h>
#include <wx/stdpaths.h>
#include <wx/treectrl.h>

#include <algorithm>
#include <utility>

namespace
{
// Sets a flag for a scope; every exit clears it.
class BusyFlag
{
public:
    explicit BusyFlag(bool& flag) : m_flag(flag) { m_flag = true; }
    ~BusyFlag() { m_flag = false; }

private:
    bool& m_flag;
};
}

void frmMain::ApplyThumbStyle()
{
    const SettingsModel& s = m_settings->Model();
    DataRecordParser::m_style_movie.width = wxAtoi(s.GetThumbWidth());
    DataRecordParser::m_style_movie.height = wxAtoi(s.GetThumbHeight());
    DataRecordParser::m_style_movie.count = wxAtoi(s.GetThumbNum());
    DataRecordParser::m_style_movie.textWidth = wxAtoi(s.GetTextWidth());
}

void frmMain::ApplyListColours()
{
    const auto rgb = [](wxSystemColour which) {
        const wxColour c = wxSystemSettings::GetColour(which);
        return DataRecordParser::Rgb{c.Red(), c.Green(), c.Blue()};
    };
    DataRecordParser::m_colours =
        DataRecordParser::ColoursFor(rgb(wxSYS_COLOUR_LISTBOXTEXT), rgb(wxSYS_COLOUR_LISTBOX), rgb(wxSYS_COLOUR_HIGHLIGHT),
                                     rgb(wxSYS_COLOUR_HIGHLIGHTTEXT), rgb(wxSYS_COLOUR_GRAYTEXT));
    // The details' score in the list's red, as far as it reads on the panel.
    const DataRecordParser::Rgb red = DataRecordParser::Readable({255, 0, 0}, rgb(wxSYS_COLOUR_BTNFACE));
    if (m_scoreText)
        m_scoreText->SetForegroundColour(wxColour(red.r, red.g, red.b));
}

void frmMain::OnSysColourChanged(wxSysColourChangedEvent& event)
{
    event.Skip();
    if (!m_tabs)
        return;
    // The window took the button face's colour at its start; now the new one.
    SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE));
    if (auto* logo = wxDynamicCast(FindWindow(ID_LOGO), wxStaticBitmap))
        logo->SetBitmap(GetBitmapResource(LogoName()));
    Refresh();
    // The rows carry their colours in their markup: they are made again.
    ApplyListColours();
    RefreshWindow(m_viewType, SearchText(), false);
}

void frmMain::CreateTabs()
{
    BrowserPageHandlers handlers;
    handlers.onMouse = [this](wxMouseEvent& e) { OnMouse(e); };
    handlers.onContextMenu = [this](wxContextMenuEvent& e) { OnContextMenu(e); };
    handlers.onKeyDown = [this](wxKeyEvent& e) { OnKeyDown(e); };
    m_tabs = new BrowserTabDataManager(this, ID_TAB_BASE, ID_AUINOTEBOOK_BROWSER, handlers);
    BrowserTabDataManager::SetBadThumbImage(ProgramData::File("error.jpg"));
}

void frmMain::DestroyTabs()
{
    delete m_tabs;
    m_tabs = nullptr;
}

int frmMain::FolderMode() const
{
    return m_folderModeChoice->GetSelection();
}

wxString frmMain::SearchText() const
{
    return m_searchCombo->GetValue();
}

void frmMain::SetCountLabel(size_t rows)
{
    // The count's key stands for both forms; the catalogue has the English of each.
    m_countText->SetLabel(wxString::Format(wxPLURAL("%5dken", "%5dken", rows), static_cast<int>(rows)));
}

int frmMain::GetTabBrowserIndexByFolderPath(const wxString& path)
{
    for (size_t i = 0; i < m_notebook->GetPageCount(); ++i)
        if (FilePath::IsSameDir(m_notebook->GetPageText(i), path))
            return static_cast<int>(i);
    return -1;
}

void frmMain::CloseOpenTab()
{
    if (m_notebook->GetPageCount() > 0)
        m_tabs->DeleteBrowserTabId(m_notebook->GetPage(0)->GetId());
    ShowSelectedMovie();
    UpdateListState();
}

void frmMain::AddTabBrowserPage(const wxString& folder)
{
    BusyFlag busy(m_busy);
    const wxString path = FilePath::AddPathSeparator(folder);
    if (GetTabBrowserIndexByFolderPath(path) != -1)
        return;
    CloseOpenTab();

    MovieList list;
    m_db->SelectFromMovie(list, path, SearchText(), m_sortKey, FolderMode() != 0,
                          m_settings->Model().GetManageImage());
    FillSharedStrips(list);
    wxArrayString rows;
    RefreshOfflineFolders();
    DataRecordParser::QueryHtmlFromWatch(list, rows, m_settings->Model().GetThumbDir(), m_viewType, m_offlineFolders);
    SetCountLabel(rows.size());
    wxTheApp->Yield(true);

    const int id = m_tabs->CreateNewBrowserTab(path, std::move(rows)); // no copy of a large list
    if (id < ID_TAB_BASE)
    {
        ShowMessageBox(wxString::Format(_("The tab cannot be made any further. (Up to %d in the maximum.)"),
                                        BrowserTabDataManager::kMaxTabs),
                       _("Error"), wxOK | wxICON_ERROR, this);
        return;
    }
    if (BrowserTabDataItem* item = m_tabs->GetBrowserTabDataItem(id))
    {
        DataRecordParser::SetMoviePathsFromMovieTable(list, item->GetMoviePathStrings());
        item->SetKeyword(SearchText());
    }
    ShowSelectedMovie();
    UpdateListState();
}

void frmMain::RefreshWindow(int viewType, const wxString& keyword, bool makeAlbum)
{
    if (m_busy)
        return;
    BusyFlag busy(m_busy);

    wxString folder = m_tabs->GetActiveBrowerTabFolderName();
    folder.Trim(true);
    if (folder.empty())
        return;
    // Only a folder that has its tab is refreshed; looking it up must not
    // take a slot for a folder without one.
    if (m_tabs->GetBrowserTabIndexByFolderPath(folder) == -1)
        return;
    const int id = m_tabs->GetBrowserTabId(folder);

    MovieList list;
    const int mode = FolderMode();
    // A server that cannot be reached leaves the rows shown as they are.
    if (m_db->SelectFromMovie(list, mode == 2 ? wxString() : folder, keyword, m_sortKey, mode != 0,
                              m_settings->Model().GetManageImage()) == Catalogue::kUnreachable &&
        CatalogueUnreachable())
        return;
    FillSharedStrips(list);

    BrowserTabDataItem* item = m_tabs->GetBrowserTabDataItem(id);
    if (!item)
    {
        ShowMessageBox(_("No tab data item."), _("Error"), wxOK | wxICON_ERROR, this);
        return;
    }
    wxSimpleHtmlListBox* page = m_tabs->GetBrowserTabPage(id);
    if (!page)
        return;

    int selected = page->GetSelection();
    const wxString selectedPath = selected != wxNOT_FOUND ? item->GetMoviePath(selected) : wxString();

    DataRecordParser::SetMoviePathsFromMovieTable(list, item->GetMoviePathStrings());
    item->SetKeyword(keyword);
    wxArrayString rows;
    RefreshOfflineFolders();
    DataRecordParser::QueryHtmlFromWatch(list, rows, m_settings->Model().GetThumbDir(), viewType, m_offlineFolders);
    SetCountLabel(rows.size());
    if (makeAlbum)
        CreateHtml(rows);
    m_tabs->RefreshBrowserTabId(id, std::move(rows)); // no copy of a large list

    if (selected != wxNOT_FOUND)
    {
        // The selection follows its movie; a movie no longer listed leaves
        // no row selected rather than whichever movie took its place.
        const int moved = item->GetMoviePathStrings().Index(selectedPath, true);
        if (moved != selected)
        {
            if (wxSimpleHtmlListBox* refreshed = m_tabs->GetBrowserTabPage(id))
                refreshed->SetSelection(moved);
        }
    }
    ShowSelectedMovie();
    UpdateListState();
}

void frmMain::RefreshMovieRow(const wxString& path)
{
    const int id = m_tabs ? m_tabs->GetActiveBrowserTabId() : -1;
    BrowserTabDataItem* item = m_tabs ? m_tabs->GetBrowserTabDataItem(id) : nullptr;
    wxSimpleHtmlListBox* page = m_tabs ? m_tabs->GetBrowserTabPage(id) : nullptr;
    int row = page ? page->GetSelection() : wxNOT_FOUND;
    if (item && item->GetMoviePath(row) != path)
        row = item->GetMoviePathStrings().Index(path, true);
    MovieRec rec;
    const bool images = m_settings->Model().GetManageImage();
    if (!item || !page || row == wxNOT_FOUND || !m_db->GetMovieByPath(path, rec, images))
    {
        RefreshWindow(m_viewType, SearchText(), false);
        return;
    }
    // The row stays where it is, even where the sort order or the filter
    // would now put it elsewhere: the next refresh (F5) does that.
    page->SetString(static_cast<unsigned>(row),
                    DataRecordParser::HtmlRowOf(rec, m_settings->Model().GetThumbDir(), m_offlineFolders));
    ShowSelectedMovie();
}

bool frmMain::TabListsFolder(const wxString& folder) const
{
    return m_tabs && LiveView::ListsFolder(m_tabs->GetActiveBrowerTabFolderName(), FolderMode(), folder);
}

void frmMain::RefreshGrid(const wxString& folder)
{
    if (!TabListsFolder(folder))
        return;
    // The list keeps the rows it has drawn, pictures included: thumbnails
    // made since then show only once those are dropped.
    // No yield here: it is called from the engine's callbacks, and a loop
    // run inside them would let the run (and the window) end under them.
    if (wxSimpleHtmlListBox* page = m_tabs->GetBrowserTabPage(m_tabs->GetActiveBrowserTabId()))
        page->RefreshAll();
}

void frmMain::SearchKeyword()
{
    wxString keyword = m_searchCombo->GetValue();
    keyword.Trim(true);
    if (!keyword.empty())
    {
        for (int i = static_cast<int>(m_searchCombo->GetCount()) - 1; i >= 0; --i)
        {
            if (m_searchCombo->GetString(i) == keyword)
            {
                m_searchCombo->Delete(i);
                m_searchCombo->SetValue(keyword);
            }
        }
        m_searchCombo->Insert(keyword, 0);
        if (m_searchCombo->GetCount() > 4)
            m_searchCombo->Delete(3);
    }
    RefreshWindow(m_viewType, keyword, false);
}

void frmMain::TellSelectedFolder()
{
    // The tree draws its items itself: the tree carries the selected folder
    // as its accessible name (the label) and description (the whole path).
    if (!m_dirCtrl)
        return; // the tree selects its first item while it is made
    wxTreeCtrl* tree = m_dirCtrl->GetTreeCtrl();
    const wxTreeItemId item = tree->GetSelection();
    accessible::SetName(tree, item.IsOk() ? tree->GetItemText(item) : _("Folders"));
    accessible::SetDescription(tree, item.IsOk() ? m_dirCtrl->GetPath() : wxString());
}

void frmMain::KeepTabStripOutOfFocus()
{
    // The notebook's tab strip has no height (one folder is listed at a
    // time) but would still take the focus: hidden, it is no Tab stop and
    // focus never lands in it. The notebook makes a new strip with a new page.
    for (wxWindow* child : m_notebook->GetChildren())
        if (wxDynamicCast(child, wxAuiTabCtrl) && child->IsShown())
            child->Hide();
}

void frmMain::FocusListOrTree()
{
    wxSimpleHtmlListBox* page = m_tabs ? m_tabs->GetBrowserTabPage(m_tabs->GetActiveBrowserTabId()) : nullptr;
    if (page && m_notebook->IsShown()) // the window itself may not be on screen yet
        page->SetFocus();
    else
        m_dirCtrl->GetTreeCtrl()->SetFocus();
}

void frmMain::OnGenericdirctrlSelChanged(wxTreeEvent& event)
{
    event.Skip();
    TellSelectedFolder();
    MarkOfflineFoldersInTree(); // the selected folder may have been listed just now
    if (m_busy || !m_tabs)
        return;

    if (FolderMode() == 2)
    {
        m_folderModeChoice->SetSelection(0);
        RefreshWindow(m_viewType, SearchText(), false);
        return;
    }

    m_countText->SetLabel(wxEmptyString);

    const wxString path = FilePath::AddPathSeparator(m_dirCtrl->GetPath());
    WatchList watch;
    m_db->SelectFromWatch(watch);
    for (const WatchRec& w : watch)
    {
        if (FilePath::IsSameDir(w.DIR, path) || (FolderMode() == 1 && FilePath::IsSubDir(path, w.DIR)))
        {
            AddTabBrowserPage(path);
            ShowSelectedMovie(); // also when that folder's tab was open already
            return;
        }
    }
    CloseOpenTab();
}

void frmMain::OnChoiceSubfolderSelected(wxCommandEvent&)
{
    AddTabBrowserPage(m_dirCtrl->GetPath());
    RefreshWindow(m_viewType, SearchText(), false);
}

void frmMain::OnChoiceSortMovieSelected(wxCommandEvent&)
{
    const int key = m_sortChoice->GetSelection();
    if (key == m_sortKey)
        return;
    m_sortKey = key;
    RefreshWindow(m_viewType, SearchText(), false);
}

void frmMain::OnComboboxSearchSelected(wxCommandEvent&)
{
    const int count = static_cast<int>(m_searchCombo->GetCount());
    if (count > 0 && m_searchCombo->GetSelection() == count - 1)
    {
        m_searchCombo->Clear();
        m_searchCombo->Append(_("(clear history)"));
        m_searchCombo->SetValue(wxEmptyString);
    }
}

void frmMain::OnButtonSearchClick(wxCommandEvent&)
{
    SearchKeyword();
}

void frmMain::ShowTreeFolder(const wxString& folder)
{
    RefreshOfflineFolders();
    m_dirCtrl->SetPath(folder);
    // A folder made after its parent was read: the parent is read again.
    if (!FilePath::IsSameDir(m_dirCtrl->GetPath(), folder) && wxDirExists(folder))
    {
        RefreshTreeFolders({FilePath::AddPathSeparator(m_dirCtrl->GetPath())});
        m_dirCtrl->SetPath(folder);
    }
    // A gone offline folder gets its item once its parent is listed (a
    // parent without sub-folders is listed without an expansion event).
    if (!FilePath::IsSameDir(m_dirCtrl->GetPath(), folder) &&
        std::binary_search(m_offlineFolders.begin(), m_offlineFolders.end(), FilePath::AddPathSeparator(folder)))
    {
        MarkOfflineFoldersInTree();
        m_dirCtrl->SetPath(folder);
    }
    wxFileName::SetCwd(m_programDir);
}

void frmMain::OnButtonDesktopClick(wxCommandEvent&)
{
    ShowTreeFolder(wxStandardPaths::Get().GetUserDir(wxStandardPaths::Dir_Desktop));
}

void frmMain::OnButtonMydocumentsClick(wxCommandEvent&)
{
    ShowTreeFolder(DataFolder::Get());
}

void frmMain::OnAuinotebookBrowserPageChanged(wxAuiNotebookEvent& event)
{
    event.Skip();
    if (m_busy)
        return;
    const int sel = event.GetSelection();
    if (sel < 0 || sel >= static_cast<int>(m_notebook->GetPageCount()))
        return;
    {
        BusyFlag busy(m_busy);
        ShowTreeFolder(m_notebook->GetPageText(sel));
    }
    RefreshWindow(m_viewType, SearchText(), false);
}

void frmMain::OnAuinotebookBrowserPageClose(wxAuiNotebookEvent& event)
{
    const int sel = event.GetSelection();
    if (sel >= 0 && sel == m_notebook->GetSelection())
        m_tabs->ReleaseBrowserTabId(m_notebook->GetPage(sel)->GetId());
    event.Skip();
}

void frmMain::UpdateListState()
{
    if (!m_tabs || !m_emptyHint)
        return;
    KeepTabStripOutOfFocus();
    const wxString folder = m_tabs->GetActiveBrowerTabFolderName();
    const int mode = FolderMode();
    const wxSimpleHtmlListBox* page = m_tabs->GetBrowserTabPage(m_tabs->GetActiveBrowserTabId());

    // The title names what is listed; during a run it carries the run's progress.
    if (!m_runActive)
    {
        const wxString modeName = m_folderModeChoice->GetString(mode < 0 ? 0 : mode);
        if (folder.empty())
            SetTitle(_("Reel Shelf"));
        else if (mode == 2)
            SetTitle(wxString::Format(_("All watch folders - %s"), _("Reel Shelf")));
        else
            SetTitle(wxString::Format("%s (%s) - %s", folder, modeName, _("Reel Shelf")));
    }

    if (!m_runActive)
        m_cataloguing = false; // its run has ended

    wxString hint;
    bool cataloguing = false;
    if (!m_catalogueProblem.empty())
    {
        hint = m_catalogueProblem + "\n\n" + _("Reelshelf tries again when you add a watch folder.");
    }
    else if (m_watchFolders.empty())
    {
        hint = _("There are no watch folders yet.\n\n"
                 "To add one, choose a folder with movies in the tree on the left and then\n"
                 "Folders > Create Thumbnail, or use Folders > Edit watch folder.");
    }
    else if (!page)
    {
        const wxString tree = m_dirCtrl->GetPath();
        // A folder registered just now has no tab until its scan opens one.
        const wxString watched = tree.empty() ? wxString() : WatchFolderHint(tree, &cataloguing);
        if (!watched.empty())
            hint = watched;
        else if (tree.empty())
            hint = _("Choose a watch folder in the tree on the left to list its movies.");
        else if (FindWatchFolder(tree))
            hint = wxString::Format(_("%s has no movies."), tree);
        else
            hint = wxString::Format(_("%s is not a watch folder.\n\n"
                                      "Choose a watch folder in the tree on the left, or add this one\n"
                                      "with Folders > Create Thumbnail."),
                                    tree);
    }
    else if (page->GetItemCount() == 0)
    {
        const wxString keyword = wxString(SearchText()).Trim(true).Trim(false);
        const wxString where = mode == 2 ? _("The watch folders") : folder;
        const wxString watched = mode == 2 || !keyword.empty() ? wxString() : WatchFolderHint(folder, &cataloguing);
        if (!keyword.empty())
            hint = wxString::Format(_("No movie in %s matches the filter \"%s\"."), where, keyword);
        else if (!watched.empty())
            hint = watched;
        else if (mode == 0)
            hint = wxString::Format(_("%s has no movies.\n\n"
                                      "Movies in the folders below it are listed with \"sub folders\"."),
                                    where);
        else
            hint = wxString::Format(_("%s has no movies."), where);
    }

    if (cataloguing)
        m_countText->SetLabel(wxEmptyString); // not known until the folder has been read
    const bool showHint = !hint.empty();
    // Laid out only when the hint comes, goes or changes: the panel holds
    // nothing else, and each end of a run asks this twice.
    if (m_emptyHint->IsShown() != showHint || (showHint && m_emptyHint->GetLabel() != hint))
    {
        if (showHint)
            m_emptyHint->SetLabel(hint);
        m_emptyHint->Show(showHint);
        m_notebook->Show(!showHint);
        m_listPanel->Layout();
    }
}

void frmMain::OpenScannedFolder(const wxString& folder)
{
    if (folder.empty() || !m_tabs)
        return;
    const wxString root = FilePath::AddPathSeparator(folder);
    const bool images = m_settings->Model().GetManageImage();
    // The folder itself when it lists movies, else the first watch folder
    // below it that does (an added tree's top folder often holds none).
    wxString open;
    WatchList watch;
    m_db->SelectFromWatch(watch);
    wxArrayString candidates;
    candidates.Add(root);
    for (const WatchRec& w : watch)
        if (!FilePath::IsSameDir(w.DIR, root) && FilePath::IsSubDir(root, w.DIR))
            candidates.Add(w.DIR);
    for (const wxString& c : candidates)
    {
        MovieList list;
        m_db->SelectFromMovie(list, c, wxString(), m_sortKey, false, images);
        if (!list.empty())
        {
            open = c;
            break;
        }
    }
    if (open.empty())
        open = root;
    m_folderModeChoice->SetSelection(0);
    {
        BusyFlag busy(m_busy); // the tree's own handler would open the tab a second time
        ShowTreeFolder(open);
    }
    AddTabBrowserPage(open);
    RefreshWindow(m_viewType, SearchText(), false);
}

void frmMain::ShowFolderFromOutside(const wxString& folder)
{
    if (IsIconized())
        Iconize(false);
    Show();
    Raise();
    if (folder.empty() || !wxDirExists(folder))
        return;
    if (FolderMode() == 2)
        m_folderModeChoice->SetSelection(0);
    ShowTreeFolder(folder);
}
