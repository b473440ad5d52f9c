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

// Build settings (CMake cache): the whole support address with its product
// code, and the update page's base address.
#ifndef REELSHELF_SUPPORT_URL
#define REELSHELF_SUPPORT_URL "https://reelshelf.example.org/support/product.htm?k=reelshelf"
#endif
#ifndef REELSHELF_UPDATE_URL
#define REELSHELF_UPDATE_URL "https://reelshelf.example.org/reelshelf/album-update/"
#endif

const char* const frmMain::kManualFile = "manual.html";

wxString frmMain::SupportUrl()
{
    return wxString(REELSHELF_SUPPORT_URL);
}

wxString frmMain::UpdateUrl(const AppVersion& version)
{
    return wxString(REELSHELF_UPDATE_URL) + "?app=linux&ver=" + version.GetRegString();
}

void frmMain::PlayMovie(double seconds)
{
    const wxString path = GetSelectedMoviePath();
    const wxString timeText = DataRecordParser::ParseLength(wxString::Format("%d", static_cast<int>(seconds)));
    if (path.empty() || !wxFileName::FileExists(path))
    {
        ShowMessageBox(_("File not exist."), _("Error"), wxOK | wxICON_ERROR, this);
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

void frmMain::OpenMovieFolder()
{
    OpenWithDesktop(m_dirCtrl->GetPath());
}

void frmMain::OpenMovieFolderAndSelect()
{
    const wxString movie = GetSelectedMoviePath();
    if (movie.empty())
    {
        OpenMovieFolder();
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
    OpenWithDesktop(SupportUrl());
}

void frmMain::OnMenuitemUpdateClick(wxCommandEvent&)
{
    OpenWithDesktop(UpdateUrl(*m_version));
}

void frmMain::OnAboutClick(wxCommandEvent&)
{
    m_about = new frmAbout(this, *m_version, ID_FRMABOUT, _("frmAbout"), wxDefaultPosition, wxSize(400, 300),
                           wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxRESIZE_BORDER);
    m_about->Show(true);
}
