#pragma once

#include "Catalogue.h"

#include <wx/string.h>

#include <memory>

struct sqlite3;
namespace catalogue
{
class StatementCache;
}

// The catalogue in a SQLite file on this computer. Every value reaches
// SQLite as a bound parameter; operations return SQLite's result code.
class DbAccessor : public Catalogue
{
public:
    // Opens an existing catalogue file (never creates one). A failed open is
    // not reported here: every statement then fails with SQLite's code.
    explicit DbAccessor(const wxString& path);
    ~DbAccessor() override;

    const wxString& GetPath() const override { return m_path; }
    bool IsOpen() const override { return m_db != nullptr; }
    bool Reopen() override;

    // Journal modes: the write-ahead log needs shared memory that network and
    // user-space file systems do not provide reliably; there the catalogue
    // keeps the rollback journal.
    // Whether a statfs f_type names a local file system known to carry WAL.
    static bool IsLocalFileSystemType(long fsType);
    // The same for the file system holding folder (false when it cannot be read).
    static bool IsOnLocalFileSystem(const wxString& folder);
    // The journal mode in force, in SQLite's words ("wal", "delete", ...).
    wxString GetJournalMode();

    void SetBusyListener(BusyListener listener) override { m_busyListener = std::move(listener); }
    void SetBusyWait(int waitMs) override { m_busyWaitMs = waitMs; }

    int SelectFromWatch(WatchList& list) override;
    int InsertIntoWatchRec(const WatchRec& rec) override;
    int DeleteWatchRec(const wxString& dir) override;

    // One transaction: a commit per row costs more than the row (a sync of
    // the file, where WAL cannot be had).
    void BeginWrites() override;
    int EndWrites() override;
    int InsertIntoMovieRec(const MovieRec& rec) override; // movie_id = max + 1
    int UpdateMovieRec(const MovieRec& rec) override;
    int DeleteMovieRec(const wxString& path) override;
    int CountMovieName(const wxString& name) override;
    int ScoreUpMovie(const wxString& path) override;
    int ScoreDownMovie(const wxString& path) override;
    int ViewCountUp(const wxString& path) override;
    int UpdateViewDate(const wxString& path, const wxString& date) override;
    int UpdateMovieComment(const wxString& path, const wxString& comment) override;
    int ResetViewCounter() override;
    int InsertWholeMovieRec(const MovieRec& rec) override;

    bool GetMovieByPath(const wxString& path, MovieRec& rec, bool includeImages) override;

    RowSummary SummariseRows(const wxString& folder, bool subFolders) override;
    int DeleteRowsOfFolder(const wxString& folder, bool subFolders) override;

    int SelectFromMovie(MovieList& list, const wxString& folder, const wxString& keyword, int key,
                        bool subFolders, bool includeImages) override;

protected:
    int Begin() override;
    int Commit() override;
    void Rollback() override;
    int SetMoviePath(const wxString& from, const wxString& to) override;
    int SetWatchDir(const wxString& dir, const wxString& to) override;
    bool AnyRowIn(const wxString& folder, bool subFolders) override;
    // The first call adds an index on (MOVIE_NAME, MOVIE_SIZE) to a writable
    // catalogue.
    std::vector<wxString> ContentTwins(const wxString& id, const wxString& size) override;

private:
    void OpenFile();
    static int OnBusy(void* self, int attempts);

    wxString m_path;
    sqlite3* m_db = nullptr;
    BusyListener m_busyListener;
    int m_busyWaitMs;
    int m_busyWaitedMs = 0;
    bool m_contentIndexTried = false; // the (MOVIE_NAME, MOVIE_SIZE) index of ContentTwins
    bool m_writesTogether = false;    // BeginWrites opened the transaction
    std::unique_ptr<catalogue::StatementCache> m_statements; // kept prepared between uses
};
