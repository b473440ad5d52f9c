#pragma once

#include <wx/arrstr.h>
#include <wx/string.h>

#include <initializer_list>

// Shared pieces of every test program.
namespace testsupport
{
// Points HOME (and the XDG variables) at a fresh temporary folder so that no
// test touches the real user's files; returns that folder.
wxString IsolateHome();
void RemoveTree(const wxString& path);

// The temporary HOME of this test process.
const wxString& Home();

// A fresh, empty folder below HOME.
wxString MakeTempFolder(const wxString& hint = "t");

// Writes bytes to a file (creating parent folders).
bool WriteFile(const wxString& path, const std::string& bytes);
std::string ReadFile(const wxString& path);

// An argument vector from its words.
wxArrayString Argv(std::initializer_list<wxString> words);

// The process runs and has not ended (a zombie waiting to be reaped counts as ended).
bool PidAlive(long pid);

// Runs a command given as an argument vector and waits; returns its exit code.
int Run(const wxArrayString& argv, wxArrayString* out = nullptr, wxArrayString* err = nullptr);

// Makes a short test clip with ffmpeg's test sources. Returns false when ffmpeg fails.
bool MakeClip(const wxString& path, double seconds = 3.0, int width = 320, int height = 240,
              bool audio = true, const wxString& extraCodecArgs = wxString());

// Switches the C library to the locale name ("tr_TR.UTF-8"), all categories.
// A locale the system has not generated is compiled from Debian's "locales"
// sources with localedef (kept beside the test programs) and found through
// LOCPATH. False when it
// cannot be had. Tests put "C" back when they are done.
bool UseLocale(const wxString& name);

// The program folder the build lays out (Reelshelf, nodata.db, cores/...).
wxString ProgramDir();
wxString SourceDir();
}
