#pragma once

#include <wx/string.h>

// Outside tools (ffmpeg, mplayer) are looked up in a preferred folder first
// (the program's cores/ folder), then on PATH. Returns the full path, or an
// empty text when the tool is nowhere to be found.
wxString FindTool(const wxString& name, const wxString& preferredFolder);

// The folder holding the running executable, with a trailing separator.
wxString ExecutableFolder();
