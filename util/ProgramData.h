#pragma once

#include <wx/string.h>

// The program's read-only data files (images, template catalogue, manual,
// message catalogue). A build keeps them in the program folder beside the
// executable; an installed program finds them under <prefix>/share, apart
// from its program folder in <prefix>/lib/reelshelf.
namespace ProgramData
{
// The data folder for a program folder, with a trailing separator.
wxString FolderFor(const wxString& programFolder);
// The folder holding <lang>/ (or <lang>/LC_MESSAGES/) message catalogues.
wxString LocaleFolderFor(const wxString& programFolder);

// Set once at start-up; until then files are named relative to the working folder.
void SetFolder(const wxString& folder);
// A data file's path.
wxString File(const wxString& name);
}
