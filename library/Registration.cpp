/*
 * Adds folders to the catalogue's watch list, ties shared watch folders to places on this
 * computer, and takes folders out again. Adding compares a folder with the list by spelling and by
 * real path, then writes a row; the rows written travel in the Result to FindOfflineTwin, whose
 * Twin goes on to MoveTwin or MapTwin. Removal has two steps: PlanRemoval notes which folders are
 * offline, and RemoveFolders acts on that plan. No state is kept here between calls: it lives in
 * the Catalogue and in the result structs, which the message functions turn into text for the
 * user.
 */
#include "Registration.h"

#include "CreateID128.h"
#include "DbAccessor.h"
#include "FilePath.h"
#include "MappedCatalogue.h"
#include "ThumbJobs.h"

#include <wx/dir.h>
#include <wx/filename.h>
#include <wx/intl.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <set>

namespace registration
{
namespace
{
// The flags are stored as the texts "1" and "0"; the removal code compares SUB with "1", so
// another spelling of true would count as false there.
WatchRec RowFor(const wxString& dir, const Flags& flags)
{
    WatchRec rec;
    rec.DIR = dir;
    rec.AUTO = flags.autoUpdate ? "1" : "0";
    rec.WATCH = flags.watch ? "1" : "0";
    rec.SUB = flags.subFolders ? "1" : "0";
    return rec;
}

// The watch folders as the catalogue spells them and by their real paths.
class KnownFolders
{
public:
    // The watch list is read once, here. Rows stored afterwards are unknown to this object until
    // Add is called for them.
    explicit KnownFolders(Catalogue& db)
    {
        WatchList rows;
        db.SelectFromWatch(rows);
        for (const WatchRec& row : rows)
            Add(row.DIR);
    }
    void Add(const wxString& dir)
    {
        m_spelled.insert(NormalFolder(dir));
        const wxString real = RealFolder(dir);
        // A folder that cannot be resolved, such as one on an unplugged drive, has no real path
        // and is then recognised by its spelling alone.
        if (!real.empty())
            m_real.insert(real);
    }
    bool Has(const wxString& dir) const
    {
        // The spelling is tried first because it needs no look at the folder itself; the real path
        // then catches a symbolic link to a folder already watched.
        if (m_spelled.count(NormalFolder(dir)))
            return true;
        const wxString real = RealFolder(dir);
        return !real.empty() && m_real.count(real);
    }

private:
    std::set<wxString> m_spelled;
    std::set<wxString> m_real;
};

// Stores one row; false when the catalogue refused it.
bool Store(Catalogue& db, const wxString& dir, const Flags& flags, Result& result)
{
    // A refusal sets the outcome and the catalogue's path for Message; success only appends to
    // added and leaves the outcome to the caller.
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

// Makes spellings comparable without requiring the folder to exist: relative paths start at the
// current directory, dots are resolved, links are not. With /home/u as current directory,
// "films/../clips" becomes "/home/u/clips/".
wxString NormalFolder(const wxString& typed)
{
    wxFileName fn = wxFileName::DirName(typed);
    fn.MakeAbsolute();
    fn.Normalize(wxPATH_NORM_DOTS);
    return FilePath::AddPathSeparator(fn.GetPath());
}

// Resolves symbolic links through realpath, which needs an existing path. An empty result means
// "cannot tell", so callers must not treat two empty results as the same folder.
wxString RealFolder(const wxString& folder)
{
    const wxCharBuffer path = folder.fn_str();
    // The buffer is null when the name cannot be converted to the file system's encoding.
    if (!path.data())
        return wxString();
    // realpath writes up to PATH_MAX bytes into a buffer given by its caller, so the array must
    // not be smaller.
    char real[PATH_MAX];
    if (!realpath(path.data(), real))
        return wxString();
    return FilePath::AddPathSeparator(wxString(real, *wxConvFileName));
}

// Reads the whole watch list on each call; a loop over many folders should hold one KnownFolders
// instead, as AddTree does.
bool IsWatchFolder(Catalogue& db, const wxString& folder)
{
    return KnownFolders(db).Has(folder);
}

// Adds a single folder. When the row is stored, the outcome remains the one a new Result starts
// with, as Store changes it only on refusal.
Result AddFolder(Catalogue& db, const wxString& folder, const Flags& flags)
{
    Result result;
    result.folder = FilePath::AddPathSeparator(folder);
    if (!wxDir::Exists(result.folder))
        result.outcome = Outcome::Missing;
    else if (IsWatchFolder(db, result.folder))
    {
        result.outcome = Outcome::Known;
        // A shared watch folder of the same spelling: this computer finds it here.
        auto* mapped = db.Mapping();
        // A local place that is already set is left alone; only a shared folder without one gets
        // this folder.
        if (mapped && !mapped->HasLocalFolder(mapped->Map().ToShared(result.folder)))
            mapped->SetLocalFolder(mapped->Map().ToShared(result.folder), result.folder);
    }
    else
        Store(db, result.folder, flags, result);
    return result;
}

// Adds a folder and the folders below it, one row each. Folders already watched are passed over,
// and rows stored before a stop or a refused write stay in the catalogue and in result.added.
Result AddTree(Catalogue& db, const wxString& folder, const Flags& flags, const KeepGoing& keepGoing,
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
    // The top folder must be among the candidates even when the listing leaves it out; at index 0
    // it is stored before its subfolders.
    if (whole && folders.Index(result.folder) == wxNOT_FOUND)
        folders.Insert(result.folder, 0);
    // A listing cut short stores nothing: the loop is not entered and the outcome is Stopped.
    bool stopped = !whole;
    KnownFolders known(db);
    for (size_t i = 0; i < folders.size() && !stopped; ++i)
    {
        if (keepGoing && !keepGoing())
        {
            stopped = true;
            break;
        }
        const wxString dir = FilePath::AddPathSeparator(folders[i]);
        // The count includes folders that turn out to be known already, so it runs from 1 to the
        // total without gaps unless the run ends early.
        if (progress)
            progress(dir, i + 1, folders.size());
        if (known.Has(dir))
            continue;
        if (!Store(db, dir, flags, result))
            return result;
        known.Add(dir); // a link inside the tree may lead here again
    }
    // Added wins over a stop: if 3 of 10 folders were stored before keepGoing said no, the outcome
    // is Added with 3 rows. Stopped is reported only when nothing was stored.
    if (!result.added.empty())
        result.outcome = Outcome::Added;
    else
        result.outcome = stopped ? Outcome::Stopped : Outcome::Known;
    return result;
}

// Empty for Added and Stopped, which have no complaint to show.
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

bool IsShared(Catalogue& db)
{
    return db.Mapping() != nullptr;
}

// Without a mapping the local spelling is the catalogue's own, so dir comes back unchanged.
wxString SharedSpelling(Catalogue& db, const wxString& dir)
{
    auto* mapped = db.Mapping();
    return mapped ? mapped->Map().ToShared(dir) : dir;
}

// Sets where this computer finds a shared watch folder. The checks run from the catalogue to the
// disk to the other folders, and the first that fails decides the outcome; nothing is written
// before all have passed.
MapResult MapFolder(Catalogue& db, const wxString& folder, const wxString& shared)
{
    MapResult result;
    result.folder = FilePath::AddPathSeparator(folder);
    result.shared = FilePath::AddPathSeparator(shared);
    auto* mapped = db.Mapping();
    if (!mapped)
    {
        result.outcome = MapOutcome::NotShared;
        return result;
    }
    WatchList sharedRows;
    mapped->SelectSharedWatch(sharedRows);
    // The spelling scripts rely on: compared as written.
    if (std::none_of(sharedRows.begin(), sharedRows.end(),
                     [&](const WatchRec& w) { return FilePath::AddPathSeparator(w.DIR) == result.shared; }))
    {
        result.outcome = MapOutcome::NotWatched;
        return result;
    }
    if (!wxDir::Exists(result.folder))
    {
        result.outcome = MapOutcome::Missing;
        return result;
    }
    // Unchanged needs the path to match in both directions: the shared spelling leads to this
    // folder, and this folder leads back to that spelling and not to another one.
    if (mapped->HasLocalFolder(result.shared) &&
        NormalFolder(mapped->Map().ToLocal(result.shared)) == NormalFolder(result.folder) &&
        mapped->Map().ToShared(result.folder) == result.shared)
    {
        result.outcome = MapOutcome::Unchanged;
        return result;
    }
    // Another watch folder found here at the same folder would take its rows.
    WatchList here;
    db.SelectFromWatch(here);
    for (const WatchRec& w : here)
    {
        // The row of the shared folder itself is left out of the comparison, otherwise moving it
        // to a new place could be refused on its own account.
        if (mapped->Map().ToShared(w.DIR) != result.shared && NormalFolder(w.DIR) == NormalFolder(result.folder))
        {
            result.outcome = MapOutcome::Taken;
            return result;
        }
    }
    result.rc = mapped->SetLocalFolder(result.shared, result.folder);
    if (result.rc != 0)
        result.outcome = MapOutcome::NotStored;
    return result;
}

wxString Message(const MapResult& result)
{
    switch (result.outcome)
    {
    case MapOutcome::Mapped:
    case MapOutcome::Unchanged:
        return wxString::Format(_("Watch folder %s is at %s on this computer."), result.shared, result.folder);
    case MapOutcome::NotShared:
        return _("The catalogue in use is a file on this computer: --as is for a catalogue on a server, whose watch "
                 "folders other computers share.");
    case MapOutcome::NotWatched:
        return wxString::Format(_("%s is not a watch folder of the catalogue: give it as the computer that "
                                  "registered it spelled it."),
                                result.shared);
    case MapOutcome::Missing:
        // A file given as a folder also ends up as Missing. Cutting the closing separator,
        // "/a/clip.mp4/" to "/a/clip.mp4", lets the test see it and name the real mistake.
        if (wxFileExists(result.folder.BeforeLast('/')))
            return wxString::Format(_("%s is not a folder."), result.folder.BeforeLast('/'));
        return wxString::Format(_("Don't exist directory (%s)"), result.folder);
    case MapOutcome::Taken:
        return wxString::Format(_("%s is another watch folder of the catalogue already."), result.folder);
    case MapOutcome::NotStored:
        return DbAccessor::FailureText(result.rc);
    }
    return wxString();
}

// Looks for the offline watch folder whose files now lie in the given folder, by comparing each
// catalogued row with the file at the same relative path. The best match is returned, or a Twin as
// it starts out when none qualifies.
Twin FindOfflineTwin(Catalogue& db, const wxString& folder, const ContentId& contentId)
{
    const wxString to = FilePath::AddPathSeparator(folder);
    const ContentId idOf = contentId ? contentId : [](const wxString& path) { return CreateID128::CreateID(path); };
    Twin best;
    for (const wxString& offline : db.GetOfflineWatchFolders())
    {
        const wxString from = FilePath::AddPathSeparator(offline);
        // Skips the folder itself and folders nested in either direction. The closing separators
        // keep "/a/" from matching "/ab/".
        if (from.StartsWith(to) || to.StartsWith(from))
            continue;
        MovieList rows;
        db.SelectFromMovie(rows, from, wxString(), -1, true, true);
        int found = 0;
        for (const MovieRec& row : rows)
        {
            // With from "/mnt/a/" (7 characters), the row "/mnt/a/x/b.avi" leaves "x/b.avi", which
            // is looked up below the new folder.
            const wxFileName file(to + row.MOVIE_PATH.Mid(from.length()));
            if (!file.FileExists() || file.GetSize().ToString() != row.MOVIE_SIZE)
                continue;
            // The size is compared before this point, so an id is computed only for files whose
            // size fits. A row without a complete id counts on path and size alone.
            const bool idKnown = !row.MOVIE_NAME.empty() && row.MOVIE_NAME != DbAccessor::kIncompleteId;
            if (!idKnown || idOf(file.GetFullPath()) == row.MOVIE_NAME)
                ++found;
        }
        // Most of its files, not a few that share their names.
        if (found * 2 > static_cast<int>(rows.size()) && found > best.found)
        {
            // More than half must be found: 3 of 5 qualify (6 > 5), 2 of 4 do not (4 > 4 fails),
            // and a folder without rows never does. On equal counts the earlier folder stays.
            best.oldFolder = from;
            best.newFolder = to;
            best.movies = static_cast<int>(rows.size());
            best.found = found;
        }
    }
    return best;
}

// Tests only the first folder stored, which stands for the whole addition.
Twin FindOfflineTwin(Catalogue& db, const Result& result, const ContentId& contentId)
{
    if (result.added.empty())
        return Twin();
    return FindOfflineTwin(db, result.added.front().DIR, contentId);
}

int MoveTwin(Catalogue& db, const Twin& twin)
{
    return db.MoveFolderRows(twin.oldFolder, twin.newFolder);
}

// Both plural forms take the same arguments in the same order, so a change to one sentence must
// keep the placeholders of the other in step.
wxString TwinQuestion(const Twin& twin)
{
    return wxString::Format(wxPLURAL("The files of the offline watch folder %s are in %s. Move its %d movie, with "
                                     "its score, comment and plays, to %s?",
                                     "The files of the offline watch folder %s are in %s. Move its %d movies, with "
                                     "their scores, comments and plays, to %s?",
                                     twin.movies),
                            twin.oldFolder, twin.newFolder, twin.movies, twin.newFolder);
}

wxString TwinMoved(const Twin& twin)
{
    return wxString::Format(wxPLURAL("The files of the offline watch folder %s are in %s: its %d movie was moved "
                                     "there, with its score, comment and plays.",
                                     "The files of the offline watch folder %s are in %s: its %d movies were moved "
                                     "there, with their scores, comments and plays.",
                                     twin.movies),
                            twin.oldFolder, twin.newFolder, twin.movies);
}

wxString TwinNotMoved(const Twin& twin, int rc)
{
    if (rc == 19) // a row at a new path with user data of its own
        return wxString::Format(_("The movies of the offline watch folder %s were not moved: some of their files in "
                                  "%s have a score, a comment or plays of their own already."),
                                twin.oldFolder, twin.newFolder);
    return DbAccessor::FailureText(rc);
}

// Instead of moving rows, points the shared watch folder at the new place on this computer.
MapResult MapTwin(Catalogue& db, const Twin& twin)
{
    // MapFolder would answer Taken while the new folder has a watch row of its own. That row is
    // dropped first, but only if nothing is catalogued under it; otherwise it stays and Taken is
    // the result.
    const wxString shared = SharedSpelling(db, twin.oldFolder);
    WatchList rows;
    db.SelectFromWatch(rows);
    for (const WatchRec& w : rows)
    {
        // Its own row would be another watch folder at the same place.
        if (FilePath::AddPathSeparator(w.DIR) == twin.newFolder && SharedSpelling(db, w.DIR) != shared &&
            db.SummariseRows(twin.newFolder, true).rows == 0)
            db.DeleteWatchRec(w.DIR);
    }
    return MapFolder(db, twin.newFolder, shared);
}

wxString MapTwinQuestion(const Twin& twin, const wxString& shared)
{
    return wxString::Format(_("The files of the watch folder %s, offline on this computer, are in %s. Find that watch "
                              "folder there on this computer? Its movies stay the same for every computer."),
                            shared, twin.newFolder);
}

// The offline state is settled here once. RemoveFolders follows the flag without looking at the
// drive again, so what the user was asked about is what gets removed.
std::vector<Removal> PlanRemoval(Catalogue& db, const WatchList& folders)
{
    std::vector<Removal> plan;
    for (const WatchRec& w : folders)
    {
        Removal r;
        r.folder = w;
        r.offline = Catalogue::IsOffline(db.GetWatchFolderState(w));
        plan.push_back(r);
    }
    return plan;
}

std::vector<wxString> OfflineFolders(const std::vector<Removal>& plan)
{
    std::vector<wxString> dirs;
    for (const Removal& r : plan)
    {
        if (r.offline)
            dirs.push_back(r.folder.DIR);
    }
    return dirs;
}

// Adds up what would be lost with the offline folders; subfolders count only where the watch row
// includes them.
Catalogue::RowSummary SummariseOffline(Catalogue& db, const std::vector<Removal>& plan)
{
    Catalogue::RowSummary sum;
    for (const Removal& r : plan)
    {
        if (!r.offline)
            continue;
        const Catalogue::RowSummary s = db.SummariseRows(r.folder.DIR, r.folder.SUB == "1");
        sum.rows += s.rows;
        sum.scored += s.scored;
        sum.commented += s.commented;
        sum.played += s.played;
    }
    return sum;
}

namespace
{
// Every row of an offline folder, present or not, then the thumbnails no
// other row shows.
int RemoveOfflineRows(Catalogue& db, const WatchRec& watch, const wxString& thumbRoot, const ThumbStyle& style)
{
    const bool sub = watch.SUB == "1";
    MovieList rows;
    // The rows must be read before they are deleted, as their ids are needed afterwards to find
    // the thumbnails.
    db.SelectFromMovie(rows, watch.DIR, wxString(), -1, sub, true);
    const int rc = db.DeleteRowsOfFolder(watch.DIR, sub);
    // After a failed delete the rows may still show their thumbnails, so these are kept; an empty
    // root means thumbnails are left alone.
    if (rc != 0 || thumbRoot.empty())
        return rc;
    // Thumbnails are named by content: another row with the same content
    // still shows them.
    std::set<wxString> ids;
    for (const MovieRec& rec : rows)
        ids.insert(rec.MOVIE_NAME);
    for (const wxString& id : ids)
    {
        // Counted after the delete, so only rows elsewhere are left: an id used in both /a/ and
        // /b/ still counts 1 when /a/ goes, and its thumbnails stay.
        if (db.CountMovieName(id) == 0)
            db.DeleteThumbFile(id, thumbRoot, style.width, style.height, style.count);
    }
    return rc;
}
}

// Works on its own copy of the plan and returns it with a code for each folder; one that fails
// does not keep the following ones from being handled.
std::vector<Removal> RemoveFolders(Catalogue& db, std::vector<Removal> plan, const wxString& thumbRoot,
                                   const ThumbStyle& style)
{
    for (Removal& r : plan)
    {
        const wxString& dir = r.folder.DIR;
        if (r.offline)
            r.rc = RemoveOfflineRows(db, r.folder, thumbRoot, style);
        else
        {
            if (!thumbRoot.empty())
                db.DeleteThumbFilesByFolder(dir, thumbRoot, style.width, style.height, style.count, false);
            r.rc = db.DeleteMovieRec(dir);
        }
        // The watch row goes last and only after the movie rows went, so a folder that failed
        // remains in the watch list and can be removed again.
        if (r.rc == 0)
            r.rc = db.DeleteWatchRec(dir);
    }
    return plan;
}

// Counts the listed files that the catalogue would manage. Without a mediaType function each file
// is passed on as type 0.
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
