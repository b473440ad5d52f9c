/*
 * Moves thumbnail sets between a style folder on disk and the shared StripStore. Take and
 * FillMissing fetch frames and write them out through WriteSet, while Give reads the files back
 * and stores them. Files are numbered from 1 and frames from 0, so frame n belongs to file n + 1.
 * A store call counts as successful only when it returns 0.
 */
#include "StripShare.h"

#include "FilePath.h"
#include "StripStore.h"
#include "ThumbJobs.h"
#include "ThumbSet.h"

#include <wx/ffile.h>
#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/log.h>

#include <chrono>
#include <map>
#include <set>

#include <sys/stat.h>
#include <unistd.h>

namespace
{
// An empty file fails just like a missing one or a short read, so bytes is only meaningful when
// the result is true.
bool ReadBytes(const wxString& path, std::string& bytes)
{
    wxFFile f(path, "rb");
    if (!f.IsOpened())
        return false;
    const wxFileOffset size = f.Length();
    if (size <= 0)
        return false;
    bytes.resize(static_cast<size_t>(size));
    return f.Read(&bytes[0], bytes.size()) == bytes.size();
}

// The file appears whole or not at all: written beside it, then renamed.
bool WriteWhole(const wxString& path, const std::string& bytes)
{
    // The process id in the name keeps two programs that write the same thumbnail from sharing one
    // part file.
    const wxString part = path + wxString::Format(".%ld.part", static_cast<long>(getpid()));
    {
        wxFFile f(part, "wb");
        // Flush and Close are checked too, because a full disk may show only when buffered data is
        // written out. The enclosing block ends the file's life before the rename.
        if (!f.IsOpened() || f.Write(bytes.data(), bytes.size()) != bytes.size() || !f.Flush() || !f.Close())
        {
            wxRemoveFile(part);
            return false;
        }
    }
    if (!wxRenameFile(part, path, true))
    {
        wxRemoveFile(part);
        return false;
    }
    return true;
}

bool WriteSet(const wxString& styleFolder, const wxString& id, const StripStore::Frames& frames)
{
    wxLogNull quiet; // a folder or file that cannot be written: the strip is cut as before
    if (!wxDirExists(styleFolder) && !wxFileName::Mkdir(styleFolder, 0777, wxPATH_MKDIR_FULL))
        return false;
    // Files are written in ascending order, so the last one exists only after all the others were
    // written. FillMissing relies on this when it looks at that file alone. After a failure the
    // earlier files stay.
    for (size_t n = 0; n < frames.size(); ++n)
        if (!WriteWhole(ThumbSetFile(styleFolder, id, static_cast<long>(n + 1)), frames[n]))
            return false;
    return true;
}
}

namespace StripShare
{
wxString StyleOf(const wxString& styleFolder)
{
    wxString folder = styleFolder;
    // With a trailing slash AfterLast would return an empty name; "/t/160x120x5/" has to give
    // "160x120x5".
    while (folder.length() > 1 && folder.EndsWith("/"))
        folder.RemoveLast();
    return folder.AfterLast('/');
}

bool Take(StripStore& store, const wxString& styleFolder, const wxString& id, int count)
{
    // The id becomes part of file names, so anything but a proper thumbnail id is turned away
    // before the store is asked.
    if (count <= 0 || !ThumbJobs::IsThumbId(id))
        return false;
    std::map<wxString, StripStore::Frames> found;
    if (store.FetchStrips({id}, StyleOf(styleFolder), count, found) != 0 || !found.count(id))
        return false;
    // Writing is not enough: the set is checked on disk afterwards, so frames that are not
    // readable JPEGs still give false.
    return WriteSet(styleFolder, id, found[id]) && ThumbJobs::LastThumbExists(styleFolder, id, count);
}

bool Give(StripStore& store, const wxString& styleFolder, const wxString& id, int count)
{
    if (count <= 0 || !ThumbJobs::IsThumbId(id))
        return false;
    // One missing or empty file ends the call before the store is touched, so a partial set is
    // never shared.
    StripStore::Frames frames(static_cast<size_t>(count));
    for (int n = 1; n <= count; ++n)
        if (!ReadBytes(ThumbSetFile(styleFolder, id, n), frames[static_cast<size_t>(n - 1)]))
            return false;
    return store.StoreStrip(id, StyleOf(styleFolder), frames) == 0;
}

int FillMissing(StripStore& store, const MovieList& rows, const wxString& styleFolder, int count, size_t limit)
{
    if (count <= 0)
        return 0;
    // The rows are looked at from the top, one file each (the last, which
    // is written last), for a moment at most: a long list costs a window's
    // refresh no more than that.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(20);
    std::set<wxString> seen;
    std::vector<wxString> missing;
    struct stat st;
    for (size_t i = 0; i < rows.size() && missing.size() < limit; ++i)
    {
        const wxString& id = rows[i].MOVIE_NAME;
        // The seen set keeps a repeated id from being looked up twice or taking up the limit
        // twice.
        if (ThumbJobs::IsThumbId(id) && seen.insert(id).second &&
            ::stat(ThumbSetFile(styleFolder, id, count).fn_str(), &st) != 0)
            missing.push_back(id);
        // The clock is read once in 256 rows, first after row 255, so a shorter list is looked at
        // in full.
        if (i % 256 == 255 && std::chrono::steady_clock::now() > until)
            break;
    }
    std::map<wxString, StripStore::Frames> found;
    if (missing.empty() || store.FetchStrips(missing, StyleOf(styleFolder), count, found) != 0)
        return 0;
    int written = 0;
    // A set that cannot be written is left out of the count, and the remaining ones are still
    // tried.
    for (const auto& strip : found)
        if (WriteSet(styleFolder, strip.first, strip.second))
            ++written;
    return written;
}
}
