/*
 * Turns a player path, a movie and a start time into a running child process. The executable's
 * name selects a family, the family decides the option words, and PlayerArgv puts player, option
 * and movie together for LaunchArgv. InvokePlayer and PlayerProcess point at each other while the
 * player runs. Whichever goes first clears the other's pointer, so neither one follows a pointer
 * to a deleted object.
 */
#include "InvokePlayer.h"

#include "Launch.h"
#include "Util.h"

#include <wx/filename.h>
#include <wx/process.h>
#include <wx/utils.h>

PlayerFamily ClassifyPlayer(const wxString& playerPath)
{
    wxFileName fn(playerPath);
    wxString name = AsciiLower(fn.GetFullName());
    // The suffix is cut before the comparison and the whole remaining name has to match:
    // "/opt/MPV.exe" becomes "mpv", while "mpv-beta" falls through to Other.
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
        {"vlc", PlayerFamily::Vlc},           {"celluloid", PlayerFamily::Celluloid},
    };
    for (const auto& f : families)
        if (name == f.name)
            return f.family;
    return PlayerFamily::Other;
}

const wxArrayString& KnownDesktopPlayers()
{
    static const wxArrayString players = [] {
        wxArrayString a;
        for (const char* name : {"mpv", "vlc", "celluloid", "smplayer", "mplayer"})
            a.Add(name);
        return a;
    }();
    return players;
}

wxArrayString FirstStartPlayers(const std::function<bool(const wxString&)>& isInstalled)
{
    wxArrayString found;
    // The size test comes first, so isInstalled is no longer asked once two players are found. The
    // result has two entries in every case: with vlc alone it is "vlc" and an empty string.
    for (const wxString& name : KnownDesktopPlayers())
        if (found.size() < 2 && isInstalled(name))
            found.Add(name);
    if (found.empty())
        found.Add("xdg-open");
    if (found.size() < 2)
        found.Add(wxString());
    return found;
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
        // FromCDouble writes a decimal point in every locale, so 95.5 becomes "95.500000" even
        // where the desktop uses a comma.
        words.Add(wxString::FromCDouble(seconds, 6));
        break;
    case PlayerFamily::MPlayerC:
        words.Add("-start");
        // This family takes whole milliseconds, so 95.5 seconds becomes "95500".
        words.Add(wxString::Format("%d", static_cast<int>(seconds * 1000)));
        break;
    case PlayerFamily::Mpv:
        words.Add("--start=" + wxString::FromCDouble(seconds, 6));
        break;
    case PlayerFamily::Vlc:
        words.Add("--start-time=" + wxString::FromCDouble(seconds, 6));
        break;
    case PlayerFamily::Celluloid: // handed on to its mpv
        words.Add("--mpv-start=" + wxString::FromCDouble(seconds, 6));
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

// Outlives its InvokePlayer when the player goes on running; the end of the
// child (reaped by wx in the same step) clears the owner's hold on the pid.
class PlayerProcess : public wxProcess
{
public:
    explicit PlayerProcess(InvokePlayer* owner) : m_owner(owner) {}
    void Release() { m_owner = nullptr; }
    void OnTerminate(int, int) override
    {
        // The owner must drop its pointer before this object goes; after Release there is no owner
        // left to tell.
        if (m_owner)
            m_owner->m_process = nullptr;
        // Overriding OnTerminate replaces the base class's own clean-up, so the object has to
        // delete itself here.
        delete this;
    }

private:
    InvokePlayer* m_owner;
};

InvokePlayer::InvokePlayer(const wxString& player, const wxString& moviePath, const wxArrayString& option)
{
    wxString program = player;
    wxFileName fn(player);
    // The child starts in the movie's folder, where "bin/mpv" would point somewhere else, so it is
    // made absolute first. A bare name such as "mpv" is passed on unchanged.
    if (player.Find('/') != wxNOT_FOUND && !fn.IsAbsolute())
    {
        fn.MakeAbsolute();
        program = fn.GetFullPath();
    }
    m_process = new PlayerProcess(this);
    // A folder the child cannot enter would be reported from inside the fork.
    const wxString folder = wxFileName(moviePath).GetPath();
    m_pid = LaunchArgv(PlayerArgv(program, moviePath, option), m_process,
                       wxFileName::DirExists(folder) ? folder : wxString());
    // Without a child no end will be reported, so the process object is deleted here. The null
    // pointer makes IsRunning false and keeps the destructor from signalling anything.
    if (m_pid <= 0)
    {
        delete m_process;
        m_process = nullptr;
    }
}

InvokePlayer::~InvokePlayer()
{
    if (!m_process)
        return;
    // Not yet reaped: the pid is still our child's, even as a zombie.
    m_process->Release();
    // The process object stays alive and deletes itself once the end is reported. Release had to
    // come first, or OnTerminate would write into an InvokePlayer that no longer exists.
    wxKill(m_pid, wxSIGKILL);
    wxMilliSleep(100);
}

// Afterwards the destructor finds no process and leaves the player running; the pid is forgotten
// as well.
void InvokePlayer::Detach()
{
    if (m_process)
        m_process->Release();
    m_process = nullptr;
    m_pid = -1;
}
