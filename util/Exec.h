#pragma once

#include <wx/arrstr.h>
#include <wx/string.h>

// Runs a program from an argument vector (never through a shell) and waits for
// it. Standard output and error are captured when asked for, decoded as UTF-8
// whatever the process locale (bytes that are not UTF-8 come through as
// Latin-1), split into lines. Returns the exit status, -1 when the program
// could not be started. With dispatchEvents the wait runs the event loop
// (timers, idle, window events) instead of blocking.
long ExecArgv(const wxArrayString& argv, wxArrayString* output = nullptr, wxArrayString* errors = nullptr,
              int extraFlags = 0, bool dispatchEvents = false);

// A one-line form of an argument vector for logs and status texts only:
// arguments holding blanks or quotes are shown in double quotes.
wxString ArgvDisplayString(const wxArrayString& argv);

// Decodes bytes as UTF-8, falling back to Latin-1 for invalid sequences.
wxString DecodeUtf8Lenient(const char* data, size_t len);

// Splits text into lines on CR LF, LF or CR; a trailing line end adds no empty line.
void SplitLines(const wxString& text, wxArrayString& lines);
