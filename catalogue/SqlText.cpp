/*
 * Builds pieces of SQL together with the parameters they refer to, for SQLite or PostgreSQL. Each
 * mark takes its number from the count of parameters so far, so conditions can be chained without
 * renumbering. The folder condition combines a prefix test on MOVIE_PATH with an optional test for
 * further separators.
 */
#include "SqlText.h"

#include "FilePath.h"

namespace catalogue
{
Query& Query::Value(const Param& p)
{
    // Stored before the mark is written, so the size is already its number: the first value gets
    // ?1 or $1.
    params.push_back(p);
    sql += wxString::Format(dialect == Dialect::Postgres ? "$%zu" : "?%zu", params.size());
    return *this;
}

wxString UpperBound(const wxString& prefix)
{
    if (prefix.empty())
        return wxString();
    wxString upper = prefix;
    wxUint32 last = static_cast<wxUint32>(upper.Last().GetValue());
    // The highest code point has no successor; the empty result sends AddFolderPrefix to its
    // substr form.
    if (last >= 0x10FFFF)
        return wxString();
    ++last;
    // Surrogates are not characters and have no UTF-8 form, so U+D7FF is followed by U+E000.
    if (last >= 0xD800 && last <= 0xDFFF)
        last = 0xE000;
    upper.Last() = wxUniChar(last);
    return upper;
}

namespace
{
// MOVIE_PATH begins with folder. The range form lets the store use the
// MOVIE_PATH index.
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
    // substr counts from 1: for the folder /m/ the search starts at character 4, so with / as
    // separator /m/a.avi passes and /m/x/a.avi does not.
    q.Text(q.dialect == Dialect::Postgres ? "strpos(substr(MOVIE_PATH, " : "instr(substr(MOVIE_PATH, ")
        .Value(static_cast<int64_t>(folder.length() + 1))
        .Text("), ")
        .Value(wxString(FilePath::Separator()))
        .Text(") = 0");
}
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

bool EndsWithSeparator(const wxString& path)
{
    return !path.empty() && path.Last() == FilePath::Separator();
}

bool LiesInAny(const wxString& path, const std::vector<wxString>& folders)
{
    for (const wxString& f : folders)
    {
        if (path.StartsWith(f))
            return true;
    }
    return false;
}
}
