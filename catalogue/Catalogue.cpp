#include "Catalogue.h"

#include "DbAccessor.h"
#include "FilePath.h"
#include "MappedCatalogue.h"
#include "PgCatalogue.h"
#include "SqlText.h"
#include "StripStore.h"
#include "Util.h"

#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/intl.h>

#include <sqlite3.h>

#include <algorithm>
#include <set>

#include <dirent.h>

using catalogue::LiesInAny;

const wxString Catalogue::kIncompleteId = "0000000000000000";

// The prefix is compared case-sensitively, and whatever does not match is taken as a file path.
bool Catalogue::IsServerUri(const wxString& where)
{
    return where.StartsWith("postgresql://") || where.StartsWith("postgres://");
}

std::unique_ptr<Catalogue> Catalogue::Open(const wxString& where)
{
    if (IsServerUri(where))
        return std::make_unique<catalogue::PgCatalogue>(where);
    return std::make_unique<DbAccessor>(where);
}

// A catalogue file has no mapping, so computerId plays no part when where names one.
std::unique_ptr<Catalogue> Catalogue::Open(const wxString& where, const wxString& computerId)
{
    if (IsServerUri(where))
        return std::make_unique<catalogue::MappedCatalogue>(std::make_unique<catalogue::PgCatalogue>(where),
                                                            computerId);
    return std::make_unique<DbAccessor>(where);
}

namespace
{
// child lies below parent: some shorter leading part of child, cut after a
// separator, names the same folder as parent (the platform's name rules).
bool LiesInside(const wxString& child, const wxString& parent)
{
    const wxString c = FilePath::AddPathSeparator(child);
    const wxUniChar sep = FilePath::Separator();
    // Starting one short of the full length keeps a folder from lying inside itself. For "/a/b/"
    // the first cut compared is "/a/" at i = 3, then "/" at i = 1.
    for (size_t i = c.length() - 1; i > 0; --i)
    {
        if (c[i - 1] == sep && FilePath::IsSameDir(c.Left(i), parent))
            return true;
    }
    return false;
}

// Scores and counts are stored as text, and text without a leading number reads as 0, so an empty
// column is no user data. MoveFolderRows relies on this to decide whether a row may be replaced.
bool HasUserData(const MovieRec& rec)
{
    return wxAtoi(rec.SCORE) > 0 || wxAtoi(rec.VIEW_COUNT) > 0 || !rec.COMMENT1.empty() || !rec.COMMENT2.empty() ||
           !rec.COMMENT3.empty();
}
}

Catalogue::Failure Catalogue::FailureOf(int rc)
{
    // For example, SQLite's unique-constraint code 2067 is 0x813; its low byte 0x13 is 19, so it
    // counts as no failure.
    switch (rc & 0xFF) // extended codes carry the primary one in their low byte
    {
    case SQLITE_OK:
    case SQLITE_CONSTRAINT:
    case SQLITE_DONE:
    case SQLITE_ROW:
        return Failure::None;
    case SQLITE_FULL:
        return Failure::DiskFull;
    case SQLITE_READONLY:
    case SQLITE_CANTOPEN:
    case SQLITE_PERM:
        return Failure::ReadOnly;
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return Failure::Busy;
    case SQLITE_MISUSE:
        return Failure::NotOpen;
    case kUnreachable:
        return Failure::Unreachable;
    default:
        return Failure::Other;
    }
}

wxString Catalogue::FailureText(int rc)
{
    switch (FailureOf(rc))
    {
    case Failure::None:
        return wxString();
    case Failure::DiskFull:
        return _("The disk that holds the catalogue is full: the change was not stored.");
    case Failure::ReadOnly:
        return _("The catalogue file or its folder is read-only: the change was not stored.");
    case Failure::Busy:
        return _("Another program is writing to the catalogue: the change was not stored. Try again later.");
    case Failure::NotOpen:
        return _("The catalogue is not open: the change was not stored.");
    case Failure::Unreachable:
        return _("The catalogue's database server cannot be reached: the change was not stored.");
    case Failure::Other:
        break;
    }
    return wxString::Format(_("The catalogue could not be written (%s): the change was not stored."),
                            wxString::FromUTF8(sqlite3_errstr(rc)));
}

// A constraint code returns false and is not counted, so a scan that meets a path already
// catalogued reports nothing.
bool WriteTally::Note(int rc)
{
    if (Catalogue::FailureOf(rc) == Catalogue::Failure::None)
        return false;
    if (m_failed++ == 0)
        m_firstCode = rc;
    return true;
}

wxString WriteTally::Summary() const
{
    if (m_failed == 0)
        return wxString();
    return wxString::Format(wxPLURAL("%d file was not stored in the catalogue: %s",
                                     "%d files were not stored in the catalogue: %s", m_failed),
                            m_failed, Catalogue::FailureText(m_firstCode));
}

int Catalogue::ExistsWatchFolder(const wxString& path, bool checkContained)
{
    const wxString p = FilePath::AddPathSeparator(path);
    WatchList watches;
    SelectFromWatch(watches);
    // The folder itself first, over all rows: a watch folder that lies inside
    // another one must not read as merely inside (it would be stored twice).
    for (const WatchRec& w : watches)
    {
        if (FilePath::IsSameDir(p, w.DIR))
            return 1;
    }
    // The first related row decides between 2 and 3. With "/a/" and "/a/b/c/" watched in that
    // order, "/a/b/" gives 2 even when checkContained is set.
    for (const WatchRec& w : watches)
    {
        if (LiesInside(p, w.DIR))
            return 2;
        if (checkContained && LiesInside(w.DIR, p))
            return 3;
    }
    return 0;
}

std::vector<std::optional<MovieRec>> Catalogue::GetMoviesByPaths(const std::vector<wxString>& paths,
                                                                 bool includeImages)
{
    std::vector<std::optional<MovieRec>> rows(paths.size());
    for (size_t i = 0; i < paths.size(); ++i)
    {
        MovieRec rec;
        if (GetMovieByPath(paths[i], rec, includeImages))
            rows[i] = std::move(rec);
    }
    return rows;
}

bool Catalogue::ExistsMoviePath(const wxString& path)
{
    MovieRec rec;
    return GetMovieByPath(path, rec, false);
}

bool Catalogue::ExistsMoviePathAndValid(const wxString& path)
{
    MovieRec rec;
    return GetMovieByPath(path, rec, false) && rec.MOVIE_NAME != kIncompleteId;
}

double Catalogue::GetDuration(const wxString& path, bool includeImages)
{
    MovieRec rec;
    if (!GetMovieByPath(path, rec, includeImages))
        return -1.0;
    // Leading numeric part, 0 for none: the same reading SQLite gives text.
    return wxAtof(rec.MOVIE_LENGTH);
}

int Catalogue::DeleteErasedMovieRec(const wxString& folder, bool includeImages)
{
    MovieList list;
    SelectFromMovie(list, folder, wxString(), -1, false, includeImages);
    // Worked out once for the whole list, since it looks into each watch folder on disk.
    const std::vector<wxString> offline = GetOfflineWatchFolders();
    for (const MovieRec& rec : list)
    {
        if (HasVanished(rec.MOVIE_PATH, offline))
            DeleteMovieRec(rec.MOVIE_PATH);
    }
    return static_cast<int>(list.size());
}

// Checks run from cheap to costly: the folder's presence, then its first real entry, and only for
// an empty folder a query of the catalogue.
Catalogue::FolderState Catalogue::GetWatchFolderState(const WatchRec& watch)
{
    const wxString dir = FilePath::AddPathSeparator(watch.DIR);
    // FoundHere comes first: a folder of the same spelling on this computer may be a different
    // one, so its presence on disk proves nothing until the store confirms it.
    if (!FoundHere(dir) || !wxFileName::DirExists(dir))
        return FolderState::Missing;
    const wxCharBuffer fn = dir.fn_str();
    DIR* d = fn.data() ? opendir(fn.data()) : nullptr;
    if (!d)
        return FolderState::Unreadable;
    bool holdsAnything = false;
    while (dirent* e = readdir(d))
    {
        const char* name = e->d_name;
        // The entries "." and ".." appear even in an empty folder, so they must not count as
        // content.
        if (!(name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))))
        {
            holdsAnything = true;
            break;
        }
    }
    closedir(d);
    if (holdsAnything)
        return FolderState::Online;

    // An empty folder is a mount point without its drive when files were
    // catalogued under it; one without catalogued files is simply empty.
    return AnyRowIn(dir, watch.SUB == "1") ? FolderState::Empty : FolderState::Online;
}

std::vector<wxString> Catalogue::GetOfflineWatchFolders()
{
    WatchList watches;
    SelectFromWatch(watches);
    std::vector<wxString> offline;
    for (const WatchRec& w : watches)
    {
        if (IsOffline(GetWatchFolderState(w)))
            offline.push_back(FilePath::AddPathSeparator(w.DIR));
    }
    return offline;
}

// Each call examines the watch folders on disk again; a loop over many paths should fetch
// GetOfflineWatchFolders once instead.
wxString Catalogue::GetOfflineWatchFolderOf(const wxString& path)
{
    for (const wxString& dir : GetOfflineWatchFolders())
    {
        // The folder ends in a separator, so "/media/a/" does not claim "/media/ab/x.mp4".
        if (path.StartsWith(dir))
            return dir;
    }
    return wxString();
}

bool Catalogue::HasVanished(const wxString& path, const std::vector<wxString>& offlineFolders)
{
    return !wxFileName::FileExists(path) && !LiesInAny(path, offlineFolders);
}

int Catalogue::DeleteVanishedRows(const wxString& folder, bool subFolders, bool includeImages,
                                   const std::function<bool()>& keepGoing, WriteTally* tally)
{
    MovieList rows;
    SelectFromMovie(rows, folder, wxString(), -1, subFolders, includeImages);
    const std::vector<wxString> offline = GetOfflineWatchFolders();
    int deleted = 0;
    for (size_t i = 0; i < rows.size(); ++i)
    {
        // First asked at i = 255 and then every 256 rows, so a shorter list runs through without
        // asking. An empty keepGoing means no stopping.
        if (i % 256 == 255 && keepGoing && !keepGoing())
            break;
        const wxString& path = rows[i].MOVIE_PATH;
        if (!HasVanished(path, offline))
            continue;
        const int rc = DeleteMovieRec(path);
        if (rc == kOk)
            ++deleted;
        else if (tally)
            tally->Note(rc);
    }
    return deleted;
}

Catalogue::Adoption Catalogue::AdoptVanishedRow(const wxString& newPath, const wxString& id,
                                                  const wxString& size, const std::vector<wxString>* offlineFolders)
{
    Adoption result;
    // Rows still waiting for their id all carry the same placeholder, so matching on it would join
    // unrelated files.
    if (id.empty() || id == kIncompleteId)
        return result;
    MovieRec existing;
    // Images are included here, so a still picture's row at newPath also blocks the adoption.
    if (GetMovieByPath(newPath, existing, true))
        return result; // never two rows merged into one

    const std::vector<wxString> candidates = ContentTwins(id, size);
    if (candidates.empty())
        return result;
    const std::vector<wxString> offline = offlineFolders ? *offlineFolders : GetOfflineWatchFolders();
    // Candidates arrive best first, so the first one that is neither on disk nor in an offline
    // folder is taken.
    for (const wxString& old : candidates)
    {
        if (wxFileName::FileExists(old) || LiesInAny(old, offline))
            continue;
        // Only one move is tried. If it fails, the result carries its code and oldPath with
        // adopted false, and no lesser candidate is used.
        result.rc = SetMoviePath(old, newPath);
        result.adopted = result.rc == kOk;
        result.oldPath = old;
        return result;
    }
    return result;
}

// Rows and watch folders are both read after Begin, and each later failure goes through fail,
// which rolls back and passes on the original code.
int Catalogue::MoveFolderRows(const wxString& oldFolder, const wxString& newFolder, int* moved)
{
    const wxString from = FilePath::AddPathSeparator(oldFolder);
    const wxString to = FilePath::AddPathSeparator(newFolder);
    // Cleared up front so that every early return reports 0 rows moved.
    if (moved)
        *moved = 0;
    // Equal folders are refused as well, since each starts with the other.
    if (from.StartsWith(to) || to.StartsWith(from))
        return kMisuse; // one inside the other: paths would be moved twice
    int rc = Begin();
    if (rc != kOk)
        return rc;
    auto fail = [this](int code) {
        Rollback();
        return code;
    };

    MovieList rows;
    rc = SelectFromMovie(rows, from, wxString(), -1, true, true);
    if (rc != kOk)
        return fail(rc);
    for (const MovieRec& row : rows)
    {
        // With from "/old/" (5 characters) and to "/new/", "/old/x/a.mp4" keeps "x/a.mp4" and
        // becomes "/new/x/a.mp4".
        const wxString target = to + row.MOVIE_PATH.Mid(from.length());
        MovieRec there;
        if (GetMovieByPath(target, there, true))
        {
            if (HasUserData(there))
                return fail(kConstraint); // never one user's data for another's
            // The row in the way has to go before SetMoviePath, because a path can be catalogued
            // only once.
            if ((rc = DeleteMovieRec(target)) != kOk)
                return fail(rc);
        }
        if ((rc = SetMoviePath(row.MOVIE_PATH, target)) != kOk)
            return fail(rc);
    }

    WatchList watches;
    if ((rc = SelectFromWatch(watches)) != kOk)
        return fail(rc);
    for (const WatchRec& w : watches)
    {
        const wxString dir = FilePath::AddPathSeparator(w.DIR);
        if (!dir.StartsWith(from))
            continue;
        const wxString target = to + dir.Mid(from.length());
        // When the target is already watched, the old row is dropped instead of renamed, which
        // would list one folder twice. Both calls take w.DIR as stored, since WATCH rows are
        // selected by their exact text.
        const bool taken = std::any_of(watches.begin(), watches.end(),
                                       [&](const WatchRec& o) { return FilePath::IsSameDir(o.DIR, target); });
        rc = taken ? DeleteWatchRec(w.DIR) : SetWatchDir(w.DIR, target);
        if (rc != kOk)
            return fail(rc);
    }
    if ((rc = Commit()) != kOk)
        return fail(rc);
    // Set only after the commit, so a count above 0 means the move was kept.
    if (moved)
        *moved = static_cast<int>(rows.size());
    return kOk;
}

void Catalogue::DeleteThumbFile(const wxString& id, const wxString& thumbRoot, int width,
                                 int height, int count)
{
    // The movie's own row accounts for one, so this must run before that row is deleted.
    // Afterwards a count of 1 could be another movie, and its thumbnails would be removed.
    if (CountMovieName(id) > 1)
        return; // another movie still shows these thumbnails
    const wxString style = wxString::Format("%dx%dx%d", width, height, count);
    // The count above took every computer's rows: none shows it any more.
    if (StripStore* strips = SharedStrips())
        strips->ForgetStrip(id, style);
    const wxString styleFolder = AddSep(AddSep(thumbRoot) + style);
    for (int i = 1; i <= count; ++i)
    {
        // For id "ab" and a style of 160, 120 and 5, the first file is "160x120x5/ab_01.jpg" below
        // thumbRoot.
        const wxString file = styleFolder + wxString::Format("%s_%02d.jpg", id, i);
        if (!wxFileName::FileExists(file))
            break;
        wxRemoveFile(file);
    }
}

// Call this while the folder's rows still exist: they supply the ids, and DeleteThumbFile counts
// them.
void Catalogue::DeleteThumbFilesByFolder(const wxString& folder, const wxString& thumbRoot,
                                          int width, int height, int count, bool includeImages)
{
    MovieList list;
    SelectFromMovie(list, folder, wxString(), -1, false, includeImages);
    for (const MovieRec& rec : list)
        DeleteThumbFile(rec.MOVIE_NAME, thumbRoot, width, height, count);
}

void Catalogue::HideDupFromMovie(MovieList& list)
{
    std::set<wxString> dups;
    wxString prevName;
    wxString prevSize;
    for (const MovieRec& rec : list)
    {
        // Only neighbours are compared, which is why the list must be sorted by name and size.
        if (rec.MOVIE_NAME == prevName && rec.MOVIE_SIZE == prevSize)
            dups.insert(rec.MOVIE_NAME);
        prevName = rec.MOVIE_NAME;
        prevSize = rec.MOVIE_SIZE;
    }
    MovieList kept;
    for (MovieRec& rec : list)
    {
        // The name alone decides here. Rows (A,10), (A,10), (A,20), (B,5) put A in dups, so all
        // three A rows stay, in order, and B goes.
        if (dups.count(rec.MOVIE_NAME))
            kept.push_back(std::move(rec));
    }
    list.swap(kept);
}

// Flags are only ever raised and the paths are united, so merging the same changes twice alters
// nothing.
void Catalogue::Changes::Merge(const Changes& more)
{
    everything = everything || more.everything;
    watchFolders = watchFolders || more.watchFolders;
    paths.insert(more.paths.begin(), more.paths.end());
}

// Any code but kOk ends the copy, a duplicate path or watch folder included, although WriteTally
// would not count that as a failure.
int Catalogue::CopyIn(const MovieList& rows, const WatchList& watches)
{
    int rc = Begin();
    if (rc != kOk)
        return rc;
    if ((rc = InsertWholeMovieRecs(rows)) != kOk)
    {
        Rollback();
        return rc;
    }
    for (const WatchRec& w : watches)
    {
        if ((rc = InsertIntoWatchRec(w)) != kOk)
        {
            Rollback();
            return rc;
        }
    }
    return Commit();
}

// Stops at the first failure and leaves the rows stored so far in place; undoing them is up to the
// caller, which must have a transaction open, as CopyIn does.
int Catalogue::InsertWholeMovieRecs(const MovieList& rows)
{
    for (const MovieRec& rec : rows)
    {
        const int rc = InsertWholeMovieRec(rec);
        if (rc != kOk)
            return rc;
    }
    return kOk;
}
