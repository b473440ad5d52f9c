#pragma once

#include <wx/arrstr.h>
#include <wx/string.h>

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
};

PlayerFamily ClassifyPlayer(const wxString& playerPath);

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

// A started player. Destroying it ends that process (not its children) when
// it still runs.
class InvokePlayer
{
public:
    InvokePlayer(const wxString& player, const wxString& moviePath, const wxArrayString& option);
    ~InvokePlayer();
    InvokePlayer(const InvokePlayer&) = delete;
    InvokePlayer& operator=(const InvokePlayer&) = delete;

    // -1 before the start, 0 when the start failed.
    long GetPid() const { return m_pid; }
    // Lets the player outlive this object (players go on after we exit).
    void Detach() { m_pid = -1; }

private:
    long m_pid = -1;
};
