// Statements the catalogue file keeps prepared between uses: what another
// connection writes in between is seen, a kept statement holds no read lock,
// the same text can run twice at once, and the file closes cleanly. And
// writes made together in one transaction.
#include "CatalogueFixture.h"
#include "Statement.h"

#include <wx/filefn.h>
#include <wx/stopwatch.h>

#include <sqlite3.h>

#include <functional>

namespace
{
// A second connection to the same file, as another program would hold it.
class OtherConnection
{
public:
    explicit OtherConnection(const wxString& path)
    {
        sqlite3_open_v2(path.utf8_str(), &m_db, SQLITE_OPEN_READWRITE, nullptr);
    }
    ~OtherConnection() { sqlite3_close(m_db); }
    int Exec(const char* sql) { return sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr); }
    int Rows()
    {
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(m_db, "SELECT count(*) FROM MOVIE", -1, &st, nullptr);
        const int n = sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_int(st, 0) : -1;
        sqlite3_finalize(st);
        return n;
    }
    // (busy, log frames, checkpointed frames) of a checkpoint that must
    // wait for every reader to let go of the log.
    std::vector<int> TruncateLog()
    {
        std::vector<int> out;
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(m_db, "PRAGMA wal_checkpoint(TRUNCATE)", -1, &st, nullptr);
        if (sqlite3_step(st) == SQLITE_ROW)
            for (int c = 0; c < 3; ++c)
                out.push_back(sqlite3_column_int(st, c));
        sqlite3_finalize(st);
        return out;
    }

private:
    sqlite3* m_db = nullptr;
};

struct LookUp
{
    const char* name;
    std::function<void(Catalogue&)> run;
};

// Look-ups that stop after their first row as well as those that read all.
const LookUp kLookUps[] = {
    {"CountMovieName", [](Catalogue& c) { c.CountMovieName("0123456789abcdef0123456789abcdef"); }},
    {"SummariseRows", [](Catalogue& c) { c.SummariseRows("/v/", true); }},
    {"GetMovieByPath",
     [](Catalogue& c) {
         MovieRec rec;
         c.GetMovieByPath("/v/a.avi", rec, true);
     }},
    {"SelectFromMovie",
     [](Catalogue& c) {
         MovieList list;
         c.SelectFromMovie(list, "/v/", wxString(), -1, false, false);
     }},
    {"SelectFromWatch",
     [](Catalogue& c) {
         WatchList list;
         c.SelectFromWatch(list);
     }},
};
}

TEST_F(CatalogueTest, KeptStatementsHoldNoReadLock)
{
    ASSERT_EQ(Insert("/v/a.avi"), 0);
    ASSERT_EQ(Insert("/v/b.avi"), 0);
    OtherConnection other(m_dbPath);
    for (const LookUp& l : kLookUps)
    {
        // Twice: the second run is the kept statement's.
        l.run(*m_db);
        l.run(*m_db);
        ASSERT_EQ(other.Exec("UPDATE MOVIE SET COMMENT1 = 'x'"), SQLITE_OK) << l.name;
        const std::vector<int> checkpoint = other.TruncateLog();
        ASSERT_EQ(checkpoint.size(), 3u) << l.name;
        EXPECT_EQ(checkpoint[0], 0) << l.name << ": a reader still holds the log";
    }
}

TEST_F(CatalogueTest, KeptStatementsSeeWhatAnotherConnectionWrote)
{
    MovieRec rec;
    EXPECT_FALSE(m_db->GetMovieByPath("/v/a.avi", rec, true));
    EXPECT_EQ(m_db->CountMovieName("0123456789abcdef0123456789abcdef"), 0);
    OtherConnection other(m_dbPath);
    ASSERT_EQ(other.Exec("INSERT INTO MOVIE(movie_id, MOVIE_NAME, MOVIE_PATH, MOVIE_LENGTH) "
                         "VALUES(7, '0123456789abcdef0123456789abcdef', '/v/a.avi', 60)"),
              SQLITE_OK);
    ASSERT_TRUE(m_db->GetMovieByPath("/v/a.avi", rec, true));
    EXPECT_EQ(rec.MOVIE_LENGTH, "60");
    EXPECT_EQ(m_db->CountMovieName("0123456789abcdef0123456789abcdef"), 1);
    // A new index made elsewhere changes the schema under the kept statements.
    ASSERT_EQ(other.Exec("CREATE INDEX elsewhere ON MOVIE(LAST_DATE)"), SQLITE_OK);
    EXPECT_EQ(Insert("/v/b.avi"), 0);
    EXPECT_TRUE(m_db->GetMovieByPath("/v/b.avi", rec, true));
    EXPECT_EQ(m_db->CountMovieName("0123456789abcdef0123456789abcdef"), 2);
}

// The connection's last close folds the log into the file and removes it:
// a statement left open would keep the connection, and its log, alive.
TEST_F(CatalogueTest, FileWithKeptStatementsClosesCleanly)
{
    for (const char* path : {"/v/a.avi", "/v/b.avi"})
        ASSERT_EQ(Insert(path), 0);
    for (const LookUp& l : kLookUps)
        l.run(*m_db);
    ASSERT_TRUE(wxFileExists(m_dbPath + "-wal"));
    m_db.reset();
    EXPECT_FALSE(wxFileExists(m_dbPath + "-wal"));
    EXPECT_FALSE(wxFileExists(m_dbPath + "-shm"));
}

// The same text in use twice at once: each use has a statement of its own,
// and one of them is kept afterwards.
TEST(StatementCache, SameTextTwiceAtOnce)
{
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "CREATE TABLE t(v); INSERT INTO t VALUES(1),(2),(3);", nullptr, nullptr, nullptr),
              SQLITE_OK);
    const char* sql = "SELECT v FROM t WHERE v >= ? ORDER BY v";
    {
        catalogue::StatementCache cache;
        for (int round = 0; round < 2; ++round)
        {
            catalogue::Statement outer(cache, db, sql);
            outer.Bind(1, int64_t(1));
            ASSERT_EQ(outer.Step(), SQLITE_ROW);
            EXPECT_EQ(outer.ColumnInt(0), 1);
            {
                catalogue::Statement inner(cache, db, sql);
                inner.Bind(1, int64_t(3));
                ASSERT_EQ(inner.Step(), SQLITE_ROW);
                EXPECT_EQ(inner.ColumnInt(0), 3);
                EXPECT_EQ(inner.Step(), SQLITE_DONE);
            }
            // The outer one goes on where it was, with its own binding.
            ASSERT_EQ(outer.Step(), SQLITE_ROW);
            EXPECT_EQ(outer.ColumnInt(0), 2);
        }
        EXPECT_EQ(cache.Size(), 1u);
        // A kept statement comes back without the last use's bindings.
        catalogue::Statement unbound(cache, db, sql);
        EXPECT_EQ(unbound.Step(), SQLITE_DONE);
    }
    // Every statement finalized with the cache: the connection closes.
    EXPECT_EQ(sqlite3_close(db), SQLITE_OK);
}

// Writes made together are seen elsewhere once ended; each still says how it
// went, and an operation with a transaction of its own keeps or drops only
// its part. Another program's write lock is not waited for at the start.
TEST_F(CatalogueTest, WritesTogetherAreKeptAsEachWent)
{
    OtherConnection other(m_dbPath);
    m_db->BeginWrites();
    ASSERT_EQ(Insert("/v/a.avi"), 0);
    EXPECT_EQ(Insert("/v/a.avi"), Catalogue::kConstraint);
    ASSERT_EQ(m_db->MoveFolderRows("/v/", "/w/"), 0);
    MovieList clash{Movie("/x/c.avi"), Movie("/w/a.avi")};
    clash[0].movie_id = "40";
    clash[1].movie_id = "41";
    EXPECT_NE(m_db->CopyIn(clash, WatchList()), 0) << "a path already there";
    ASSERT_EQ(Insert("/v/b.avi"), 0);
    EXPECT_EQ(other.Rows(), 0) << "nothing before the end";
    EXPECT_EQ(m_db->EndWrites(), 0);
    EXPECT_EQ(other.Rows(), 2);
    MovieRec rec;
    EXPECT_TRUE(m_db->GetMovieByPath("/w/a.avi", rec, true));
    EXPECT_TRUE(m_db->GetMovieByPath("/v/b.avi", rec, true));
    EXPECT_FALSE(m_db->GetMovieByPath("/x/c.avi", rec, true)) << "the failed copy left nothing";

    ASSERT_EQ(other.Exec("BEGIN IMMEDIATE"), SQLITE_OK);
    m_db->SetBusyWait(300);
    wxStopWatch sw;
    m_db->BeginWrites();
    EXPECT_LT(sw.Time(), 250);
    EXPECT_EQ(Insert("/v/c.avi"), Catalogue::kBusy) << "waited for, as one write alone";
    ASSERT_EQ(other.Exec("COMMIT"), SQLITE_OK);
    EXPECT_EQ(Insert("/v/c.avi"), 0);
    EXPECT_EQ(m_db->EndWrites(), 0);
    EXPECT_EQ(other.Rows(), 3);
}
