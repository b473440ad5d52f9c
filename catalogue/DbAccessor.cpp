#include "DbAccessor.h"

#include "CaseFold.h"
#include "FilePath.h"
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
#include <set>
#include <variant>
#include <vector>

#include <dirent.h>
#include <sys/vfs.h>

using catalogue::Statement;

const wxString DbAccessor::kIncompleteId = "0000000000000000";

namespace
{
// Waits this long for another connection's lock instead of failing at once.
constexpr int kBusyTimeoutMs = 5000;

using Param = std::variant<wxString, int64_t>;

// Builds a statement and its parameters side by side.
struct Query
{
    wxString sql;
    std::vector<Param> params;

    Query& Text(const wxString& s)
    {
        sql += s;
        return *this;
    }
    // Appends "?N" and remembers the value.
    Query& Value(const Param& p)
    {
        params.push_back(p);
        sql += wxString::Format("?%zu", params.size());
        return *this;
    }
};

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
int Run(sqlite3* db, const Query& q)
{
    Statement st(db, q.sql.utf8_str());
    if (st.PrepareResult() != SQLITE_OK)
        return st.PrepareResult();
    BindAll(st, q.params);
    return st.Exec();
}

int SelectMovies(sqlite3* db, const Query& q, MovieList& list)
{
    Statement st(db, q.sql.utf8_str());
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

// The smallest text that sorts after every text beginning with prefix, in
// SQLite's binary (UTF-8 byte) order, which follows code-point order. Empty
// when there is none to build.
wxString UpperBound(const wxString& prefix)
{
    if (prefix.empty())
        return wxString();
    wxString upper = prefix;
    wxUint32 last = static_cast<wxUint32>(upper.Last().GetValue());
    if (last >= 0x10FFFF)
        return wxString();
    ++last;
    if (last >= 0xD800 && last <= 0xDFFF)
        last = 0xE000;
    upper.Last() = wxUniChar(last);
    return upper;
}

// MOVIE_PATH begins with folder, compared byte for byte: no wildcards, no case
// folding. The range form lets SQLite use the MOVIE_PATH index.
void AddFolderPrefix(Query& q, const wxString& folder)
{
    const wxString upper = UpperBound(folder);
    if (!upper.empty())
        q.Text("MOVIE_PATH >= ").Value(folder).Text(" AND MOVIE_PATH < ").Value(upper);
    else
        q.Text("substr(MOVIE_PATH, 1, ")
            .Value(static_cast<int64_t>(folder.length()))
            .Text(") = ")
            .Value(folder);
}

// No separator after the folder's text: files directly in the folder.
void AddNoDeeperSeparator(Query& q, const wxString& folder)
{
    q.Text("instr(substr(MOVIE_PATH, ")
        .Value(static_cast<int64_t>(folder.length() + 1))
        .Text("), ")
        .Value(wxString(FilePath::Separator()))
        .Text(") = 0");
}

void AddFolderCondition(Query& q, const wxString& folder, bool subFolders)
{
    q.Text(" AND (");
    AddFolderPrefix(q, folder);
    if (!subFolders)
    {
        q.Text(" AND ");
        AddNoDeeperSeparator(q, folder);
    }
    q.Text(")");
}

// child lies below parent: some shorter leading part of child, cut after a
// separator, names the same folder as parent (the platform's name rules).
bool LiesInside(const wxString& child, const wxString& parent)
{
    const wxString c = FilePath::AddPathSeparator(child);
    const wxUniChar sep = FilePath::Separator();
    for (size_t i = c.length() - 1; i > 0; --i)
    {
        if (c[i - 1] == sep && FilePath::IsSameDir(c.Left(i), parent))
            return true;
    }
    return false;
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

// path lies in one of folders (each ending in the separator).
bool LiesInAny(const wxString& path, const std::vector<wxString>& folders)
{
    for (const wxString& f : folders)
    {
        if (path.StartsWith(f))
            return true;
    }
    return false;
}

bool EndsWithSeparator(const wxString& path)
{
    return !path.empty() && path.Last() == FilePath::Separator();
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

DbAccessor::DbAccessor(const wxString& path) : m_path(path), m_busyWaitMs(kBusyTimeoutMs)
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

DbAccessor::Failure DbAccessor::FailureOf(int rc)
{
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
    default:
        return Failure::Other;
    }
}

wxString DbAccessor::FailureText(int rc)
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
    case Failure::Other:
        break;
    }
    return wxString::Format(_("The catalogue could not be written (%s): the change was not stored."),
                            wxString::FromUTF8(sqlite3_errstr(rc)));
}

bool WriteTally::Note(int rc)
{
    if (DbAccessor::FailureOf(rc) == DbAccessor::Failure::None)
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
                            m_failed, DbAccessor::FailureText(m_firstCode));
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
    if (m_db)
        sqlite3_close(m_db);
}

// ---- WATCH -----------------------------------------------------------------

int DbAccessor::SelectFromWatch(WatchList& list)
{
    list.clear();
    Statement st(m_db, "SELECT * FROM WATCH ORDER BY DIR");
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
    return Run(m_db, q);
}

int DbAccessor::DeleteWatchRec(const wxString& dir)
{
    Query q;
    q.Text("DELETE FROM WATCH WHERE DIR = ").Value(dir);
    return Run(m_db, q);
}

int DbAccessor::ExistsWatchFolder(const wxString& path, bool checkContained)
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
    for (const WatchRec& w : watches)
    {
        if (LiesInside(p, w.DIR))
            return 2;
        if (checkContained && LiesInside(w.DIR, p))
            return 3;
    }
    return 0;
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
    return Run(m_db, q);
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
    return Run(m_db, q);
}

int DbAccessor::DeleteMovieRec(const wxString& path)
{
    Query q;
    q.Text("DELETE FROM MOVIE WHERE 1");
    if (EndsWithSeparator(path))
        AddFolderCondition(q, path, false);
    else
        q.Text(" AND MOVIE_PATH = ").Value(path);
    return Run(m_db, q);
}

int DbAccessor::CountMovieName(const wxString& name)
{
    Query q;
    q.Text("SELECT count(*) FROM MOVIE WHERE MOVIE_NAME = ").Value(name);
    Statement st(m_db, q.sql.utf8_str());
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
    return Run(m_db, q);
}

int DbAccessor::ScoreDownMovie(const wxString& path)
{
    Query q;
    q.Text("UPDATE MOVIE SET SCORE = SCORE - 1 WHERE MOVIE_PATH = ").Value(path)
        .Text(" AND SCORE > 0");
    return Run(m_db, q);
}

int DbAccessor::ViewCountUp(const wxString& path)
{
    Query q;
    q.Text("UPDATE MOVIE SET VIEW_COUNT = VIEW_COUNT + 1 WHERE MOVIE_PATH = ").Value(path)
        .Text(" AND VIEW_COUNT < ").Value(int64_t(kMaxViewCount));
    return Run(m_db, q);
}

int DbAccessor::UpdateViewDate(const wxString& path, const wxString& date)
{
    Query q;
    q.Text("UPDATE MOVIE SET VIEW_DATE = ").Value(date).Text(" WHERE MOVIE_PATH = ").Value(path);
    return Run(m_db, q);
}

int DbAccessor::UpdateMovieComment(const wxString& path, const wxString& comment)
{
    Query q;
    q.Text("UPDATE MOVIE SET COMMENT1 = ").Value(comment).Text(" WHERE MOVIE_PATH = ").Value(path);
    return Run(m_db, q);
}

int DbAccessor::ResetViewCounter()
{
    return Run(m_db, Query().Text("UPDATE MOVIE SET VIEW_COUNT = 0, VIEW_DATE = ''"));
}

// ---- Look-ups by path ----------------------------------------------------------

bool DbAccessor::GetMovieByPath(const wxString& path, MovieRec& rec, bool includeImages)
{
    Query q;
    q.Text("SELECT * FROM MOVIE WHERE MOVIE_PATH = ").Value(path);
    if (!includeImages)
        q.Text(" AND MOVIE_LENGTH <> 0");
    MovieList list;
    if (SelectMovies(m_db, q, list) != SQLITE_OK || list.empty())
        return false;
    rec = list.front();
    return true;
}

bool DbAccessor::ExistsMoviePath(const wxString& path)
{
    MovieRec rec;
    return GetMovieByPath(path, rec, false);
}

bool DbAccessor::ExistsMoviePathAndValid(const wxString& path)
{
    MovieRec rec;
    return GetMovieByPath(path, rec, false) && rec.MOVIE_NAME != kIncompleteId;
}

double DbAccessor::GetDuration(const wxString& path, bool includeImages)
{
    MovieRec rec;
    if (!GetMovieByPath(path, rec, includeImages))
        return -1.0;
    // Leading numeric part, 0 for none: the same reading SQLite gives text.
    return wxAtof(rec.MOVIE_LENGTH);
}

// ---- Clean-up ------------------------------------------------------------------

int DbAccessor::DeleteErasedMovieRec(const wxString& folder, bool includeImages)
{
    MovieList list;
    SelectFromMovie(list, folder, wxString(), -1, false, includeImages);
    const std::vector<wxString> offline = GetOfflineWatchFolders();
    for (const MovieRec& rec : list)
    {
        if (HasVanished(rec.MOVIE_PATH, offline))
            DeleteMovieRec(rec.MOVIE_PATH);
    }
    return static_cast<int>(list.size());
}

// ---- Offline watch folders -------------------------------------------------------

DbAccessor::FolderState DbAccessor::GetWatchFolderState(const WatchRec& watch)
{
    const wxString dir = FilePath::AddPathSeparator(watch.DIR);
    if (!wxFileName::DirExists(dir))
        return FolderState::Missing;
    const wxCharBuffer fn = dir.fn_str();
    DIR* d = fn.data() ? opendir(fn.data()) : nullptr;
    if (!d)
        return FolderState::Unreadable;
    bool holdsAnything = false;
    while (dirent* e = readdir(d))
    {
        const char* name = e->d_name;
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
    Query q;
    q.Text("SELECT 1 FROM MOVIE WHERE 1");
    AddFolderCondition(q, dir, watch.SUB == "1");
    q.Text(" LIMIT 1");
    Statement st(m_db, q.sql.utf8_str());
    BindAll(st, q.params);
    return st.Step() == SQLITE_ROW ? FolderState::Empty : FolderState::Online;
}

std::vector<wxString> DbAccessor::GetOfflineWatchFolders()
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

wxString DbAccessor::GetOfflineWatchFolderOf(const wxString& path)
{
    for (const wxString& dir : GetOfflineWatchFolders())
    {
        if (path.StartsWith(dir))
            return dir;
    }
    return wxString();
}

bool DbAccessor::HasVanished(const wxString& path, const std::vector<wxString>& offlineFolders)
{
    return !wxFileName::FileExists(path) && !LiesInAny(path, offlineFolders);
}

int DbAccessor::DeleteVanishedRows(const wxString& folder, bool subFolders, bool includeImages,
                                   const std::function<bool()>& keepGoing, WriteTally* tally)
{
    MovieList rows;
    SelectFromMovie(rows, folder, wxString(), -1, subFolders, includeImages);
    const std::vector<wxString> offline = GetOfflineWatchFolders();
    int deleted = 0;
    for (size_t i = 0; i < rows.size(); ++i)
    {
        if (i % 256 == 255 && keepGoing && !keepGoing())
            break;
        const wxString& path = rows[i].MOVIE_PATH;
        if (!HasVanished(path, offline))
            continue;
        const int rc = DeleteMovieRec(path);
        if (rc == SQLITE_OK)
            ++deleted;
        else if (tally)
            tally->Note(rc);
    }
    return deleted;
}

DbAccessor::RowSummary DbAccessor::SummariseRows(const wxString& folder, bool subFolders)
{
    Query q;
    q.Text("SELECT count(*), sum(SCORE > 0), sum(COALESCE(COMMENT1, '') <> ''), sum(VIEW_COUNT > 0) "
           "FROM MOVIE WHERE 1");
    AddFolderCondition(q, FilePath::AddPathSeparator(folder), subFolders);
    Statement st(m_db, q.sql.utf8_str());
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
    return Run(m_db, q);
}

// ---- Moved and renamed files -------------------------------------------------------

DbAccessor::Adoption DbAccessor::AdoptVanishedRow(const wxString& newPath, const wxString& id,
                                                  const wxString& size, const std::vector<wxString>* offlineFolders)
{
    Adoption result;
    if (id.empty() || id == kIncompleteId)
        return result;
    MovieRec existing;
    if (GetMovieByPath(newPath, existing, true))
        return result; // never two rows merged into one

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
    {
        Statement st(m_db, q.sql.utf8_str());
        BindAll(st, q.params);
        while (st.Step() == SQLITE_ROW)
            candidates.push_back(st.ColumnText(0));
    }
    if (candidates.empty())
        return result;
    const std::vector<wxString> offline = offlineFolders ? *offlineFolders : GetOfflineWatchFolders();
    for (const wxString& old : candidates)
    {
        if (wxFileName::FileExists(old) || LiesInAny(old, offline))
            continue;
        Query move;
        move.Text("UPDATE MOVIE SET MOVIE_PATH = ").Value(newPath).Text(" WHERE MOVIE_PATH = ").Value(old);
        result.rc = Run(m_db, move);
        result.adopted = result.rc == SQLITE_OK;
        result.oldPath = old;
        return result;
    }
    return result;
}

namespace
{
bool HasUserData(const MovieRec& rec)
{
    return wxAtoi(rec.SCORE) > 0 || wxAtoi(rec.VIEW_COUNT) > 0 || !rec.COMMENT1.empty() || !rec.COMMENT2.empty() ||
           !rec.COMMENT3.empty();
}
}

int DbAccessor::MoveFolderRows(const wxString& oldFolder, const wxString& newFolder, int* moved)
{
    const wxString from = FilePath::AddPathSeparator(oldFolder);
    const wxString to = FilePath::AddPathSeparator(newFolder);
    if (moved)
        *moved = 0;
    if (from.StartsWith(to) || to.StartsWith(from))
        return SQLITE_MISUSE; // one inside the other: paths would be moved twice
    int rc = sqlite3_exec(m_db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK)
        return rc;
    auto fail = [this](int code) {
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        return code;
    };

    MovieList rows;
    rc = SelectFromMovie(rows, from, wxString(), -1, true, true);
    if (rc != SQLITE_OK)
        return fail(rc);
    for (const MovieRec& row : rows)
    {
        const wxString target = to + row.MOVIE_PATH.Mid(from.length());
        MovieRec there;
        if (GetMovieByPath(target, there, true))
        {
            if (HasUserData(there))
                return fail(SQLITE_CONSTRAINT); // never one user's data for another's
            Query drop;
            drop.Text("DELETE FROM MOVIE WHERE MOVIE_PATH = ").Value(target);
            if ((rc = Run(m_db, drop)) != SQLITE_OK)
                return fail(rc);
        }
        Query move;
        move.Text("UPDATE MOVIE SET MOVIE_PATH = ").Value(target).Text(" WHERE MOVIE_PATH = ").Value(row.MOVIE_PATH);
        if ((rc = Run(m_db, move)) != SQLITE_OK)
            return fail(rc);
    }

    WatchList watches;
    if ((rc = SelectFromWatch(watches)) != SQLITE_OK)
        return fail(rc);
    for (const WatchRec& w : watches)
    {
        const wxString dir = FilePath::AddPathSeparator(w.DIR);
        if (!dir.StartsWith(from))
            continue;
        const wxString target = to + dir.Mid(from.length());
        const bool taken = std::any_of(watches.begin(), watches.end(),
                                       [&](const WatchRec& o) { return FilePath::IsSameDir(o.DIR, target); });
        Query q;
        if (taken)
            q.Text("DELETE FROM WATCH WHERE DIR = ").Value(w.DIR);
        else
            q.Text("UPDATE WATCH SET DIR = ").Value(target).Text(" WHERE DIR = ").Value(w.DIR);
        if ((rc = Run(m_db, q)) != SQLITE_OK)
            return fail(rc);
    }
    if ((rc = sqlite3_exec(m_db, "COMMIT", nullptr, nullptr, nullptr)) != SQLITE_OK)
        return fail(rc);
    if (moved)
        *moved = static_cast<int>(rows.size());
    return SQLITE_OK;
}

void DbAccessor::DeleteThumbFile(const wxString& id, const wxString& thumbRoot, int width,
                                 int height, int count)
{
    if (CountMovieName(id) > 1)
        return; // another movie still shows these thumbnails
    const wxString styleFolder =
        AddSep(AddSep(thumbRoot) + wxString::Format("%dx%dx%d", width, height, count));
    for (int i = 1; i <= count; ++i)
    {
        const wxString file = styleFolder + wxString::Format("%s_%02d.jpg", id, i);
        if (!wxFileName::FileExists(file))
            break;
        wxRemoveFile(file);
    }
}

void DbAccessor::DeleteThumbFilesByFolder(const wxString& folder, const wxString& thumbRoot,
                                          int width, int height, int count, bool includeImages)
{
    MovieList list;
    SelectFromMovie(list, folder, wxString(), -1, false, includeImages);
    for (const MovieRec& rec : list)
        DeleteThumbFile(rec.MOVIE_NAME, thumbRoot, width, height, count);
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

    const int rc = SelectMovies(m_db, q, list);
    if (key == SortMovie::SORT_FIND_DUP)
        HideDupFromMovie(list);
    return rc;
}

void DbAccessor::HideDupFromMovie(MovieList& list)
{
    std::set<wxString> dups;
    wxString prevName;
    wxString prevSize;
    for (const MovieRec& rec : list)
    {
        if (rec.MOVIE_NAME == prevName && rec.MOVIE_SIZE == prevSize)
            dups.insert(rec.MOVIE_NAME);
        prevName = rec.MOVIE_NAME;
        prevSize = rec.MOVIE_SIZE;
    }
    MovieList kept;
    for (MovieRec& rec : list)
    {
        if (dups.count(rec.MOVIE_NAME))
            kept.push_back(std::move(rec));
    }
    list.swap(kept);
}
