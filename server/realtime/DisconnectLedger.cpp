/*
 * Keeps pending on-disconnect writes as rows of one SQLite table and replays the rows left behind
 * as guarded writes. Record and Forget queue their work on the store, and the ids from NextId are
 * the primary keys by which a recorded row is later deleted. RunLeftOver also creates the table,
 * so it has to run before Record or Forget can reach a row. It blocks its caller on work done by
 * the store's thread, so call it from another thread.
 */
#include "server/realtime/DisconnectLedger.h"

#include "platform/backend/embedded/EmbeddedStore.h"
#include "platform/backend/embedded/SqliteConnection.h"
#include "platform/backend/embedded/SqliteStatement.h"
#include "platform/core/Log.h"
#include "platform/json/JsonWriter.h"
#include "platform/json/OutsideJson.h"
#include "server/ServerValues.h"
#include "server/rules/AccessRules.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <future>
#include <random>

namespace Server {
namespace {
using Platform::Json;

constexpr auto runTimeout = std::chrono::seconds(30);
// The text primary key leaves SQLite's hidden rowid in place, and ReadAll sorts by it to replay
// rows in the order they were inserted.
constexpr const char* createTable = "CREATE TABLE IF NOT EXISTS serverDisconnectWrites "
                                    "(id TEXT PRIMARY KEY, userId TEXT NOT NULL, merge INTEGER NOT NULL, path TEXT NOT NULL, value TEXT NOT NULL)";

// Joins two random draws as decimal text, so 17 and 42 give "1742". The counter in NextId restarts
// with the process; without this prefix a new id could equal a left-over one, and INSERT OR
// REPLACE would overwrite that row.
std::string RunId()
{
    std::random_device random;
    return std::to_string(random()) + std::to_string(random());
}

// A failed prepare gives the same empty list as an empty table. A row whose value does not parse
// is passed over, and since RunLeftOver forgets the ids it gets from here, that row stays in the
// table.
std::vector<DisconnectLedger::Entry> ReadAll(Platform::SqliteConnection& connection)
{
    std::vector<DisconnectLedger::Entry> entries;
    auto select = connection.Prepare("SELECT id, userId, merge, path, value FROM serverDisconnectWrites ORDER BY rowid");
    if (!select)
        return entries;
    while (select->Step()) {
        auto parsed = Platform::ParseOutsideJson(select->ColumnText(4));
        if (!parsed)
            continue;
        entries.push_back({ select->ColumnText(0), select->ColumnText(1), select->ColumnInteger(2) != 0, select->ColumnText(3), std::move(parsed.value) });
    }
    select->Reset();
    return entries;
}
}

DisconnectLedger::DisconnectLedger(std::shared_ptr<Platform::EmbeddedStore> store)
    : _store(std::move(store))
    , _run(RunId())
{
}

// The increment comes first, so run "1742" yields "1742-1", then "1742-2". The atomic counter
// keeps ids distinct when several threads ask.
std::string DisconnectLedger::NextId() { return _run + "-" + std::to_string(++_next); }

// The entry is copied into the task because the caller's may be gone when it runs. `recorded` is
// called on failure too, so a caller waiting for it can go on. It must not be empty, unlike
// `forgotten` in Forget.
void DisconnectLedger::Record(const Entry& entry, std::function<void()> recorded)
{
    _store->Execute([entry, recorded = std::move(recorded)](Platform::SqliteConnection* connection, const Platform::TaskError*) {
        if (!connection)
            return recorded();
        auto insert = connection->Prepare("INSERT OR REPLACE INTO serverDisconnectWrites (id, userId, merge, path, value) VALUES (?1, ?2, ?3, ?4, ?5)");
        if (!insert
            || !insert->Bind(1, entry.id).Bind(2, entry.userId).Bind(3, std::int64_t { entry.merge }).Bind(4, entry.path).Bind(5, Platform::JsonWriter::Write(entry.value)).Run())
            Platform::Log::Error("An on-disconnect write could not be kept in the store: " + connection->LastError());
        recorded();
    });
}

void DisconnectLedger::Forget(std::vector<std::string> ids, std::function<void()> forgotten)
{
    // With nothing to delete, the callback runs at once on the caller's thread and does not wait
    // for work queued earlier.
    if (ids.empty()) {
        if (forgotten)
            forgotten();
        return;
    }
    _store->Execute([ids = std::move(ids), forgotten = std::move(forgotten)](Platform::SqliteConnection* connection, const Platform::TaskError*) {
        if (connection) {
            auto remove = connection->Prepare("DELETE FROM serverDisconnectWrites WHERE id = ?1");
            for (const auto& id : ids)
                if (remove)
                    remove->Bind(1, id).Run();
        }
        if (forgotten)
            forgotten();
    });
}

bool DisconnectLedger::RunLeftOver()
{
    // Shared with the tasks because they may still run after the wait below has timed out. They
    // also use `this`, so the ledger must outlive them even then.
    auto done = std::make_shared<std::promise<void>>();
    auto finished = done->get_future();
    _store->Execute([this, done](Platform::SqliteConnection* connection, const Platform::TaskError*) {
        // The promise is fulfilled here as well, so a true result means the store finished, not
        // that entries were run.
        if (!connection || !connection->Execute(createTable))
            return done->set_value();
        auto entries = ReadAll(*connection);
        std::vector<std::string> ids;
        for (auto& entry : entries) {
            ids.push_back(entry.id);
            auto kind = entry.merge ? Platform::EmbeddedStore::WriteKind::UpdateJson : Platform::EmbeddedStore::WriteKind::Set;
            // The write is judged as the user who registered it, against the tree handed to the
            // guard.
            auto guard = [userId = entry.userId](const Platform::MemoryTree& tree, const Platform::EmbeddedStore::WriteList& writes) -> std::optional<Platform::TaskError> {
                if (AccessRules::MayWrite(tree, userId, writes))
                    return std::nullopt;
                return Platform::TaskError { Platform::DatabaseError::PermissionDenied, "Permission denied" };
            };
            // The time is read when the write is resolved, so a server timestamp carries the
            // moment of the replay and not that of the registration.
            auto resolve = [merge = entry.merge](const Platform::MemoryTree& tree, const std::string& path, Json& value) -> std::optional<Platform::TaskError> {
                auto now = ServerValues::NowMilliseconds();
                auto error = merge ? ServerValues::ResolveUpdate(tree, path, value, now) : ServerValues::ResolveSet(tree, path, value, now);
                if (error)
                    return Platform::TaskError { error->code, error->message };
                return std::nullopt;
            };
            _store->WriteGuarded(kind, std::move(entry.path), std::move(entry.value), std::move(guard), {}, std::move(resolve));
        }
        if (!entries.empty())
            Platform::Log::Info("Ran " + std::to_string(entries.size()) + " on-disconnect writes left by connections the server did not see end.");
        // Forgotten once the writes before it have run, in the store's order.
        Forget(std::move(ids));
        // Queued last, so the caller wakes after the deletions. It is queued even when there was
        // nothing to forget.
        _store->Execute([done](Platform::SqliteConnection*, const Platform::TaskError*) { done->set_value(); });
    });
    // A timeout does not cancel anything: the queued writes and deletions still run later.
    return finished.wait_for(runTimeout) == std::future_status::ready;
}

}
