/*
 * Tests the store's promises about durability, exclusive use and damaged files, using real SQLite
 * files and, in two tests, a forked child process. Most tests open a store, wait until it is
 * ready, queue writes as tasks and read the tree back as JSON. Those about persistence let go of
 * the store and open the file again. The forking tests talk to the child through pipes and need a
 * process with a single thread at the moment of the fork.
 */
#include "platform/backend/embedded/EmbeddedStore.h"
#include "platform/backend/DatabaseError.h"
#include "platform/core/Log.h"

#include <nlohmann/json.hpp>
#include <sqlite3.h>

#include <gtest/gtest.h>

#include <csignal>
#include <deque>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace Platform;
using namespace std::chrono_literals;

namespace {
// Each test gets an empty folder of its own; the store is opened by the test itself, since several
// need a special file or a second process.
class EmbeddedStoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        static int count = 0;
        folder = std::filesystem::temp_directory_path() / ("quorvane-store-" + std::to_string(::getpid()) + "-" + std::to_string(count++));
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        file = (folder / "store.sqlite").string();
    }
    void TearDown() override { std::filesystem::remove_all(folder); }

    // Uses EXPECT because gtest's ASSERT macros work only in functions returning void. The store
    // is returned even when opening failed.
    static std::shared_ptr<EmbeddedStore> OpenReady(const std::string& location)
    {
        auto store = EmbeddedStore::Open(location);
        auto opened = store->WhenOpen();
        EXPECT_TRUE(opened.Wait(20s));
        EXPECT_TRUE(opened.IsCompletedSuccessfully()) << opened.Error().message;
        return store;
    }

    template <class T>
    static void Succeed(const Task<T>& task)
    {
        ASSERT_TRUE(task.Wait(20s)) << "the watchdog ran out";
        ASSERT_TRUE(task.IsCompletedSuccessfully()) << task.Error().code << ": " << task.Error().message;
    }

    // A failed read comes back as a JSON string, so it cannot be mistaken for a missing value,
    // which comes back as null.
    static Json Read(EmbeddedStore& store, const std::string& path)
    {
        auto task = store.Get(path, {});
        if (!task.Wait(20s) || !task.IsCompletedSuccessfully())
            return "read failed";
        return task.Result().Exists() ? *task.Result().Value() : Json(nullptr);
    }

    // An unreadable file gives an empty string, the same as an empty file.
    static std::string Bytes(const std::string& path)
    {
        std::ifstream stream(path, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
    }

    // Forking is only safe while this process runs a single thread.
    static bool SingleThreaded()
    {
        int threads = 0;
        // Linux lists one entry here for each thread of the process.
        for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task"))
            ++threads;
        return threads == 1;
    }

    // Waits for a child; one that does not end within the watchdog's time is killed.
    static int Reap(pid_t child)
    {
        int status = 0;
        // A thousand polls 10 ms apart give the child about ten seconds. The raw wait status is
        // returned, so callers can tell an exit from a signal.
        for (int i = 0; i < 1000; ++i) {
            if (::waitpid(child, &status, WNOHANG) == child)
                return status;
            std::this_thread::sleep_for(10ms);
        }
        ADD_FAILURE() << "the child process did not end";
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
        return status;
    }

    std::filesystem::path folder;
    std::string file;
};
}

TEST_F(EmbeddedStoreTest, AReopenedStoreHoldsWhatWasWritten)
{
    Json expected;
    {
        auto store = OpenReady(file);
        Succeed(store->Set("matches/m1", R"({"name":"Nord","lives":5,"ratio":0.25,"open":true,"members":{"u1":{"team":1}}})"));
        // One update touches three paths. Removing u1 leaves members with no children, so members
        // itself is missing from the expected tree.
        Succeed(store->Update("", { { "matches/m1/statusCode", 1 }, { "matches/m1/members/u1", nullptr }, { "matches/m1/pos", 14.55f } }));
        Succeed(store->Set("scalar", "3"));
        // Writing below a plain value replaces it: the 3 is gone and scalar becomes an object.
        Succeed(store->Set("scalar/child", R"("deeper")"));
        Succeed(store->Set("removed", R"({"a":1})"));
        Succeed(store->Set("removed", ""));
        // The tree is read while the store is open; the end of this block then drops the test's
        // reference, so the second open starts from the file.
        expected = Read(*store, "");
    }
    EXPECT_EQ(expected, Json::parse(R"({"matches":{"m1":{"lives":5,"name":"Nord","open":true,"pos":14.55,"ratio":0.25,"statusCode":1}},"scalar":{"child":"deeper"}})"));
    auto reopened = OpenReady(file);
    EXPECT_EQ(Read(*reopened, ""), expected);
}

TEST_F(EmbeddedStoreTest, MemoryStoresAreSharedByNameAndGoneWhenUnused)
{
    auto first = OpenReady(":memory:shared");
    auto second = EmbeddedStore::Open(":memory:shared");
    EXPECT_EQ(first, second);
    Succeed(first->Set("x", "1"));
    // Both pointers refer to the same store, so it lives until the second one is dropped as well.
    first.reset();
    second.reset();
    auto fresh = OpenReady(":memory:shared");
    EXPECT_EQ(Read(*fresh, "x"), Json(nullptr));
}

TEST_F(EmbeddedStoreTest, ASecondProcessGetsAClearErrorNamingTheFile)
{
    ASSERT_TRUE(SingleThreaded()) << "an earlier test left a thread running";
    // The child reports through `held` whether it opened the store, and waits on `release` so that
    // it keeps the file open while the parent tries.
    int held[2], release[2];
    ASSERT_EQ(::pipe(held), 0);
    ASSERT_EQ(::pipe(release), 0);
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Only the parent writes to `release`; its closing ends the child.
        ::close(release[1]);
        ::close(held[0]);
        // The store is opened after the fork, so it belongs to the child alone.
        auto store = EmbeddedStore::Open(file);
        store->WhenOpen().Wait(20s);
        char ready = store->WhenOpen().IsCompletedSuccessfully() ? 'y' : 'n';
        (void)!::write(held[1], &ready, 1);
        char ignored;
        (void)!::read(release[0], &ignored, 1);
        ::_exit(0);
    }
    char ready = 0;
    // Blocks until the child has answered, which makes sure that the file is already taken when
    // the parent opens it.
    ASSERT_EQ(::read(held[0], &ready, 1), 1);
    ASSERT_EQ(ready, 'y');

    // The capture has to exist before the store is opened, or the error logged while opening would
    // be missed.
    LogCapture capture;
    auto store = EmbeddedStore::Open(file);
    auto opened = store->WhenOpen();
    ASSERT_TRUE(opened.Wait(20s));
    ASSERT_TRUE(opened.IsFaulted());
    EXPECT_EQ(opened.Error().code, DatabaseError::StoreUnavailable);
    EXPECT_NE(opened.Error().message.find(file), std::string::npos) << opened.Error().message;
    EXPECT_NE(opened.Error().message.find("in use by another process"), std::string::npos) << opened.Error().message;
    auto write = store->Set("x", "1");
    ASSERT_TRUE(write.Wait(20s));
    EXPECT_EQ(write.Error().code, DatabaseError::StoreUnavailable) << "every use reports the same error";
    EXPECT_TRUE(capture.Contains(LogLevel::Error, opened.Error().message));

    ::close(release[1]);
    Reap(child);
    store.reset();
    ::close(held[0]);
    ::close(held[1]);
    ::close(release[0]);
}

TEST_F(EmbeddedStoreTest, AStoreKilledMidBurstKeepsEveryAcknowledgedWrite)
{
    ASSERT_TRUE(SingleThreaded()) << "an earlier test left a thread running";
    int acknowledged[2];
    ASSERT_EQ(::pipe(acknowledged), 0);
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child writes without end and leaves the loop only when it is killed; exit code 3 means
    // that it never got its store open.
    if (child == 0) {
        ::close(acknowledged[0]);
        auto store = EmbeddedStore::Open(file);
        if (!store->WhenOpen().Wait(20s) || !store->WhenOpen().IsCompletedSuccessfully())
            ::_exit(3);
        std::deque<std::pair<std::int32_t, Task<>>> inFlight;
        for (std::int32_t i = 0;; ++i) {
            // Both paths belong to one update, so `last` and the matching burst entry are written
            // together.
            inFlight.emplace_back(i, store->Update("", { { "burst/" + std::to_string(i), i }, { "last", i } }));
            // Finished writes are taken from the front, in the order they were queued. With more
            // than 64 in flight the loop waits for the oldest, which bounds the queue but leaves
            // several writes pending when the kill arrives.
            while (!inFlight.empty() && (inFlight.front().second.IsCompleted() || inFlight.size() > 64)) {
                inFlight.front().second.Wait(20s);
                // The number goes into the pipe only after the write has succeeded, so whatever
                // the parent reads was acknowledged. Writes this small reach a pipe whole, so the
                // parent never reads part of a number.
                if (inFlight.front().second.IsCompletedSuccessfully())
                    (void)!::write(acknowledged[1], &inFlight.front().first, sizeof(std::int32_t));
                inFlight.pop_front();
            }
        }
    }
    ::close(acknowledged[1]);
    std::vector<std::int32_t> acks;
    auto deadline = std::chrono::steady_clock::now() + 30s;
    bool killed = false;
    for (;;) {
        pollfd readable { acknowledged[0], POLLIN, 0 };
        // The 100 ms timeout lets the deadline be checked even when the child sends nothing.
        if (::poll(&readable, 1, 100) > 0) {
            std::int32_t value;
            auto got = ::read(acknowledged[0], &value, sizeof value);
            // Numbers sent before the kill stay in the pipe and are still read. The end of the
            // data shows only because the parent closed its own write end, leaving the child as
            // the last writer.
            if (got <= 0)
                break;
            acks.push_back(value);
        }
        // After 500 numbers the child is killed once, in the middle of its work; the loop then
        // goes on to empty the pipe.
        if (!killed && (acks.size() >= 500 || std::chrono::steady_clock::now() > deadline)) {
            ::kill(child, SIGKILL);
            killed = true;
        }
    }
    int status = Reap(child);
    ::close(acknowledged[0]);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the writer ended by itself with " << status;
    ASSERT_GE(acks.size(), 500u) << "the writer acknowledged too little before the watchdog";

    auto store = OpenReady(file);
    auto burst = Read(*store, "burst");
    ASSERT_TRUE(burst.is_object());
    for (auto i : acks)
        ASSERT_TRUE(burst.contains(std::to_string(i))) << "acknowledged write " << i << " was lost";
    // `last` may be ahead of the final number read, since a write can be committed just before the
    // kill without its number being sent.
    EXPECT_GE(Read(*store, "last").get<std::int32_t>(), acks.back());
}

TEST_F(EmbeddedStoreTest, ACorruptOrForeignFileIsRefusedAndLeftUntouched)
{
    auto garbage = (folder / "garbage.sqlite").string();
    {
        std::ofstream stream(garbage, std::ios::binary);
        // The formula gives the same bytes on every run, and they do not start with SQLite's
        // header text.
        for (int i = 0; i < 8192; ++i)
            stream.put(static_cast<char>((i * 7919) % 251));
    }
    auto foreign = (folder / "foreign.sqlite").string();
    {
        sqlite3* database = nullptr;
        sqlite3_open(foreign.c_str(), &database);
        // A sound SQLite database with a table of its own, so only the check for foreign content
        // can refuse it.
        sqlite3_exec(database, "CREATE TABLE notes (text TEXT); INSERT INTO notes VALUES ('keep me');", nullptr, nullptr, nullptr);
        sqlite3_close(database);
    }
    auto damaged = (folder / "damaged.sqlite").string();
    {
        auto store = OpenReady(damaged);
        // Fifty rows of 3000 characters make about 150,000 bytes, so the overwritten range lies
        // well inside the file.
        std::string big(3000, 'x');
        for (int i = 0; i < 50; ++i)
            Succeed(store->Set("rows/r" + std::to_string(i), "\"" + big + "\""));
    }
    {
        std::fstream stream(damaged, std::ios::in | std::ios::out | std::ios::binary);
        // Overwrites bytes 12288 to 16383 and leaves the header alone, so the file still looks
        // like SQLite at its start.
        stream.seekp(4096 * 3);
        for (int i = 0; i < 4096; ++i)
            stream.put(static_cast<char>(0xA5));
    }
    struct Case {
        std::string path;
        const char* problem;
    };
    const Case cases[] = {
        { .path = garbage, .problem = "is not a readable store" },
        { .path = foreign, .problem = "another program" },
        { .path = damaged, .problem = "is corrupt" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        auto before = Bytes(c.path);
        LogCapture capture;
        {
            auto store = EmbeddedStore::Open(c.path);
            auto opened = store->WhenOpen();
            ASSERT_TRUE(opened.Wait(20s));
            ASSERT_TRUE(opened.IsFaulted());
            EXPECT_EQ(opened.Error().code, DatabaseError::StoreUnavailable);
            EXPECT_NE(opened.Error().message.find(c.path), std::string::npos) << opened.Error().message;
            EXPECT_NE(opened.Error().message.find(c.problem), std::string::npos) << opened.Error().message;
            auto write = store->Set("x", "1");
            ASSERT_TRUE(write.Wait(20s));
            EXPECT_TRUE(write.IsFaulted());
        }
        EXPECT_EQ(Bytes(c.path), before) << "the file was changed";
        // Changes could also wait in the write-ahead log beside the file, so that log has to be
        // absent or empty.
        EXPECT_FALSE(std::filesystem::exists(c.path + "-wal") && std::filesystem::file_size(c.path + "-wal") > 0);
    }
}

TEST_F(EmbeddedStoreTest, QueuedWritesCommitTogetherAndAllComplete)
{
    auto store = OpenReady(file);
    std::vector<Task<>> writes;
    // All the writes are queued before the first wait, so many are pending at once.
    for (int i = 0; i < 2000; ++i)
        writes.push_back(store->Update("", { { "counters/c" + std::to_string(i % 10), i } }));
    for (const auto& write : writes)
        Succeed(write);
    // c9 receives 9, 19 and so on up to 1999, and ends with the last of them only if the writes
    // keep their order.
    EXPECT_EQ(Read(*store, "counters/c9"), 1999);
}
