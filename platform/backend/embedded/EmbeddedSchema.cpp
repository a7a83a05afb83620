/*
 * Decides whether an SQLite file may serve as a store and then makes it one. Check only asks
 * questions, so it has to run before Prepare: a file it turns down has not been changed. Two marks
 * in the file, the application id and the user version, tell a store from a foreign database and a
 * newer store from a known one. Both methods answer with an empty string for success, or with text
 * the caller builds into its own message.
 */
#include "platform/backend/embedded/EmbeddedSchema.h"

#include "platform/backend/embedded/SqliteConnection.h"

namespace Platform {

std::string EmbeddedSchema::Check(SqliteConnection& connection)
{
    std::string result;
    // SQLite reads a file only when a statement needs it, so a file that is no database at all
    // fails here and not when it is opened.
    if (!connection.QueryText("PRAGMA quick_check", result))
        return "is not a readable store (" + connection.LastError() + ").";
    if (result != "ok") {
        // The check can report several problems, one per line; the message has to stay on one line
        // and short enough to log.
        for (auto& c : result)
            if (c == '\n')
                c = ' ';
        if (result.size() > 200)
            result = result.substr(0, 200) + "...";
        return "is corrupt (" + result + ").";
    }
    std::string applicationId, tables, version;
    if (!connection.QueryText("PRAGMA application_id", applicationId) || !connection.QueryText("SELECT count(*) FROM sqlite_master", tables)
        || !connection.QueryText("PRAGMA user_version", version))
        return "is not a readable store (" + connection.LastError() + ").";
    // A new file has id 0 and no tables and passes; id 0 with one table already belongs to
    // somebody else.
    bool ours = applicationId == std::to_string(ApplicationId);
    if (!ours && (applicationId != "0" || tables != "0"))
        return "is an SQLite database of another program, not a store.";
    if (ours && std::stoi(version) > Version)
        return "was made by a newer version (" + version + ") of this program.";
    return {};
}

std::string EmbeddedSchema::Prepare(SqliteConnection& connection, bool memory)
{
    std::string mode;
    if (!memory) {
        // SQLite can answer with the mode still in force instead of an error, so the answer is
        // compared too. A memory database cannot use WAL and skips this.
        if (!connection.QueryText("PRAGMA journal_mode = WAL", mode) || mode != "wal")
            return "the journal cannot be switched to WAL (" + connection.LastError() + ").";
    }
    // With FULL, each commit is synced to disk before it returns, so a write reported as saved
    // survives a power loss.
    if (!connection.Execute("PRAGMA synchronous = FULL"))
        return connection.LastError();
    // This runs at every opening. IF NOT EXISTS leaves existing tables as they are, so a column
    // added here would not reach a file that already has the table.
    static const std::string schema = R"(
        BEGIN IMMEDIATE;
        CREATE TABLE IF NOT EXISTS tree (
            path TEXT PRIMARY KEY NOT NULL,
            kind INTEGER NOT NULL,
            value
        ) WITHOUT ROWID;
        CREATE TABLE IF NOT EXISTS accounts (
            id TEXT PRIMARY KEY NOT NULL,
            email TEXT NOT NULL,
            emailKey TEXT NOT NULL UNIQUE,
            passwordHash TEXT NOT NULL,
            displayName TEXT NOT NULL DEFAULT '',
            disabled INTEGER NOT NULL DEFAULT 0,
            createdAt INTEGER NOT NULL,
            lastLoginAt INTEGER NOT NULL DEFAULT 0
        );
        CREATE TABLE IF NOT EXISTS sessions (
            tokenHash BLOB PRIMARY KEY NOT NULL,
            accountId TEXT NOT NULL,
            createdAt INTEGER NOT NULL
        );
        CREATE INDEX IF NOT EXISTS sessionsByAccount ON sessions (accountId);
        CREATE TABLE IF NOT EXISTS loginFailures (
            emailKey TEXT PRIMARY KEY NOT NULL,
            failures INTEGER NOT NULL,
            firstFailureAt INTEGER NOT NULL,
            lockedUntil INTEGER NOT NULL DEFAULT 0
        );
        CREATE TABLE IF NOT EXISTS accountPhotos (
            id TEXT PRIMARY KEY NOT NULL,
            photoUrl TEXT NOT NULL
        );
        CREATE TABLE IF NOT EXISTS resetCodes (
            code TEXT PRIMARY KEY NOT NULL,
            accountId TEXT NOT NULL,
            outboxId INTEGER NOT NULL,
            createdAt INTEGER NOT NULL
        );
        CREATE TABLE IF NOT EXISTS deletedAccounts (
            id TEXT PRIMARY KEY NOT NULL,
            deletedAt INTEGER NOT NULL
        );
        CREATE TABLE IF NOT EXISTS outbox (
            id INTEGER PRIMARY KEY AUTOINCREMENT,
            kind TEXT NOT NULL,
            email TEXT NOT NULL,
            createdAt INTEGER NOT NULL
        );
    )";
    // The marks are set in the transaction that creates the tables. Tables without the id would
    // make Check refuse the file as foreign after an interrupted first start.
    std::string stamp = "PRAGMA application_id = " + std::to_string(ApplicationId) + "; PRAGMA user_version = " + std::to_string(Version) + "; COMMIT;";
    if (!connection.Execute(schema + stamp)) {
        // Read before ROLLBACK, which runs on the same connection and can replace the last error.
        auto error = connection.LastError();
        connection.Execute("ROLLBACK");
        return error;
    }
    return {};
}

}
