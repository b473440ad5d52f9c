#pragma once

#include "MovieRec.h"
#include "SortMovie.h"

#include <wx/string.h>

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <vector>

class StripStore;
class WriteTally;
namespace catalogue
{
class MappedCatalogue;
}

// The catalogue as its callers see it, whichever store holds it: a SQLite
// file on this computer (DbAccessor) or a PostgreSQL database shared by
// several. Every value reaches the store as a bound parameter. Operations
// return a result code in SQLite's numbering, which both stores use (0
// success, 19 constraint, e.g. a path that is already catalogued) unless
// noted. One catalogue object is used by one thread.
class Catalogue
{
public:
    static constexpr int kMaxScore = 4;
    static constexpr int kMaxViewCount = 1000;
    // MOVIE_NAME of a row whose thumbnail id is not known yet.
    static const wxString kIncompleteId;

    // Result codes (SQLite's primary codes, and one of the server's own).
    static constexpr int kOk = 0;
    static constexpr int kError = 1;
    static constexpr int kBusy = 5;
    static constexpr int kReadOnly = 8;
    static constexpr int kFull = 13;
    static constexpr int kCantOpen = 14;
    static constexpr int kConstraint = 19;
    static constexpr int kMisuse = 21;
    // The database server cannot be reached (no SQLite code has this low byte).
    static constexpr int kUnreachable = 96;

    // Opens the catalogue named by where: a postgresql:// (or postgres://)
    // URI, or the path of a SQLite catalogue file (never created here). A
    // failed open is not reported here: IsOpen() tells, and every operation
    // then fails.
    static std::unique_ptr<Catalogue> Open(const wxString& where);
    // The same for one computer (its id, see ComputerId.h): a server's
    // catalogue then reads and takes paths as this computer spells them.
    static std::unique_ptr<Catalogue> Open(const wxString& where, const wxString& computerId);
    // Whether where names a database server rather than a file.
    static bool IsServerUri(const wxString& where);

    virtual ~Catalogue() = default;
    Catalogue(const Catalogue&) = delete;
    Catalogue& operator=(const Catalogue&) = delete;

    // The file path or URI it was opened with.
    virtual const wxString& GetPath() const = 0;
    virtual bool IsOpen() const = 0;
    // Tries the open again when it failed (the file can be made now, the
    // server is back); whoever holds this catalogue keeps it. True when open.
    virtual bool Reopen() = 0;
    // Why the catalogue is not open, or is open read-only although it could
    // be written (a newer schema); empty otherwise.
    virtual wxString Problem() const { return wxString(); }
    // The catalogue of a server as this computer sees it, which translates
    // paths and knows where this computer finds each watch folder; null for
    // one whose paths are everyone's.
    virtual catalogue::MappedCatalogue* Mapping() { return nullptr; }

    // Failed writes: every write operation returns a result code; these turn
    // one into what the user is told.
    enum class Failure
    {
        None,        // stored (0), or a path already catalogued (19)
        DiskFull,    // kFull
        ReadOnly,    // kReadOnly, kCantOpen, SQLite's SQLITE_PERM
        Busy,        // kBusy, SQLite's SQLITE_LOCKED: another program holds the write lock
        NotOpen,     // the catalogue could not be opened at all
        Unreachable, // the database server cannot be reached
        Other,
    };
    static Failure FailureOf(int rc);
    // One sentence: the change was not stored, and why.
    static wxString FailureText(int rc);

    // Waiting for another program's write lock. The listener is told how
    // long the current statement has waited (about four times a second, where
    // the store lets it); the statement gives up with kBusy after waitMs.
    using BusyListener = std::function<void(int waitedMs)>;
    virtual void SetBusyListener(BusyListener listener) = 0;
    virtual void SetBusyWait(int waitMs) = 0;

    // ---- Changes made by other clients of a shared catalogue ----
    struct Changes
    {
        bool everything = false;   // too many to name, or some were missed: read it all again
        bool watchFolders = false; // the watch folders
        std::set<wxString> paths;  // movies added, changed or removed
        bool Any() const { return everything || watchFolders || !paths.empty(); }
        void Merge(const Changes& more);
    };
    // Adds to changes (never waiting) what other clients stored since the
    // last call; this client's own writes are not among them. The first call
    // starts listening. Returns kOk, or kUnreachable while the server is
    // gone (Reopen tries again; the first call after it reports everything).
    // A store that only this program writes has nothing to tell.
    virtual int TakeChanges(Changes& changes)
    {
        (void)changes;
        return kOk;
    }

    // WATCH table.
    virtual int SelectFromWatch(WatchList& list) = 0; // empties list; ascending DIR
    virtual int InsertIntoWatchRec(const WatchRec& rec) = 0;
    virtual int DeleteWatchRec(const wxString& dir) = 0; // exact DIR
    // 1: path is a watch folder, 2: it lies inside one, 3 (only with
    // checkContained): a watch folder lies inside it, 0: unrelated.
    int ExistsWatchFolder(const wxString& path, bool checkContained);

    // Writes from now until EndWrites may go to the store together (one
    // transaction, where the store gains by it); each still says how it went.
    // Nothing else may run in between: the caller ends them in the same turn.
    virtual void BeginWrites() {}
    // Kept, or the code of the failure that lost the writes since BeginWrites.
    virtual int EndWrites() { return kOk; }

    // MOVIE rows.
    virtual int InsertIntoMovieRec(const MovieRec& rec) = 0; // new movie_id; score, counts, comment empty
    virtual int UpdateMovieRec(const MovieRec& rec) = 0;     // probed facts only, selected by MOVIE_PATH
    // A path ending in the separator: the rows of the files directly in that
    // folder. Any other path: that one file's row.
    virtual int DeleteMovieRec(const wxString& path) = 0;
    virtual int CountMovieName(const wxString& name) = 0; // rows carrying this thumbnail id (a count)
    virtual int ScoreUpMovie(const wxString& path) = 0;   // up to kMaxScore
    virtual int ScoreDownMovie(const wxString& path) = 0; // down to 0
    virtual int ViewCountUp(const wxString& path) = 0;    // up to kMaxViewCount
    virtual int UpdateViewDate(const wxString& path, const wxString& date) = 0;
    virtual int UpdateMovieComment(const wxString& path, const wxString& comment) = 0;
    virtual int ResetViewCounter() = 0; // every row: count 0, view date empty
    // A row with every column as given, movie_id and user data too (a copy).
    virtual int InsertWholeMovieRec(const MovieRec& rec) = 0;
    // Rows and watch folders stored whole, in one transaction: all or nothing.
    int CopyIn(const MovieList& rows, const WatchList& watches);

    // Look-ups of one file by its exact path; rows of length 0 (still
    // pictures) count only when includeImages is set.
    virtual bool GetMovieByPath(const wxString& path, MovieRec& rec, bool includeImages) = 0;
    // The rows of many files, each in its path's place (none where there is
    // no row, or the look-up failed). A server answers them in one round trip
    // per few hundred; a file looks them up one by one.
    virtual std::vector<std::optional<MovieRec>> GetMoviesByPaths(const std::vector<wxString>& paths,
                                                                  bool includeImages);
    bool ExistsMoviePath(const wxString& path);         // images excluded
    bool ExistsMoviePathAndValid(const wxString& path); // row present and id known
    double GetDuration(const wxString& path, bool includeImages); // -1.0 without a row

    // Deletes the rows of the files directly in folder (every row when folder
    // is empty) whose file is gone. Returns the number of rows examined.
    int DeleteErasedMovieRec(const wxString& folder, bool includeImages);

    // ---- Offline watch folders ----
    // A watch folder on a drive that is away keeps its rows with everything
    // the user gave them: its vanished files are not deleted, not adopted.
    enum class FolderState
    {
        Online,
        Missing,    // the folder is not there
        Unreadable, // it is there but cannot be listed
        Empty,      // it has catalogued files, holds none of them and nothing
                    // else either: a mount point without its drive
    };
    // The state of a watch folder (its sub-folders' rows count when SUB is "1").
    FolderState GetWatchFolderState(const WatchRec& watch);
    static bool IsOffline(FolderState state) { return state != FolderState::Online; }
    // The offline watch folders (DIR texts) among the catalogue's WATCH rows.
    std::vector<wxString> GetOfflineWatchFolders();
    // The offline watch folder a path lies in; empty when it lies in none.
    wxString GetOfflineWatchFolderOf(const wxString& path);

    // A row whose file is gone and may go: the rows of an unplugged drive
    // (a path in one of the offline folders, each ending in the separator)
    // stay with everything the user gave them.
    static bool HasVanished(const wxString& path, const std::vector<wxString>& offlineFolders);

    // Deletes the rows of folder (every row when folder is empty; its files
    // only, or its sub-folders' too) whose file is gone, keeping the rows of
    // offline watch folders. keepGoing is asked now and then; false stops (rows
    // already checked stay as they are). Returns the rows deleted; failed
    // deletes count in tally when one is given.
    int DeleteVanishedRows(const wxString& folder, bool subFolders, bool includeImages,
                           const std::function<bool()>& keepGoing = {}, WriteTally* tally = nullptr);
    // What an explicit removal of a folder's rows would take away: rows, and
    // those with a score, a comment or plays.
    struct RowSummary
    {
        int rows = 0;
        int scored = 0;
        int commented = 0;
        int played = 0;
        bool HasUserData() const { return scored || commented || played; }
    };
    virtual RowSummary SummariseRows(const wxString& folder, bool subFolders) = 0;
    // The explicit command: deletes every row of folder (with its sub-folders'
    // rows when subFolders), present or not. Returns the result code.
    virtual int DeleteRowsOfFolder(const wxString& folder, bool subFolders) = 0;

    // ---- Moved and renamed files ----
    struct Adoption
    {
        bool adopted = false;
        wxString oldPath; // the row's path before it moved
        int rc = 0;       // result code of the move (0 when none was tried)
    };
    // A scan found newPath without a row. A row whose file has vanished and
    // whose content id and size are those of the new file is that file moved
    // or renamed: it takes newPath and keeps everything else (score, comments,
    // plays, dates, thumbnails). Not candidates: rows whose file is still
    // there (a copy gets its own row), rows in offline watch folders, and any
    // row when newPath has one already. Of several candidates the one with
    // user data wins, then the most played, then the oldest row.
    // offline: the watch folders (with separator) whose rows stay put; null:
    // those offline now.
    Adoption AdoptVanishedRow(const wxString& newPath, const wxString& id, const wxString& size,
                              const std::vector<wxString>* offline = nullptr);

    // A watch folder renamed or moved whole: every row under oldFolder (its
    // sub-folders' too) takes newFolder in place of oldFolder in its path and
    // keeps every other column; WATCH rows at or below oldFolder follow, or go
    // where newFolder's side has a row already. A row already at a new path is
    // replaced when it carries no score, comment or plays; with user data the
    // move is refused (kConstraint). One transaction: all or nothing.
    // Both folders end in the separator. moved receives the rows moved.
    int MoveFolderRows(const wxString& oldFolder, const wxString& newFolder, int* moved = nullptr);

    // Strips shared by every computer of the catalogue (the server's); null
    // when the thumbnail folder of this computer is the only place they live.
    // A store wrapping another passes its inner store's on.
    virtual StripStore* SharedStrips() { return nullptr; }

    // Thumbnail files "<root>/<w>x<h>x<n>/<id>_NN.jpg". Removes 1, 2, ... up to
    // count, stopping at the first missing file, and the shared strip; nothing
    // when another row shares the id.
    void DeleteThumbFile(const wxString& id, const wxString& thumbRoot, int width, int height, int count);
    // DeleteThumbFile for every movie directly in folder.
    void DeleteThumbFilesByFolder(const wxString& folder, const wxString& thumbRoot, int width, int height,
                                  int count, bool includeImages);

    // The listing: rows of folder (with or without its sub-folders; the whole
    // catalogue when folder is empty), narrowed by keyword (LIKE over path and
    // comment; % and _ are wildcards; letter case ignored in every script, as
    // CaseFold.h folds it), without still pictures unless
    // includeImages, in the order of a SortMovie key (-1: none). Rows are
    // appended to list. Folder text matches literally and case-sensitively.
    virtual int SelectFromMovie(MovieList& list, const wxString& folder, const wxString& keyword, int key,
                                bool subFolders, bool includeImages) = 0;

    // Keeps the rows whose (MOVIE_NAME, MOVIE_SIZE) pair repeats in a list
    // sorted by MOVIE_NAME, MOVIE_SIZE, and every row sharing such a name.
    static void HideDupFromMovie(MovieList& list);

protected:
    Catalogue() = default;
    // Passes the parts below on to the store it wraps.
    friend class catalogue::MappedCatalogue;

    // What the shared operations above are built from.
    virtual int Begin() = 0; // a write transaction
    virtual int Commit() = 0;
    virtual void Rollback() = 0;
    // The row at from takes the path to (nothing else changes).
    virtual int SetMoviePath(const wxString& from, const wxString& to) = 0;
    // The WATCH row dir takes the DIR to.
    virtual int SetWatchDir(const wxString& dir, const wxString& to) = 0;
    // Rows stored whole, inside a transaction (one by one unless the store
    // does better).
    virtual int InsertWholeMovieRecs(const MovieList& rows);
    // Whether a row lies in folder (ending in the separator).
    virtual bool AnyRowIn(const wxString& folder, bool subFolders) = 0;
    // Paths of the rows with this content id and size, the best candidate
    // for adoption first (see AdoptVanishedRow).
    virtual std::vector<wxString> ContentTwins(const wxString& id, const wxString& size) = 0;
    // Whether this computer has said where it finds the watch folder dir
    // (ending in the separator). One it has not is offline here: a folder of
    // the same spelling on this computer may hold other files.
    virtual bool FoundHere(const wxString& dir) { return !dir.empty(); }
};

// The writes of a run (a scan stores one row per new file): counts those that
// failed and keeps the first reason, so the run ends with one status line
// instead of one message per file.
class WriteTally
{
public:
    // Notes one write's result code; returns whether it failed.
    bool Note(int rc);
    int Failed() const { return m_failed; }
    int FirstCode() const { return m_firstCode; }
    Catalogue::Failure FirstFailure() const { return Catalogue::FailureOf(m_firstCode); }
    // "N files were not stored in the catalogue: <reason>"; empty when none failed.
    wxString Summary() const;

private:
    int m_failed = 0;
    int m_firstCode = 0;
};
