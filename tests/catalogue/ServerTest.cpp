// What only the server catalogue has: its schema version, upgrades, a newer
// schema left alone, a server that goes away, and several writers at once.
#include "CatalogueFixture.h"
#include "PgCatalogue.h"
#include "TestSupport.h"

#include <libpq-fe.h>

#include <chrono>
#include <set>
#include <thread>

using catalogue::PgCatalogue;

namespace
{
// Gives each test a database of its own and leaves the opening to the test, so that an older,
// newer or foreign schema can be laid down first through RawExec. OpenCatalogue then meets
// whatever is there.
class ServerCatalogue : public CatalogueTest
{
protected:
    // A fresh database, without opening it as a catalogue.
    void SetUp() override
    {
        // The base SetUp is not called, so the store kind, the database and its address are set
        // here. They must be in place before RawExec, RawQuery or OpenCatalogue is used.
        m_store = Store::Server;
        m_server = std::make_unique<pgtest::Database>();
        ASSERT_TRUE(m_server->Ok()) << pgtest::Server::Get().Error();
        m_dbPath = wxString::FromUTF8(m_server->Uri());
    }
    void OpenCatalogue()
    {
        m_db = Catalogue::Open(m_dbPath);
    }
    // The cast is unchecked: use it only after OpenCatalogue has set m_db from the server's
    // address.
    PgCatalogue& Pg() { return static_cast<PgCatalogue&>(*m_db); }
    // Lays down the schema as version `version` left it.
    void MakeSchema(int version)
    {
        // The steps run in ascending order, because a later one builds on the schema the earlier
        // ones left. MakeSchema(2) runs steps 1 and 2 and then stores the single version row 2.
        for (int v = 1; v <= version; ++v)
            RawExec(PgCatalogue::SchemaStep(v));
        RawExec(wxString::Format("INSERT INTO SCHEMA_VERSION VALUES (%d)", version).utf8_str());
    }
    wxString Count(const char* table)
    {
        return RawQuery(wxString::Format("SELECT count(*) FROM %s", table).utf8_str());
    }
};

TEST_F(ServerCatalogue, EmptyDatabaseGetsTheWholeSchemaWithTheFilesColumns)
{
    OpenCatalogue();
    ASSERT_TRUE(m_db->IsOpen()) << m_db->Problem();
    EXPECT_TRUE(m_db->Problem().empty());
    EXPECT_EQ(Pg().SchemaVersion(), PgCatalogue::kSchemaVersion);
    // string_agg joins the versions of all rows, so equality with one number also shows that there
    // is just one row.
    EXPECT_EQ(RawQuery("SELECT string_agg(version::text, ',') FROM SCHEMA_VERSION"),
              wxString::Format("%d", PgCatalogue::kSchemaVersion));
    // The order of the columns counts as well as their names: the INSERT statements in these tests
    // give values by position. Table names are asked for in lower case because PostgreSQL folds
    // unquoted names that way.
    const char* columns = "SELECT string_agg(column_name, ',' ORDER BY ordinal_position) FROM "
                          "information_schema.columns WHERE table_name = '%s'";
    EXPECT_EQ(RawQuery(wxString::Format(columns, "movie").utf8_str()),
              "movie_id,movie_name,movie_path,movie_length,movie_size,last_date,file_date,regist_date,score,"
              "view_count,view_date,container,video,audio,reserve1,reserve2,reserve3,reserve4,comment1,comment2,"
              "comment3,note");
    EXPECT_EQ(RawQuery(wxString::Format(columns, "watch").utf8_str()), "dir,auto,watch,sub");
    EXPECT_EQ(RawQuery(wxString::Format(columns, "watch_local").utf8_str()), "dir,computer_id,local_dir");
    EXPECT_EQ(RawQuery(wxString::Format(columns, "thumb").utf8_str()), "movie_name,style,frame,jpeg");

    // A second client finds it made and changes nothing.
    PgCatalogue second(m_dbPath);
    EXPECT_TRUE(second.IsOpen()) << second.Problem();
    EXPECT_EQ(Count("SCHEMA_VERSION"), "1");
}

TEST_F(ServerCatalogue, OlderSchemaIsUpgradedOnceKeepingItsRows)
{
    MakeSchema(1);
    // By position this is row number 7 with score 3, view count 2 and first comment 'mine', the
    // values looked for after the upgrade.
    RawExec("INSERT INTO MOVIE VALUES (7, 'id', '/v/a.avi', 95, 1000, '', '', '', 3, 2, '', '', '', '', '', '', "
            "'', '', 'mine', '', '', '')");
    RawExec("INSERT INTO WATCH VALUES ('/v/', '1', '0', '0')");
    OpenCatalogue();
    ASSERT_TRUE(m_db->IsOpen()) << m_db->Problem();
    EXPECT_EQ(Pg().SchemaVersion(), 2);
    EXPECT_EQ(RawQuery("SELECT version FROM SCHEMA_VERSION"), "2");
    // Still one row: the upgrade replaces the stored version instead of adding a second row beside
    // it.
    EXPECT_EQ(Count("SCHEMA_VERSION"), "1");
    EXPECT_EQ(Count("WATCH_LOCAL"), "0");
    MovieRec rec;
    ASSERT_TRUE(m_db->GetMovieByPath("/v/a.avi", rec, true));
    EXPECT_EQ(rec.movie_id, "7");
    EXPECT_EQ(rec.SCORE, "3");
    EXPECT_EQ(rec.COMMENT1, "mine");
    // The watch folder can now be mapped per computer.
    RawExec("INSERT INTO COMPUTER (computer_id) VALUES ('c1');"
            "INSERT INTO WATCH_LOCAL VALUES ('/v/', 'c1', '/mnt/nas/v/')");
    EXPECT_EQ(Count("WATCH_LOCAL"), "1");
}

// An upgrade that fails half-way leaves the older schema exactly as it was.
TEST_F(ServerCatalogue, FailedUpgradeIsRolledBackWhole)
{
    MakeSchema(1);
    RawExec("INSERT INTO MOVIE VALUES (1, 'id', '/v/a.avi', 95, 1000, '', '', '', 0, 0, '', '', '', '', '', '', "
            "'', '', '', '', '', '')");
    // Step 2's first table is there already, but not its second.
    RawExec("CREATE TABLE THUMB (x int)");
    OpenCatalogue();
    EXPECT_FALSE(m_db->IsOpen());
    EXPECT_NE(m_db->Problem().Find("schema 2"), wxNOT_FOUND) << m_db->Problem();
    EXPECT_EQ(RawQuery("SELECT version FROM SCHEMA_VERSION"), "1");
    // to_regclass gives NULL for a table that does not exist, so "t" means that no COMPUTER table
    // was left behind.
    EXPECT_EQ(RawQuery("SELECT to_regclass('computer') IS NULL"), "t");
    EXPECT_EQ(Count("MOVIE"), "1");
    // A catalogue that failed to open is still an object that takes calls. They must come back
    // with a non-zero code and leave the table alone.
    EXPECT_NE(m_db->InsertIntoMovieRec(Movie("/v/b.avi")), 0);
    EXPECT_EQ(Count("MOVIE"), "1");
}

TEST_F(ServerCatalogue, NewerSchemaIsReadButNeverWritten)
{
    // The tables are those of the current schema and only the stored number is raised to 99 below.
    // Reading therefore works, and the refusals can come only from the version.
    MakeSchema(PgCatalogue::kSchemaVersion);
    RawExec("INSERT INTO MOVIE VALUES (1, 'id', '/v/a.avi', 95, 1000, '', '', '', 2, 1, '', '', '', '', '', '', "
            "'', '', 'theirs', '', '', '')");
    RawExec("INSERT INTO WATCH VALUES ('/v/', '1', '0', '0')");
    RawExec("UPDATE SCHEMA_VERSION SET version = 99");
    OpenCatalogue();
    // Open and Problem are not opposites: here the catalogue is open for reading and has a problem
    // to report. IsOpen alone does not tell a caller that writing will work.
    ASSERT_TRUE(m_db->IsOpen());
    EXPECT_NE(m_db->Problem().Find("newer"), wxNOT_FOUND) << m_db->Problem();
    EXPECT_NE(m_db->Problem().Find("99"), wxNOT_FOUND) << m_db->Problem();

    MovieList rows;
    EXPECT_EQ(m_db->SelectFromMovie(rows, "/v/", "", -1, true, true), 0);
    EXPECT_EQ(rows.size(), 1u);
    // The calls run in order while the array is being filled, so all ten writes have been tried
    // before the first code is checked. A write that slipped through would then show in the values
    // and counts read below.
    const std::pair<const char*, int> writes[] = {
        {"insert", m_db->InsertIntoMovieRec(Movie("/v/b.avi"))},
        {"score", m_db->ScoreUpMovie("/v/a.avi")},
        {"comment", m_db->UpdateMovieComment("/v/a.avi", "mine")},
        {"play", m_db->ViewCountUp("/v/a.avi")},
        {"reset", m_db->ResetViewCounter()},
        {"delete", m_db->DeleteMovieRec("/v/a.avi")},
        {"folder", m_db->DeleteRowsOfFolder("/v/", true)},
        {"watch", m_db->InsertIntoWatchRec(WatchRec{"/w/", "0", "0", "0"})},
        {"unwatch", m_db->DeleteWatchRec("/v/")},
        {"move", m_db->MoveFolderRows("/v/", "/x/")},
    };
    for (const auto& [what, rc] : writes)
        EXPECT_EQ(Catalogue::FailureOf(rc), Catalogue::Failure::ReadOnly) << what << " " << rc;
    EXPECT_EQ(RawQuery("SELECT SCORE || ' ' || VIEW_COUNT || ' ' || COMMENT1 FROM MOVIE"), "2 1 theirs");
    EXPECT_EQ(Count("MOVIE"), "1");
    EXPECT_EQ(Count("WATCH"), "1");
    EXPECT_EQ(RawQuery("SELECT version FROM SCHEMA_VERSION"), "99");
}

TEST_F(ServerCatalogue, ForeignMovieTableIsLeftUntouched)
{
    // This table shares only its name with the catalogue's, and there is no SCHEMA_VERSION beside
    // it. Opening must not take the database for an empty one and start adding tables.
    RawExec("CREATE TABLE MOVIE (title text); INSERT INTO MOVIE VALUES ('Metropolis')");
    OpenCatalogue();
    EXPECT_FALSE(m_db->IsOpen());
    EXPECT_FALSE(m_db->Problem().empty());
    EXPECT_EQ(RawQuery("SELECT to_regclass('watch') IS NULL"), "t");
    EXPECT_EQ(RawQuery("SELECT title FROM MOVIE"), "Metropolis");
}

TEST_F(ServerCatalogue, NoServerIsReportedAtOnceAndEveryCallFails)
{
    // A folder without a server socket in it.
    const wxString uri = "postgresql://reelshelf@/none?host=" + testsupport::MakeTempFolder("nosrv");
    // The clock starts before Open and is read after Reopen, so the five seconds bound all the
    // attempts together, not each one.
    const auto start = std::chrono::steady_clock::now();
    std::unique_ptr<Catalogue> db = Catalogue::Open(uri);
    EXPECT_FALSE(db->IsOpen());
    EXPECT_NE(db->Problem().Find("cannot be reached"), wxNOT_FOUND) << db->Problem();
    EXPECT_NE(db->InsertIntoMovieRec(Movie("/v/a.avi")), 0);
    EXPECT_EQ(Catalogue::FailureOf(db->ScoreUpMovie("/v/a.avi")), Catalogue::Failure::Unreachable);
    MovieList rows;
    EXPECT_NE(db->SelectFromMovie(rows, "", "", -1, true, true), 0);
    EXPECT_FALSE(db->Reopen());
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

// The server stops under an open catalogue: calls fail as unreachable and
// store nothing; once it is back, the next call reconnects and works.
TEST_F(ServerCatalogue, ServerStoppedAndStartedMidRunLosesNothing)
{
    OpenCatalogue();
    ASSERT_TRUE(m_db->IsOpen()) << m_db->Problem();
    ASSERT_EQ(Insert("/v/a.avi"), 0);
    ASSERT_EQ(m_db->UpdateMovieComment("/v/a.avi", "before"), 0);

    pgtest::Server& server = pgtest::Server::Get();
    server.Stop();
    // Until the server is started again the checks are EXPECT, not ASSERT: a failed one does not
    // end the test, so Start is still reached and later tests find a running server.
    EXPECT_EQ(Catalogue::FailureOf(m_db->UpdateMovieComment("/v/a.avi", "while away")),
              Catalogue::Failure::Unreachable);
    EXPECT_EQ(Catalogue::FailureOf(m_db->ScoreUpMovie("/v/a.avi")), Catalogue::Failure::Unreachable);
    MovieRec rec;
    EXPECT_FALSE(m_db->GetMovieByPath("/v/a.avi", rec, true));
    ASSERT_TRUE(server.Start()) << server.Error();

    // The same object is used without a call to Reopen, so the reconnect has to happen inside this
    // write.
    EXPECT_EQ(m_db->UpdateMovieComment("/v/a.avi", "after"), 0);
    ASSERT_TRUE(m_db->GetMovieByPath("/v/a.avi", rec, true));
    EXPECT_EQ(rec.COMMENT1, "after");
    // The score asked for during the outage was refused, not queued: it must not turn up after the
    // reconnect.
    EXPECT_EQ(rec.SCORE, "0");
}

// Two clients adding rows at once: every row is stored once, with its own
// number.
TEST_F(ServerCatalogue, ConcurrentWritersGetDistinctRowNumbers)
{
    OpenCatalogue();
    ASSERT_TRUE(m_db->IsOpen()) << m_db->Problem();
    constexpr int kEach = 150;
    // The two threads write different paths, a000 to a149 and b000 to b149, so no insert can fail
    // as a duplicate. Each counts failures in an int of its own, which is read only after join and
    // so needs no lock.
    auto writer = [this](const char* name, int* failed) {
        PgCatalogue db(m_dbPath); // one catalogue per thread
        for (int i = 0; i < kEach; ++i)
        {
            if (db.InsertIntoMovieRec(Movie(wxString::Format("/v/%s%03d.avi", name, i))) != 0)
                ++*failed;
        }
    };
    int failedA = 0, failedB = 0;
    std::thread a(writer, "a", &failedA);
    std::thread b(writer, "b", &failedB);
    a.join();
    b.join();
    EXPECT_EQ(failedA + failedB, 0);
    EXPECT_EQ(Count("MOVIE"), wxString::Format("%d", 2 * kEach));
    // With 300 rows stored and distinct numbers from 1 up, a highest number of 300 means that no
    // number was skipped.
    EXPECT_EQ(RawQuery("SELECT max(movie_id) FROM MOVIE"), wxString::Format("%d", 2 * kEach));
    // The same file from both: one row, the other told it is there.
    PgCatalogue other(m_dbPath);
    EXPECT_EQ(other.InsertIntoMovieRec(Movie("/v/a000.avi")), Catalogue::kConstraint);
}

// A comment written on two computers: the later write wins whole, and the
// first computer reads it at its next look.
TEST_F(ServerCatalogue, LaterCommentWinsWhole)
{
    OpenCatalogue();
    ASSERT_TRUE(m_db->IsOpen()) << m_db->Problem();
    ASSERT_EQ(Insert("/v/a.avi"), 0);
    PgCatalogue other(m_dbPath);
    ASSERT_EQ(m_db->UpdateMovieComment("/v/a.avi", "first text"), 0);
    // The second text is shorter than the first, so a remnant of the first would show in the
    // comparison.
    ASSERT_EQ(other.UpdateMovieComment("/v/a.avi", "second"), 0);
    MovieRec rec;
    ASSERT_TRUE(m_db->GetMovieByPath("/v/a.avi", rec, true));
    EXPECT_EQ(rec.COMMENT1, "second");
}

// A copy is stored whole or not at all, however many statements it takes.
TEST_F(ServerCatalogue, CopyInIsAllOrNothing)
{
    OpenCatalogue();
    ASSERT_TRUE(m_db->IsOpen()) << m_db->Problem();
    MovieList rows;
    for (int i = 0; i < 1201; ++i)
    {
        MovieRec r = Movie(wxString::Format("/v/%04d.avi", i));
        // The numbers run 10, 12, 14 up to 10 + 1200 * 2 = 2410. The gaps and the start at 10 make
        // it visible if a copy numbers the rows afresh instead of keeping their own numbers.
        r.movie_id = wxString::Format("%d", 10 + i * 2);
        r.SCORE = "3";
        r.VIEW_COUNT = "7";
        r.COMMENT1 = wxString::FromUTF8("é");
        rows.push_back(r);
    }
    const WatchList watches = {WatchRec{"/v/", "1", "0", "1"}};
    MovieList broken = rows;
    broken.back().MOVIE_PATH = broken.front().MOVIE_PATH; // fails in the last statement
    EXPECT_EQ(m_db->CopyIn(broken, watches), Catalogue::kConstraint);
    EXPECT_EQ(Count("MOVIE"), "0");
    EXPECT_EQ(Count("WATCH"), "0");

    // This runs on the connection whose copy has just failed. PostgreSQL refuses further
    // statements in a failed transaction, so the copy succeeds only if the failed one was fully
    // rolled back.
    ASSERT_EQ(m_db->CopyIn(rows, watches), 0);
    EXPECT_EQ(Count("MOVIE"), "1201");
    EXPECT_EQ(Count("WATCH"), "1");
    MovieRec last;
    ASSERT_TRUE(m_db->GetMovieByPath("/v/1200.avi", last, true));
    for (int c = 0; c < MovieRec::kColumnCount; ++c)
        EXPECT_EQ(last.Column(c), rows.back().Column(c)) << c;
    // New rows number on from the copied ones.
    ASSERT_EQ(Insert("/v/new.avi"), 0);
    MovieRec added;
    ASSERT_TRUE(m_db->GetMovieByPath("/v/new.avi", added, true));
    // One more than the highest copied number, 2410. Numbering by row count would give 1202, and a
    // counter not moved on by the copy would give 1.
    EXPECT_EQ(added.movie_id, "2411");
}
}
