#pragma once

#include <wx/arrstr.h>
#include <wx/string.h>

#include <functional>

// Player families we know how to start at a given moment, told apart by the
// executable's base name (with or without ".exe", any letter case).
enum class PlayerFamily
{
    Other,    // started from the beginning, left running
    SMPlayer, // no start option, left running
    GMPlayer, // -ss SECONDS, previous one ended
    MPlayerC, // -start MILLISECONDS, previous one ended
    MPlayer,  // -ss SECONDS, previous one ended
    RIrazoz,  // no start option, previous one ended
    Mpv,      // --start=SECONDS, previous one ended
    Vlc,      // --start-time=SECONDS, previous one ended
    Celluloid, // --mpv-start=SECONDS, previous one ended
};

PlayerFamily ClassifyPlayer(const wxString& playerPath);

// Players offered on a first start, best first: mpv, vlc, celluloid,
// smplayer, mplayer.
const wxArrayString& KnownDesktopPlayers();
// Players 1 and 2 for a first start: the first two known players that
// isInstalled accepts; "xdg-open" for player 1 and nothing for player 2 when
// none (or only one) is there.
wxArrayString FirstStartPlayers(const std::function<bool(const wxString&)>& isInstalled);

// Whether a new play in this family first ends the remembered player.
bool EndsPreviousPlayer(PlayerFamily family);
// Whether the status bar shows the movie and the start time for this family.
bool ShowsStartInStatus(PlayerFamily family);

// The start option's words for this family ("-ss", "95.500000"); empty when
// the family takes none. Passed for every play, also from 0.
wxArrayString StartOptionWords(PlayerFamily family, double seconds);

// The player's argument vector: the player path as given (letter case kept),
// the start option's words, the movie path.
wxArrayString PlayerArgv(const wxString& player, const wxString& moviePath, const wxArrayString& option);

// "\"player\" option \"movie\"" — for logs only; never run through a shell.
wxString PlayerDisplayCommand(const wxString& player, const wxString& moviePath, const wxArrayString& option);

class PlayerProcess;

// A started player. Its end is watched through the event loop; destroying the
// object ends the process (not its children) only while it is still our
// unreaped child, so a pid that has since gone to another process is never
// signalled.
class InvokePlayer
{
public:
    // The player starts in the movie's folder; a relative player path that
    // names a folder is taken from our own working folder.
    InvokePlayer(const wxString& player, const wxString& moviePath, const wxArrayString& option);
    ~InvokePlayer();
    InvokePlayer(const InvokePlayer&) = delete;
    InvokePlayer& operator=(const InvokePlayer&) = delete;

    // -1 before the start, 0 when the start failed; kept after the end.
    long GetPid() const { return m_pid; }
    // Started and its end not yet seen.
    bool IsRunning() const { return m_process != nullptr; }
    // Lets the player outlive this object (players go on after we exit).
    void Detach();

private:
    friend class PlayerProcess;
    long m_pid = -1;
    PlayerProcess* m_process = nullptr; // deletes itself when the player ends
};
