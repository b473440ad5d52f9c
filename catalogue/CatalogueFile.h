#pragma once

#include <wx/datetime.h>
#include <wx/string.h>

// The catalogue file as a whole, before a DbAccessor works on it: made from
// the template without ever leaving a half-copied file, checked at start, and
// a damaged one kept aside instead of overwritten.
namespace CatalogueFile
{
enum class State
{
    Ready,        // opens, passes the quick check, can be written
    Created,      // was missing: a fresh copy of the template is in place
    ReadOnly,     // sound, but the file or its folder cannot be written
    Damaged,      // not a catalogue, or fails the quick check: left untouched
    CannotCreate, // missing, and no copy of the template could be put there
    CannotOpen,   // there, but cannot be opened or read (permissions, I/O)
};

struct Status
{
    State state = State::Ready;
    wxString path;
    // What went wrong, in SQLite's or the system's words (empty when Ready).
    wxString detail;

    bool Usable() const { return state == State::Ready || state == State::Created || state == State::ReadOnly; }
    // Only a damaged file may be set aside and replaced, and only when the user agrees.
    bool NeedsReplacing() const { return state == State::Damaged; }
};

// Copies templatePath to path through a temporary name beside it, renamed
// into place only once the copy is complete and flushed; never overwrites an
// existing path. False with reason on failure (the temporary file is removed).
bool CopyTemplate(const wxString& templatePath, const wxString& path, wxString* reason = nullptr);

// Opens path (never creating it) and runs SQLite's quick check; the MOVIE
// and WATCH tables must be there. Damaged with detail otherwise, ReadOnly when
// sound but not writable, else Ready.
Status Check(const wxString& path);

// Start-up: a missing catalogue is made from the template (Created or
// CannotCreate), a present one is checked. A damaged one is never touched.
Status Prepare(const wxString& path, const wxString& templatePath);

// "<path>.damaged-YYYYMMDD-HHMMSS" for when.
wxString DamagedName(const wxString& path, const wxDateTime& when);

// Renames a damaged catalogue (and its journal files) aside under
// DamagedName. Returns the new path, or empty when it could not be renamed.
wxString SetAside(const wxString& path, const wxDateTime& when = wxDateTime::Now());

// What the user agreed to: the damaged file is set aside (keptAs receives its
// new name) and a fresh one made from the template. Nothing is made when the
// damaged file cannot be set aside.
Status ReplaceDamaged(const wxString& path, const wxString& templatePath, wxString* keptAs = nullptr);

// One sentence for the user about a status that is not Ready or Created.
wxString Describe(const Status& status);
}
