/*
 * Opens an SQLite database and runs SQL on it in three ways: Execute for statements without
 * results, Prepare for statements kept and reused by their text, and QueryText for a single value.
 * The connection owns the cached statements, so pointers from Prepare end with it.
 */
#include "platform/backend/embedded/SqliteConnection.h"

#include <sqlite3.h>

namespace Platform {

std::unique_ptr<SqliteConnection> SqliteConnection::Open(const std::string& file, std::string& error)
{
    sqlite3* database = nullptr;
    int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
    int result = sqlite3_open_v2(file.c_str(), &database, flags, nullptr);
    if (result != SQLITE_OK) {
        // A failed open usually still yields a handle, which holds the message and must be closed;
        // closing a null one does nothing.
        error = database ? sqlite3_errmsg(database) : sqlite3_errstr(result);
        sqlite3_close(database);
        return nullptr;
    }
    sqlite3_extended_result_codes(database, 1);
    return std::unique_ptr<SqliteConnection>(new SqliteConnection(database));
}

SqliteConnection::~SqliteConnection()
{
    // Statements must be finalized first, because sqlite3_close refuses to close a connection that
    // still has some.
    _statements.clear();
    sqlite3_close(_database);
}

bool SqliteConnection::Execute(const std::string& sql) { return sqlite3_exec(_database, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK; }

SqliteStatement* SqliteConnection::Prepare(const std::string& sql)
{
    auto found = _statements.find(sql);
    // The same text gives the same statement, so preparing it again ends a read still in progress
    // on it.
    if (found != _statements.end())
        return &found->second->Reset();
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v3(_database, sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &statement, nullptr) != SQLITE_OK)
        return nullptr;
    auto inserted = _statements.emplace(sql, std::make_unique<SqliteStatement>(_database, statement));
    return inserted.first->second.get();
}

std::string SqliteConnection::LastError() const { return sqlite3_errmsg(_database); }

bool SqliteConnection::QueryText(const std::string& sql, std::string& text)
{
    sqlite3_stmt* statement = nullptr;
    text.clear();
    if (sqlite3_prepare_v2(_database, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK)
        return false;
    int result = sqlite3_step(statement);
    if (result == SQLITE_ROW) {
        auto value = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
        if (value)
            text = value;
    }
    sqlite3_finalize(statement);
    // A query without rows also succeeds and leaves the text empty.
    return result == SQLITE_ROW || result == SQLITE_DONE;
}

}
