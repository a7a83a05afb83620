#pragma once
// The tables of an embedded store file and the checks made before anything is
// written to a file: it must be a readable SQLite database that is either empty or
// one of ours, of a version this build understands.
#include <string>

namespace Platform {

class SqliteConnection;

class EmbeddedSchema {
public:
    // The SQLite application id of a store file ("QRVN").
    static constexpr int ApplicationId = 0x5152564E;
    static constexpr int Version = 1;

    // Reads only. Returns what is wrong (a sentence fragment after the file name),
    // or empty when the file may be used.
    static std::string Check(SqliteConnection& connection);
    // Sets the journal and durability modes and creates missing tables; returns the
    // error, or empty.
    static std::string Prepare(SqliteConnection& connection, bool memory);
};

}
