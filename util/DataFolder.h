#pragma once

#include <wx/string.h>

// The per-user data folder ("Reelshelf" inside the documents folder), shared by
// Reelshelf and Thumbforge so both agree on where the temporary folder lives.
namespace DataFolder
{
// The user's documents folder: the XDG documents folder, else the home folder,
// never the file-system root.
wxString DocumentsFolder();

// DocumentsFolder() joined with "Reelshelf"; does not touch the disk.
wxString Resolve();

// The program-wide value; empty until Set() is called at start-up.
const wxString& Get();
void Set(const wxString& folder);

// Resolve(), Set(), and make the data and temporary folders private (MakePrivate).
wxString Init();

// The data folder holds the catalogue, its lock and the thumbnails: it is the
// user's alone. Creates folder (missing parents as usual) with mode 0700; an
// existing one that belongs to the user loses the rights of group and others
// (one that is someone else's is left as it is). True when folder exists.
bool MakePrivate(const wxString& folder);
}
