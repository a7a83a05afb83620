#pragma once
// One SQLite connection with a cache of prepared statements. Used by one thread at
// a time (the store's thread).
#include "platform/backend/embedded/SqliteStatement.h"

#include <map>
#include <memory>
#include <string>

namespace Platform {

class SqliteConnection {
public:
    // Opens (and creates) the database; nullptr and `error` set when it fails.
    static std::unique_ptr<SqliteConnection> Open(const std::string& file, std::string& error);
    ~SqliteConnection();
    SqliteConnection(const SqliteConnection&) = delete;
    SqliteConnection& operator=(const SqliteConnection&) = delete;

    // Runs one or more statements without results; false and LastError() on failure.
    bool Execute(const std::string& sql);
    // A cached prepared statement, reset and ready to bind; nullptr on an error.
    SqliteStatement* Prepare(const std::string& sql);
    std::string LastError() const;
    // The first column of the first row of a query, as text (pragmas); false when
    // the query fails.
    bool QueryText(const std::string& sql, std::string& text);

private:
    explicit SqliteConnection(sqlite3* database)
        : _database(database) { }

    sqlite3* _database;
    std::map<std::string, std::unique_ptr<SqliteStatement>> _statements;
};

}
