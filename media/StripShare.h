#pragma once

#include "MovieRec.h"

#include <wx/string.h>

class StripStore;

// Between a computer's thumbnail folder and the strips shared by every
// computer of a catalogue (StripStore): a strip cut here is shared, a strip
// missing here is taken from the store before anything is cut.
namespace StripShare
{
// The style name "<w>x<h>x<n>" of a style folder (its last component).
wxString StyleOf(const wxString& styleFolder);

// Writes id's strip from the store into styleFolder, each file whole before
// it takes its name, as the cutters write theirs. True when the set is whole
// afterwards (by the rule of ThumbJobs::LastThumbExists).
bool Take(StripStore& store, const wxString& styleFolder, const wxString& id, int count);

// Stores the set of id from styleFolder, when it is whole; true when stored.
bool Give(StripStore& store, const wxString& styleFolder, const wxString& id, int count);

// The strips of rows that this computer lacks, taken from the store in one
// request: at most limit of them, among the rows a short look from the top
// of the list gets through (a window's refresh keeps its pace; the rest come
// with the next one or the next update). Returns the sets written.
int FillMissing(StripStore& store, const MovieList& rows, const wxString& styleFolder, int count,
                size_t limit = 200);
}
