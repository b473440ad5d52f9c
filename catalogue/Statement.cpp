/*
 * Wraps SQLite prepared statements and keeps them for reuse in a cache keyed by their SQL text. A
 * statement is taken from the cache or prepared on construction, then bound, stepped and read, and
 * its destructor hands it back or finalizes it. When preparing fails the handle stays null and the
 * result code is kept, so Bind does nothing and Step returns that code. Column text passes through
 * a UTF-8 decoder on its way into the caller's string.
 */
#include "Statement.h"

#include <algorithm>
#include <vector>

namespace catalogue
{
namespace
{
bool IsContinuation(unsigned char c)
{
    return (c & 0xC0) == 0x80;
}

// One pass of strict UTF-8 decoding (no overlong forms, no surrogates, nothing
// above U+10FFFF) into wide characters. Returns the number written, or -1
// when the text is not well-formed. out holds at least bytes characters.
long DecodeUtf8(const unsigned char* s, size_t bytes, wchar_t* out)
{
    const unsigned char* const end = s + bytes;
    wchar_t* o = out;
    while (s < end)
    {
        const unsigned char c = *s;
        if (c < 0x80)
        {
            *o++ = static_cast<wchar_t>(c);
            ++s;
            continue;
        }
        wxUint32 cp;
        size_t len;
        wxUint32 min;
        // The lead byte gives the sequence's length and its first bits; min is the smallest code
        // point that needs that length.
        if ((c & 0xE0) == 0xC0)
        {
            cp = c & 0x1F;
            len = 2;
            min = 0x80;
        }
        else if ((c & 0xF0) == 0xE0)
        {
            cp = c & 0x0F;
            len = 3;
            min = 0x800;
        }
        else if ((c & 0xF8) == 0xF0)
        {
            cp = c & 0x07;
            len = 4;
            min = 0x10000;
        }
        else
            return -1;
        // Checked before the loop below, so a sequence cut off at the end of the text is never
        // read past it.
        if (static_cast<size_t>(end - s) < len)
            return -1;
        for (size_t k = 1; k < len; ++k)
        {
            if (!IsContinuation(s[k]))
                return -1;
            // Each further byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
            cp = (cp << 6) | (s[k] & 0x3F);
        }
        // The min test catches overlong forms: C0 80 decodes to 0, below 0x80, and is refused.
        if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return -1;
        *o++ = static_cast<wchar_t>(cp);
        s += len;
    }
    return static_cast<long>(o - out);
}
}

void AssignUtf8(wxString& out, const char* text, size_t bytes)
{
    static_assert(sizeof(wchar_t) == 4, "one wide character per code point");
    if (!text || bytes == 0)
    {
        out.clear();
        return;
    }
    // Decoded into a buffer that stays warm from column to column, then copied
    // once into out: no conversion object, no second pass to measure.
    thread_local std::vector<wchar_t> wide;
    // A character takes at least one byte, so as many elements as bytes are enough. The buffer
    // only grows, and each thread has its own, so no lock is needed.
    if (wide.size() < bytes)
        wide.resize(std::max<size_t>(bytes, 256));
    const long n = DecodeUtf8(reinterpret_cast<const unsigned char*>(text), bytes, wide.data());
    // Whatever was decoded before the bad byte is dropped, and the whole text goes through wx's
    // converter instead.
    if (n < 0)
        out = wxString::FromUTF8(text, bytes);
    else
        out.assign(wide.data(), static_cast<size_t>(n));
}

Statement::Statement(sqlite3* db, const char* sql)
{
    Prepare(db, sql);
}

// The cache must outlive this statement, since the destructor gives the handle back to it.
Statement::Statement(StatementCache& cache, sqlite3* db, const char* sql) : m_cache(&cache), m_sql(sql)
{
    if (db)
        m_stmt = cache.Take(m_sql);
    if (m_stmt)
        m_prepare = SQLITE_OK;
    else
        Prepare(db, sql);
}

void Statement::Prepare(sqlite3* db, const char* sql)
{
    if (db)
        m_prepare = sqlite3_prepare_v2(db, sql, -1, &m_stmt, nullptr);
    else
        m_prepare = SQLITE_MISUSE;
    if (m_prepare != SQLITE_OK)
    {
        // Finalizing a null handle does nothing, so this also covers a prepare that never ran.
        sqlite3_finalize(m_stmt);
        m_stmt = nullptr;
    }
}

Statement::~Statement()
{
    if (m_cache && m_stmt)
    {
        // The reset ends the run and its read lock; it does not drop the bound values, so they are
        // cleared separately or the next user would inherit them.
        sqlite3_reset(m_stmt);
        sqlite3_clear_bindings(m_stmt);
        m_cache->Give(m_sql, m_stmt);
    }
    else
        sqlite3_finalize(m_stmt);
}

void StatementCache::Clear()
{
    for (auto& kept : m_kept)
        sqlite3_finalize(kept.second);
    m_kept.clear();
}

sqlite3_stmt* StatementCache::Take(const std::string& sql)
{
    const auto kept = m_kept.find(sql);
    if (kept == m_kept.end())
        return nullptr;
    sqlite3_stmt* stmt = kept->second;
    // Removed while in use, so two live statements with the same text never share a handle: the
    // second finds nothing and prepares its own.
    m_kept.erase(kept);
    return stmt;
}

void StatementCache::Give(const std::string& sql, sqlite3_stmt* stmt)
{
    // The size is tested first, so a full cache is not added to; in either refused case the handle
    // would leak if it were not finalized here.
    if (m_kept.size() >= kMaxKept || !m_kept.emplace(sql, stmt).second)
        sqlite3_finalize(stmt);
}

void Statement::Bind(int index, const wxString& text)
{
    if (!m_stmt)
        return;
    const wxScopedCharBuffer utf8 = text.utf8_str();
    // SQLITE_TRANSIENT makes SQLite copy the bytes, which is needed because utf8 is released when
    // this method returns.
    sqlite3_bind_text(m_stmt, index, utf8.data(), static_cast<int>(utf8.length()), SQLITE_TRANSIENT);
}

void Statement::Bind(int index, int64_t value)
{
    if (m_stmt)
        sqlite3_bind_int64(m_stmt, index, value);
}

int Statement::Step()
{
    if (!m_stmt)
        return m_prepare;
    return sqlite3_step(m_stmt);
}

int Statement::Exec()
{
    const int rc = Step();
    // One step only: a row counts as success too, and no later rows are fetched.
    if (rc == SQLITE_DONE || rc == SQLITE_ROW)
        return SQLITE_OK;
    return rc;
}

int Statement::ColumnCount() const
{
    return m_stmt ? sqlite3_column_count(m_stmt) : 0;
}

wxString Statement::ColumnText(int column) const
{
    wxString out;
    ColumnText(column, out);
    return out;
}

void Statement::ColumnText(int column, wxString& out) const
{
    size_t bytes = 0;
    const char* text = ColumnUtf8(column, bytes);
    AssignUtf8(out, text, bytes);
}

const char* Statement::ColumnUtf8(int column, size_t& bytes) const
{
    // Text first, then its length: the length is that of the UTF-8 form.
    const unsigned char* text = sqlite3_column_text(m_stmt, column);
    bytes = text ? static_cast<size_t>(sqlite3_column_bytes(m_stmt, column)) : 0;
    return reinterpret_cast<const char*>(text);
}

int64_t Statement::ColumnInt(int column) const
{
    // Valid only while Step's last result is SQLITE_ROW; a NULL column reads as 0.
    return sqlite3_column_int64(m_stmt, column);
}
}
