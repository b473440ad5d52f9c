// The window as the user left it: position, size, sashes, sort order, search
// history and the folder shown in the tree.
#include "Catalogue.h"
#include "SortMovie.h"
#include "Util.h"
#include "frmmain.h"

#include <wx/app.h>
#include <wx/config.h>
#include <wx/display.h>
#include <wx/filename.h>
#include <wx/treectrl.h>

namespace
{
constexpr int kMaxHistory = 3;

wxString HistoryKey(int i)
{
    return wxString::Format("SearchKeyword#%d", i);
}
}

void frmMain::ReadConfig(wxConfigBase* config)
{
    const int x = config->ReadLong("x", -1);
    const int y = config->ReadLong("y", -1);
    const int width = config->ReadLong("width", -1);
    const int height = config->ReadLong("height", -1);
    SetSize(x, y, wxDefaultCoord, wxDefaultCoord, wxSIZE_USE_EXISTING);
    SetSize(wxDefaultCoord, wxDefaultCoord, width, height, wxSIZE_USE_EXISTING);
    KeepOnDisplay();

    config->ReadLong("ViewType", 1);
    m_viewType = 1;

    const int activeTab = config->ReadLong("ActiveTab", -1);
    if (activeTab >= 0 && activeTab < static_cast<int>(m_notebook->GetPageCount()))
        m_notebook->SetSelection(activeTab);

    // Special orders (duplicates, counts, views) are never restored.
    int key = config->ReadLong("SortMovieKey", 0);
    const wxArrayString labels = SortMovie::GetSortLabelKeys(true);
    if (key < 0 || key >= static_cast<int>(m_sortChoice->GetCount()) || labels[key].StartsWith("*"))
        key = 0;
    m_sortChoice->SetSelection(key);
    m_sortKey = key;

    m_outerSplitter->SetSashPosition(config->ReadLong("SashPosition", kDefaultTreeWidth));
    m_detailHeight = config->ReadLong("SashPositionH", 278);
    m_innerSplitter->SetSashPosition(GetSize().y - m_detailHeight);

    m_folderModeChoice->SetSelection(0);

    const int count = std::min<int>(config->ReadLong("SerchKeywordCounts", 0), kMaxHistory);
    m_searchCombo->Clear();
    m_searchCombo->Append(_("(clear history)"));
    for (int i = count - 1; i >= 0; --i)
    {
        const wxString keyword = config->Read(HistoryKey(i), wxString());
        if (!keyword.empty())
            m_searchCombo->Insert(keyword, 0);
    }

    wxString treeDir = config->Read("SelectedTreeDir", wxString());
    // No folder chosen yet (the tree starts on the root): the watch folders
    // are what there is to see, also those registered from the command line.
    if (treeDir.empty() || treeDir == "/")
    {
        const wxString first = FirstWatchFolderToOpen();
        if (!first.empty())
            treeDir = first;
    }
    wxTheApp->Yield(true);
    if (!treeDir.empty())
    {
        ShowTreeFolder(treeDir);
        // The tree is not on screen yet: its folder is scrolled into view once it is.
        m_dirCtrl->GetTreeCtrl()->Bind(wxEVT_PAINT, &frmMain::OnTreeFirstPaint, this);
    }
    wxFileName::SetCwd(m_programDir);
}

void frmMain::OnTreeFirstPaint(wxPaintEvent& event)
{
    event.Skip();
    wxTreeCtrl* tree = m_dirCtrl->GetTreeCtrl();
    tree->Unbind(wxEVT_PAINT, &frmMain::OnTreeFirstPaint, this);
    // Scrolled before the tree is on screen, the toolkit's scroll bar stays at the top.
    CallAfter([this] {
        wxTreeCtrl* t = m_dirCtrl->GetTreeCtrl();
        const wxTreeItemId selected = t->GetSelection();
        if (selected.IsOk())
            t->EnsureVisible(selected);
    });
}

wxString frmMain::FirstWatchFolderToOpen()
{
    if (m_watchFolders.empty())
        return wxString();
    for (const WatchRec& w : m_watchFolders)
        if (m_db->SummariseRows(w.DIR, false).rows > 0)
            return w.DIR;
    return m_watchFolders.front().DIR;
}

void frmMain::KeepOnDisplay()
{
    // The display the window is on, else the primary one.
    int display = wxDisplay::GetFromWindow(this);
    if (display == wxNOT_FOUND)
        display = 0;
    const wxRect area = wxDisplay(static_cast<unsigned>(display)).GetClientArea();
    const wxRect now = GetRect();
    const ScreenRect was{now.x, now.y, now.width, now.height};
    const ScreenRect fit = FitRectInArea(was, {area.x, area.y, area.width, area.height});
    if (!(fit == was))
        SetSize(fit.x, fit.y, fit.width, fit.height);
}

void frmMain::WriteConfig(wxConfigBase* config)
{
    const wxPoint pos = GetPosition();
    const wxSize size = GetSize();
    // A maximised or minimised window, or one at the screen's edge, keeps the
    // last normal geometry.
    if (pos.x > 0 && pos.y > 0 && !IsMaximized() && !IsIconized())
    {
        config->Write("x", pos.x);
        config->Write("y", pos.y);
        config->Write("width", size.x);
        config->Write("height", size.y);
    }
    config->Write("SelectedTreeDir", m_dirCtrl->GetPath());
    config->Write("ActiveTab", m_notebook->GetSelection());
    config->Write("SortMovieKey", m_sortKey);
    config->Write("SashPosition", m_outerSplitter->GetSashPosition());
    config->Write("SashPositionH", size.y - m_innerSplitter->GetSashPosition());
    config->Write("ViewSubdirs", FolderMode());

    const int keywords = static_cast<int>(m_searchCombo->GetCount()) - 1;
    config->Write("SerchKeywordCounts", std::max(keywords, 0));
    for (int i = 0; i < keywords; ++i)
        config->Write(HistoryKey(i), m_searchCombo->GetString(i));
    config->Write("ViewType", m_viewType);
}

void frmMain::OnSize(wxSizeEvent& event)
{
    event.Skip();
    if (m_innerSplitter)
        m_innerSplitter->SetSashPosition(GetSize().y - m_detailHeight);
}

void frmMain::OnSplitterwindow2SashPosChanged(wxSplitterEvent& event)
{
    event.Skip();
    if (m_innerSplitter)
        m_detailHeight = GetSize().y - event.GetSashPosition();
}
