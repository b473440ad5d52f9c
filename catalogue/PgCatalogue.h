#pragma once
// Private to the catalogue library: the only header that names libpq.

#include "Catalogue.h"
#include "SqlText.h"
#include "StripStore.h"

#include <chrono>
#include <functional>
#include <string>
#include <utility>
#include <vector>

struct pg_conn;
struct pg_result;

namespace catalogue
{
// The catalogue in a PostgreSQL database, shared by several computers. One
// connection, used by one thread; every value is a bound parameter
// (PQexecParams). The same MOVIE (22) and WATCH (4) columns as the file,
// plus a schema version: a database made by a newer version is opened
// read-only and says so; an older one is upgraded once, in one transaction,
// by the first client that opens it.
class PgCatalogue : public Catalogue, public StripStore
{
public:
    // The schema this version writes. 1: MOVIE, WATCH, SCHEMA_VERSION. 2:
    // COMPUTER, WATCH_LOCAL (each computer's own path of a watch folder) and
    // THUMB (strips shared by every computer).
    static constexpr int kSchemaVersion = 2;
    // The statements that take a database from version - 1 to version.
    static const char* SchemaStep(int version);

    // uri: a postgresql:// URI (libpq's own password sources apply: ~/.pgpass,
    // PGPASSWORD, service files). An empty database gets the schema.
    explicit PgCatalogue(const wxString& uri);
    ~PgCatalogue() override;

    const wxString& GetPath() const override { return m_uri; }
    bool IsOpen() const override;
    bool Reopen() override;
    wxString Problem() const override { return m_problem; }
    // The schema version found (after any upgrade); 0 when none.
    int SchemaVersion() const { return m_schema; }
    bool IsReadOnly() const { return m_readOnly; }
    // The server's last error message (for the log).
    const wxString& LastError() const { return m_lastError; }

    // The server waits for locks itself: the listener is not called.
    void SetBusyListener(BusyListener listener) override { m_busyListener = std::move(listener); }
    void SetBusyWait(int waitMs) override;

    int SelectFromWatch(WatchList& list) override;
    int InsertIntoWatchRec(const WatchRec& rec) override;
    int DeleteWatchRec(const wxString& dir) override;

    int InsertIntoMovieRec(const MovieRec& rec) override;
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

    // Strips, shared by every computer: frame (from 1) of the thumbnail id's
    // strip in style "<w>x<h>x<n>", as JPEG bytes.
    int PutStrip(const wxString& id, const wxString& style, int frame, const std::string& jpeg);
    // Every strip frame, in (id, style, frame) order; false from visit stops.
    using StripVisitor =
        std::function<bool(const wxString& id, const wxString& style, int frame, const std::string& jpeg)>;
    int ForEachStrip(const StripVisitor& visit);
    int CountStrips();

    StripStore* SharedStrips() override { return this; }
    int FetchStrips(const std::vector<wxString>& ids, const wxString& style, int count,
                    std::map<wxString, Frames>& found) override;
    int StoreStrip(const wxString& id, const wxString& style, const Frames& frames) override;
    int ForgetStrip(const wxString& id, const wxString& style) override;

    // Computers and their own folders of the watch folders. Notes the
    // computer (its host name too) as seen now.
    int RegisterComputer(const wxString& id, const wxString& name);
    // (DIR, LOCAL_DIR) of every watch folder the computer has a folder of.
    using LocalDirs = std::vector<std::pair<wxString, wxString>>;
    int SelectLocalDirs(const wxString& id, LocalDirs& dirs);
    // The computer finds the watch folder dir at local.
    int SetLocalDir(const wxString& dir, const wxString& id, const wxString& local);

    // Announced by the server's triggers; LISTEN on this connection from
    // the first call, again on each new session.
    int TakeChanges(Changes& changes) override;

    bool GetMovieByPath(const wxString& path, MovieRec& rec, bool includeImages) override;
    std::vector<std::optional<MovieRec>> GetMoviesByPaths(const std::vector<wxString>& paths,
                                                          bool includeImages) override;

    RowSummary SummariseRows(const wxString& folder, bool subFolders) override;
    int DeleteRowsOfFolder(const wxString& folder, bool subFolders) override;

    int SelectFromMovie(MovieList& list, const wxString& folder, const wxString& keyword, int key,
                        bool subFolders, bool includeImages) override;

protected:
    // Many rows to a statement: a round trip per row would dominate.
    int InsertWholeMovieRecs(const MovieList& rows) override;
    int Begin() override;
    int Commit() override;
    void Rollback() override;
    int SetMoviePath(const wxString& from, const wxString& to) override;
    int SetWatchDir(const wxString& dir, const wxString& to) override;
    bool AnyRowIn(const wxString& folder, bool subFolders) override;
    std::vector<wxString> ContentTwins(const wxString& id, const wxString& size) override;

private:
    // A result, cleared when it goes out of scope.
    class Result;

    bool Connect();
    bool SetUpSession();
    bool PrepareSchema();
    // A lost connection is tried again once per call (never inside a
    // transaction, whose work would be gone).
    bool Connected();
    // Runs q; rows (when given) receives the result. Returns a result code.
    int Exec(const Query& q, Result* rows = nullptr);
    // Waits for the answer of what was sent (sent: what PQsend* returned).
    // Null when nothing came: the connection is lost or was given up.
    pg_result* Finish(int sent);
    // Statements without parameters, several at once (the schema's).
    int ExecScript(const char* sql);
    // The same for a write: refused at once when the catalogue is read-only.
    int Write(const Query& q);
    int CodeOf(pg_result* res);
    // Appends the rows of q that keep (when given) accepts.
    using RowFilter = std::function<bool(const Result& rows, int row)>;
    int SelectMovies(const Query& q, MovieList& list, const RowFilter& keep = {});
    // The listing's last step: the duplicates key narrows the list.
    int FinishListing(int rc, int key, MovieList& list);
    Query Sql() const { return Query(Dialect::Postgres); }

    wxString m_uri;
    pg_conn* m_conn = nullptr;
    wxString m_problem;
    wxString m_lastError;
    wxString m_lastConstraint; // the constraint the last statement broke
    BusyListener m_busyListener;
    int m_busyWaitMs = 5000;
    int m_schema = 0;
    bool m_readOnly = false;
    bool m_inTransaction = false;
    std::chrono::steady_clock::time_point m_noResetUntil; // a server that timed out is not asked before
    int m_listenPid = 0; // the server process of the session that listens; 0: none yet
};
}
