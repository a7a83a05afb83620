#pragma once
// The in-process backend store: the realtime tree in memory, persisted in SQLite
// (WAL, synchronous FULL, one writer connection), together with the accounts of
// the identity service.
//
// One thread per store does all the work in arrival order. Writes waiting in the
// queue are grouped into one transaction (group commit); each write's task
// completes only after that transaction has committed, and listeners hear about the
// writes after the commit, in commit order. A file store is held by one process at
// a time (an exclusive lock on the file); another process gets a clear error naming
// the file. Within a process, every app naming the same file shares one store.
//
// Locations: a file path, or ":memory:" (optionally ":memory:<name>") for a store
// that lives only in memory while something uses it.
#include "platform/backend/DatabaseTransport.h"

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace Platform {

class MemoryTree;
class SqliteConnection;

class EmbeddedStore : public DatabaseTransport, public std::enable_shared_from_this<EmbeddedStore> {
public:
    // A write's JSON text may not be longer than this.
    static constexpr std::size_t MaxWriteBytes = 256u * 1024 * 1024;

    // The store of that location, opened on its thread (see WhenOpen) or shared with
    // an app of this process that already has it.
    static std::shared_ptr<EmbeddedStore> Open(const std::string& location);

    explicit EmbeddedStore(std::string location);
    ~EmbeddedStore() override;
    EmbeddedStore(const EmbeddedStore&) = delete;
    EmbeddedStore& operator=(const EmbeddedStore&) = delete;

    const std::string& Location() const { return _location; }
    // Completes once the store is open, or faults with DatabaseError::StoreUnavailable
    // and a message naming the file.
    Task<> WhenOpen() const;

    Task<DataSnapshot> Get(std::string path, QueryParams params) override;
    Task<> Set(std::string path, std::string jsonText) override;
    Task<> Update(std::string path, DatabaseUpdate updates) override;
    // A multi-path update given as a JSON object of relative paths and values of any
    // kind (objects too), with the rules of Update. For tools and servers that
    // receive the update as text.
    Task<> UpdateJson(std::string path, std::string jsonObjectText);
    std::uint64_t Subscribe(std::string path, QueryParams params, WindowSink sink) override;
    void Unsubscribe(std::uint64_t subscription) override;

    // Runs `work` on the store's thread after the writes queued before it have
    // committed. `connection` is null and `openError` set when the store could not
    // be opened. The accounts use it for their tables.
    using StoreWork = std::function<void(SqliteConnection* connection, const TaskError* openError)>;
    void Execute(StoreWork work);

    // Runs `work` on the store's thread with the tree as the writes committed before
    // it left it; `tree` is null and `openError` set when the store could not be
    // opened. The tree may be read only during the call.
    using TreeWork = std::function<void(const MemoryTree* tree, const TaskError* openError)>;
    void Inspect(TreeWork work);

    // The locations one write replaces, from the root, each with the normalised
    // value it puts there (null removes it). The locations never overlap.
    using WriteList = std::vector<std::pair<std::string, Json>>;
    // Judges a checked write on the store's thread against the tree as it is just
    // before the write; a refusal leaves the tree and the file untouched.
    using WriteGuard = std::function<std::optional<TaskError>(const MemoryTree& tree, const WriteList& writes)>;
    // Called once a write ended: committed (null) or refused or failed.
    using WriteCompletion = std::function<void(const TaskError* error)>;
    enum class WriteKind { Set,
        UpdateJson };
    // Turns a write's value into the one stored, on the store's thread just before
    // the write is prepared, against the tree as it is then (values the server fills
    // in, a check that the value has not changed since the writer read it). An error
    // refuses the write.
    using WriteResolver = std::function<std::optional<TaskError>(const MemoryTree& tree, const std::string& path, Json& value)>;
    // A Set or UpdateJson of an already parsed value (for UpdateJson an object of
    // relative paths) that `resolve` and `guard` (when given) must allow first;
    // `completion` runs on the store's thread.
    void WriteGuarded(WriteKind kind, std::string path, Json value, WriteGuard guard, WriteCompletion completion, WriteResolver resolve = {});

    // Sees every applied write on the store's thread with the tree just after it, in
    // commit order. What it returns (may be empty) runs once the write's transaction
    // has committed, before the write's task completes; nothing runs when the
    // transaction fails. Set it before writes start; one observer per store.
    struct AppliedWrite {
        bool isUpdate { false };
        // The location of the Set, or the base of the update.
        const std::string& path;
        const WriteList& writes;
    };
    using WriteObserver = std::function<std::function<void()>(const MemoryTree& tree, const AppliedWrite& write)>;
    void SetWriteObserver(WriteObserver observer);

private:
    struct Item;
    // Hands a write to the store's thread; the task ends once it is committed.
    Task<> PostWrite(Item item);
    struct Subscription;
    struct Worker;

    std::string _location;
    std::shared_ptr<Worker> _worker;
    std::mutex _subscriptionsMutex;
    std::map<std::uint64_t, std::shared_ptr<Subscription>> _subscriptions;
    std::atomic<std::uint64_t> _nextSubscription { 1 };
};

}
