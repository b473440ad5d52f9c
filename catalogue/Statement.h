#pragma once
// Private to the catalogue library: the only place that sees sqlite3.h.

#include <sqlite3.h>
#include <wx/string.h>

#include <cstdint>

namespace catalogue
{
// One prepared statement, finalized when it goes out of scope. Values are
// always bound, never spliced into the SQL text.
class Statement
{
public:
    Statement(sqlite3* db, const char* sql);
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    // SQLite's result code of the prepare (0 when ready).
    int PrepareResult() const { return m_prepare; }

    // Parameters are numbered from 1.
    void Bind(int index, const wxString& text);
    void Bind(int index, int64_t value);

    // SQLITE_ROW, SQLITE_DONE or an error code.
    int Step();
    // Runs a statement that returns no rows: 0 on success, else SQLite's code.
    int Exec();

    int ColumnCount() const;
    // NULL reads as the empty text.
    wxString ColumnText(int column) const;
    // The same, written into out (reusing its storage): listings read
    // millions of columns.
    void ColumnText(int column, wxString& out) const;
    // The column's UTF-8 bytes as SQLite holds them (valid until the next
    // Step); NULL gives no bytes.
    const char* ColumnUtf8(int column, size_t& bytes) const;
    int64_t ColumnInt(int column) const;

private:
    sqlite3_stmt* m_stmt = nullptr;
    int m_prepare = SQLITE_ERROR;
};

// UTF-8 text as SQLite returns it into out. SQLite does not check what it
// stores: text that is not well-formed UTF-8 reads as wx's converter reads it.
void AssignUtf8(wxString& out, const char* text, size_t bytes);
}
