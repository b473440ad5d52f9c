#pragma once

#include <wx/arrstr.h>
#include <wx/string.h>

// The album page: what the open tab lists, as a web page that opens from the
// settings information folder with relative thumbnail links.
struct AlbumHeader
{
    wxString folderText; // the tree's folder, or the text for "all folders"
    wxString keyword;    // trailing blanks already dropped; empty for none
    wxString sortLabel;
};

// The page's lines. Each row's absolute thumbnail prefix becomes
// "thum/<style>/" and its cell spacing 2. Header texts are escaped for HTML;
// the rows come escaped from the list builder.
wxArrayString BuildAlbumLines(const AlbumHeader& header, const wxArrayString& rows, const wxString& thumbPrefix,
                              const wxString& styleFolderName);
