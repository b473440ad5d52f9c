#pragma once

#include <wx/arrstr.h>
#include <wx/string.h>

// Small string-in/string-out helpers over Oniguruma, used to pull fields out of
// ffmpeg's report. Every call compiles its pattern afresh with fixed settings:
// ASCII encoding, Ruby syntax, multi-line option (so that '.' also matches a
// line feed). The search runs on a one-byte-per-character copy of the subject,
// so offsets are character indexes into the wide text; group texts are cut
// from the wide subject, so letters outside ASCII come back intact.

// Searches from character index `offset` on. On a match: `matches` is cleared
// and receives the whole match then every capture group (a group that took no
// part in the match gives an empty text), `offset` is set to the end of the
// whole match, and the result is 0. A pattern that does not compile, or no
// match, gives -1 and touches neither `matches` nor `offset`.
int OnigRegMatches(wxString pattern, wxString subject, wxArrayString& matches, int& offset);

// Collects group `index` of every successive match into `result` (cleared
// first) and returns the number of matches. A bad pattern gives 0.
int OnigRegGetMatch_all(wxString pattern, wxString subject, int index, wxArrayString& result);
