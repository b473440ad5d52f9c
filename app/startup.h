#pragma once

#include <wx/arrstr.h>
#include <wx/string.h>

namespace startup
{
// The folder name of a development build's output; a program started from
// inside it runs from the folder above, where the data files lie.
extern const char* const kBuildOutputFolder;

// The program folder for an executable path: its folder (trailing separator
// kept), with every "<separator><kBuildOutputFolder>" removed.
wxString ProgramFolderFor(const wxString& executablePath);

// Loads the "Reelshelf" message catalogue from <programDir>/<lang>/: the
// system language when we ship it, English otherwise (also under C/POSIX), so
// no text key is ever shown raw. Returns the language loaded, or empty.
wxString LoadMessageCatalogue(const wxString& programDir);

// The first argument that is not an option, made absolute against the
// current folder; empty when there is none.
wxString FolderArgument(int argc, const wxArrayString& argv);
}
