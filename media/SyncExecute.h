#pragma once

#include <wx/arrstr.h>
#include <wx/string.h>

// Runs a program from an argument vector (never a command string a shell or
// parser would split). `out` and `err` are emptied first.
//  capture false: starts the program on its own and returns at once with its
//                 process id, 0 when it could not be started.
//  capture true:  waits for it, dispatching events meanwhile with the windows
//                 left enabled; `out` and `err` receive every line of standard
//                 output and standard error, each followed by a line feed,
//                 whatever the exit status. Returns the exit status, -1 when
//                 the program could not be started.
int SyncExecute(const wxArrayString& argv, wxString& out, wxString& err, bool capture);

// Whether argv[0] names a program that can be started: an executable file when
// it holds a path separator, otherwise one found on PATH.
bool CanStartProgram(const wxString& program);
