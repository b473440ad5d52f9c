// The settings and watch-folder windows, opened from the main window.
#include "DataRecordParser.h"
#include "frmconfig.h"
#include "frmmain.h"
#include "frmwatchfolders.h"

#include <wx/config.h>

#include <unistd.h>

#include <vector>

void frmMain::OnMenuitemCommonSettingClick(wxCommandEvent&)
{
    m_settings->Show(true);
    m_settings->Raise();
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
