#pragma once

#include "Catalogue.h"

#include <wx/string.h>

// A whole catalogue copied into another store: rows with their user data,
// watch folders and strips, then checked.
namespace catalogue
{
struct CopyResult
{
    bool ok = false;
    // What was done, or why nothing (or not all) was: for the user.
    wxString message;
    int rows = 0;
    int watches = 0;
    int strips = 0; // strip frames (one JPEG each)
    wxString checksum;
};

// The user data (score, plays, view date, comments, note) of every row, by
// path, as 16 hex digits; rows receives the number of rows.
wxString UserDataChecksum(Catalogue& db, int* rows = nullptr);

// Copies source into the catalogue at target: a postgresql:// URI or a file
// path (a missing file is made from templatePath). A target that holds any
// row, watch folder or strip is refused before anything is written. Strips
// come from the server's table or from the files under sourceThumbRoot, and
// go to the server's table or to files under targetThumbRoot (an existing
// file is kept: its name is its content id). The copy is then read back:
// counts and the user data checksum must match.
CopyResult CopyCatalogue(Catalogue& source, const wxString& sourceThumbRoot, const wxString& target,
                         const wxString& targetThumbRoot, const wxString& templatePath);
}
