#pragma once

#include "Catalogue.h"
#include "DbAccessor.h"
#include "MovieRec.h"
#include "PgServer.h"

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <vector>

// Where a test's catalogue lives.
enum class Store
{
    File,   // a SQLite file copied from the built template
    Server, // a fresh database on the tests' own PostgreSQL server
};
std::ostream& operator<<(std::ostream& out, Store store);

// A real catalogue: the built template copied into a fresh folder (or, for
// the tests run on both stores, a fresh server database).
class CatalogueTest : public ::testing::Test
{
public:
    // Paths of a listing, in result order.
    static std::vector<wxString> PathsOf(const MovieList& list);

protected:
    void SetUp() override;
    void TearDown() override;
    void OpenStore(Store store);

    // A movie row as the scan would insert it.
    static MovieRec Movie(const wxString& path, const wxString& id = "0123456789abcdef0123456789abcdef",
                          const wxString& length = "95", const wxString& size = "1000");
    int Insert(const wxString& path, const wxString& length = "95", const wxString& id = "0123456789abcdef0123456789abcdef",
               const wxString& size = "1000");
    std::vector<wxString> List(const wxString& folder, const wxString& keyword, int key,
                               bool subFolders, bool includeImages);
    // Runs SQL straight on the store (to set up columns no operation writes).
    void RawExec(const char* sql);
    // First column of the first row of a query run straight on the store.
    wxString RawQuery(const char* sql);
    // The catalogue file's own accessor (file store only).
    DbAccessor& File() { return static_cast<DbAccessor&>(*m_db); }

    Store m_store = Store::File;
    wxString m_folder;
    wxString m_dbPath; // the file, or the server database's URI
    std::unique_ptr<pgtest::Database> m_server;
    std::unique_ptr<Catalogue> m_db;
};

// Tests that hold for both stores.
class StoreTest : public CatalogueTest, public ::testing::WithParamInterface<Store>
{
protected:
    void SetUp() override { OpenStore(GetParam()); }
};

// Runs the StoreTest-derived suite on the file and on the server.
#define RS_ON_BOTH_STORES(suite)                                                                          \
    INSTANTIATE_TEST_SUITE_P(Stores, suite, ::testing::Values(Store::File, Store::Server),               \
                             [](const ::testing::TestParamInfo<Store>& i) {                              \
                                 return std::string(i.param == Store::File ? "File" : "Server");         \
                             })
