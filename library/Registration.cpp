#include "Registration.h"

#include "DbAccessor.h"
#include "FilePath.h"
#include "ThumbJobs.h"

#include <wx/dir.h>
#include <wx/filename.h>
#include <wx/intl.h>

namespace registration
{
namespace
{
WatchRec RowFor(const wxString& dir, const Flags& flags)
{
    WatchRec rec;
    rec.DIR = dir;
    rec.AUTO = flags.autoUpdate ? "1" : "0";
    rec.WATCH = flags.watch ? "1" : "0";
    rec.SUB = flags.subFolders ? "1" : "0";
    return rec;
}

// Stores one row; false when the catalogue refused it.
bool Store(DbAccessor& db, const wxString& dir, const Flags& flags, Result& result)
{
    const WatchRec rec = RowFor(dir, flags);
    if (db.InsertIntoWatchRec(rec) != 0)
    {
        result.outcome = Outcome::NotStored;
        result.storePath = db.GetPath();
        return false;
    }
    result.added.push_back(rec);
    return true;
}
}

wxString NormalFolder(const wxString& typed)
{
    wxFileName fn = wxFileName::DirName(typed);
    fn.MakeAbsolute();
    fn.Normalize(wxPATH_NORM_DOTS);
    return FilePath::AddPathSeparator(fn.GetPath());
}

bool IsWatchFolder(DbAccessor& db, const wxString& folder)
{
    WatchList rows;
    db.SelectFromWatch(rows);
    for (const WatchRec& row : rows)
        if (FilePath::IsSameDir(row.DIR, folder))
            return true;
    return false;
}

Result AddFolder(DbAccessor& db, const wxString& folder, const Flags& flags)
{
    Result result;
    result.folder = FilePath::AddPathSeparator(folder);
    if (!wxDir::Exists(result.folder))
        result.outcome = Outcome::Missing;
    else if (IsWatchFolder(db, result.folder))
        result.outcome = Outcome::Known;
    else
        Store(db, result.folder, flags, result);
    return result;
}

Result AddTree(DbAccessor& db, const wxString& folder, const Flags& flags, const KeepGoing& keepGoing,
               const TreeProgress& progress)
{
    Result result;
    result.folder = FilePath::AddPathSeparator(folder);
    if (!wxDir::Exists(result.folder))
    {
        result.outcome = Outcome::Missing;
        return result;
    }
    wxArrayString folders;
    const bool whole = FilePath::GetFolderTree(result.folder, folders, keepGoing);
    if (whole && folders.Index(result.folder) == wxNOT_FOUND)
        folders.Insert(result.folder, 0);
    bool stopped = !whole;
    for (size_t i = 0; i < folders.size() && !stopped; ++i)
    {
        if (keepGoing && !keepGoing())
        {
            stopped = true;
            break;
        }
        const wxString dir = FilePath::AddPathSeparator(folders[i]);
        if (progress)
            progress(dir, i + 1, folders.size());
        if (!IsWatchFolder(db, dir) && !Store(db, dir, flags, result))
            return result;
    }
    if (!result.added.empty())
        result.outcome = Outcome::Added;
    else
        result.outcome = stopped ? Outcome::Stopped : Outcome::Known;
    return result;
}

wxString Message(const Result& result)
{
    switch (result.outcome)
    {
    case Outcome::Missing:
        return wxString::Format(_("Don't exist directory (%s)"), result.folder);
    case Outcome::Known:
        return wxString::Format(_("Folder is already exist in DB(%s)"), result.folder);
    case Outcome::NotStored:
        return wxString::Format(_("Cannot write the catalogue %s."), result.storePath);
    case Outcome::Added:
    case Outcome::Stopped:
        break;
    }
    return wxString();
}

int CountMedia(const wxString& folder, const std::function<int(const wxString&)>& mediaType, bool manageImage)
{
    wxArrayString files;
    ThumbJobs::ListWatchFolderFiles(folder, false, files);
    int media = 0;
    for (const wxString& f : files)
        if (ThumbJobs::IsManagedMedia(mediaType ? mediaType(f) : 0, manageImage))
            ++media;
    return media;
}
}
