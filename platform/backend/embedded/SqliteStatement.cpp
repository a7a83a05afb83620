/*
 * Drives one prepared statement through the SQLite C interface. A run goes Reset, then the binds,
 * then either Step with column reads or Run when rows do not matter. The binds return the
 * statement so that calls chain. A failure while stepping is kept in _failed until the next Reset.
 */
#include "platform/backend/embedded/SqliteStatement.h"

#include <sqlite3.h>

namespace Platform {

SqliteStatement::~SqliteStatement() { sqlite3_finalize(_statement); }

SqliteStatement& SqliteStatement::Reset()
{
    sqlite3_reset(_statement);
    // sqlite3_reset keeps bound values, so they are cleared apart; a parameter left unbound then
    // reads as NULL.
    sqlite3_clear_bindings(_statement);
    _failed = false;
    return *this;
}

SqliteStatement& SqliteStatement::Bind(int index, std::int64_t value)
{
    sqlite3_bind_int64(_statement, index, value);
    return *this;
}

SqliteStatement& SqliteStatement::Bind(int index, double value)
{
    sqlite3_bind_double(_statement, index, value);
    return *this;
}

SqliteStatement& SqliteStatement::Bind(int index, std::string_view text)
{
    // SQLITE_TRANSIENT makes SQLite copy the bytes, so the caller's text may go away before Step.
    sqlite3_bind_text64(_statement, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
    return *this;
}

SqliteStatement& SqliteStatement::BindBlob(int index, const void* data, std::size_t size)
{
    sqlite3_bind_blob64(_statement, index, data, size, SQLITE_TRANSIENT);
    return *this;
}

SqliteStatement& SqliteStatement::BindNull(int index)
{
    sqlite3_bind_null(_statement, index);
    return *this;
}

bool SqliteStatement::Step()
{
    int result = sqlite3_step(_statement);
    if (result == SQLITE_ROW)
        return true;
    if (result != SQLITE_DONE)
        _failed = true;
    return false;
}

bool SqliteStatement::Run()
{
    while (Step()) { }
    bool succeeded = !_failed;
    // Ends the run at once instead of leaving the statement open; _failed stays readable.
    sqlite3_reset(_statement);
    return succeeded;
}

int SqliteStatement::ColumnType(int index) const { return sqlite3_column_type(_statement, index); }

std::int64_t SqliteStatement::ColumnInteger(int index) const { return sqlite3_column_int64(_statement, index); }

double SqliteStatement::ColumnDouble(int index) const { return sqlite3_column_double(_statement, index); }

std::string SqliteStatement::ColumnText(int index) const
{
    auto text = reinterpret_cast<const char*>(sqlite3_column_text(_statement, index));
    // The length is asked for after the text, because the conversion to text can change it. NULL
    // becomes an empty string.
    return text ? std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(_statement, index))) : std::string();
}
}
