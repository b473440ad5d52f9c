// The test server itself: a fresh database per test, a server that can be
// stopped and started mid-test, and nothing left behind.
#include "PgServer.h"

#include <libpq-fe.h>

#include <filesystem>
#include <memory>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

namespace
{
// The first column of the first row, or "ERROR: ..." / "NO CONNECTION".
std::string Query(const std::string& uri, const std::string& sql)
{
    PGconn* conn = PQconnectdb(uri.c_str());
    std::string out;
    if (PQstatus(conn) != CONNECTION_OK)
        out = "NO CONNECTION";
    else
    {
        PGresult* res = PQexec(conn, sql.c_str());
        if (PQresultStatus(res) == PGRES_TUPLES_OK && PQntuples(res) > 0)
            out = PQgetvalue(res, 0, 0);
        else if (PQresultStatus(res) != PGRES_COMMAND_OK && PQresultStatus(res) != PGRES_TUPLES_OK)
            out = std::string("ERROR: ") + PQresultErrorMessage(res);
        PQclear(res);
    }
    PQfinish(conn);
    return out;
}

using PgServerTest = pgtest::DatabaseTest;

TEST_F(PgServerTest, EachDatabaseIsFreshAndDroppedAtItsEnd)
{
    EXPECT_EQ(Query(Uri(), "CREATE TABLE T (x int)"), "");
    std::string other;
    PGconn* held = nullptr;
    {
        pgtest::Database second;
        ASSERT_TRUE(second.Ok());
        other = second.Name();
        EXPECT_NE(other, m_database->Name());
        EXPECT_EQ(Query(second.Uri(), "SELECT to_regclass('t') IS NULL"), "t");
        // A session still open does not keep the database alive.
        held = PQconnectdb(second.Uri().c_str());
        EXPECT_EQ(PQstatus(held), CONNECTION_OK);
    }
    PQfinish(held);
    EXPECT_EQ(Query(pgtest::Server::Get().Uri("postgres"),
                    "SELECT count(*) FROM pg_database WHERE datname = '" + other + "'"),
              "0");
}

TEST_F(PgServerTest, ServerIsReachedOnlyThroughItsOwnSocketAsAnUnprivilegedUser)
{
    EXPECT_EQ(Query(Uri(), "SHOW listen_addresses"), "");
    EXPECT_EQ(Query(Uri(), "SHOW server_encoding"), "UTF8");
    const std::string dataDir = Query(Uri(), "SHOW data_directory");
    struct stat st{};
    ASSERT_EQ(stat(dataDir.c_str(), &st), 0) << dataDir;
    if (geteuid() == 0)
        EXPECT_NE(st.st_uid, 0u) << "the server runs as root";
    else
        EXPECT_EQ(st.st_uid, geteuid());
}

TEST_F(PgServerTest, StoppedAndStartedServerKeepsCommittedData)
{
    pgtest::Server& server = pgtest::Server::Get();
    ASSERT_EQ(Query(Uri(), "CREATE TABLE T (x int); INSERT INTO T VALUES (7)"), "");
    const std::string uri = Uri();
    server.Stop();
    EXPECT_FALSE(server.Running());
    EXPECT_EQ(Query(uri, "SELECT 1"), "NO CONNECTION");
    ASSERT_TRUE(server.Start()) << server.Error();
    EXPECT_EQ(Query(uri, "SELECT x FROM T"), "7");
}

// A database that ends while its server is down does not start it again
// (the program's end stops the server before every database has gone).
TEST_F(PgServerTest, DatabaseEndingWhileTheServerIsDownLeavesItDown)
{
    pgtest::Server& server = pgtest::Server::Get();
    auto other = std::make_unique<pgtest::Database>();
    ASSERT_TRUE(other->Ok());
    server.Stop();
    other.reset();
    EXPECT_FALSE(server.Running());
    ASSERT_TRUE(server.Start()) << server.Error();
}

TEST_F(PgServerTest, ShutdownEndsTheServerAndRemovesItsFolder)
{
    pgtest::Server& server = pgtest::Server::Get();
    const std::string dataDir = Query(Uri(), "SHOW data_directory");
    const std::string folder = std::filesystem::path(dataDir).parent_path().string();
    ASSERT_TRUE(std::filesystem::exists(folder + "/data/PG_VERSION"));
    m_database.reset(); // its drop needs the server
    server.Shutdown();
    EXPECT_FALSE(server.Running());
    EXPECT_FALSE(std::filesystem::exists(folder));
    // The next user gets a new server.
    pgtest::Database again;
    EXPECT_TRUE(again.Ok()) << server.Error();
}
}
