#pragma once

#include <wx/string.h>

// Whether a picture file can be shown: not empty, and starting with a known
// image signature; a JPEG (what thumbnails are) must also carry its end
// marker, so one cut short by a full disk or a killed writer does not count.
bool IsWholeImageFile(const wxString& path);
