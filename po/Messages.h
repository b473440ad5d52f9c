#pragma once

#include <wx/string.h>

// The "Reelshelf" message catalogue. The program's texts are keys, so the
// English catalogue is built in and always loaded; a catalogue of the user's
// language (a file <localeFolder>/<lang>/Reelshelf.mo or
// <localeFolder>/<lang>/LC_MESSAGES/Reelshelf.mo) goes over it, and a text it
// lacks still reads as English.
namespace messages
{
extern const char* const kDomain;

// Loads the catalogues into wx's current translations (made when there are
// none) for the language with the canonical name lang ("de_DE"; empty: none
// but English). Returns the language whose texts are shown first: lang or its
// base language ("de") when a catalogue of it is found, "en" otherwise.
wxString LoadFor(const wxString& localeFolder, const wxString& lang);

// LoadFor the system language (wx knows it only when its locale is installed).
wxString Load(const wxString& localeFolder);
}
