#pragma once

#include <wx/arrstr.h>
#include <wx/buffer.h>
#include <wx/string.h>
#include <wx/utils.h>

#include <string>
#include <vector>

class wxProcess;

// Runs a program from an argument vector (never through a shell) and waits for
// it. Standard output and error are captured when asked for, decoded as UTF-8
// whatever the process locale (bytes that are not UTF-8 come through as
// Latin-1), split into lines. Returns the exit status, -1 when the program
// could not be started. With dispatchEvents the wait runs the event loop
// (timers, idle, window events) instead of blocking.
long ExecArgv(const wxArrayString& argv, wxArrayString* output = nullptr, wxArrayString* errors = nullptr,
              int extraFlags = 0, bool dispatchEvents = false);

// An argument vector as the bytes the child gets: every word through the
// file-name conversion, so a path read from disk reaches the child as the
// file's own name even when its bytes are no valid UTF-8 (wx carries such
// bytes as private-use characters; the plain wide-character start would
// hand them on UTF-8 encoded, naming a file that does not exist).
// Data() is null-terminated and lives as long as this object.
class NarrowArgv
{
public:
    explicit NarrowArgv(const wxArrayString& argv);
    const char* const* Data() const { return m_pointers.data(); }

private:
    std::vector<wxCharBuffer> m_words;
    std::vector<const char*> m_pointers;
};

// Starts a child from an argument vector, as wxExecute does, and keeps the
// toolkit's handler of the child's end on the main thread (see Signals.h):
// the toolkit sets its handler anew with every start. Every child of the
// program is started here.
long ExecuteChild(const NarrowArgv& args, int flags, wxProcess* process = nullptr,
                  const wxExecuteEnv* env = nullptr);

// Makes the file-name conversion of a program without a GUI toolkit the one
// the GUI program uses: UTF-8, with bytes that are not UTF-8 kept as
// private-use characters and turned back into the same bytes.
void UseUtf8FileNames();

// A one-line form of an argument vector for logs and status texts only:
// arguments holding blanks or quotes are shown in double quotes.
wxString ArgvDisplayString(const wxArrayString& argv);

// Decodes bytes as UTF-8, falling back to Latin-1 for invalid sequences.
wxString DecodeUtf8Lenient(const char* data, size_t len);

// Captured output bytes as lines, decoded line by line as ExecArgv does.
void DecodeOutputLines(const std::string& bytes, wxArrayString& lines);

// Splits text into lines on CR LF, LF or CR; a trailing line end adds no empty line.
void SplitLines(const wxString& text, wxArrayString& lines);
