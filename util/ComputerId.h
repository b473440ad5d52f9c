#pragma once

#include <wx/string.h>

class wxConfigBase;

// This computer's identity towards a catalogue shared by several: a random
// id kept in the user's settings, made on first need. Two homes on one
// machine are two computers.
namespace ComputerId
{
// The id stored under kKey (32 hex digits); made, stored and flushed when
// absent or not of that form.
wxString Get(wxConfigBase* config);
// Whether text is an id of that form.
bool IsWellFormed(const wxString& text);
extern const char* const kKey;
}
