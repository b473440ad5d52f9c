// The settings and watch-folder windows, opened from the main window.
#include "Catalogue.h"
#include "DataRecordParser.h"
#include "FilePath.h"
#include "LibraryEngine.h"
#include "MessageBox.h"
#include "frmconfig.h"
#include "frmmain.h"
#include "frmwatchfolders.h"

#include <wx/config.h>
#include <wx/treebase.h>

#include <unistd.h>

#include <algorithm>
#include <vector>

void frmMain::OnMenuitemCommonSettingClick(wxCommandEvent&)
{
    m_settings->Show(true);
    m_settings->Raise();
}

bool frmMain::SwitchCatalogue()
{
    // The engine and its children write through the catalogue in use.
    if (m_runActive || m_busy)
    {
        ShowMessageBox(_("The catalogue cannot be changed while thumbnails are being made or folders scanned. "
                         "Stop the run or wait for its end, then apply the change again."),
                       _("Reel Shelf"), wxOK | wxICON_EXCLAMATION, m_settings);
        return false;
    }
    // Kept at once: a command-line update started now uses the same catalogue.
    m_settings->WriteConfig(m_config.get());
    m_config->Flush();

    StopFolderWatch();
    StopLiveChanges();
    CloseWatchFolderWindows();
    CloseOpenTab(); // it lists the old catalogue's rows
    m_engine.reset();
    m_settings->SetDatabase(nullptr);
    delete m_db;
    m_db = nullptr;
    OpenChosenCatalogue(m_settings, wxString());
    m_db->SelectFromWatch(m_watchFolders);

    // The folder in the tree when it is one of the new catalogue's watch
    // folders, else the first of them that lists movies.
    const wxString tree = m_dirCtrl->GetPath();
    const bool watched = std::any_of(m_watchFolders.begin(), m_watchFolders.end(),
                                     [&](const WatchRec& w) { return FilePath::IsSameDir(w.DIR, tree); });
    const wxString first = watched ? wxString() : FirstWatchFolderToOpen();
    if (!first.empty())
        ShowTreeFolder(first);
    wxTreeEvent listIt; // the tree may already be there: no event of its own
    OnGenericdirctrlSelChanged(listIt);
    StartFolderWatch();
    StartLiveChanges();
    UpdateListState();
    return true;
}

void frmMain::OnSettingsRemakeThumbnails(wxCommandEvent&)
{
    if (m_runActive)
    {
        // The running jobs keep the style they began with; the new one follows the run.
        if (!m_remakeDeferred)
        {
            m_remakeDeferred = true;
            Bind(wxEVT_IDLE, &frmMain::OnIdleRemakeAfterRun, this);
        }
        return;
    }
    // The new size and count take effect now: the list shows the new style
    // folder, and the run makes what is missing there.
    ApplyThumbStyle();
    RefreshWindow(m_viewType, SearchText(), false);
    wxCommandEvent press(wxEVT_BUTTON, ID_BUTTON_CREATE_THUMBNAIL);
    press.SetEventObject(m_createThumbButton);
    GetEventHandler()->ProcessEvent(press);
}

void frmMain::OnIdleRemakeAfterRun(wxIdleEvent& event)
{
    event.Skip();
    if (m_runActive)
        return;
    Unbind(wxEVT_IDLE, &frmMain::OnIdleRemakeAfterRun, this);
    m_remakeDeferred = false;
    wxQueueEvent(this, new wxCommandEvent(wxEVT_MENU, frmConfig::ID_REMAKE_THUMBNAILS));
}

void frmMain::OnMenuitemInitializeSettingClick(wxCommandEvent&)
{
    // Ends at once, so that nothing we hold is written back to the store.
    if (frmConfig::InitializeSetting(m_config.get(), this))
        _exit(0);
}

void frmMain::OnMenuitemEditWatchFolderClick(wxCommandEvent&)
{
    const auto& style = DataRecordParser::m_style_movie;
    auto* window = new frmWatchFolders(this, m_db, m_dirCtrl->GetPath(), m_watchFolders, m_config.get(),
                                       &m_settings->Model(), style.width, style.height, style.count);
    ShowWatchStateIn(window);
    // An added folder is watched from now on, and its state shows in the window.
    window->SetWatchListChanged([this] { StartFolderWatch(); });
    // A catalogue that could not be made at start is tried again on each add.
    window->SetCatalogueCheck([this, window] { return EnsureCatalogue(window); });
    window->Show(true);
}

void frmMain::CloseWatchFolderWindows()
{
    // They hold our catalogue and store: gone before those are.
    std::vector<wxWindow*> windows;
    for (wxWindowList::compatibility_iterator node = GetChildren().GetFirst(); node; node = node->GetNext())
        if (dynamic_cast<frmWatchFolders*>(node->GetData()))
            windows.push_back(node->GetData());
    for (wxWindow* w : windows)
        delete w;
}
