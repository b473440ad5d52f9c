#pragma once

#include <wx/bitmap.h>
#include <wx/string.h>

class wxTopLevelWindow;

// Files of the program folder (the working directory). A missing or damaged
// file is not an error: the window simply goes without it.
void SetProgramIcon(wxTopLevelWindow* window);
// Escape closes the window the way its close box does.
void CloseOnEscape(wxTopLevelWindow* window);
wxBitmap LoadProgramImage(const wxString& name, wxBitmapType type = wxBITMAP_TYPE_PNG);
