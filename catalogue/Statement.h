#pragma once
// Private to the catalogue library: the only place that sees sqlite3.h.

#include <sqlite3.h>
#include <wx/string.h>

#include <cstdint>
#include <string>
#include <unordered_map>

namespace catalogue
{
class StatementCache;

// One prepared statement, finalized when it goes out of scope. Values are
// always bound, never spliced into the SQL text.
class Statement
{
public:
    Statement(sqlite3* db, const char* sql);
    // The same, taken from cache when it keeps one for this text, and given
    // back to it (reset, bindings cleared) when it goes out of scope.
    Statement(StatementCache& cache, sqlite3* db, const char* sql);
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
    void Prepare(sqlite3* db, const char* sql);

    sqlite3_stmt* m_stmt = nullptr;
    int m_prepare = SQLITE_ERROR;
    StatementCache* m_cache = nullptr;
    std::string m_sql; // its key in the cache
};

// Statements of one connection kept prepared between uses: a scan looks
// rows up several times per file, and parsing and planning the same text
// again costs more than running it. A kept statement is reset, so it holds
// no lock and no read snapshot while it waits.
class StatementCache
{
public:
    StatementCache() = default;
    ~StatementCache() { Clear(); }
    StatementCache(const StatementCache&) = delete;
    StatementCache& operator=(const StatementCache&) = delete;

    // Finalizes every kept statement: before its connection is closed.
    void Clear();
    size_t Size() const { return m_kept.size(); }

private:
    friend class Statement;
    // The statement kept for sql, now the caller's; nullptr when none is kept.
    sqlite3_stmt* Take(const std::string& sql);
    // Keeps stmt for sql, or finalizes it when one is kept already (the same
    // text was in use twice at once) or the cache is full.
    void Give(const std::string& sql, sqlite3_stmt* stmt);

    // Texts are built from a few fixed shapes; this only bounds a surprise.
    static constexpr size_t kMaxKept = 64;
    std::unordered_map<std::string, sqlite3_stmt*> m_kept;
};

// UTF-8 text as SQLite returns it into out. SQLite does not check what it
// stores: text that is not well-formed UTF-8 reads as wx's converter reads it.
void AssignUtf8(wxString& out, const char* text, size_t bytes);
}
