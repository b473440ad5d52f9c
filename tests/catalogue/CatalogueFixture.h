#pragma once

#include "DbAccessor.h"
#include "MovieRec.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

// A real catalogue: the built template copied into a fresh folder.
class CatalogueTest : public ::testing::Test
{
public:
    // Paths of a listing, in result order.
    static std::vector<wxString> PathsOf(const MovieList& list);

protected:
    void SetUp() override;

    // A movie row as the scan would insert it.
    static MovieRec Movie(const wxString& path, const wxString& id = "0123456789abcdef0123456789abcdef",
                          const wxString& length = "95", const wxString& size = "1000");
    int Insert(const wxString& path, const wxString& length = "95", const wxString& id = "0123456789abcdef0123456789abcdef",
               const wxString& size = "1000");
    std::vector<wxString> List(const wxString& folder, const wxString& keyword, int key,
                               bool subFolders, bool includeImages);
    // Runs SQL straight on the file (to set up columns no operation writes).
    void RawExec(const char* sql);
    // First column of the first row of a query run straight on the file.
    wxString RawQuery(const char* sql);

    wxString m_folder;
    wxString m_dbPath;
    std::unique_ptr<DbAccessor> m_db;
};
