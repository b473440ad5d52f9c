#pragma once

#include <wx/arrstr.h>
#include <wx/string.h>

// Text files we hand to users and to Thumbforge: UTF-8 without a byte-order
// mark, CR LF line ends, replaced as a whole so a reader never sees half a file.
bool WriteTextFileCrlf(const wxString& path, const wxArrayString& lines);

// The same whole-file replacement for text already encoded (UTF-8, CR LF).
bool WriteTextFileBytes(const wxString& path, const char* data, size_t size);

// Reads a UTF-8 file (a byte-order mark is skipped) into lines without their
// ends; false when the file cannot be read.
bool ReadTextFileLines(const wxString& path, wxArrayString& lines);
