#pragma once

#include <wx/arrstr.h>
#include <wx/string.h>

wxString AddSep(const wxString& path);

// The data folder's "temp" sub-folder, with its trailing separator.
wxString TempDir();

size_t ArrayStringAppend(wxArrayString& dst, const wxArrayString& src);
