#include "DbAccessor.h"

#include "CaseFold.h"
#include "FilePath.h"
#include "SqlText.h"
#include "Statement.h"
#include "Util.h"

#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/intl.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <new>
#include <vector>

#include <sys/vfs.h>

static_assert(Catalogue::kOk == SQLITE_OK && Catalogue::kError == SQLITE_ERROR && Catalogue::kBusy == SQLITE_BUSY &&
                  Catalogue::kReadOnly == SQLITE_READONLY && Catalogue::kFull == SQLITE_FULL &&
                  Catalogue::kCantOpen == SQLITE_CANTOPEN && Catalogue::kConstraint == SQLITE_CONSTRAINT &&
                  Catalogue::kMisuse == SQLITE_MISUSE,
              "the catalogue's result codes are SQLite's");

using catalogue::AddFolderCondition;
using catalogue::EndsWithSeparator;
using catalogue::Param;
using catalogue::Query;
using catalogue::Statement;
using catalogue::StatementCache;

namespace
{
// Waits this long for another connection's lock instead of failing at once.
constexpr int kBusyTimeoutMs = 5000;

void BindAll(Statement& st, const std::vector<Param>& params)
{
    for (size_t i = 0; i < params.size(); ++i)
    {
        const int n = static_cast<int>(i + 1);
        if (const auto* s = std::get_if<wxString>(&params[i]))
            st.Bind(n, *s);
        else
            st.Bind(n, std::get<int64_t>(params[i]));
    }
}

// Bytes appended at the end. Grown with realloc, which moves a large block by
// remapping its pages instead of copying (and touching) them again.
class ByteBuffer
{
public:
    ByteBuffer() = default;
    ~ByteBuffer() { std::free(m_data); }
    ByteBuffer(const ByteBuffer&) = delete;
    ByteBuffer& operator=(const ByteBuffer&) = delete;

    void Append(const void* bytes, size_t n)
    {
        if (m_capacity - m_size < n)
            Grow(n);
        if (n)
            std::memcpy(m_data + m_size, bytes, n);
        m_size += n;
    }
    const char* Data() const { return m_data; }
    size_t Size() const { return m_size; }

private:
    void Grow(size_t n)
    {
        size_t capacity = std::max<size_t>(m_capacity * 2, 64 * 1024);
        while (capacity - m_size < n)
            capacity *= 2;
        char* grown = static_cast<char*>(std::realloc(m_data, capacity));
        if (!grown)
            throw std::bad_alloc();
        m_data = grown;
        m_capacity = capacity;
    }

    char* m_data = nullptr;
    size_t m_size = 0;
    size_t m_capacity = 0;
};

// Column texts of result rows as their UTF-8 bytes, each behind its length:
// one byte below 255, else 255 and four bytes.
void StoreColumn(ByteBuffer& rows, const char* text, size_t bytes)
{
    if (bytes < 255)
    {
        const unsigned char len = static_cast<unsigned char>(bytes);
        rows.Append(&len, 1);
    }
    else
    {
        const unsigned char mark = 255;
        const wxUint32 len = static_cast<wxUint32>(bytes);
        rows.Append(&mark, 1);
        rows.Append(&len, sizeof len);
    }
    rows.Append(text, bytes);
}

const char* LoadColumn(const char* at, wxString& out)
{
    size_t bytes = static_cast<unsigned char>(*at++);
    if (bytes == 255)
    {
        wxUint32 len;
        std::memcpy(&len, at, sizeof len);
        at += sizeof len;
        bytes = len;
    }
    catalogue::AssignUtf8(out, at, bytes);
    return at + bytes;
}

// Runs a row-less statement.
int Run(StatementCache& cache, sqlite3* db, const Query& q)
{
    Statement st(cache, db, q.sql.utf8_str());
    if (st.PrepareResult() != SQLITE_OK)
        return st.PrepareResult();
    BindAll(st, q.params);
    return st.Exec();
}

int SelectMovies(StatementCache& cache, sqlite3* db, const Query& q, MovieList& list)
{
    Statement st(cache, db, q.sql.utf8_str());
    if (st.PrepareResult() != SQLITE_OK)
        return st.PrepareResult();
    BindAll(st, q.params);
    const int columns = std::min(st.ColumnCount(), MovieRec::kColumnCount);

    // A record is over a kilobyte of wide strings while its row is a few
    // hundred bytes of UTF-8. The rows are gathered compactly first so that
    // the list can be sized once: growing it step by step would touch twice
    // its memory, and first-touched pages are what a large listing costs most.
    ByteBuffer rows;
    size_t count = 0;
    int rc;
    while ((rc = st.Step()) == SQLITE_ROW)
    {
        for (int c = 0; c < columns; ++c)
        {
            size_t bytes = 0;
            const char* text = st.ColumnUtf8(c, bytes);
            StoreColumn(rows, text, bytes);
        }
        ++count;
    }

    list.reserve(list.size() + count);
    const char* at = rows.Data();
    for (size_t r = 0; r < count; ++r)
    {
        list.emplace_back();
        MovieRec& rec = list.back();
        for (int c = 0; c < columns; ++c)
            at = LoadColumn(at, rec.Column(c));
    }
    return rc == SQLITE_DONE ? SQLITE_OK : rc;
}

bool CanRead(sqlite3* db)
{
    Statement st(db, "SELECT count(*) FROM sqlite_master");
    const int rc = st.Step();
    return rc == SQLITE_ROW || (rc != SQLITE_CANTOPEN && rc != SQLITE_READONLY);
}

// A path as the path part of an SQLite URI: bytes other than unreserved
// characters and '/' percent-encoded.
wxString UriPath(const wxString& path)
{
    wxString out;
    const wxScopedCharBuffer utf8 = path.utf8_str();
    for (size_t i = 0; i < utf8.length(); ++i)
    {
        const unsigned char c = static_cast<unsigned char>(utf8.data()[i]);
        // ASCII only: isalnum() also passes letters of a single-byte locale.
        if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '/' || c == '-' ||
            c == '_' || c == '.' || c == '~')
            out += static_cast<char>(c);
        else
            out += wxString::Format("%%%02X", c);
    }
    return out;
}

// fold_case(text): the keyword search's case folding (CaseFold.h) in SQL.
void FoldCaseFunction(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    const char* text = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
    if (!text)
    {
        sqlite3_result_null(ctx);
        return;
    }
    const size_t bytes = static_cast<size_t>(sqlite3_value_bytes(argv[0]));
    if (catalogue::IsFoldedAscii(text, bytes))
    {
        sqlite3_result_value(ctx, argv[0]);
        return;
    }
    thread_local std::string folded; // one buffer for every row of a listing
    catalogue::FoldCaseUtf8(text, bytes, folded);
    sqlite3_result_text(ctx, folded.data(), static_cast<int>(folded.size()), SQLITE_TRANSIENT);
}

void AddFunctions(sqlite3* db)
{
    sqlite3_create_function_v2(db, "fold_case", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS, nullptr,
                                &FoldCaseFunction, nullptr, nullptr, nullptr);
}
}

DbAccessor::DbAccessor(const wxString& path)
    : m_path(path), m_busyWaitMs(kBusyTimeoutMs), m_statements(std::make_unique<StatementCache>())
{
    OpenFile();
}

bool DbAccessor::Reopen()
{
    if (!m_db)
        OpenFile();
    return IsOpen();
}

void DbAccessor::OpenFile()
{
    const wxString& path = m_path;
    sqlite3* db = nullptr;
    // The catalogue comes from the template copy; opening must not leave an
    // empty file behind that would stop the next start from copying it.
    // One thread only (the GUI's): no per-call connection mutex, which listings
    // would otherwise take twice for every column of every row.
    const int rc =
        sqlite3_open_v2(path.utf8_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK)
    {
        sqlite3_close(db);
        return;
    }
    // A catalogue in WAL mode in a folder that cannot be written cannot even
    // be read the usual way (its shared-memory file cannot be made): it is
    // read as an unchanging file instead, so the list still shows.
    if (!CanRead(db))
    {
        sqlite3_close(db);
        db = nullptr;
        const wxString uri = "file:" + UriPath(path) + "?immutable=1";
        if (sqlite3_open_v2(uri.utf8_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX,
                            nullptr) != SQLITE_OK)
        {
            sqlite3_close(db);
            return;
        }
        m_db = db;
        AddFunctions(m_db);
        return;
    }
    m_db = db;
    AddFunctions(m_db);
    sqlite3_busy_handler(m_db, &DbAccessor::OnBusy, this);
    // Write-ahead log on local disks: a killed program never leaves a
    // half-written catalogue, and with synchronous=NORMAL a commit does not
    // wait for the disk. Elsewhere the rollback journal with full syncs (a
    // catalogue left in WAL mode by a local run is switched back).
    const wxString folder = wxFileName(path).GetPath();
    if (IsOnLocalFileSystem(folder.empty() ? wxString(".") : folder))
        sqlite3_exec(m_db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;", nullptr, nullptr, nullptr);
    else
        sqlite3_exec(m_db, "PRAGMA journal_mode=DELETE; PRAGMA synchronous=FULL;", nullptr, nullptr, nullptr);
}

int DbAccessor::OnBusy(void* self, int attempts)
{
    constexpr int kStepMs = 50;
    auto* db = static_cast<DbAccessor*>(self);
    if (attempts == 0)
        db->m_busyWaitedMs = 0;
    if (db->m_busyWaitedMs >= db->m_busyWaitMs)
        return 0; // give up: the statement fails with SQLITE_BUSY
    // Only the listener is called here: SQLite forbids using this connection
    // from inside its busy handler.
    if (db->m_busyListener && db->m_busyWaitedMs % 250 == 0)
        db->m_busyListener(db->m_busyWaitedMs);
    sqlite3_sleep(kStepMs);
    db->m_busyWaitedMs += kStepMs;
    return 1;
}

bool DbAccessor::IsLocalFileSystemType(long fsType)
{
    // Magic numbers of linux/magic.h. A type not listed (NFS, SMB/CIFS, FUSE,
    // Ceph, 9p, AFS, ...) keeps the rollback journal, which works everywhere.
    static const unsigned long kLocal[] = {
        0xEF53,     // ext2, ext3, ext4
        0x58465342, // xfs
        0x9123683E, // btrfs
        0xF2F52010, // f2fs
        0x01021994, // tmpfs
        0x858458F6, // ramfs
        0x794C7630, // overlayfs
        0x2FC12FC1, // zfs
        0xCA451A4E, // bcachefs
        0x3153464A, // jfs
        0x52654973, // reiserfs
        0x3434,     // nilfs2
        0x4D44,     // vfat, fat
        0x2011BAB0, // exfat
        0x5346544E, // ntfs, ntfs3 (kernel drivers; ntfs-3g is FUSE)
        0x482B,     // hfsplus
        0x137D,     // ext (old)
        0xEF51,     // ext2 (old)
    };
    const unsigned long type = static_cast<unsigned long>(fsType) & 0xFFFFFFFFul;
    return std::find(std::begin(kLocal), std::end(kLocal), type) != std::end(kLocal);
}

bool DbAccessor::IsOnLocalFileSystem(const wxString& folder)
{
    struct statfs fs;
    const wxCharBuffer fn = folder.fn_str();
    if (!fn.data() || statfs(fn.data(), &fs) != 0)
        return false;
    return IsLocalFileSystemType(static_cast<long>(fs.f_type));
}

wxString DbAccessor::GetJournalMode()
{
    Statement st(m_db, "PRAGMA journal_mode");
    return st.Step() == SQLITE_ROW ? st.ColumnText(0) : wxString();
}

DbAccessor::~DbAccessor()
{
    // A connection with statements left open would stay open.
    m_statements->Clear();
    if (m_db)
        sqlite3_close(m_db);
}

// ---- WATCH -----------------------------------------------------------------

int DbAccessor::SelectFromWatch(WatchList& list)
{
    list.clear();
    Statement st(*m_statements, m_db, "SELECT * FROM WATCH ORDER BY DIR");
    if (st.PrepareResult() != SQLITE_OK)
        return st.PrepareResult();
    int rc;
    while ((rc = st.Step()) == SQLITE_ROW)
    {
        WatchRec rec;
        const int n = st.ColumnCount();
        wxString* members[] = {&rec.DIR, &rec.AUTO, &rec.WATCH, &rec.SUB};
        for (int c = 0; c < 4 && c < n; ++c)
            st.ColumnText(c, *members[c]);
        list.push_back(rec);
    }
    return rc == SQLITE_DONE ? SQLITE_OK : rc;
}

int DbAccessor::InsertIntoWatchRec(const WatchRec& rec)
{
    Query q;
    q.Text("INSERT INTO WATCH VALUES(")
        .Value(rec.DIR).Text(", ")
        .Value(rec.AUTO).Text(", ")
        .Value(rec.WATCH).Text(", ")
        .Value(rec.SUB).Text(")");
    return Run(*m_statements, m_db, q);
}

int DbAccessor::DeleteWatchRec(const wxString& dir)
{
    Query q;
    q.Text("DELETE FROM WATCH WHERE DIR = ").Value(dir);
    return Run(*m_statements, m_db, q);
}

// ---- MOVIE rows --------------------------------------------------------------

int DbAccessor::InsertIntoMovieRec(const MovieRec& rec)
{
    Query q;
    q.Text("INSERT INTO MOVIE VALUES((SELECT max(movie_id) FROM MOVIE) + 1, ")
        .Value(rec.MOVIE_NAME).Text(", ")
        .Value(rec.MOVIE_PATH).Text(", ")
        .Value(rec.MOVIE_LENGTH).Text(", ")
        .Value(rec.MOVIE_SIZE).Text(", ")
        .Value(rec.LAST_DATE).Text(", ")
        .Value(rec.FILE_DATE).Text(", ")
        .Value(rec.REGIST_DATE).Text(", 0, 0, '', ")
        .Value(rec.CONTAINER).Text(", ")
        .Value(rec.VIDEO).Text(", ")
        .Value(rec.AUDIO).Text(", '', '', '', '', '', '', '', '')");
    return Run(*m_statements, m_db, q);
}

int DbAccessor::UpdateMovieRec(const MovieRec& rec)
{
    Query q;
    q.Text("UPDATE MOVIE SET MOVIE_NAME = ").Value(rec.MOVIE_NAME)
        .Text(", MOVIE_LENGTH = ").Value(rec.MOVIE_LENGTH)
        .Text(", MOVIE_SIZE = ").Value(rec.MOVIE_SIZE)
        .Text(", LAST_DATE = ").Value(rec.LAST_DATE)
        .Text(", FILE_DATE = ").Value(rec.FILE_DATE)
        .Text(", REGIST_DATE = ").Value(rec.REGIST_DATE)
        .Text(", CONTAINER = ").Value(rec.CONTAINER)
        .Text(", VIDEO = ").Value(rec.VIDEO)
        .Text(", AUDIO = ").Value(rec.AUDIO)
        .Text(" WHERE MOVIE_PATH = ").Value(rec.MOVIE_PATH);
    return Run(*m_statements, m_db, q);
}

int DbAccessor::DeleteMovieRec(const wxString& path)
{
    Query q;
    q.Text("DELETE FROM MOVIE WHERE 1");
    if (EndsWithSeparator(path))
        AddFolderCondition(q, path, false);
    else
        q.Text(" AND MOVIE_PATH = ").Value(path);
    return Run(*m_statements, m_db, q);
}

int DbAccessor::CountMovieName(const wxString& name)
{
    Query q;
    q.Text("SELECT count(*) FROM MOVIE WHERE MOVIE_NAME = ").Value(name);
    Statement st(*m_statements, m_db, q.sql.utf8_str());
    BindAll(st, q.params);
    if (st.Step() != SQLITE_ROW)
        return 0;
    return static_cast<int>(st.ColumnInt(0));
}

int DbAccessor::ScoreUpMovie(const wxString& path)
{
    Query q;
    q.Text("UPDATE MOVIE SET SCORE = SCORE + 1 WHERE MOVIE_PATH = ").Value(path)
        .Text(" AND SCORE < ").Value(int64_t(kMaxScore));
    return Run(*m_statements, m_db, q);
}

int DbAccessor::ScoreDownMovie(const wxString& path)
{
    Query q;
    q.Text("UPDATE MOVIE SET SCORE = SCORE - 1 WHERE MOVIE_PATH = ").Value(path)
        .Text(" AND SCORE > 0");
    return Run(*m_statements, m_db, q);
}

int DbAccessor::ViewCountUp(const wxString& path)
{
    Query q;
    q.Text("UPDATE MOVIE SET VIEW_COUNT = VIEW_COUNT + 1 WHERE MOVIE_PATH = ").Value(path)
        .Text(" AND VIEW_COUNT < ").Value(int64_t(kMaxViewCount));
    return Run(*m_statements, m_db, q);
}

int DbAccessor::UpdateViewDate(const wxString& path, const wxString& date)
{
    Query q;
    q.Text("UPDATE MOVIE SET VIEW_DATE = ").Value(date).Text(" WHERE MOVIE_PATH = ").Value(path);
    return Run(*m_statements, m_db, q);
}

int DbAccessor::UpdateMovieComment(const wxString& path, const wxString& comment)
{
    Query q;
    q.Text("UPDATE MOVIE SET COMMENT1 = ").Value(comment).Text(" WHERE MOVIE_PATH = ").Value(path);
    return Run(*m_statements, m_db, q);
}

int DbAccessor::ResetViewCounter()
{
    return Run(*m_statements, m_db, Query().Text("UPDATE MOVIE SET VIEW_COUNT = 0, VIEW_DATE = ''"));
}

int DbAccessor::InsertWholeMovieRec(const MovieRec& rec)
{
    Query q;
    q.Text("INSERT INTO MOVIE VALUES(");
    for (int c = 0; c < MovieRec::kColumnCount; ++c)
        q.Text(c ? ", " : "").Value(rec.Column(c));
    q.Text(")");
    return Run(*m_statements, m_db, q);
}

// ---- Look-ups by path ----------------------------------------------------------

bool DbAccessor::GetMovieByPath(const wxString& path, MovieRec& rec, bool includeImages)
{
    Query q;
    q.Text("SELECT * FROM MOVIE WHERE MOVIE_PATH = ").Value(path);
    if (!includeImages)
        q.Text(" AND MOVIE_LENGTH <> 0");
    MovieList list;
    if (SelectMovies(*m_statements, m_db, q, list) != SQLITE_OK || list.empty())
        return false;
    rec = list.front();
    return true;
}

// ---- Folder rows ------------------------------------------------------------------

bool DbAccessor::AnyRowIn(const wxString& folder, bool subFolders)
{
    Query q;
    q.Text("SELECT 1 FROM MOVIE WHERE 1");
    AddFolderCondition(q, folder, subFolders);
    q.Text(" LIMIT 1");
    Statement st(*m_statements, m_db, q.sql.utf8_str());
    BindAll(st, q.params);
    return st.Step() == SQLITE_ROW;
}

DbAccessor::RowSummary DbAccessor::SummariseRows(const wxString& folder, bool subFolders)
{
    Query q;
    q.Text("SELECT count(*), sum(SCORE > 0), sum(COALESCE(COMMENT1, '') <> ''), sum(VIEW_COUNT > 0) "
           "FROM MOVIE WHERE 1");
    AddFolderCondition(q, FilePath::AddPathSeparator(folder), subFolders);
    Statement st(*m_statements, m_db, q.sql.utf8_str());
    BindAll(st, q.params);
    RowSummary sum;
    if (st.Step() == SQLITE_ROW)
    {
        sum.rows = static_cast<int>(st.ColumnInt(0));
        sum.scored = static_cast<int>(st.ColumnInt(1));
        sum.commented = static_cast<int>(st.ColumnInt(2));
        sum.played = static_cast<int>(st.ColumnInt(3));
    }
    return sum;
}

int DbAccessor::DeleteRowsOfFolder(const wxString& folder, bool subFolders)
{
    Query q;
    q.Text("DELETE FROM MOVIE WHERE 1");
    AddFolderCondition(q, FilePath::AddPathSeparator(folder), subFolders);
    return Run(*m_statements, m_db, q);
}

// ---- Moved and renamed files -------------------------------------------------------

std::vector<wxString> DbAccessor::ContentTwins(const wxString& id, const wxString& size)
{
    // Every new file of a scan asks: without an index each question reads the
    // whole table. An index is invisible to older versions of the program; on
    // a catalogue that cannot be written the question goes without one.
    if (!m_contentIndexTried)
    {
        m_contentIndexTried = true;
        sqlite3_exec(m_db, "CREATE INDEX IF NOT EXISTS MOVIE_CONTENT ON MOVIE(MOVIE_NAME, MOVIE_SIZE)", nullptr,
                     nullptr, nullptr);
    }
    Query q;
    q.Text("SELECT MOVIE_PATH FROM MOVIE WHERE MOVIE_NAME = ").Value(id)
        .Text(" AND MOVIE_SIZE = ").Value(size)
        .Text(" ORDER BY (SCORE > 0 OR VIEW_COUNT > 0 OR COALESCE(COMMENT1, '') <> '' "
              "OR COALESCE(COMMENT2, '') <> '' OR COALESCE(COMMENT3, '') <> '') DESC, "
              "VIEW_COUNT DESC, movie_id");
    std::vector<wxString> candidates;
    Statement st(*m_statements, m_db, q.sql.utf8_str());
    BindAll(st, q.params);
    while (st.Step() == SQLITE_ROW)
        candidates.push_back(st.ColumnText(0));
    return candidates;
}

int DbAccessor::SetMoviePath(const wxString& from, const wxString& to)
{
    Query move;
    move.Text("UPDATE MOVIE SET MOVIE_PATH = ").Value(to).Text(" WHERE MOVIE_PATH = ").Value(from);
    return Run(*m_statements, m_db, move);
}

int DbAccessor::SetWatchDir(const wxString& dir, const wxString& to)
{
    Query q;
    q.Text("UPDATE WATCH SET DIR = ").Value(to).Text(" WHERE DIR = ").Value(dir);
    return Run(*m_statements, m_db, q);
}

void DbAccessor::BeginWrites()
{
    if (!m_db || !sqlite3_get_autocommit(m_db))
        return;
    // Another program holding the write lock is not waited for here: each
    // write then waits as it always did.
    const int wait = m_busyWaitMs;
    m_busyWaitMs = 0;
    m_writesTogether = sqlite3_exec(m_db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK;
    m_busyWaitMs = wait;
}

int DbAccessor::EndWrites()
{
    if (!m_writesTogether)
        return kOk;
    m_writesTogether = false;
    // A failure that rolled the transaction back (a full disk) took the
    // writes before it with it.
    if (sqlite3_get_autocommit(m_db))
        return kError;
    const int rc = sqlite3_exec(m_db, "COMMIT", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK)
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
    return rc;
}

// Inside BeginWrites' transaction, one of its own is a savepoint.
int DbAccessor::Begin()
{
    if (m_writesTogether && !sqlite3_get_autocommit(m_db))
        return sqlite3_exec(m_db, "SAVEPOINT rs_write", nullptr, nullptr, nullptr);
    return sqlite3_exec(m_db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
}

int DbAccessor::Commit()
{
    if (m_writesTogether && !sqlite3_get_autocommit(m_db))
        return sqlite3_exec(m_db, "RELEASE rs_write", nullptr, nullptr, nullptr);
    return sqlite3_exec(m_db, "COMMIT", nullptr, nullptr, nullptr);
}

void DbAccessor::Rollback()
{
    if (m_writesTogether && !sqlite3_get_autocommit(m_db))
        sqlite3_exec(m_db, "ROLLBACK TO rs_write; RELEASE rs_write", nullptr, nullptr, nullptr);
    else
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
}

// ---- Listing -------------------------------------------------------------------

int DbAccessor::SelectFromMovie(MovieList& list, const wxString& folder, const wxString& keyword,
                                int key, bool subFolders, bool includeImages)
{
    Query q;
    // Every condition below starts with " AND "; so do the view keys' texts.
    q.Text("SELECT * FROM MOVIE WHERE 1");
    if (!folder.empty())
        AddFolderCondition(q, folder, subFolders);
    if (!keyword.empty())
    {
        // The keyword keeps LIKE's wildcards; both sides are folded in every
        // script, as LIKE alone folds only ASCII letters.
        const wxString pattern = "%" + catalogue::FoldCase(keyword) + "%";
        q.Text(" AND (fold_case(MOVIE_PATH) LIKE ").Value(pattern)
            .Text(" OR fold_case(COMMENT1) LIKE ").Value(pattern).Text(")");
    }
    if (!includeImages)
        q.Text(" AND MOVIE_LENGTH <> 0");
    q.Text(SortMovie::GetSortMovieString(key));

    const int rc = SelectMovies(*m_statements, m_db, q, list);
    if (key == SortMovie::SORT_FIND_DUP)
        HideDupFromMovie(list);
    return rc;
}

