#include "Statement.h"

namespace catalogue
{
Statement::Statement(sqlite3* db, const char* sql)
{
    if (db)
        m_prepare = sqlite3_prepare_v2(db, sql, -1, &m_stmt, nullptr);
    else
        m_prepare = SQLITE_MISUSE;
    if (m_prepare != SQLITE_OK)
    {
        sqlite3_finalize(m_stmt);
        m_stmt = nullptr;
    }
}

Statement::~Statement()
{
    sqlite3_finalize(m_stmt);
}

void Statement::Bind(int index, const wxString& text)
{
    if (!m_stmt)
        return;
    const wxScopedCharBuffer utf8 = text.utf8_str();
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
    const unsigned char* text = sqlite3_column_text(m_stmt, column);
    return FromUtf8(text, sqlite3_column_bytes(m_stmt, column));
}

int64_t Statement::ColumnInt(int column) const
{
    return sqlite3_column_int64(m_stmt, column);
}
}
