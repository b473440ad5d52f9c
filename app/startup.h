#pragma once

#include <wx/arrstr.h>
#include <wx/string.h>

class SettingsModel;
class wxConfigBase;

namespace startup
{
// The folder name of a development build's output; a program started from
// inside it runs from the folder above, where the data files lie.
extern const char* const kBuildOutputFolder;

// The program folder for an executable path: its folder (trailing separator
// kept), with every "<separator><kBuildOutputFolder>" removed.
wxString ProgramFolderFor(const wxString& executablePath);

// Loads the "Reelshelf" message catalogues (messages::Load): the built-in
// English under the system language's from <programDir>/<lang>/ when we ship
// it, so no text key is ever shown raw. Returns the language shown first.
wxString LoadMessageCatalogue(const wxString& programDir);

// Makes the first two installed desktop players (mpv, vlc, celluloid,
// smplayer, mplayer on PATH) the model's defaults for players 1 and 2, and
// stores them at once when the store names no player yet, so the choice
// stays when other players are installed later.
void UseInstalledPlayers(wxConfigBase* config, SettingsModel& model);

// Points the data files at the program folder (a build) or the installed
// share folders; returns the folder to load message catalogues from.
wxString UseProgramData(const wxString& programFolder);

// The first argument that is not an option, made absolute against the
// current folder; empty when there is none.
wxString FolderArgument(int argc, const wxArrayString& argv);
}
