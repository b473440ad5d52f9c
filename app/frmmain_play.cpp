// Playing the selected movie, and the commands that hand work to other
// programs: file manager, manual, web pages, About.
#include "DataRecordParser.h"
#include "DbAccessor.h"
#include "FilePath.h"
#include "Exec.h"
#include "InvokePlayer.h"
#include "Launch.h"
#include "MessageBox.h"
#include "Util.h"
#include "frmabout.h"
#include "frmconfig.h"
#include "frmmain.h"

#include <wx/datetime.h>
#include <wx/filename.h>

#ifndef REELSHELF_SUPPORT_URL
#define REELSHELF_SUPPORT_URL "https://reelshelf.example.org/support/"
#endif
#ifndef REELSHELF_UPDATE_URL
#define REELSHELF_UPDATE_URL "https://reelshelf.example.org/update/"
#endif

const char* const frmMain::kManualFile = "manual.html";

wxString frmMain::SupportUrl()
{
    return wxString(REELSHELF_SUPPORT_URL) + "product.htm?k=reelshelf";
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

    const PlayerFamily family = ClassifyPlayer(player);
    if (EndsPreviousPlayer(family))
        m_player.reset();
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
    // Ask the desktop's file manager to show the file selected; without one
    // that answers, open the movie's folder.
    wxArrayString argv;
    for (const char* a : {"dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.FileManager1",
                          "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1.ShowItems"})
        argv.Add(a);
    argv.Add("array:string:" + wxFileName::FileNameToURL(movie));
    argv.Add("string:");
    if (ExecArgv(argv, nullptr, nullptr) != 0)
        OpenWithDesktop(wxFileName(movie).GetPath());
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
    OpenWithDesktop(FilePath::Combine(m_programDir, kManualFile));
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
