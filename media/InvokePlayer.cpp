#include "InvokePlayer.h"

#include "Launch.h"

#include <wx/filename.h>
#include <wx/process.h>
#include <wx/utils.h>

PlayerFamily ClassifyPlayer(const wxString& playerPath)
{
    wxFileName fn(playerPath);
    wxString name = fn.GetFullName().Lower();
    if (name.EndsWith(".exe"))
        name.RemoveLast(4);
    static const struct
    {
        const char* name;
        PlayerFamily family;
    } families[] = {
        {"smplayer", PlayerFamily::SMPlayer}, {"gmplayer", PlayerFamily::GMPlayer},
        {"mplayerc", PlayerFamily::MPlayerC}, {"mplayer", PlayerFamily::MPlayer},
        {"r-irazoz", PlayerFamily::RIrazoz},  {"mpv", PlayerFamily::Mpv},
        {"vlc", PlayerFamily::Vlc},
    };
    for (const auto& f : families)
        if (name == f.name)
            return f.family;
    return PlayerFamily::Other;
}

bool EndsPreviousPlayer(PlayerFamily family)
{
    return family != PlayerFamily::Other && family != PlayerFamily::SMPlayer;
}

bool ShowsStartInStatus(PlayerFamily family)
{
    return EndsPreviousPlayer(family) && family != PlayerFamily::RIrazoz;
}

wxArrayString StartOptionWords(PlayerFamily family, double seconds)
{
    wxArrayString words;
    switch (family)
    {
    case PlayerFamily::GMPlayer:
    case PlayerFamily::MPlayer:
        words.Add("-ss");
        words.Add(wxString::FromCDouble(seconds, 6));
        break;
    case PlayerFamily::MPlayerC:
        words.Add("-start");
        words.Add(wxString::Format("%d", static_cast<int>(seconds * 1000)));
        break;
    case PlayerFamily::Mpv:
        words.Add("--start=" + wxString::FromCDouble(seconds, 6));
        break;
    case PlayerFamily::Vlc:
        words.Add("--start-time=" + wxString::FromCDouble(seconds, 6));
        break;
    default:
        break;
    }
    return words;
}

wxArrayString PlayerArgv(const wxString& player, const wxString& moviePath, const wxArrayString& option)
{
    wxArrayString argv;
    argv.Add(player);
    for (const wxString& w : option)
        argv.Add(w);
    argv.Add(moviePath);
    return argv;
}

wxString PlayerDisplayCommand(const wxString& player, const wxString& moviePath, const wxArrayString& option)
{
    return "\"" + player + "\" " + wxJoin(option, ' ', 0) + " \"" + moviePath + "\"";
}

InvokePlayer::InvokePlayer(const wxString& player, const wxString& moviePath, const wxArrayString& option)
{
    m_pid = LaunchArgv(PlayerArgv(player, moviePath, option));
}

InvokePlayer::~InvokePlayer()
{
    if (m_pid > 0 && wxProcess::Exists(static_cast<int>(m_pid)))
    {
        wxKill(m_pid, wxSIGKILL);
        wxMilliSleep(100);
    }
}
