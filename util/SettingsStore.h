#pragma once

#include <wx/string.h>

#include <memory>

class wxFileConfig;

// The per-user settings store (vendor "Quillbrook", application "Reelshelf"):
// $XDG_CONFIG_HOME/Reelshelf/Reelshelf.conf, ~/.config when the variable is
// unset, as wx lays it out for the XDG file layout.
namespace SettingsStore
{
// Where the store lives.
wxString Path();
// Where earlier versions kept it: ~/.Reelshelf.
wxString LegacyPath();

// Moves a store left at the legacy place to Path() when none is there yet.
// True when Path() may be used; false when the move failed and the legacy
// file is still the one to read.
bool MoveLegacyStore();

// Opens the store, first moving a legacy one (once).
std::unique_ptr<wxFileConfig> Open();
}
