/*
 * Gives each catalogue test its own store, either a copy of the template SQLite file or a
 * PostgreSQL database, opened through Catalogue::Open. OpenStore records the kind in m_store and
 * the file path or server URI in m_dbPath. Insert and List go through m_db, while RawExec and
 * RawQuery use m_store and m_dbPath to open a connection of their own, so a test can change or
 * read the data behind the catalogue's back.
 */
#include "CatalogueFixture.h"

#include "TestSupport.h"

#include <wx/filefn.h>

#include <libpq-fe.h>
#include <sqlite3.h>

std::ostream& operator<<(std::ostream& out, Store store)
{
    return out << (store == Store::File ? "File" : "Server");
}

// A failed ASSERT in OpenStore makes gtest skip the test body, but TearDown still runs.
void CatalogueTest::SetUp()
{
    OpenStore(Store::File);
}

void CatalogueTest::OpenStore(Store store)
{
    m_store = store;
    m_folder = testsupport::MakeTempFolder("cat");
    if (store == Store::File)
    {
        m_dbPath = m_folder + "/Reelshelf.db";
        ASSERT_TRUE(wxCopyFile(testsupport::ProgramDir() + "/nodata.db", m_dbPath, false));
    }
    else
    {
        m_server = std::make_unique<pgtest::Database>();
        ASSERT_TRUE(m_server->Ok()) << "no PostgreSQL server for the tests: " << pgtest::Server::Get().Error();
        m_dbPath = wxString::FromUTF8(m_server->Uri());
    }
    m_db = Catalogue::Open(m_dbPath);
    ASSERT_TRUE(m_db->IsOpen()) << m_db->Problem();
}

void CatalogueTest::TearDown()
{
    m_db.reset(); // its session ends before its database goes
    m_server.reset();
}

// The dates and stream texts are fixed, so records differ only in what the caller passes.
MovieRec CatalogueTest::Movie(const wxString& path, const wxString& id, const wxString& length,
                              const wxString& size)
{
    MovieRec r;
    r.MOVIE_NAME = id;
    r.MOVIE_PATH = path;
    r.MOVIE_LENGTH = length;
    r.MOVIE_SIZE = size;
    r.LAST_DATE = "2009-03-01 21:05:09";
    r.FILE_DATE = "2009-03-01 21:05:09";
    r.REGIST_DATE = "2010-01-01 00:00:00";
    r.VIDEO = "Video: mpeg4";
    r.AUDIO = "Audio: mp3";
    return r;
}

// Takes length before id, while Movie takes id before length. All are strings, so the compiler
// would not notice a swap.
int CatalogueTest::Insert(const wxString& path, const wxString& length, const wxString& id,
                          const wxString& size)
{
    return m_db->InsertIntoMovieRec(Movie(path, id, length, size));
}

// Keeps the list's order, so comparing the result also checks the sorting.
std::vector<wxString> CatalogueTest::PathsOf(const MovieList& list)
{
    std::vector<wxString> out;
    for (const MovieRec& r : list)
        out.push_back(r.MOVIE_PATH);
    return out;
}

std::vector<wxString> CatalogueTest::List(const wxString& folder, const wxString& keyword, int key,
                                          bool subFolders, bool includeImages)
{
    MovieList list;
    // EXPECT, because ASSERT cannot be used in a function that returns a value.
    EXPECT_EQ(m_db->SelectFromMovie(list, folder, keyword, key, subFolders, includeImages), 0);
    return PathsOf(list);
}

namespace
{
// The first column of the first row; error texts fail the test.
wxString ServerQuery(const wxString& uri, const char* sql, bool rows)
{
    // PQconnectdb hands back an object even when connecting fails. It holds the error text and
    // still needs the PQfinish below.
    PGconn* conn = PQconnectdb(uri.utf8_str());
    wxString out;
    if (PQstatus(conn) != CONNECTION_OK)
        ADD_FAILURE() << PQerrorMessage(conn);
    else
    {
        PGresult* res = PQexec(conn, sql);
        // A statement without a result set ends in PGRES_COMMAND_OK, a SELECT in PGRES_TUPLES_OK,
        // so both count as success.
        const ExecStatusType status = PQresultStatus(res);
        if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
            ADD_FAILURE() << sql << ": " << PQresultErrorMessage(res);
        else if (rows && PQntuples(res) > 0)
            out = wxString::FromUTF8(PQgetvalue(res, 0, 0));
        PQclear(res);
    }
    PQfinish(conn);
    return out;
}
}

void CatalogueTest::RawExec(const char* sql)
{
    if (m_store == Store::Server)
    {
        ServerQuery(m_dbPath, sql, false);
        return;
    }
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(m_dbPath.utf8_str(), &db), SQLITE_OK);
    char* err = nullptr;
    const int rc = sqlite3_exec(db, sql, nullptr, nullptr, &err);
    EXPECT_EQ(rc, SQLITE_OK) << (err ? err : "");
    // sqlite3_exec allocates the message, so it is freed here; with no error err is null and this
    // does nothing.
    sqlite3_free(err);
    sqlite3_close(db);
}

wxString CatalogueTest::RawQuery(const char* sql)
{
    if (m_store == Store::Server)
        return ServerQuery(m_dbPath, sql, true);
    sqlite3* db = nullptr;
    wxString out;
    if (sqlite3_open(m_dbPath.utf8_str(), &db) == SQLITE_OK)
    {
        sqlite3_stmt* st = nullptr;
        // Only the first row is read. No row or an SQL error both give an empty string here,
        // whereas the server branch fails the test on an error.
        if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
            out = wxString::FromUTF8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
        // Comes after the text was copied into out, since finalizing frees the column's memory.
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return out;
}
