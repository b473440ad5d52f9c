// Playing the selected movie, and the commands that hand work to other
// programs: file manager, manual, web pages, About.
#include "DataRecordParser.h"
#include "Catalogue.h"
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
#include <wx/process.h>
#include <wx/weakref.h>

#include <functional>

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
    if (m_player->GetPid() <= 0)
    {
        // Not a play: the count and the date stay as they were.
        SetStatus(wxString::Format(_("The player %s could not be started: %s was not played."), player, path));
        return;
    }
    if (settings.GetUseViewCounter())
    {
        // A server that is gone gets the play when it is back.
        const wxString date = wxDateTime::Now().Format("%Y-%m-%d %H:%M:%S");
        if (!KeepUntilServerBack(m_db->ViewCountUp(path), [path](Catalogue& db) { return db.ViewCountUp(path); }))
            m_db->UpdateViewDate(path, date);
        else
            KeepUntilServerBack(Catalogue::kUnreachable,
                                [path, date](Catalogue& db) { return db.UpdateViewDate(path, date); });
    }
}

void frmMain::OnMenuitemPlayMovieClick(wxCommandEvent&)
{
    PlayMovie(0);
}

void frmMain::SayNoMovieSelected()
{
    ShowMessageBox(_("Select one of media files."), _("Message"), wxOK | wxICON_WARNING, this);
}

namespace
{
// xdg-open's end. Its output is not taken: a browser it runs in its place
// may write without end and must never stall on a full pipe.
class DesktopOpen : public wxProcess
{
public:
    explicit DesktopOpen(std::function<void(int status)> failed) : m_failed(std::move(failed)) {}
    void OnTerminate(int, int status) override
    {
        if (status != 0 && m_failed)
            m_failed(status);
        delete this;
    }

private:
    std::function<void(int)> m_failed;
};
}

wxString frmMain::DesktopOpenFailure(const wxString& target, int status)
{
    // xdg-open's exit statuses.
    wxString why;
    switch (status)
    {
    case 2:
        why = _("it does not exist");
        break;
    case 3:
        why = _("no program to open it was found");
        break;
    case 4:
        why = _("the program that should open it failed");
        break;
    default:
        why = _("the desktop could not open it");
        break;
    }
    return wxString::Format(_("%s was not opened: %s (xdg-open ended with status %d)."), target, why, status);
}

void frmMain::OpenWithDesktopTold(const wxString& target)
{
    wxWeakRef<frmMain> self(this); // the window may be gone by the time xdg-open ends
    auto* process = new DesktopOpen([self, target](int status) {
        if (self)
            self->SetStatus(DesktopOpenFailure(target, status));
    });
    wxArrayString argv;
    argv.Add("xdg-open");
    argv.Add(target);
    if (LaunchArgv(argv, process) <= 0)
    {
        delete process;
        SetStatus(wxString::Format(_("%s was not opened: xdg-open could not be started."), target));
    }
}

void frmMain::OpenMovieFolder()
{
    const wxString folder = m_dirCtrl->GetPath();
    if (!folder.empty())
        OpenWithDesktopTold(folder);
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
    OpenWithDesktopTold(ProgramData::File(kManualFile));
}

void frmMain::OnMenuitemSupportClick(wxCommandEvent&)
{
    if (!SupportUrl().empty())
        OpenWithDesktopTold(SupportUrl());
}

void frmMain::OnMenuitemUpdateClick(wxCommandEvent&)
{
    const wxString url = UpdateUrl(*m_version);
    if (!url.empty())
        OpenWithDesktopTold(url);
}

void frmMain::OnAboutClick(wxCommandEvent&)
{
    m_about = new frmAbout(this, *m_version, ID_FRMABOUT, _("frmAbout"), wxDefaultPosition, wxSize(400, 300),
                           wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxRESIZE_BORDER);
    m_about->Show(true);
}
