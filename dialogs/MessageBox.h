#pragma once

#include <wx/string.h>

#include <functional>

class wxWindow;

// Every message box and Yes/No question of the program goes through here, so
// tests can answer them instead of a person (a modal box would hang a test run).
int ShowMessageBox(const wxString& message, const wxString& caption, long style, wxWindow* parent = nullptr);

using MessageBoxHandler = std::function<int(const wxString& message, const wxString& caption, long style)>;
// Replaces the real box; an empty handler restores it. Returns the previous one.
MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler);
