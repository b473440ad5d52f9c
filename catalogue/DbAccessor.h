#pragma once

#include "MovieRec.h"
#include "SortMovie.h"

#include <wx/string.h>

#include <functional>
#include <vector>

struct sqlite3;
class WriteTally;

// The only code that talks to the catalogue file. Every value reaches SQLite
// as a bound parameter; operations return SQLite's result code (0 success,
// 19 constraint, e.g. a path that is already catalogued) unless noted.
class DbAccessor
{
public:
    static constexpr int kMaxScore = 4;
    static constexpr int kMaxViewCount = 1000;
    // MOVIE_NAME of a row whose thumbnail id is not known yet.
    static const wxString kIncompleteId;

    // Opens an existing catalogue file (never creates one). A failed open is
    // not reported here: every statement then fails with SQLite's code.
    explicit DbAccessor(const wxString& path);
    ~DbAccessor();
    DbAccessor(const DbAccessor&) = delete;
    DbAccessor& operator=(const DbAccessor&) = delete;

    const wxString& GetPath() const { return m_path; }
    bool IsOpen() const { return m_db != nullptr; }

    // Journal modes: the write-ahead log needs shared memory that network and
    // user-space file systems do not provide reliably; there the catalogue
    // keeps the rollback journal.
    // Whether a statfs f_type names a local file system known to carry WAL.
    static bool IsLocalFileSystemType(long fsType);
    // The same for the file system holding folder (false when it cannot be read).
    static bool IsOnLocalFileSystem(const wxString& folder);
    // The journal mode in force, in SQLite's words ("wal", "delete", ...).
    wxString GetJournalMode();

    // Failed writes. Every write operation returns SQLite's result code; these
    // turn one into what the user is told.
    enum class Failure
    {
        None,     // stored (0), or a path already catalogued (19)
        DiskFull, // SQLITE_FULL
        ReadOnly, // SQLITE_READONLY, SQLITE_CANTOPEN, SQLITE_PERM
        Busy,     // SQLITE_BUSY, SQLITE_LOCKED: another program holds the write lock
        NotOpen,  // the catalogue could not be opened at all
        Other,
    };
    static Failure FailureOf(int rc);
    // One sentence: the change was not stored, and why.
    static wxString FailureText(int rc);

    // Waiting for another program's write lock. The listener is told how
    // long the current statement has waited (about four times a second); the
    // statement gives up with SQLITE_BUSY after waitMs.
    using BusyListener = std::function<void(int waitedMs)>;
    void SetBusyListener(BusyListener listener) { m_busyListener = std::move(listener); }
    void SetBusyWait(int waitMs) { m_busyWaitMs = waitMs; }

    // WATCH table.
    int SelectFromWatch(WatchList& list); // empties list; ascending DIR
    int InsertIntoWatchRec(const WatchRec& rec);
    int DeleteWatchRec(const wxString& dir); // exact DIR
    // 1: path is a watch folder, 2: it lies inside one, 3 (only with
    // checkContained): a watch folder lies inside it, 0: unrelated.
    int ExistsWatchFolder(const wxString& path, bool checkContained);

    // MOVIE rows.
    int InsertIntoMovieRec(const MovieRec& rec); // movie_id = max + 1; score, counts, comment empty
    int UpdateMovieRec(const MovieRec& rec);     // probed facts only, selected by MOVIE_PATH
    // A path ending in the separator: the rows of the files directly in that
    // folder. Any other path: that one file's row.
    int DeleteMovieRec(const wxString& path);
    int CountMovieName(const wxString& name); // rows carrying this thumbnail id (a count)
    int ScoreUpMovie(const wxString& path);   // up to kMaxScore
    int ScoreDownMovie(const wxString& path); // down to 0
    int ViewCountUp(const wxString& path);    // up to kMaxViewCount
    int UpdateViewDate(const wxString& path, const wxString& date);
    int UpdateMovieComment(const wxString& path, const wxString& comment);
    int ResetViewCounter(); // every row: count 0, view date empty

    // Look-ups of one file by its exact path; rows of length 0 (still
    // pictures) count only when includeImages is set.
    bool GetMovieByPath(const wxString& path, MovieRec& rec, bool includeImages);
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
    RowSummary SummariseRows(const wxString& folder, bool subFolders);
    // The explicit command: deletes every row of folder (with its sub-folders'
    // rows when subFolders), present or not. Returns SQLite's result code.
    int DeleteRowsOfFolder(const wxString& folder, bool subFolders);

    // ---- Moved and renamed files ----
    struct Adoption
    {
        bool adopted = false;
        wxString oldPath; // the row's path before it moved
        int rc = 0;       // SQLite's result code of the move (0 when none was tried)
    };
    // A scan found newPath without a row. A row whose file has vanished and
    // whose content id and size are those of the new file is that file moved
    // or renamed: it takes newPath and keeps everything else (score, comments,
    // plays, dates, thumbnails). Not candidates: rows whose file is still
    // there (a copy gets its own row), rows in offline watch folders, and any
    // row when newPath has one already. Of several candidates the one with
    // user data wins, then the most played, then the oldest row. The first
    // call adds an index on (MOVIE_NAME, MOVIE_SIZE) to a writable catalogue.
    // offline: the watch folders (with separator) whose rows stay put; null:
    // those offline now.
    Adoption AdoptVanishedRow(const wxString& newPath, const wxString& id, const wxString& size,
                              const std::vector<wxString>* offline = nullptr);

    // Thumbnail files "<root>/<w>x<h>x<n>/<id>_NN.jpg". Removes 1, 2, ... up to
    // count, stopping at the first missing file; nothing when another row
    // shares the id.
    void DeleteThumbFile(const wxString& id, const wxString& thumbRoot, int width, int height,
                         int count);
    // DeleteThumbFile for every movie directly in folder.
    void DeleteThumbFilesByFolder(const wxString& folder, const wxString& thumbRoot, int width,
                                  int height, int count, bool includeImages);

    // The listing: rows of folder (with or without its sub-folders; the whole
    // catalogue when folder is empty), narrowed by keyword (LIKE over path and
    // comment; % and _ are wildcards), without still pictures unless
    // includeImages, in the order of a SortMovie key (-1: none). Rows are
    // appended to list. Folder text matches literally and case-sensitively.
    int SelectFromMovie(MovieList& list, const wxString& folder, const wxString& keyword, int key,
                        bool subFolders, bool includeImages);

    // Keeps the rows whose (MOVIE_NAME, MOVIE_SIZE) pair repeats in a list
    // sorted by MOVIE_NAME, MOVIE_SIZE, and every row sharing such a name.
    static void HideDupFromMovie(MovieList& list);

private:
    static int OnBusy(void* self, int attempts);

    wxString m_path;
    sqlite3* m_db = nullptr;
    BusyListener m_busyListener;
    int m_busyWaitMs;
    int m_busyWaitedMs = 0;
    bool m_contentIndexTried = false; // the (MOVIE_NAME, MOVIE_SIZE) index of AdoptVanishedRow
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
    DbAccessor::Failure FirstFailure() const { return DbAccessor::FailureOf(m_firstCode); }
    // "N files were not stored in the catalogue: <reason>"; empty when none failed.
    wxString Summary() const;

private:
    int m_failed = 0;
    int m_firstCode = 0;
};
