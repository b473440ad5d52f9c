#pragma once

#include <wx/arrstr.h>
#include <wx/string.h>

class wxProcess;

// Starts a program from an argument vector (never through a shell) without
// waiting for it. A program that is neither a runnable file nor found on PATH
// is reported in the error log and not started. Returns its process id, 0
// when it could not be started. With a process object its end is reported
// there (see wxProcess); a non-empty cwd is the child's working folder.
long LaunchArgv(const wxArrayString& argv, wxProcess* process = nullptr, const wxString& cwd = wxString());

// Hands a file, folder or web address to the desktop ("xdg-open").
long OpenWithDesktop(const wxString& target);

// "file://" URI of an absolute path: every byte outside the unreserved set
// and "/" percent-encoded (so commas cannot split a dbus-send array).
wxString FileUri(const wxString& path);

// The dbus-send call that asks the desktop's file manager (freedesktop
// FileManager1) to show the file selected, its reply bounded by replyTimeoutMs.
wxArrayString ShowItemsArgv(const wxString& file, int replyTimeoutMs);

// Shows the file selected in the desktop's file manager; when none answers
// (no session bus, no FileManager1 service, an error, or no exit within
// timeoutMs) opens the file's folder instead. Never waits: the answer comes
// back through the event loop. Returns false when dbus-send could not be
// started (the folder is then opened at once).
bool ShowInFileManager(const wxString& file, int timeoutMs = 5000);
