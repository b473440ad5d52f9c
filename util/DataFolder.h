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

// Resolve(), Set(), and create the data and temporary folders when missing.
wxString Init();
}
