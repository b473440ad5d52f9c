#pragma once
// Private to the catalogue library: statement texts built with their
// parameters, in either store's SQL.

#include <wx/string.h>

#include <cstdint>
#include <variant>
#include <vector>

namespace catalogue
{
using Param = std::variant<wxString, int64_t>;

enum class Dialect
{
    Sqlite,   // parameters ?N, instr()
    Postgres, // parameters $N, strpos()
};

// Builds a statement and its parameters side by side.
struct Query
{
    explicit Query(Dialect d = Dialect::Sqlite) : dialect(d) {}

    Dialect dialect;
    wxString sql;
    std::vector<Param> params;

    Query& Text(const wxString& s)
    {
        sql += s;
        return *this;
    }
    // Appends the next parameter's mark and remembers the value.
    Query& Value(const Param& p);
};

// The smallest text that sorts after every text beginning with prefix, in
// binary (UTF-8 byte) order, which follows code-point order. Empty when there
// is none to build.
wxString UpperBound(const wxString& prefix);

// " AND (...)": MOVIE_PATH lies in folder (directly, or also in its
// sub-folders), compared byte for byte: no wildcards, no case folding.
void AddFolderCondition(Query& q, const wxString& folder, bool subFolders);

bool EndsWithSeparator(const wxString& path);

// A result's UTF-8 text into out, decoded in one pass (Statement.cpp): what
// both stores' listings spend most of their time on.
void AssignUtf8(wxString& out, const char* text, size_t bytes);
// path lies in one of folders (each ending in the separator).
bool LiesInAny(const wxString& path, const std::vector<wxString>& folders);
}
