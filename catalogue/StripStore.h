#pragma once

#include <wx/string.h>

#include <map>
#include <string>
#include <vector>

// Strips kept where every computer of a shared catalogue reaches them. Each
// computer keeps its own copy in its thumbnail folder; this store is what a
// computer without one takes it from instead of cutting it again. A strip is
// named as its files are: the thumbnail id and the style "<w>x<h>x<n>".
// Result codes as Catalogue's.
class StripStore
{
public:
    using Frames = std::vector<std::string>; // JPEG bytes, frame 1 first

    virtual ~StripStore() = default;

    // The whole strips (every frame 1..count) of ids in style; ids without
    // one are left out of found.
    virtual int FetchStrips(const std::vector<wxString>& ids, const wxString& style, int count,
                            std::map<wxString, Frames>& found) = 0;
    // Stores a strip whole, replacing one there (a re-cut): all or nothing.
    virtual int StoreStrip(const wxString& id, const wxString& style, const Frames& frames) = 0;
    // Removes id's strip in style.
    virtual int ForgetStrip(const wxString& id, const wxString& style) = 0;
};
