/*
 * Keeps a JSON tree both in an SQLite file and in memory, with one thread that owns the two. Calls
 * that need the data pack an item and queue it, and the thread takes items in the order posted, so
 * the connection, the tree and the live subscriptions need no lock. Neighbouring writes share a
 * transaction: each goes to the table, then to the tree, and Flush commits them before
 * subscribers, observers and callers hear of success. Reads and other work flush first and so see
 * committed data. A registry shares one store per file while somebody holds it.
 */
#include "platform/backend/embedded/EmbeddedStore.h"

#include "platform/backend/DatabasePath.h"
#include "platform/backend/QueryOrdering.h"
#include "platform/backend/TreeValue.h"
#include "platform/backend/embedded/EmbeddedSchema.h"
#include "platform/backend/embedded/MemoryTree.h"
#include "platform/backend/embedded/SqliteConnection.h"
#include "platform/core/Log.h"
#include "platform/json/OutsideJson.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <pthread.h>
#include <sys/file.h>
#include <thread>
#include <unistd.h>

namespace Platform {
namespace {
// These numbers are stored in the kind column, so renumbering them would load existing files with
// wrong types. SQLite has no boolean type of its own, so the value alone could not tell true from
// 1.
constexpr int kindBool = 0;
constexpr int kindInteger = 1;
constexpr int kindFloat = 2;
constexpr int kindText = 3;

// Text after the prefix only names the store: ":memory:a" and ":memory:b" are separate databases,
// while opening ":memory:a" twice shares one as long as it is held.
bool IsMemoryLocation(const std::string& location) { return location.starts_with(":memory:"); }

TaskError StoreError(const char* code, std::string message) { return { code, std::move(message) }; }

std::vector<std::string_view> SegmentsOf(const std::string& path) { return DatabasePath::Segments(path); }
}

struct EmbeddedStore::Subscription {
    std::uint64_t id { 0 };
    std::string path;
    QueryParams params;
    WindowSink sink;
    // Cleared by Unsubscribe on the caller's thread and read on the store's thread, hence atomic.
    std::atomic<bool> active { true };
    // Patched on the store's thread after each commit that reaches the location.
    std::shared_ptr<LiveWindow> window;
};

// One queued call; the kind decides which fields count. A Set or UpdateJson carries its input
// either as text or as a parsed value, and guard, resolve and completion may be empty.
struct EmbeddedStore::Item {
    enum class Kind { Set,
        Update,
        UpdateJson,
        Get,
        Subscribe,
        Work,
        Inspect,
        Observe };
    Kind kind { Kind::Work };
    std::string path;
    std::string text;
    DatabaseUpdate updates;
    QueryParams params;
    TaskSource<> done;
    TaskSource<DataSnapshot> snapshot;
    std::shared_ptr<Subscription> subscription;
    StoreWork work;
    TreeWork treeWork;
    // Set instead of `text` when the value comes parsed.
    std::optional<Json> value;
    WriteGuard guard;
    WriteResolver resolve;
    WriteCompletion completion;
    WriteObserver observer;
};

// Held by the store and by the thread's own function, so it stays alive when the store is released
// from inside its own work. The mutex guards the queue and the stopping flag.
struct EmbeddedStore::Worker {
    std::string location;
    std::mutex mutex;
    std::condition_variable wake;
    std::vector<Item> queue;
    bool stopping { false };
    std::thread thread;
    TaskSource<> opened;

    // Everything below belongs to the store's thread.
    std::optional<TaskError> openError;
    std::unique_ptr<SqliteConnection> connection;
    MemoryTree tree;
    int lockDescriptor { -1 };
    std::vector<std::shared_ptr<Subscription>> live;

    // What one write does to one subscription's window, applied once it committed.
    struct Pending {
        std::shared_ptr<Subscription> subscription;
        std::vector<std::pair<std::string, Json>> patches;
    };
    // The task is settled for every write, even if nobody took it; the completion is empty for
    // writes made through Set, Update and UpdateJson.
    struct Acknowledgement {
        TaskSource<> task;
        WriteCompletion completion;
    };
    // State of the open batch. The first accepted write sets inTransaction and Flush resets
    // everything. Once batchFailed is set, later writes touch neither file nor tree; they only
    // join batchTasks and share the failure.
    bool inTransaction { false };
    bool batchFailed { false };
    std::string batchError;
    std::vector<Acknowledgement> batchTasks;
    std::vector<Pending> batchEvents;
    // Made while the tree stands exactly as the observed write left it, but called only after the
    // commit; a rollback drops them.
    std::vector<std::function<void()>> batchObserved;
    WriteObserver observer;

    void Post(Item item)
    {
        {
            std::lock_guard lock(mutex);
            queue.push_back(std::move(item));
        }
        wake.notify_one();
    }

    void Run()
    {
        OpenStore();
        for (;;) {
            std::vector<Item> items;
            {
                std::unique_lock lock(mutex);
                wake.wait(lock, [this] { return stopping || !queue.empty(); });
                // Stopping alone does not end the loop: items still queued are taken and answered
                // first.
                if (queue.empty())
                    break;
                // Taking the whole queue frees the mutex during processing, so a sink or
                // completion may post new items from this thread without a deadlock.
                items.swap(queue);
            }
            for (auto& item : items)
                Process(item);
            // Writes taken together share one commit and its disk sync: ten writes in a row cost
            // one COMMIT, or two if a Get stands among them.
            Flush();
        }
        live.clear();
        // The connection closes before the lock is given up; otherwise another process could take
        // the file while SQLite still has it open here.
        connection.reset();
        if (lockDescriptor >= 0)
            ::close(lockDescriptor);
    }

    // Ends a failed opening but not the thread, which goes on answering items with openError. The
    // descriptor is set to -1 so that Run does not close it a second time.
    void Fail(std::string message)
    {
        Log::Error(message);
        openError = StoreError(DatabaseError::StoreUnavailable, std::move(message));
        connection.reset();
        if (lockDescriptor >= 0)
            ::close(lockDescriptor);
        lockDescriptor = -1;
        opened.SetError(*openError);
    }

    void OpenStore()
    {
        bool memory = IsMemoryLocation(location);
        std::string file = memory ? ":memory:" : location;
        if (!memory) {
            std::error_code error;
            auto folder = std::filesystem::path(file).parent_path();
            if (!folder.empty())
                std::filesystem::create_directories(folder, error);
            // A missing file is created, readable and writable by its owner only. A folder that
            // could not be made shows up as an error here.
            lockDescriptor = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
            if (lockDescriptor < 0)
                return Fail("The store " + file + " cannot be opened: " + std::strerror(errno) + ".");
            // A store this process just closed may still be letting go of its lock on
            // another thread; another process holding it keeps it for longer.
            bool locked = false;
            // Up to 50 attempts with 20 ms between them, so about a second. Only a lock held
            // elsewhere is worth waiting for; another error ends the loop at once.
            for (int attempt = 0; attempt < 50 && !locked; ++attempt) {
                locked = ::flock(lockDescriptor, LOCK_EX | LOCK_NB) == 0;
                if (!locked && errno != EWOULDBLOCK)
                    break;
                if (!locked)
                    std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
            if (!locked)
                return Fail("The store " + file + " is in use by another process. One program at a time can hold a store file; close the other program or use another file.");
        }
        std::string error;
        connection = SqliteConnection::Open(file, error);
        if (!connection)
            return Fail("The store " + file + " cannot be opened: " + error + ".");
        // Check has to come before Prepare, which writes to the file.
        if (auto problem = EmbeddedSchema::Check(*connection); !problem.empty())
            return Fail("The store " + file + " " + problem + " It was left untouched.");
        if (auto problem = EmbeddedSchema::Prepare(*connection, memory); !problem.empty())
            return Fail("The store " + file + " cannot be prepared: " + problem);
        if (!Load())
            return Fail("The store " + file + " cannot be read: " + connection->LastError() + ". It was left untouched.");
        opened.SetResult();
    }

    // Rebuilds the memory tree from the table, at opening and again after a failed batch, which is
    // why it starts by clearing. The columns are path, kind and value, in that order.
    bool Load()
    {
        tree.Clear();
        auto statement = connection->Prepare("SELECT path, kind, value FROM tree");
        if (!statement)
            return false;
        while (statement->Step()) {
            Json value;
            switch (statement->ColumnInteger(1)) {
            case kindBool:
                value = statement->ColumnInteger(2) != 0;
                break;
            case kindInteger:
                value = statement->ColumnInteger(2);
                break;
            case kindFloat:
                value = statement->ColumnDouble(2);
                break;
            default:
                value = statement->ColumnText(2);
                break;
            }
            tree.PlaceLeaf(statement->ColumnText(0), std::move(value));
        }
        // Step returns false at the end of the rows and on an error alike; Failed tells a complete
        // tree from one cut short.
        bool succeeded = !statement->Failed();
        statement->Reset();
        return succeeded;
    }

    void Process(Item& item)
    {
        switch (item.kind) {
        case Item::Kind::Set:
        case Item::Kind::Update:
        case Item::Kind::UpdateJson:
            return ProcessWrite(item);
        case Item::Kind::Get: {
            // Commits the writes posted earlier, so the answer includes them and cannot show a
            // value that is rolled back later.
            Flush();
            if (openError) {
                item.snapshot.SetError(*openError);
                return;
            }
            auto window = tree.Window(item.path, item.params);
            item.snapshot.SetResult(DataSnapshot(std::string(DatabasePath::LastKey(item.path)), std::move(window)));
            return;
        }
        case Item::Kind::Subscribe: {
            Flush();
            auto& subscription = item.subscription;
            // Unsubscribed before its turn came: the sink is never called.
            if (!subscription->active.load())
                return;
            // The sink gets the error once and the subscription is not added to the live list, so
            // nothing follows.
            if (openError) {
                DatabaseError error { openError->code, openError->message };
                subscription->sink(nullptr, &error);
                return;
            }
            const TreeNode* node = tree.Find(subscription->path);
            subscription->window = std::make_shared<LiveWindow>(subscription->params);
            // A location without data starts as null. This first window already holds the writes
            // flushed above, and since the subscription joins the live list only afterwards, it
            // does not get them again as changes.
            subscription->window->Replace({}, node ? MemoryTree::ToJson(*node) : Json());
            WindowChange change { subscription->window, {}, true };
            subscription->sink(&change, nullptr);
            live.push_back(subscription);
            return;
        }
        case Item::Kind::Work:
            Flush();
            // The connection is null when the store did not open. Work must not leave a
            // transaction open, or the next BEGIN fails, and rows it changed in the tree table
            // would not reach the memory tree.
            item.work(connection.get(), openError ? &*openError : nullptr);
            return;
        case Item::Kind::Inspect:
            Flush();
            item.treeWork(openError ? nullptr : &tree, openError ? &*openError : nullptr);
            return;
        case Item::Kind::Observe:
            // Needs no flush: earlier writes of the batch have already been shown to the previous
            // observer, and what it returned is kept in batchObserved.
            observer = std::move(item.observer);
            return;
        }
    }

    static TaskError InvalidJsonError(const JsonParseError& error)
    {
        return StoreError(DatabaseError::InvalidJson, std::string(InvalidJsonMessage) + " " + error.Describe() + ".");
    }

    std::optional<TaskError> PrepareSet(Item& item, std::vector<std::pair<std::string, Json>>& writes)
    {
        if (item.text.size() > MaxWriteBytes)
            return StoreError(DatabaseError::ValueTooLarge, "The value is larger than 256 MB.");
        // Empty or blank text skips the parser and leaves the value null, instead of being refused
        // as invalid JSON.
        auto first = item.text.find_first_not_of(" \t\r\n");
        Json value;
        if (item.value) {
            value = std::move(*item.value);
        } else if (first != std::string::npos) {
            auto parsed = ParseOutsideJson(item.text);
            if (!parsed)
                return InvalidJsonError(*parsed.error);
            value = std::move(parsed.value);
        }
        if (auto error = TreeValue::Normalize(value, DatabasePath::Depth(item.path)))
            return StoreError(error->code.c_str(), error->message);
        writes.emplace_back(item.path, std::move(value));
        return std::nullopt;
    }

    // Checks one update path; on success `full` is the path from the root.
    static std::optional<TaskError> UpdatePath(const std::string& base, const std::string& relative, std::string& full)
    {
        std::string normalized;
        if (auto error = DatabasePath::Normalize(relative, normalized); !error.empty())
            return StoreError(DatabaseError::InvalidPath, "The update path \"" + relative.substr(0, 200) + "\" is refused: " + error);
        // An empty path would name the base itself and replace everything the update is meant to
        // change in part.
        if (normalized.empty())
            return StoreError(DatabaseError::InvalidPath, "An update path must name a location below the reference.");
        full = DatabasePath::Join(base, normalized);
        // Depth counts from the root: a base of 20 levels and a relative path of 12 make 32, one
        // more than the message allows.
        if (DatabasePath::Depth(full) > DatabasePath::MaxDepth)
            return StoreError(DatabaseError::InvalidPath, "The update path \"" + relative.substr(0, 200) + "\" is deeper than 31 levels.");
        return std::nullopt;
    }

    // Sorted segment by segment, a location comes right before the ones below it,
    // so comparing neighbours finds every overlap.
    static std::optional<TaskError> OverlapError(const std::vector<std::pair<std::string, Json>>& writes)
    {
        std::vector<std::pair<std::vector<std::string_view>, const std::string*>> sorted;
        sorted.reserve(writes.size());
        for (const auto& write : writes)
            sorted.emplace_back(SegmentsOf(write.first), &write.first);
        // Plain text order would not do: '-' sorts before '/', so "a-b" would stand between "a"
        // and "a/b" and hide their overlap. By segments the order is "a", "a/b", "a-b".
        std::sort(sorted.begin(), sorted.end());
        for (std::size_t i = 1; i < sorted.size(); ++i)
            if (DatabasePath::Contains(*sorted[i - 1].second, *sorted[i].second))
                return StoreError(DatabaseError::InvalidData, "The update paths \"" + sorted[i - 1].second->substr(0, 200) + "\" and \"" + sorted[i].second->substr(0, 200) + "\" overlap.");
        return std::nullopt;
    }

    // Turns each typed value into JSON under its full path. Nothing is applied here, so one bad
    // path or text refuses the update as a whole.
    std::optional<TaskError> PrepareUpdate(const Item& item, std::vector<std::pair<std::string, Json>>& writes)
    {
        std::size_t bytes = 0;
        for (const auto& [relative, value] : item.updates) {
            std::string full;
            if (auto error = UpdatePath(item.path, relative, full))
                return error;
            const auto* increment = std::get_if<DatabaseValue::ServerIncrement>(&value.Value());
            // An increment is worked out from the tree as the earlier writes of the batch left it,
            // so two increments of one location in a batch both count.
            Json json = increment ? tree.Incremented(full, increment->by) : QueryOrdering::BoundValue(value);
            if (json.is_string()) {
                bytes += json.get_ref<const std::string&>().size();
                if (auto error = TreeValue::TextError(json.get_ref<const std::string&>()))
                    return StoreError(error->code.c_str(), error->message);
            }
            writes.emplace_back(std::move(full), std::move(json));
        }
        if (bytes > MaxWriteBytes)
            return StoreError(DatabaseError::ValueTooLarge, "The update is larger than 256 MB.");
        return OverlapError(writes);
    }

    std::optional<TaskError> PrepareUpdateJson(Item& item, std::vector<std::pair<std::string, Json>>& writes)
    {
        if (item.text.size() > MaxWriteBytes)
            return StoreError(DatabaseError::ValueTooLarge, "The update is larger than 256 MB.");
        Json object;
        if (item.value) {
            object = std::move(*item.value);
        } else {
            auto parsed = ParseOutsideJson(item.text);
            if (!parsed)
                return InvalidJsonError(*parsed.error);
            object = std::move(parsed.value);
        }
        // An empty object passes: it writes nothing but is still acknowledged with its batch.
        if (!object.is_object())
            return StoreError(DatabaseError::InvalidData, "An update must be a JSON object of paths and values.");
        for (auto it = object.begin(); it != object.end(); ++it) {
            std::string full;
            if (auto error = UpdatePath(item.path, it.key(), full))
                return error;
            Json value = std::move(it.value());
            if (auto error = TreeValue::Normalize(value, DatabasePath::Depth(full)))
                return StoreError(error->code.c_str(), error->message);
            writes.emplace_back(std::move(full), std::move(value));
        }
        return OverlapError(writes);
    }

    // Answers one write at once and leaves the batch as it was, so a refusal can arrive before the
    // success of writes posted earlier.
    static void Refuse(Item& item, const TaskError& error)
    {
        item.done.SetError(error);
        if (item.completion)
            item.completion(&error);
    }

    void ProcessWrite(Item& item)
    {
        if (openError)
            return Refuse(item, *openError);
        std::vector<std::pair<std::string, Json>> writes;
        // Runs before the value is normalized and split into writes, so the guard below judges the
        // resolved value. Text input has no parsed value yet and skips it.
        if (item.resolve && item.value)
            if (auto error = item.resolve(tree, item.path, *item.value))
                return Refuse(item, *error);
        auto error = item.kind == Item::Kind::Set ? PrepareSet(item, writes)
            : item.kind == Item::Kind::Update     ? PrepareUpdate(item, writes)
                                                  : PrepareUpdateJson(item, writes);
        if (!error && item.guard) {
            // A refusal must see the tree as the writes before it in this batch left it.
            error = item.guard(tree, writes);
        }
        if (error)
            return Refuse(item, *error);
        if (!inTransaction) {
            // IMMEDIATE takes SQLite's write lock now, so a lock conflict refuses this write
            // before anything of it is applied.
            if (!connection->Execute("BEGIN IMMEDIATE"))
                return Refuse(item, StoreError(DatabaseError::InternalError, "The write could not start: " + connection->LastError()));
            inTransaction = true;
        }
        // Queued before the failure test, so a write that arrives after a failed one is still
        // answered, with the error, in Flush.
        batchTasks.push_back({ item.done, std::move(item.completion) });
        if (batchFailed)
            return;
        std::vector<std::string> changed;
        changed.reserve(writes.size());
        for (auto& [path, value] : writes) {
            // Persist asks the tree which leaves lie above the path, so it must run before Replace
            // changes the tree. If a later path fails, Flush rolls back the file and reloads the
            // tree.
            if (!Persist(path, value)) {
                batchFailed = true;
                batchError = connection->LastError();
                return;
            }
            tree.Replace(path, value);
            changed.push_back(path);
        }
        Notify(changed);
        if (observer) {
            AppliedWrite applied { item.kind != Item::Kind::Set, item.path, writes };
            // The observer sees the tree with this write applied but not yet committed; what has
            // to wait for the commit belongs in the function it returns.
            if (auto deliver = observer(tree, applied))
                batchObserved.push_back(std::move(deliver));
        }
    }

    // Replaces the rows of a whole subtree: old rows at and below the path go, then leaves above
    // it, then the new leaves are inserted. It needs the open transaction, since a failure midway
    // leaves the rows half changed.
    bool Persist(const std::string& path, const Json& value)
    {
        if (path.empty()) {
            if (!connection->Execute("DELETE FROM tree"))
                return false;
        } else {
            // '0' is the character right after '/', so for "a/b" the range from "a/b/" up to
            // "a/b0" holds "a/b/c" but not "a/bc" or "a/b-c".
            auto remove = connection->Prepare("DELETE FROM tree WHERE path = ?1 OR (path >= ?2 AND path < ?3)");
            if (!remove || !remove->Bind(1, path).Bind(2, path + "/").Bind(3, path + "0").Run())
                return false;
            // A location holds either a value or children: writing "a/b" while "a" is the text "x"
            // has to remove the row of "a", or both would be loaded next time.
            for (const auto& leaf : tree.LeafAncestors(path)) {
                auto removeLeaf = connection->Prepare("DELETE FROM tree WHERE path = ?1");
                if (!removeLeaf || !removeLeaf->Bind(1, leaf).Run())
                    return false;
            }
        }
        auto insert = connection->Prepare("INSERT OR REPLACE INTO tree (path, kind, value) VALUES (?1, ?2, ?3)");
        if (!insert)
            return false;
        bool succeeded = true;
        MemoryTree::ForEachLeaf(value, path, [&](const std::string& leafPath, const Json& leaf) {
            // The walk cannot be stopped from here, so after a failure the remaining leaves are
            // skipped and the first error stays the last one on the connection.
            if (!succeeded)
                return;
            insert->Reset().Bind(1, leafPath);
            if (leaf.is_boolean())
                insert->Bind(2, std::int64_t { kindBool }).Bind(3, std::int64_t { leaf.get<bool>() ? 1 : 0 });
            else if (leaf.is_number_integer())
                insert->Bind(2, std::int64_t { kindInteger }).Bind(3, leaf.get<std::int64_t>());
            else if (leaf.is_number())
                insert->Bind(2, std::int64_t { kindFloat }).Bind(3, leaf.get<double>());
            else
                insert->Bind(2, std::int64_t { kindText }).Bind(3, std::string_view(leaf.get_ref<const std::string&>()));
            succeeded = insert->Run();
        });
        return succeeded;
    }

    // Copies the values each subscription needs while the tree still shows this write's result;
    // later writes of the batch may change it before Flush delivers.
    void Notify(const std::vector<std::string>& changed)
    {
        std::erase_if(live, [](const auto& subscription) { return !subscription->active.load(); });
        for (const auto& subscription : live) {
            Pending pending { subscription, {} };
            for (const auto& path : changed) {
                if (!DatabasePath::Overlap(subscription->path, path))
                    continue;
                // A write at or below the location patches what it wrote; one above
                // it replaces the whole location.
                bool below = path.size() >= subscription->path.size();
                // One path contains the other at this point, so comparing lengths tells which is
                // above. For a subscription to "a/b", a write to "a/b/c" gives the patch "c", and
                // a write to "a" gives an empty relative path with all of "a/b".
                const std::string& written = below ? path : subscription->path;
                // The extra 1 skips the slash. A subscription to the root has no slash to skip and
                // uses the written path whole.
                std::string relative = below && path.size() > subscription->path.size()
                    ? path.substr(subscription->path.empty() ? 0 : subscription->path.size() + 1)
                    : std::string();
                const TreeNode* node = tree.Find(written);
                pending.patches.emplace_back(std::move(relative), node ? MemoryTree::ToJson(*node) : Json());
            }
            if (!pending.patches.empty())
                batchEvents.push_back(std::move(pending));
        }
    }

    // Runs after the commit. The patches go into the window in the order they were written, and
    // the sink is called once for all of them.
    void Deliver(Pending& pending)
    {
        auto& subscription = *pending.subscription;
        if (!subscription.active.load())
            return;
        WindowChange change { subscription.window, {}, false };
        for (auto& [relative, value] : pending.patches) {
            // A patch that leaves the window unchanged is not reported; if none changes it, the
            // sink is not called.
            if (!subscription.window->Replace(relative, std::move(value)))
                continue;
            change.everything = change.everything || relative.empty();
            change.paths.push_back(std::move(relative));
        }
        if (change.paths.empty())
            return;
        // A change of the whole location covers the single paths. They are cleared only after the
        // test above, which needs them to see that something changed.
        if (change.everything)
            change.paths.clear();
        subscription.sink(&change, nullptr);
    }

    // Ends the open batch, if there is one: all its writes succeed together or fail together.
    void Flush()
    {
        if (!inTransaction)
            return;
        inTransaction = false;
        bool committed = !batchFailed && connection->Execute("COMMIT");
        if (!committed) {
            // Taken before ROLLBACK, which can replace the connection's last error.
            auto reason = batchFailed ? batchError : connection->LastError();
            connection->Execute("ROLLBACK");
            Log::Error("The store " + location + " could not save " + std::to_string(batchTasks.size()) + " write(s): " + reason);
            // The tree in memory went ahead of the file; the file is the truth.
            if (!Load())
                Log::Error("The store " + location + " could not be read again after a failed write: " + connection->LastError());
            auto error = StoreError(DatabaseError::InternalError, "The write could not be saved: " + reason);
            // Subscribers and observers hear nothing of a failed batch; only its callers get the
            // error.
            for (auto& acknowledgement : batchTasks) {
                acknowledgement.task.SetError(error);
                if (acknowledgement.completion)
                    acknowledgement.completion(&error);
            }
        } else {
            // Listeners first: whoever sees a task complete finds its events queued.
            for (auto& pending : batchEvents)
                Deliver(pending);
            for (auto& deliver : batchObserved)
                deliver();
            for (auto& acknowledgement : batchTasks) {
                acknowledgement.task.SetResult();
                if (acknowledgement.completion)
                    acknowledgement.completion(nullptr);
            }
        }
        batchFailed = false;
        batchError.clear();
        batchTasks.clear();
        batchEvents.clear();
        batchObserved.clear();
    }
};

namespace {
// Held for the whole of Open, so two threads opening the same file at once get the same store.
std::mutex registryMutex;
// Never destroyed: apps held in other static registries close their stores during
// exit, after function-local statics of this file would already be gone.
std::map<std::string, std::weak_ptr<EmbeddedStore>>& Registry()
{
    static auto* stores = new std::map<std::string, std::weak_ptr<EmbeddedStore>>;
    return *stores;
}

// Brings different spellings of a file to one key, so "a.db" and "./a.db" share a store; two
// stores on one file would shut each other out by the file lock. weakly_canonical also works for a
// file that does not exist yet.
std::string RegistryKey(const std::string& location)
{
    if (IsMemoryLocation(location))
        return location;
    std::error_code error;
    auto absolute = std::filesystem::absolute(location, error);
    auto canonical = std::filesystem::weakly_canonical(error ? std::filesystem::path(location) : absolute, error);
    return error ? absolute.string() : canonical.string();
}
}

std::shared_ptr<EmbeddedStore> EmbeddedStore::Open(const std::string& location)
{
    auto key = RegistryKey(location);
    std::lock_guard lock(registryMutex);
    auto& stores = Registry();
    // The registry holds weak references, so it keeps no store alive. An entry whose store is gone
    // is replaced by a new one.
    if (auto found = stores.find(key); found != stores.end())
        if (auto store = found->second.lock())
            return store;
    auto store = std::make_shared<EmbeddedStore>(key);
    stores[key] = store;
    return store;
}

EmbeddedStore::EmbeddedStore(std::string location)
    : _location(std::move(location))
    , _worker(std::make_shared<Worker>())
{
    // Set before the thread starts, because the thread reads it without the lock. The thread's
    // function holds its own reference to the worker.
    _worker->location = _location;
    _worker->thread = std::thread([worker = _worker] { worker->Run(); });
    // Linux takes names of up to 15 characters and refuses longer ones.
    pthread_setname_np(_worker->thread.native_handle(), "embedded-store");
}

EmbeddedStore::~EmbeddedStore()
{
    {
        std::lock_guard lock(_worker->mutex);
        _worker->stopping = true;
    }
    _worker->wake.notify_all();
    // A thread cannot join itself. From any other thread the destructor waits until the queue is
    // finished and the file is closed.
    if (std::this_thread::get_id() == _worker->thread.get_id()) {
        // Released from inside the store's own work: the thread owns the worker and
        // finishes the queue by itself.
        _worker->thread.detach();
    } else {
        _worker->thread.join();
    }
    std::lock_guard lock(registryMutex);
    auto& stores = Registry();
    // Open may have put a new store under this key while the thread was finishing; only an expired
    // entry is removed.
    if (auto found = stores.find(_location); found != stores.end() && found->second.expired())
        stores.erase(found);
}

// Completes with the error when the opening failed, and can be asked for before or after that
// point.
Task<> EmbeddedStore::WhenOpen() const { return _worker->opened.GetTask(); }

Task<DataSnapshot> EmbeddedStore::Get(std::string path, QueryParams params)
{
    Item item;
    item.kind = Item::Kind::Get;
    item.path = std::move(path);
    item.params = std::move(params);
    // Taken before the item is moved away; the store's thread may finish the read before this
    // method returns.
    auto task = item.snapshot.GetTask();
    _worker->Post(std::move(item));
    return task;
}

Task<> EmbeddedStore::PostWrite(Item item)
{
    auto task = item.done.GetTask();
    _worker->Post(std::move(item));
    return task;
}

Task<> EmbeddedStore::Set(std::string path, std::string jsonText)
{
    Item item;
    item.kind = Item::Kind::Set;
    item.path = std::move(path);
    item.text = std::move(jsonText);
    return PostWrite(std::move(item));
}

Task<> EmbeddedStore::Update(std::string path, DatabaseUpdate updates)
{
    Item item;
    item.kind = Item::Kind::Update;
    item.path = std::move(path);
    item.updates = std::move(updates);
    return PostWrite(std::move(item));
}

Task<> EmbeddedStore::UpdateJson(std::string path, std::string jsonObjectText)
{
    Item item;
    item.kind = Item::Kind::UpdateJson;
    item.path = std::move(path);
    item.text = std::move(jsonObjectText);
    return PostWrite(std::move(item));
}

// The sink is called on the store's thread, possibly before this method has returned the id.
std::uint64_t EmbeddedStore::Subscribe(std::string path, QueryParams params, WindowSink sink)
{
    auto subscription = std::make_shared<Subscription>();
    subscription->id = _nextSubscription++;
    subscription->path = std::move(path);
    subscription->params = std::move(params);
    subscription->sink = std::move(sink);
    {
        std::lock_guard lock(_subscriptionsMutex);
        _subscriptions.emplace(subscription->id, subscription);
    }
    Item item;
    item.kind = Item::Kind::Subscribe;
    item.subscription = subscription;
    _worker->Post(std::move(item));
    return subscription->id;
}

// An unknown or repeated id is ignored. The store's thread keeps the subscription and its sink
// until the next write removes inactive ones from the live list.
void EmbeddedStore::Unsubscribe(std::uint64_t id)
{
    std::lock_guard lock(_subscriptionsMutex);
    if (auto found = _subscriptions.find(id); found != _subscriptions.end()) {
        found->second->active.store(false);
        _subscriptions.erase(found);
    }
}

// The work runs on the store's thread after the items posted before it, so long work holds up all
// later reads and writes.
void EmbeddedStore::Execute(StoreWork work)
{
    Item item;
    item.kind = Item::Kind::Work;
    item.work = std::move(work);
    _worker->Post(std::move(item));
}

void EmbeddedStore::Inspect(TreeWork work)
{
    Item item;
    item.kind = Item::Kind::Inspect;
    item.treeWork = std::move(work);
    _worker->Post(std::move(item));
}

// Gives no task: the outcome comes through the completion, on the store's thread, after the commit
// or at once on a refusal. The resolver runs first, then the guard.
void EmbeddedStore::WriteGuarded(WriteKind kind, std::string path, Json value, WriteGuard guard, WriteCompletion completion, WriteResolver resolve)
{
    Item item;
    item.kind = kind == WriteKind::Set ? Item::Kind::Set : Item::Kind::UpdateJson;
    item.path = std::move(path);
    item.value = std::move(value);
    item.guard = std::move(guard);
    item.resolve = std::move(resolve);
    item.completion = std::move(completion);
    _worker->Post(std::move(item));
}

// Goes through the queue like a write, so it takes effect for writes posted after it. An empty
// observer turns observing off.
void EmbeddedStore::SetWriteObserver(WriteObserver observer)
{
    Item item;
    item.kind = Item::Kind::Observe;
    item.observer = std::move(observer);
    _worker->Post(std::move(item));
}

}
