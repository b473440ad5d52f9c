#include "PgCatalogue.h"

#include "CaseFold.h"
#include "FilePath.h"

#include <wx/intl.h>

#include <libpq-fe.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <thread>

#include <poll.h>
#include <sys/socket.h>

namespace catalogue
{
namespace
{
// Held by the client that creates or upgrades the schema, so that two
// clients starting at once do it once.
constexpr const char* kSchemaLock = "SELECT pg_advisory_xact_lock(1380271462)";

// Every text column sorts and compares byte for byte, as in the file
// (SQLite's binary collation), whatever the database's own locale.
const char* const kStep1 = R"(
CREATE TABLE MOVIE (
  movie_id      bigint PRIMARY KEY,
  MOVIE_NAME    text COLLATE "C",
  MOVIE_PATH    text COLLATE "C" NOT NULL UNIQUE,
  MOVIE_LENGTH  double precision,
  MOVIE_SIZE    bigint,
  LAST_DATE     text COLLATE "C",
  FILE_DATE     text COLLATE "C",
  REGIST_DATE   text COLLATE "C",
  SCORE         integer,
  VIEW_COUNT    integer,
  VIEW_DATE     text COLLATE "C",
  CONTAINER     text COLLATE "C",
  VIDEO         text COLLATE "C",
  AUDIO         text COLLATE "C",
  RESERVE1      text COLLATE "C",
  RESERVE2      text COLLATE "C",
  RESERVE3      text COLLATE "C",
  RESERVE4      text COLLATE "C",
  COMMENT1      text COLLATE "C",
  COMMENT2      text COLLATE "C",
  COMMENT3      text COLLATE "C",
  NOTE          text COLLATE "C"
);
CREATE INDEX MOVIE_CONTENT ON MOVIE (MOVIE_NAME, MOVIE_SIZE);
CREATE TABLE WATCH (
  DIR   text COLLATE "C" NOT NULL UNIQUE,
  AUTO  text COLLATE "C",
  WATCH text COLLATE "C",
  SUB   text COLLATE "C"
);
CREATE TABLE SCHEMA_VERSION (version integer NOT NULL);
)";

// A watch folder is one WATCH row in the spelling of the computer that
// registered it; MOVIE_PATH keeps that spelling. Each computer (a random id
// kept in its settings) finds the folder at its own LOCAL_DIR. Strips are
// kept per thumbnail id like the files of the thumbnail folder, so every
// computer shows them without cutting them again.
const char* const kStep2 = R"(
CREATE TABLE COMPUTER (
  computer_id text COLLATE "C" PRIMARY KEY,
  name        text NOT NULL DEFAULT '',
  last_seen   timestamptz
);
CREATE TABLE WATCH_LOCAL (
  DIR         text COLLATE "C" NOT NULL REFERENCES WATCH (DIR) ON UPDATE CASCADE ON DELETE CASCADE,
  computer_id text COLLATE "C" NOT NULL REFERENCES COMPUTER ON DELETE CASCADE,
  LOCAL_DIR   text COLLATE "C" NOT NULL,
  PRIMARY KEY (DIR, computer_id)
);
CREATE TABLE THUMB (
  MOVIE_NAME text COLLATE "C" NOT NULL,
  STYLE      text COLLATE "C" NOT NULL,
  FRAME      integer NOT NULL,
  JPEG       bytea NOT NULL,
  PRIMARY KEY (MOVIE_NAME, STYLE, FRAME)
);
)"
// Every change of the movies and watch folders is announced to the clients
// that listen (the windows), so they show it without being asked: a
// movie's path for each of a statement's rows, or an empty text when a
// statement changed more than a window would look up one by one (a
// notification holds under 8000 bytes; a longer path says the same).
// The notifying session's process id comes with each: a client skips its
// own.
R"(
CREATE FUNCTION reelshelf_movie_changed() RETURNS trigger LANGUAGE plpgsql AS $fn$
DECLARE
  changed text[];
BEGIN
  IF TG_OP = 'INSERT' THEN
    SELECT array_agg(p) INTO changed FROM (SELECT MOVIE_PATH FROM new_rows LIMIT 101) s(p);
  ELSIF TG_OP = 'DELETE' THEN
    SELECT array_agg(p) INTO changed FROM (SELECT MOVIE_PATH FROM old_rows LIMIT 101) s(p);
  ELSE
    SELECT array_agg(p) INTO changed FROM (
      SELECT DISTINCT v.p FROM new_rows n JOIN old_rows o ON n.movie_id = o.movie_id,
        LATERAL (VALUES (n.MOVIE_PATH), (o.MOVIE_PATH)) v(p)
      WHERE n IS DISTINCT FROM o LIMIT 101) s(p);
  END IF;
  IF changed IS NULL THEN
    RETURN NULL;
  END IF;
  IF cardinality(changed) > 100 OR EXISTS (SELECT 1 FROM unnest(changed) c WHERE octet_length(c) > 7900) THEN
    PERFORM pg_notify('reelshelf_movie', '');
  ELSE
    PERFORM pg_notify('reelshelf_movie', c) FROM unnest(changed) c;
  END IF;
  RETURN NULL;
END
$fn$;
CREATE TRIGGER MOVIE_INSERTED AFTER INSERT ON MOVIE REFERENCING NEW TABLE AS new_rows
  FOR EACH STATEMENT EXECUTE FUNCTION reelshelf_movie_changed();
CREATE TRIGGER MOVIE_UPDATED AFTER UPDATE ON MOVIE REFERENCING OLD TABLE AS old_rows NEW TABLE AS new_rows
  FOR EACH STATEMENT EXECUTE FUNCTION reelshelf_movie_changed();
CREATE TRIGGER MOVIE_DELETED AFTER DELETE ON MOVIE REFERENCING OLD TABLE AS old_rows
  FOR EACH STATEMENT EXECUTE FUNCTION reelshelf_movie_changed();
CREATE FUNCTION reelshelf_watch_changed() RETURNS trigger LANGUAGE plpgsql AS $fn$
BEGIN
  PERFORM pg_notify('reelshelf_watch', '');
  RETURN NULL;
END
$fn$;
CREATE TRIGGER WATCH_CHANGED AFTER INSERT OR UPDATE OR DELETE ON WATCH
  FOR EACH STATEMENT EXECUTE FUNCTION reelshelf_watch_changed();
)";

bool Starts(const char* state, const char* prefix)
{
    return state && std::strncmp(state, prefix, std::strlen(prefix)) == 0;
}

wxString Utf8(const char* text)
{
    return text ? wxString::FromUTF8(text) : wxString();
}

// The readable part of a URI: without a password.
wxString Redacted(const wxString& uri)
{
    const int at = uri.Find('@');
    const int scheme = uri.Find("://");
    if (at == wxNOT_FOUND || scheme == wxNOT_FOUND || at < scheme)
        return uri;
    const wxString auth = uri.Mid(scheme + 3, at - scheme - 3);
    const int colon = auth.Find(':');
    if (colon == wxNOT_FOUND)
        return uri;
    return uri.Left(scheme + 3) + auth.Left(colon) + uri.Mid(at);
}
}

class PgCatalogue::Result
{
public:
    Result() = default;
    ~Result() { Reset(nullptr); }
    Result(const Result&) = delete;
    Result& operator=(const Result&) = delete;
    void Reset(pg_result* res)
    {
        if (m_res)
            PQclear(m_res);
        m_res = res;
    }
    int Rows() const { return m_res ? PQntuples(m_res) : 0; }
    int Columns() const { return m_res ? PQnfields(m_res) : 0; }
    // NULL reads as the empty text.
    wxString Text(int row, int column) const
    {
        return wxString::FromUTF8(PQgetvalue(m_res, row, column), PQgetlength(m_res, row, column));
    }
    bool IsNull(int row, int column) const { return PQgetisnull(m_res, row, column) != 0; }
    // The column's bytes as the server sent them.
    const char* Bytes(int row, int column, size_t& length) const
    {
        length = static_cast<size_t>(PQgetlength(m_res, row, column));
        return PQgetvalue(m_res, row, column);
    }
    // The same into out, by the decoder the file's rows take too (wx's own
    // conversion measures and copies each text twice).
    void TextInto(int row, int column, wxString& out) const
    {
        AssignUtf8(out, PQgetvalue(m_res, row, column), static_cast<size_t>(PQgetlength(m_res, row, column)));
    }
    long long Int(int row, int column) const { return std::atoll(PQgetvalue(m_res, row, column)); }
    // The command's tag ("COMMIT", "ROLLBACK", ...).
    wxString Command() const { return m_res ? Utf8(PQcmdStatus(m_res)) : wxString(); }

private:
    pg_result* m_res = nullptr;
};

const char* PgCatalogue::SchemaStep(int version)
{
    switch (version)
    {
    case 1:
        return kStep1;
    case 2:
        return kStep2;
    default:
        return nullptr;
    }
}

PgCatalogue::PgCatalogue(const wxString& uri) : m_uri(uri)
{
    Connect();
}

PgCatalogue::~PgCatalogue()
{
    if (m_conn)
        PQfinish(m_conn);
}

bool PgCatalogue::IsOpen() const
{
    return m_conn && m_schema > 0;
}

bool PgCatalogue::Reopen()
{
    if (!IsOpen() || PQstatus(m_conn) != CONNECTION_OK)
        Connect();
    return IsOpen();
}

bool PgCatalogue::Connect()
{
    if (m_conn)
        PQfinish(m_conn);
    m_schema = 0;
    m_readOnly = false;
    m_inTransaction = false;
    // Given before the URI, the time limits yield to those the URI sets; the
    // encoding, given after it, does not. A server that does not answer
    // the connection is given up after 5 s; over the network, one that stops
    // answering (its computer gone, a cable out) in a little over 10 s, while
    // a statement that takes long on a server that answers is never cut.
    const wxScopedCharBuffer uri = m_uri.utf8_str();
    const char* keys[] = {"connect_timeout", "keepalives", "keepalives_idle", "keepalives_interval",
                          "keepalives_count", "tcp_user_timeout", "application_name", "dbname",
                          "client_encoding", nullptr};
    const char* values[] = {"5", "1", "5", "2", "3", "10000", "reelshelf", uri.data(), "UTF8", nullptr};
    m_conn = PQconnectdbParams(keys, values, 1);
    if (PQstatus(m_conn) != CONNECTION_OK)
    {
        m_lastError = Utf8(PQerrorMessage(m_conn)).Trim();
        m_problem = wxString::Format(_("The catalogue server %s cannot be reached: %s"), Redacted(m_uri), m_lastError);
        PQfinish(m_conn);
        m_conn = nullptr;
        return false;
    }
    m_problem.clear();
    return SetUpSession() && PrepareSchema();
}

bool PgCatalogue::SetUpSession()
{
    // A statement waits for another client's row lock this long, then fails
    // as busy instead of hanging.
    Query q = Sql();
    q.Text("SELECT set_config('lock_timeout', ").Value(wxString::Format("%d", m_busyWaitMs)).Text(", false)");
    if (Exec(q) != kOk)
        return false;
    if (m_readOnly)
        return Exec(Sql().Text("SET default_transaction_read_only = on")) == kOk;
    return true;
}

void PgCatalogue::SetBusyWait(int waitMs)
{
    m_busyWaitMs = waitMs;
    if (m_conn && PQstatus(m_conn) == CONNECTION_OK)
        SetUpSession();
}

bool PgCatalogue::PrepareSchema()
{
    auto fail = [this](const wxString& what) {
        m_problem = what + " " + m_lastError;
        Exec(Sql().Text("ROLLBACK"));
        return false;
    };
    if (Exec(Sql().Text("BEGIN")) != kOk || Exec(Sql().Text(kSchemaLock)) != kOk)
        return fail(_("The catalogue on the server could not be read:"));
    Result found;
    if (Exec(Sql().Text("SELECT to_regclass('schema_version') IS NOT NULL, to_regclass('movie') IS NOT NULL"),
             &found) != kOk ||
        found.Rows() != 1)
        return fail(_("The catalogue on the server could not be read:"));
    const bool hasVersion = found.Text(0, 0) == "t";
    const bool hasMovie = found.Text(0, 1) == "t";
    int version = 0;
    if (hasVersion)
    {
        Result v;
        if (Exec(Sql().Text("SELECT max(version) FROM SCHEMA_VERSION"), &v) != kOk || v.Rows() != 1)
            return fail(_("The catalogue on the server could not be read:"));
        version = static_cast<int>(v.Int(0, 0));
    }
    else if (hasMovie)
    {
        Exec(Sql().Text("ROLLBACK"));
        m_problem = _("The database holds a MOVIE table that is not a Reelshelf catalogue: it was left untouched.");
        return false;
    }

    if (version > kSchemaVersion)
    {
        Exec(Sql().Text("ROLLBACK"));
        m_schema = version;
        m_readOnly = true;
        m_problem = wxString::Format(_("The catalogue on the server was made by a newer version of Reelshelf (schema "
                                       "%d; this version knows %d): it is open read-only."),
                                     version, kSchemaVersion);
        return SetUpSession();
    }
    for (int step = version + 1; step <= kSchemaVersion; ++step)
    {
        if (ExecScript(SchemaStep(step)) != kOk)
            return fail(wxString::Format(_("The catalogue on the server could not be brought to schema %d:"), step));
    }
    if (version < kSchemaVersion)
    {
        Query set = Sql();
        if (version == 0)
            set.Text("INSERT INTO SCHEMA_VERSION VALUES (").Value(int64_t(kSchemaVersion)).Text(")");
        else
            set.Text("UPDATE SCHEMA_VERSION SET version = ").Value(int64_t(kSchemaVersion));
        if (Exec(set) != kOk)
            return fail(_("The catalogue on the server could not be written:"));
    }
    if (Exec(Sql().Text("COMMIT")) != kOk)
        return fail(_("The catalogue on the server could not be written:"));
    m_schema = kSchemaVersion;
    return true;
}

bool PgCatalogue::Connected()
{
    if (!m_conn)
        return false;
    if (PQstatus(m_conn) == CONNECTION_OK)
        return true;
    if (m_inTransaction)
        return false;
    // A server that refuses the connection is asked again at once, on every
    // call. One that lets it time out is asked again only after a while: a
    // scan of thousands of files would wait out the time limit for each.
    const auto now = std::chrono::steady_clock::now();
    if (now < m_noResetUntil)
        return false;
    PQreset(m_conn);
    if (PQstatus(m_conn) != CONNECTION_OK)
    {
        const auto after = std::chrono::steady_clock::now();
        if (after - now > std::chrono::seconds(1))
            m_noResetUntil = after + std::chrono::seconds(10);
        return false;
    }
    return SetUpSession();
}

int PgCatalogue::CodeOf(pg_result* res)
{
    m_lastError = Utf8(res ? PQresultErrorMessage(res) : PQerrorMessage(m_conn)).Trim();
    m_lastConstraint = Utf8(res ? PQresultErrorField(res, PG_DIAG_CONSTRAINT_NAME) : nullptr);
    if (PQstatus(m_conn) != CONNECTION_OK)
        return kUnreachable;
    const char* state = res ? PQresultErrorField(res, PG_DIAG_SQLSTATE) : nullptr;
    if (!state)
        return kError;
    if (Starts(state, "23"))
        return kConstraint;
    if (Starts(state, "53100"))
        return kFull;
    if (Starts(state, "25006") || Starts(state, "42501"))
        return kReadOnly;
    if (Starts(state, "55P03") || Starts(state, "40001") || Starts(state, "40P01") || Starts(state, "57014"))
        return kBusy;
    if (Starts(state, "08") || Starts(state, "57P0"))
        return kUnreachable;
    return kError;
}

int PgCatalogue::Exec(const Query& q, Result* rows)
{
    if (!Connected())
        return m_conn ? kUnreachable : kMisuse;
    std::vector<std::string> texts;
    texts.reserve(q.params.size());
    for (const Param& p : q.params)
    {
        if (const auto* s = std::get_if<wxString>(&p))
        {
            const wxScopedCharBuffer utf8 = s->utf8_str();
            texts.emplace_back(utf8.data(), utf8.length());
        }
        else
            texts.push_back(std::to_string(std::get<int64_t>(p)));
    }
    std::vector<const char*> values;
    for (const std::string& t : texts)
        values.push_back(t.c_str());
    const wxScopedCharBuffer sql = q.sql.utf8_str();
    pg_result* res = Finish(PQsendQueryParams(m_conn, sql.data(), static_cast<int>(values.size()), nullptr,
                                              values.empty() ? nullptr : values.data(), nullptr, nullptr, 0));
    const ExecStatusType status = PQresultStatus(res);
    if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK)
    {
        if (rows)
            rows->Reset(res);
        else
            PQclear(res);
        return kOk;
    }
    const int rc = CodeOf(res);
    PQclear(res);
    return rc;
}

pg_result* PgCatalogue::Finish(int sent)
{
    if (!sent)
        return nullptr;
    // The server answers as it works: a statement may take as long as it
    // needs while bytes keep coming, but a server that sends nothing for
    // longer than any lock wait (a frozen server, a network that swallows
    // everything) loses the connection instead of holding the program.
    const int silentMs = std::max(15000, m_busyWaitMs + 10000);
    pg_result* kept = nullptr;
    while (true)
    {
        while (PQisBusy(m_conn))
        {
            pollfd fd{PQsocket(m_conn), POLLIN, 0};
            const int ready = fd.fd < 0 ? -1 : poll(&fd, 1, silentMs);
            if (ready == 0)
            {
                // Unknown what the server did with it: the connection goes,
                // and with it any open transaction (the server rolls it back).
                shutdown(fd.fd, SHUT_RDWR);
                PQconsumeInput(m_conn);
                m_noResetUntil = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            }
            if ((ready < 0 && errno != EINTR) || ready == 0 || !PQconsumeInput(m_conn))
            {
                if (kept)
                    PQclear(kept);
                return nullptr;
            }
        }
        pg_result* res = PQgetResult(m_conn);
        if (!res)
            return kept;
        // Of several statements' results the first failure counts, else the last.
        auto ok = [](pg_result* r) {
            const ExecStatusType status = PQresultStatus(r);
            return status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK;
        };
        if (kept && !ok(kept))
            PQclear(res);
        else
        {
            if (kept)
                PQclear(kept);
            kept = res;
        }
    }
}

int PgCatalogue::ExecScript(const char* sql)
{
    if (!Connected())
        return kUnreachable;
    pg_result* res = Finish(PQsendQuery(m_conn, sql));
    const int rc = PQresultStatus(res) == PGRES_COMMAND_OK ? kOk : CodeOf(res);
    PQclear(res);
    return rc;
}

int PgCatalogue::Write(const Query& q)
{
    if (m_readOnly)
        return kReadOnly;
    if (!IsOpen())
        return m_conn ? kMisuse : kUnreachable;
    return Exec(q);
}

int PgCatalogue::SelectMovies(const Query& q, MovieList& list, const RowFilter& keep)
{
    Result rows;
    const int rc = Exec(q, &rows);
    if (rc != kOk)
        return rc;
    const int count = rows.Rows();
    const int columns = std::min(rows.Columns(), MovieRec::kColumnCount);
    if (!keep)
        list.reserve(list.size() + count);
    for (int r = 0; r < count; ++r)
    {
        if (keep && !keep(rows, r))
            continue;
        list.emplace_back();
        MovieRec& rec = list.back();
        for (int c = 0; c < columns; ++c)
            rows.TextInto(r, c, rec.Column(c));
    }
    return kOk;
}

// ---- WATCH -----------------------------------------------------------------

int PgCatalogue::SelectFromWatch(WatchList& list)
{
    list.clear();
    Result rows;
    const int rc = Exec(Sql().Text("SELECT DIR, AUTO, WATCH, SUB FROM WATCH ORDER BY DIR"), &rows);
    for (int r = 0; r < rows.Rows(); ++r)
        list.push_back(WatchRec{rows.Text(r, 0), rows.Text(r, 1), rows.Text(r, 2), rows.Text(r, 3)});
    return rc;
}

int PgCatalogue::InsertIntoWatchRec(const WatchRec& rec)
{
    Query q = Sql();
    q.Text("INSERT INTO WATCH (DIR, AUTO, WATCH, SUB) VALUES (")
        .Value(rec.DIR).Text(", ")
        .Value(rec.AUTO).Text(", ")
        .Value(rec.WATCH).Text(", ")
        .Value(rec.SUB).Text(")");
    return Write(q);
}

int PgCatalogue::DeleteWatchRec(const wxString& dir)
{
    Query q = Sql();
    q.Text("DELETE FROM WATCH WHERE DIR = ").Value(dir);
    return Write(q);
}

// ---- MOVIE rows --------------------------------------------------------------

// Numbers arrive as text, as the file takes them; an empty one is NULL. The
// row takes the next number after the highest, as in the file; a client that
// took the same number at the same moment makes this one try the next.
int PgCatalogue::InsertIntoMovieRec(const MovieRec& rec)
{
    Query q = Sql();
    q.Text("INSERT INTO MOVIE VALUES ((SELECT COALESCE(max(movie_id), 0) + 1 FROM MOVIE), ")
        .Value(rec.MOVIE_NAME).Text(", ")
        .Value(rec.MOVIE_PATH).Text(", NULLIF(")
        .Value(rec.MOVIE_LENGTH).Text(", '')::double precision, NULLIF(")
        .Value(rec.MOVIE_SIZE).Text(", '')::bigint, ")
        .Value(rec.LAST_DATE).Text(", ")
        .Value(rec.FILE_DATE).Text(", ")
        .Value(rec.REGIST_DATE).Text(", 0, 0, '', ")
        .Value(rec.CONTAINER).Text(", ")
        .Value(rec.VIDEO).Text(", ")
        .Value(rec.AUDIO).Text(", '', '', '', '', '', '', '', '')");
    int rc = kOk;
    for (int attempt = 0; attempt < 50; ++attempt)
    {
        rc = Write(q);
        if (rc != kConstraint || m_lastConstraint != "movie_pkey")
            break;
        // A client adding rows one after another takes each next number
        // while this one hears of the clash, and would again at once: a
        // moment of chance length lets this one come in between.
        thread_local std::minstd_rand chance(
            static_cast<unsigned>(std::chrono::steady_clock::now().time_since_epoch().count()));
        std::this_thread::sleep_for(std::chrono::microseconds(100 + chance() % (500 * (1 + std::min(attempt, 8)))));
    }
    return rc;
}

int PgCatalogue::UpdateMovieRec(const MovieRec& rec)
{
    Query q = Sql();
    q.Text("UPDATE MOVIE SET MOVIE_NAME = ").Value(rec.MOVIE_NAME)
        .Text(", MOVIE_LENGTH = NULLIF(").Value(rec.MOVIE_LENGTH).Text(", '')::double precision")
        .Text(", MOVIE_SIZE = NULLIF(").Value(rec.MOVIE_SIZE).Text(", '')::bigint")
        .Text(", LAST_DATE = ").Value(rec.LAST_DATE)
        .Text(", FILE_DATE = ").Value(rec.FILE_DATE)
        .Text(", REGIST_DATE = ").Value(rec.REGIST_DATE)
        .Text(", CONTAINER = ").Value(rec.CONTAINER)
        .Text(", VIDEO = ").Value(rec.VIDEO)
        .Text(", AUDIO = ").Value(rec.AUDIO)
        .Text(" WHERE MOVIE_PATH = ").Value(rec.MOVIE_PATH);
    return Write(q);
}

int PgCatalogue::DeleteMovieRec(const wxString& path)
{
    Query q = Sql();
    q.Text("DELETE FROM MOVIE WHERE TRUE");
    if (EndsWithSeparator(path))
        AddFolderCondition(q, path, false);
    else
        q.Text(" AND MOVIE_PATH = ").Value(path);
    return Write(q);
}

int PgCatalogue::CountMovieName(const wxString& name)
{
    Query q = Sql();
    q.Text("SELECT count(*) FROM MOVIE WHERE MOVIE_NAME = ").Value(name);
    Result rows;
    if (Exec(q, &rows) != kOk || rows.Rows() != 1)
        return 0;
    return static_cast<int>(rows.Int(0, 0));
}

int PgCatalogue::ScoreUpMovie(const wxString& path)
{
    Query q = Sql();
    q.Text("UPDATE MOVIE SET SCORE = SCORE + 1 WHERE MOVIE_PATH = ").Value(path)
        .Text(" AND SCORE < ").Value(int64_t(kMaxScore));
    return Write(q);
}

int PgCatalogue::ScoreDownMovie(const wxString& path)
{
    Query q = Sql();
    q.Text("UPDATE MOVIE SET SCORE = SCORE - 1 WHERE MOVIE_PATH = ").Value(path).Text(" AND SCORE > 0");
    return Write(q);
}

int PgCatalogue::ViewCountUp(const wxString& path)
{
    Query q = Sql();
    q.Text("UPDATE MOVIE SET VIEW_COUNT = VIEW_COUNT + 1 WHERE MOVIE_PATH = ").Value(path)
        .Text(" AND VIEW_COUNT < ").Value(int64_t(kMaxViewCount));
    return Write(q);
}

int PgCatalogue::UpdateViewDate(const wxString& path, const wxString& date)
{
    Query q = Sql();
    q.Text("UPDATE MOVIE SET VIEW_DATE = ").Value(date).Text(" WHERE MOVIE_PATH = ").Value(path);
    return Write(q);
}

int PgCatalogue::UpdateMovieComment(const wxString& path, const wxString& comment)
{
    // The later write wins: the comment is replaced, never merged.
    Query q = Sql();
    q.Text("UPDATE MOVIE SET COMMENT1 = ").Value(comment).Text(" WHERE MOVIE_PATH = ").Value(path);
    return Write(q);
}

int PgCatalogue::ResetViewCounter()
{
    return Write(Sql().Text("UPDATE MOVIE SET VIEW_COUNT = 0, VIEW_DATE = ''"));
}

namespace
{
// The numbers' types, by column; text elsewhere.
const char* const kColumnCast[MovieRec::kColumnCount] = {
    "bigint", nullptr, nullptr, "double precision", "bigint", nullptr, nullptr, nullptr, "integer", "integer",
};

void AddWholeRow(Query& q, const MovieRec& rec)
{
    q.Text("(");
    for (int c = 0; c < MovieRec::kColumnCount; ++c)
    {
        q.Text(c ? ", " : "");
        if (kColumnCast[c])
            q.Text("NULLIF(").Value(rec.Column(c)).Text(wxString(", '')::") + kColumnCast[c]);
        else
            q.Value(rec.Column(c));
    }
    q.Text(")");
}
}

int PgCatalogue::InsertWholeMovieRec(const MovieRec& rec)
{
    Query q = Sql();
    q.Text("INSERT INTO MOVIE VALUES ");
    AddWholeRow(q, rec);
    return Write(q);
}

int PgCatalogue::InsertWholeMovieRecs(const MovieList& rows)
{
    constexpr size_t kBatch = 500; // 11,000 parameters, well below the protocol's 65,535
    for (size_t first = 0; first < rows.size(); first += kBatch)
    {
        Query q = Sql();
        q.Text("INSERT INTO MOVIE VALUES ");
        for (size_t i = first; i < std::min(rows.size(), first + kBatch); ++i)
        {
            q.Text(i > first ? ", " : "");
            AddWholeRow(q, rows[i]);
        }
        const int rc = Write(q);
        if (rc != kOk)
            return rc;
    }
    return kOk;
}

namespace
{
// JPEG bytes travel as hex text: every parameter and result stays text.
wxString Hex(const std::string& bytes)
{
    static const char kHex[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(bytes.size() * 2);
    for (unsigned char c : bytes)
    {
        hex += kHex[c >> 4];
        hex += kHex[c & 15];
    }
    return wxString::FromAscii(hex.c_str());
}

std::string Unhex(const char* hex, size_t length)
{
    auto nibble = [](char c) { return c <= '9' ? c - '0' : c - 'a' + 10; };
    std::string bytes;
    bytes.reserve(length / 2);
    for (size_t i = 0; i + 1 < length; i += 2)
        bytes += static_cast<char>(nibble(hex[i]) << 4 | nibble(hex[i + 1]));
    return bytes;
}
}

int PgCatalogue::PutStrip(const wxString& id, const wxString& style, int frame, const std::string& jpeg)
{
    Query q = Sql();
    q.Text("INSERT INTO THUMB VALUES (").Value(id).Text(", ").Value(style).Text(", ").Value(int64_t(frame))
        .Text(", decode(").Value(Hex(jpeg)).Text(", 'hex'))");
    return Write(q);
}

int PgCatalogue::ForEachStrip(const StripVisitor& visit)
{
    Result rows;
    const int rc =
        Exec(Sql().Text("SELECT MOVIE_NAME, STYLE, FRAME, encode(JPEG, 'hex') FROM THUMB ORDER BY 1, 2, 3"), &rows);
    if (rc != kOk)
        return rc;
    for (int r = 0; r < rows.Rows(); ++r)
    {
        size_t length = 0;
        const char* hex = rows.Bytes(r, 3, length);
        if (!visit(rows.Text(r, 0), rows.Text(r, 1), static_cast<int>(rows.Int(r, 2)), Unhex(hex, length)))
            break;
    }
    return kOk;
}

int PgCatalogue::FetchStrips(const std::vector<wxString>& ids, const wxString& style, int count,
                             std::map<wxString, Frames>& found)
{
    if (ids.empty() || count <= 0)
        return kOk;
    // One statement for every id: an array literal, each element quoted.
    wxString array = "{";
    for (const wxString& id : ids)
    {
        wxString quoted = id;
        quoted.Replace("\\", "\\\\");
        quoted.Replace("\"", "\\\"");
        array += (array.length() > 1 ? ",\"" : "\"") + quoted + "\"";
    }
    array += "}";
    Query q = Sql();
    q.Text("SELECT MOVIE_NAME, FRAME, encode(JPEG, 'hex') FROM THUMB WHERE STYLE = ").Value(style)
        .Text(" AND MOVIE_NAME = ANY(").Value(array).Text("::text[]) AND FRAME BETWEEN 1 AND ")
        .Value(int64_t(count)).Text(" ORDER BY 1, 2");
    Result rows;
    const int rc = Exec(q, &rows);
    if (rc != kOk)
        return rc;
    for (int r = 0; r < rows.Rows();)
    {
        // The frames of one id come together, in order: whole when 1..count.
        const wxString id = rows.Text(r, 0);
        Frames frames;
        for (; r < rows.Rows() && rows.Text(r, 0) == id; ++r)
        {
            if (rows.Int(r, 1) != static_cast<long long>(frames.size()) + 1)
                continue;
            size_t length = 0;
            const char* hex = rows.Bytes(r, 2, length);
            frames.push_back(Unhex(hex, length));
        }
        if (static_cast<int>(frames.size()) == count)
            found[id] = std::move(frames);
    }
    return kOk;
}

// ---- Changes made by other clients ------------------------------------------

int PgCatalogue::TakeChanges(Changes& changes)
{
    if (!m_conn || PQstatus(m_conn) != CONNECTION_OK)
        return kUnreachable;
    // What the server sent meanwhile, without waiting for more. A server
    // that shut down sent its farewell and then closed: the second read
    // finds the end.
    for (int read = 0; read < 2; ++read)
    {
        if (!PQconsumeInput(m_conn) || PQstatus(m_conn) != CONNECTION_OK)
        {
            m_lastError = Utf8(PQerrorMessage(m_conn)).Trim();
            return kUnreachable;
        }
    }
    const int pid = PQbackendPID(m_conn);
    if (pid != m_listenPid)
    {
        // A new session (the first, or one after the server came back):
        // what was announced before it listened was not heard.
        const int rc = ExecScript("LISTEN reelshelf_movie; LISTEN reelshelf_watch");
        if (rc != kOk)
            return rc;
        if (m_listenPid != 0)
            changes.everything = true;
        m_listenPid = pid;
    }
    while (PGnotify* note = PQnotifies(m_conn))
    {
        if (note->be_pid != pid)
        {
            const wxString payload = Utf8(note->extra);
            if (std::strcmp(note->relname, "reelshelf_watch") == 0)
                changes.watchFolders = true;
            else if (payload.empty())
                changes.everything = true;
            else
                changes.paths.insert(payload);
        }
        PQfreemem(note);
    }
    return kOk;
}

int PgCatalogue::StoreStrip(const wxString& id, const wxString& style, const Frames& frames)
{
    if (frames.empty())
        return kOk;
    // One statement: a strip is stored whole or not at all. Two computers
    // that cut the same content at once store the same pictures: the later
    // one replaces the earlier.
    Query q = Sql();
    q.Text("INSERT INTO THUMB VALUES ");
    for (size_t i = 0; i < frames.size(); ++i)
    {
        q.Text(i ? ", (" : "(").Value(id).Text(", ").Value(style).Text(", ").Value(int64_t(i + 1))
            .Text(", decode(").Value(Hex(frames[i])).Text(", 'hex'))");
    }
    q.Text(" ON CONFLICT (MOVIE_NAME, STYLE, FRAME) DO UPDATE SET JPEG = EXCLUDED.JPEG");
    return Write(q);
}

int PgCatalogue::ForgetStrip(const wxString& id, const wxString& style)
{
    Query q = Sql();
    q.Text("DELETE FROM THUMB WHERE MOVIE_NAME = ").Value(id).Text(" AND STYLE = ").Value(style);
    return Write(q);
}

int PgCatalogue::CountStrips()
{
    Result rows;
    if (Exec(Sql().Text("SELECT count(*) FROM THUMB"), &rows) != kOk || rows.Rows() != 1)
        return -1;
    return static_cast<int>(rows.Int(0, 0));
}

// ---- Computers ---------------------------------------------------------------

int PgCatalogue::RegisterComputer(const wxString& id, const wxString& name)
{
    Query q = Sql();
    q.Text("INSERT INTO COMPUTER (computer_id, name, last_seen) VALUES (").Value(id).Text(", ").Value(name)
        .Text(", now()) ON CONFLICT (computer_id) DO UPDATE SET name = EXCLUDED.name, last_seen = now()");
    return Write(q);
}

int PgCatalogue::SelectLocalDirs(const wxString& id, LocalDirs& dirs)
{
    dirs.clear();
    Query q = Sql();
    q.Text("SELECT DIR, LOCAL_DIR FROM WATCH_LOCAL WHERE computer_id = ").Value(id).Text(" ORDER BY DIR");
    Result rows;
    const int rc = Exec(q, &rows);
    for (int r = 0; r < rows.Rows(); ++r)
        dirs.emplace_back(rows.Text(r, 0), rows.Text(r, 1));
    return rc;
}

int PgCatalogue::SetLocalDir(const wxString& dir, const wxString& id, const wxString& local)
{
    Query q = Sql();
    q.Text("INSERT INTO WATCH_LOCAL (DIR, computer_id, LOCAL_DIR) VALUES (").Value(dir).Text(", ").Value(id)
        .Text(", ").Value(local).Text(") ON CONFLICT (DIR, computer_id) DO UPDATE SET LOCAL_DIR = EXCLUDED.LOCAL_DIR");
    return Write(q);
}

bool PgCatalogue::GetMovieByPath(const wxString& path, MovieRec& rec, bool includeImages)
{
    Query q = Sql();
    q.Text("SELECT * FROM MOVIE WHERE MOVIE_PATH = ").Value(path);
    if (!includeImages)
        q.Text(" AND MOVIE_LENGTH <> 0");
    MovieList list;
    if (SelectMovies(q, list) != kOk || list.empty())
        return false;
    rec = std::move(list.front());
    return true;
}

std::vector<std::optional<MovieRec>> PgCatalogue::GetMoviesByPaths(const std::vector<wxString>& paths,
                                                                   bool includeImages)
{
    // A few hundred parameters a statement: a long scan's look-ups in few
    // round trips, each statement still small.
    const size_t kPerStatement = 256;
    std::vector<std::optional<MovieRec>> rows(paths.size());
    for (size_t from = 0; from < paths.size(); from += kPerStatement)
    {
        const size_t to = std::min(paths.size(), from + kPerStatement);
        Query q = Sql();
        q.Text("SELECT * FROM MOVIE WHERE MOVIE_PATH IN (");
        for (size_t i = from; i < to; ++i)
        {
            if (i > from)
                q.Text(", ");
            q.Value(paths[i]);
        }
        q.Text(")");
        if (!includeImages)
            q.Text(" AND MOVIE_LENGTH <> 0");
        MovieList found;
        if (SelectMovies(q, found) != kOk)
            continue;
        std::map<wxString, const MovieRec*> byPath;
        for (const MovieRec& rec : found)
            byPath.emplace(rec.MOVIE_PATH, &rec);
        for (size_t i = from; i < to; ++i)
        {
            const auto it = byPath.find(paths[i]);
            if (it != byPath.end())
                rows[i] = *it->second; // a path listed twice gets the row twice
        }
    }
    return rows;
}

// ---- Folder rows ---------------------------------------------------------------

bool PgCatalogue::AnyRowIn(const wxString& folder, bool subFolders)
{
    Query q = Sql();
    q.Text("SELECT 1 FROM MOVIE WHERE TRUE");
    AddFolderCondition(q, folder, subFolders);
    q.Text(" LIMIT 1");
    Result rows;
    return Exec(q, &rows) == kOk && rows.Rows() > 0;
}

Catalogue::RowSummary PgCatalogue::SummariseRows(const wxString& folder, bool subFolders)
{
    Query q = Sql();
    q.Text("SELECT count(*), count(*) FILTER (WHERE SCORE > 0), "
           "count(*) FILTER (WHERE COALESCE(COMMENT1, '') <> ''), count(*) FILTER (WHERE VIEW_COUNT > 0) "
           "FROM MOVIE WHERE TRUE");
    AddFolderCondition(q, FilePath::AddPathSeparator(folder), subFolders);
    Result rows;
    RowSummary sum;
    if (Exec(q, &rows) == kOk && rows.Rows() == 1)
    {
        sum.rows = static_cast<int>(rows.Int(0, 0));
        sum.scored = static_cast<int>(rows.Int(0, 1));
        sum.commented = static_cast<int>(rows.Int(0, 2));
        sum.played = static_cast<int>(rows.Int(0, 3));
    }
    return sum;
}

int PgCatalogue::DeleteRowsOfFolder(const wxString& folder, bool subFolders)
{
    Query q = Sql();
    q.Text("DELETE FROM MOVIE WHERE TRUE");
    AddFolderCondition(q, FilePath::AddPathSeparator(folder), subFolders);
    return Write(q);
}

// ---- Moved and renamed files -------------------------------------------------------

std::vector<wxString> PgCatalogue::ContentTwins(const wxString& id, const wxString& size)
{
    Query q = Sql();
    q.Text("SELECT MOVIE_PATH FROM MOVIE WHERE MOVIE_NAME = ").Value(id)
        .Text(" AND MOVIE_SIZE = NULLIF(").Value(size).Text(", '')::bigint")
        .Text(" ORDER BY (SCORE > 0 OR VIEW_COUNT > 0 OR COALESCE(COMMENT1, '') <> '' "
              "OR COALESCE(COMMENT2, '') <> '' OR COALESCE(COMMENT3, '') <> '') DESC, "
              "VIEW_COUNT DESC, movie_id");
    Result rows;
    std::vector<wxString> candidates;
    if (Exec(q, &rows) == kOk)
    {
        for (int r = 0; r < rows.Rows(); ++r)
            candidates.push_back(rows.Text(r, 0));
    }
    return candidates;
}

int PgCatalogue::SetMoviePath(const wxString& from, const wxString& to)
{
    Query q = Sql();
    q.Text("UPDATE MOVIE SET MOVIE_PATH = ").Value(to).Text(" WHERE MOVIE_PATH = ").Value(from);
    return Write(q);
}

int PgCatalogue::SetWatchDir(const wxString& dir, const wxString& to)
{
    Query q = Sql();
    q.Text("UPDATE WATCH SET DIR = ").Value(to).Text(" WHERE DIR = ").Value(dir);
    return Write(q);
}

int PgCatalogue::Begin()
{
    const int rc = Write(Sql().Text("BEGIN"));
    m_inTransaction = rc == kOk;
    return rc;
}

int PgCatalogue::Commit()
{
    Result done;
    const int rc = Exec(Sql().Text("COMMIT"), &done);
    m_inTransaction = false;
    // A transaction that failed ends in a rollback, even when told to commit.
    if (rc == kOk && done.Command() != "COMMIT")
        return kError;
    return rc;
}

void PgCatalogue::Rollback()
{
    Exec(Sql().Text("ROLLBACK"));
    m_inTransaction = false;
}

// ---- Listing -------------------------------------------------------------------

int PgCatalogue::SelectFromMovie(MovieList& list, const wxString& folder, const wxString& keyword, int key,
                                 bool subFolders, bool includeImages)
{
    Query q = Sql();
    // Every condition below starts with " AND "; so do the view keys' texts.
    q.Text("SELECT * FROM MOVIE WHERE TRUE");
    if (!folder.empty())
        AddFolderCondition(q, folder, subFolders);
    if (!includeImages)
        q.Text(" AND MOVIE_LENGTH <> 0");
    // Rows that tie keep the order in which they were added; without a key,
    // a folder's rows come in path order and the whole catalogue in that of
    // its rows, as the file gives them.
    const wxString order = SortMovie::GetSortMovieString(key);
    if (!order.empty())
        q.Text(order + ", movie_id");
    else
        q.Text(folder.empty() ? " ORDER BY movie_id" : " ORDER BY MOVIE_PATH");

    if (keyword.empty())
        return FinishListing(SelectMovies(q, list), key, list);

    // The keyword is matched here, on the rows' UTF-8 bytes, with the same
    // case folding as the file's fold_case(): the server has no function that
    // folds alike. Rows that do not match are never decoded.
    std::string pattern;
    {
        const wxScopedCharBuffer utf8 = keyword.utf8_str();
        FoldCaseUtf8(utf8.data(), utf8.length(), pattern);
        pattern = "%" + pattern + "%";
    }
    std::string folded;
    auto matches = [&](const Result& rows, int r, int column) {
        if (rows.IsNull(r, column)) // NULL LIKE anything is not true
            return false;
        size_t bytes = 0;
        const char* text = rows.Bytes(r, column, bytes);
        if (!IsFoldedAscii(text, bytes))
        {
            FoldCaseUtf8(text, bytes, folded);
            text = folded.data();
            bytes = folded.size();
        }
        return LikeFoldedUtf8(text, bytes, pattern.data(), pattern.size());
    };
    return FinishListing(SelectMovies(q, list,
                                      [&](const Result& rows, int r) {
                                          return matches(rows, r, 2) || matches(rows, r, 18); // path, comment
                                      }),
                         key, list);
}

int PgCatalogue::FinishListing(int rc, int key, MovieList& list)
{
    if (key == SortMovie::SORT_FIND_DUP)
        HideDupFromMovie(list);
    return rc;
}
}
