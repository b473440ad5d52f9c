#pragma once

#include <wx/string.h>

class wxWindow;

// What assistive tools (screen readers, through AT-SPI) are told about a
// control. wxGTK 3.2 passes neither SetName() nor a label-less control's
// purpose on to the toolkit's accessible object; these set it there.
namespace accessible
{
// The name read out when the control gets focus.
void SetName(wxWindow* window, const wxString& name);
// The longer text read after the name and role.
void SetDescription(wxWindow* window, const wxString& description);
// The name as assistive tools read it (empty where the toolkit has none).
wxString GetName(wxWindow* window);
}
