// Playing the selected movie, and the commands that hand work to other
// programs: file manager, manual, web pages, About.
#include "DataRecordParser.h"
#include "DbAccessor.h"
#include "FilePath.h"
#include "InvokePlayer.h"
#include "Launch.h"
#include "MessageBox.h"
#include "ProgramData.h"
#include "Util.h"
#include "frmabout.h"
#include "frmconfig.h"
#include "frmmain.h"

#include <wx/datetime.h>
#include <wx/filename.h>
#include <wx/menu.h>

// Build settings (CMake cache): the whole support address with its product
// code, and the update page's base address. Empty: the item is left out.
#ifndef REELSHELF_SUPPORT_URL
#define REELSHELF_SUPPORT_URL ""
#endif
#ifndef REELSHELF_UPDATE_URL
#define REELSHELF_UPDATE_URL ""
#endif

const char* const frmMain::kManualFile = "manual.html";

wxString frmMain::SupportUrl()
{
    return wxString(REELSHELF_SUPPORT_URL);
}

wxString frmMain::UpdateUrl(const AppVersion& version)
{
    return UpdateUrl(REELSHELF_UPDATE_URL, version);
}

wxString frmMain::UpdateUrl(const wxString& base, const AppVersion& version)
{
    if (base.empty())
        return wxString();
    return base + "?app=linux&ver=" + version.GetRegString();
}

wxMenu* frmMain::CreateHelpMenu(bool withSupport, bool withUpdate)
{
    auto* menu = new wxMenu;
    menu->Append(ID_MENUITEM_MANUAL, _("&Manual"), wxEmptyString, wxITEM_NORMAL);
    if (withSupport)
        menu->Append(ID_MENUITEM_SUPPORT, _("&Support"), wxEmptyString, wxITEM_NORMAL);
    if (withUpdate)
        menu->Append(ID_MENUITEM_UPDATE, _("&Update"), wxEmptyString, wxITEM_NORMAL);
    menu->AppendSeparator();
    menu->Append(wxID_ABOUT, _("&About"), wxEmptyString, wxITEM_NORMAL);
    return menu;
}

void frmMain::PlayMovie(double seconds)
{
    const wxString path = GetSelectedMoviePath();
    const wxString timeText = DataRecordParser::ParseLength(wxString::Format("%d", static_cast<int>(seconds)));
    if (path.empty())
    {
        SayNoMovieSelected();
        return;
    }
    if (!wxFileName::FileExists(path))
    {
        // A file on a drive that is away is not gone: say which drive to bring back.
        const wxString offline = path.empty() ? wxString() : m_db->GetOfflineWatchFolderOf(path);
        const wxString message =
            offline.empty() ? _("File not exist.")
                            : wxString::Format(_("The drive is offline: the watch folder %s is missing or empty. "
                                                 "Connect the drive that holds it to play %s."),
                                               offline, path);
        ShowMessageBox(message, _("Error"), wxOK | wxICON_ERROR, this);
        return;
    }
    const SettingsModel& settings = m_settings->Model();
    const wxString player = settings.GetMediaPlayerPath(path);
    if (player.empty())
    {
        ShowMessageBox(_("This file is not valid Media file."), _("Reelshelf"), wxOK | wxICON_ERROR, this);
        return;
    }
    if (settings.GetUseViewCounter())
    {
        m_db->ViewCountUp(path);
        m_db->UpdateViewDate(path, wxDateTime::Now().Format("%Y-%m-%d %H:%M:%S"));
    }

    // The player's own path starts it: only the family match ignores letter case.
    const PlayerFamily family = ClassifyPlayer(player);
    if (m_player)
    {
        if (EndsPreviousPlayer(family))
            m_player.reset(); // the newest movie replaces the previous one on screen
        else
            m_player->Detach(); // left running, no longer remembered
    }
    if (ShowsStartInStatus(family))
        m_statusBar->SetStatusText(path + "  " + timeText);
    m_player = std::make_unique<InvokePlayer>(player, path, StartOptionWords(family, seconds));
}

void frmMain::OnMenuitemPlayMovieClick(wxCommandEvent&)
{
    PlayMovie(0);
}

void frmMain::SayNoMovieSelected()
{
    ShowMessageBox(_("Select one of media files."), _("Message"), wxOK | wxICON_WARNING, this);
}

void frmMain::OpenMovieFolder()
{
    const wxString folder = m_dirCtrl->GetPath();
    if (!folder.empty())
        OpenWithDesktop(folder);
}

void frmMain::OpenMovieFolderAndSelect()
{
    const wxString movie = GetSelectedMoviePath();
    if (movie.empty())
    {
        SayNoMovieSelected();
        return;
    }
    // The file manager's answer comes back through the event loop; without
    // one that answers, the movie's folder opens.
    ShowInFileManager(movie);
}

void frmMain::OnMenuitemOpenFolderClick(wxCommandEvent&)
{
    OpenMovieFolder();
}

void frmMain::OnMenuitemOpenMovieFolderClick(wxCommandEvent&)
{
    OpenMovieFolderAndSelect();
}

void frmMain::OnMenuitemManualClick(wxCommandEvent&)
{
    OpenWithDesktop(ProgramData::File(kManualFile));
}

void frmMain::OnMenuitemSupportClick(wxCommandEvent&)
{
    if (!SupportUrl().empty())
        OpenWithDesktop(SupportUrl());
}

void frmMain::OnMenuitemUpdateClick(wxCommandEvent&)
{
    const wxString url = UpdateUrl(*m_version);
    if (!url.empty())
        OpenWithDesktop(url);
}

void frmMain::OnAboutClick(wxCommandEvent&)
{
    m_about = new frmAbout(this, *m_version, ID_FRMABOUT, _("frmAbout"), wxDefaultPosition, wxSize(400, 300),
                           wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxRESIZE_BORDER);
    m_about->Show(true);
}
