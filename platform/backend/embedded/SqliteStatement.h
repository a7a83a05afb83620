#pragma once
// A prepared SQLite statement: bind, step, read columns, reset. Owned by its
// connection, which caches statements by their text.
#include <cstdint>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace Platform {

class SqliteStatement {
public:
    SqliteStatement(sqlite3* database, sqlite3_stmt* statement)
        : _database(database), _statement(statement) { }
    ~SqliteStatement();
    SqliteStatement(const SqliteStatement&) = delete;
    SqliteStatement& operator=(const SqliteStatement&) = delete;

    // Clears earlier bindings and results so the statement can run again.
    SqliteStatement& Reset();
    SqliteStatement& Bind(int index, std::int64_t value);
    SqliteStatement& Bind(int index, double value);
    SqliteStatement& Bind(int index, std::string_view text);
    SqliteStatement& BindBlob(int index, const void* data, std::size_t size);
    SqliteStatement& BindNull(int index);

    // Runs to the next row: true when there is a row, false when done. An error ends
    // the statement; Failed() tells it apart from the end.
    bool Step();
    // Runs the statement to its end; false on an error.
    bool Run();
    bool Failed() const { return _failed; }

    int ColumnType(int index) const;
    std::int64_t ColumnInteger(int index) const;
    double ColumnDouble(int index) const;
    std::string ColumnText(int index) const;

private:
    sqlite3* _database;
    sqlite3_stmt* _statement;
    bool _failed { false };
};

}
