#pragma once

#include <wx/arrstr.h>
#include <wx/string.h>

// Starts a program from an argument vector (never through a shell) without
// waiting for it. Returns its process id, 0 when it could not be started.
long LaunchArgv(const wxArrayString& argv);

// Hands a file, folder or web address to the desktop ("xdg-open").
long OpenWithDesktop(const wxString& target);
