/*
 * Runs TileFetcher against an HTTP server on the loopback interface and checks where each tile
 * comes from and how often the network is used. Request answers from the memory cache or returns
 * null and starts a lookup, which tries the saved area, then the disk cache, then the server.
 * Outcomes reach the ready and failed lists through a main-thread queue, so a test sees them only
 * after draining it. Several tests hold the server's answers, wait until a download is active,
 * check the state in between and then release it.
 */
#include "platform/map/TileFetcher.h"

#include "platform/net/LoopbackHttpServer.h"

#include "platform/core/Log.h"
#include "platform/map/TileDiskCache.h"
#include "platform/net/Http.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <thread>
#include <unistd.h>

using namespace Platform;
using Platform::Testing::LoopbackHttpServer;
using Platform::Testing::LoopbackReply;
using Platform::Testing::LoopbackRequest;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {
// Upper limit for a wait, not a delay: a condition that never comes true fails its test instead of
// hanging it.
constexpr auto watchdog = 10s;

// Answers every tile with its own path, fresh for a day, or "not modified" when the
// client already holds version 1.
LoopbackReply TileServer(const LoopbackRequest& request)
{
    LoopbackReply reply;
    // Only version 1 is confirmed. Full answers carry version 2, so the 304 branch is reached just
    // by tests that put a "v1" tile on disk first.
    if (request.Header("If-None-Match") == "\"v1\"") {
        reply.status = 304;
        // 2592000 seconds are 30 days, longer than the week the disk cache keeps tiles at least,
        // so the server's own lifetime can be seen in the stored expiry.
        reply.headers = { { "Cache-Control", "max-age=2592000" } };
        return reply;
    }
    reply.headers = { { "Content-Type", "image/png" }, { "Cache-Control", "max-age=86400" }, { "ETag", "\"v2\"" } };
    // The body names the requested path, so comparing bytes also proves that the right tile was
    // asked for.
    reply.body = "tile " + request.Path();
    return reply;
}

LoopbackReply Broken(const LoopbackRequest&)
{
    LoopbackReply reply;
    reply.status = 500;
    return reply;
}

// Takes a port from a server that is then stopped, so nothing in the test listens there any more.
// The handler is needed for construction only.
int ClosedPort()
{
    LoopbackHttpServer probe(Broken);
    int port = probe.Port();
    probe.Stop();
    return port;
}

class TileFetcherTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Process id and test name keep tests that run side by side out of each other's folders.
        // Leftovers under the same name are removed before the test starts.
        folder = fs::temp_directory_path() / ("tile-fetcher-" + std::to_string(::getpid()) + "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder);
    }
    void TearDown() override
    {
        // Fetchers go before the folder, since one that is still working could read or write files
        // in it.
        fetchers.clear();
        fs::remove_all(folder);
    }

    // The fixture owns the fetcher and the caller gets a reference. It stays valid when another
    // fetcher is made, because the vector holds pointers. All fetchers of a test share the memory
    // cache, the queue and both result lists, so tests with two of them use different tile keys.
    TileFetcher& Make(const std::string& urlTemplate, std::shared_ptr<TileDiskCache> disk = {}, int maxDownloads = 2, fs::path savedArea = {})
    {
        TileFetcher::Options options;
        options.savedArea = std::move(savedArea);
        options.maxDownloads = maxDownloads;
        options.mainQueue = &queue;
        auto& fetcher = *fetchers.emplace_back(std::make_unique<TileFetcher>(TileSource(urlTemplate), memory, std::move(disk), options));
        fetcher.onTileReady = [this](const TileKey& key) { ready.push_back(key); };
        fetcher.onTileFailed = [this](const TileKey& key) { failed.push_back(key); };
        return fetcher;
    }

    // The disk cache reads its time from the fixture's fixed clock, so expiry dates can be
    // compared exactly. The callback holds a pointer to the fixture, which must therefore outlive
    // the cache.
    std::shared_ptr<TileDiskCache> Disk()
    {
        return std::make_shared<TileDiskCache>(TileDiskCache::Options { folder, TileDiskCache::defaultByteLimit, TileDiskCache::defaultMinimumLifetime, [this] { return now; } });
    }

    // Runs frames (drains the queue) until the condition holds.
    bool DrainUntil(const std::function<bool()>& done)
    {
        // Drains before checking, so results already queued count at once. Returns false when the
        // time is up, for the caller to assert on.
        for (auto deadline = std::chrono::steady_clock::now() + watchdog; std::chrono::steady_clock::now() < deadline;) {
            queue.Drain();
            if (done())
                return true;
            std::this_thread::sleep_for(1ms);
        }
        return false;
    }

    bool Has(const std::vector<TileKey>& keys, const TileKey& key) const { return std::find(keys.begin(), keys.end(), key) != keys.end(); }

    std::string Bytes(const TileKey& key)
    {
        auto* entry = memory.Find(key);
        // A placeholder instead of a null access, so a missing tile shows up as a readable
        // mismatch.
        return entry && entry->bytes ? *entry->bytes : std::string("(none)");
    }

    MainThreadQueue queue;
    TileCache memory;
    fs::path folder;
    // Whole seconds, as the disk cache keeps expiry dates.
    TileCache::Clock::time_point now { std::chrono::floor<std::chrono::seconds>(TileCache::Clock::now()) };
    // Every callback is appended, repeats included, so the sizes of these lists also reveal a tile
    // reported twice.
    std::vector<TileKey> ready;
    std::vector<TileKey> failed;
    // Declared last and so destroyed first, while the queue, the memory cache and the lists that
    // the fetchers use still exist.
    std::vector<std::unique_ptr<TileFetcher>> fetchers;
};
}

TEST_F(TileFetcherTest, DownloadsEachTileOnceHoweverOftenItIsAskedFor)
{
    LoopbackHttpServer server(TileServer);
    // Keeps the first download unfinished during all five frames; otherwise the tile could already
    // be in memory and the repeated requests would prove nothing.
    server.Hold();
    auto& fetcher = Make(server.BaseUrl() + "/{z}/{x}/{y}.png");
    const TileKey key { 12, 2200, 1343 };
    for (int frame = 0; frame < 5; ++frame) {
        EXPECT_EQ(fetcher.Request(key), nullptr);
        queue.Drain();
    }
    ASSERT_TRUE(server.WaitForActive(1));
    server.Release();
    ASSERT_TRUE(DrainUntil([&] { return !ready.empty(); }));

    EXPECT_EQ(Bytes(key), "tile /12/2200/1343.png");
    ASSERT_NE(fetcher.Request(key), nullptr);
    EXPECT_EQ(*fetcher.Request(key)->bytes, "tile /12/2200/1343.png");
    queue.Drain();
    // Still one entry after two more requests and a drain: a tile served from memory is not
    // announced again.
    EXPECT_EQ(ready, (std::vector<TileKey> { key }));
    EXPECT_EQ(fetcher.Pending(), 0u);
    ASSERT_EQ(server.RequestCount(), 1);
    EXPECT_EQ(server.Requests()[0].Header("User-Agent"), Http::UserAgent());
}

TEST_F(TileFetcherTest, NeverMoreThanTwoDownloadsAtOnce)
{
    LoopbackHttpServer server(TileServer);
    server.Hold();
    // Asking for more is not honoured.
    auto& fetcher = Make(server.BaseUrl() + "/{z}/{x}/{y}.png", {}, 6);
    for (int x = 0; x < 6; ++x)
        fetcher.Request({ 3, x, 1 });
    ASSERT_TRUE(server.WaitForActive(2));
    // Time for a third download to start, were it allowed to.
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(server.Active(), 2);
    EXPECT_EQ(server.MostActiveAtOnce(), 2);
    // Counted while held: once released, the server may still be finishing one
    // answer while the fetcher has already started the next download.
    server.Release();
    // The four requests that had to wait start by themselves as downloads finish; nobody asks for
    // them again.
    ASSERT_TRUE(DrainUntil([&] { return ready.size() == 6; }));
    EXPECT_EQ(server.RequestCount(), 6);
}

TEST_F(TileFetcherTest, FailuresAreLoggedOncePerSourceAndNotRetriedAtOnce)
{
    LogCapture capture;
    LoopbackHttpServer broken(Broken);
    auto& failing = Make(broken.BaseUrl() + "/{z}/{x}/{y}.png");
    // Same host but another port, which makes it a second source with a warning of its own. Its
    // tiles lie in row 1 and the others in row 0, so the keys do not collide.
    auto& offline = Make("http://127.0.0.1:" + std::to_string(ClosedPort()) + "/{z}/{x}/{y}.png");
    for (int x = 0; x < 4; ++x) {
        EXPECT_EQ(failing.Request({ 2, x, 0 }), nullptr);
        EXPECT_EQ(offline.Request({ 2, x, 1 }), nullptr);
    }
    ASSERT_TRUE(DrainUntil([&] { return failed.size() == 8; }));
    EXPECT_TRUE(ready.empty());
    EXPECT_EQ(broken.RequestCount(), 4);

    int lines = 0;
    for (const auto& line : capture.Lines())
        lines += line.level == LogLevel::Warning && line.text.starts_with("Map tiles from 127.0.0.1 cannot be loaded (");
    // Eight failures, two sources, two lines.
    EXPECT_EQ(lines, 2);
    EXPECT_TRUE(capture.ContainsPrefix(LogLevel::Warning, "Map tiles from 127.0.0.1 cannot be loaded (HTTP status 500)"));

    // A failed tile asked for again in the next frames is not fetched again yet.
    for (int x = 0; x < 4; ++x)
        EXPECT_EQ(failing.Request({ 2, x, 0 }), nullptr);
    // Nothing pending means the repeated requests were turned down at once, not queued. The pause
    // after it gives a stray request time to reach the server.
    EXPECT_EQ(failing.Pending(), 0u);
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(broken.RequestCount(), 4);
}

TEST_F(TileFetcherTest, FreshTilesOnDiskNeedNoNetwork)
{
    LoopbackHttpServer server(TileServer);
    auto disk = Disk();
    disk->Store({ 15, 17600, 10740 }, { "from disk", now + std::chrono::hours(48), "", "" });
    auto& fetcher = Make(server.BaseUrl() + "/{z}/{x}/{y}.png", disk);

    // Null even though the disk has the tile: disk content arrives through the queue like a
    // download.
    EXPECT_EQ(fetcher.Request({ 15, 17600, 10740 }), nullptr);
    ASSERT_TRUE(DrainUntil([&] { return ready.size() == 1; }));
    EXPECT_EQ(Bytes({ 15, 17600, 10740 }), "from disk");
    EXPECT_EQ(server.RequestCount(), 0);

    // A tile the disk lacks is downloaded and kept there for the next run.
    fetcher.Request({ 15, 17600, 10741 });
    ASSERT_TRUE(DrainUntil([&] { return ready.size() == 2; }));
    auto stored = disk->Load({ 15, 17600, 10741 });
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->bytes, "tile /15/17600/10741.png");
    // The entity tag has to be stored with the tile, as it is what a later revalidation sends back
    // in If-None-Match.
    EXPECT_EQ(stored->entityTag, "\"v2\"");
    // The server's day is shorter than the week tiles are kept at least.
    EXPECT_EQ(stored->expires, now + TileDiskCache::defaultMinimumLifetime);
}

TEST_F(TileFetcherTest, ASavedAreaComesFirstAndNeverExpires)
{
    LoopbackHttpServer server(TileServer);
    // Saved tiles are plain files laid out as zoom/x/y.png.
    fs::create_directories(folder / "saved" / "16" / "35200");
    std::ofstream(folder / "saved" / "16" / "35200" / "21480.png", std::ios::binary) << "saved tile";
    auto disk = Disk();
    // The same tile, also fresh on disk with other bytes, so the check below can tell which of the
    // two places was read first.
    disk->Store({ 16, 35200, 21480 }, { "from disk", now + std::chrono::hours(48), "", "" });
    auto& fetcher = Make(server.BaseUrl() + "/{z}/{x}/{y}.png", disk, 2, folder / "saved");

    fetcher.Request({ 16, 35200, 21480 });
    ASSERT_TRUE(DrainUntil([&] { return ready.size() == 1; }));
    EXPECT_EQ(Bytes({ 16, 35200, 21480 }), "saved tile") << "before the disk cache";
    const auto* entry = memory.Find({ 16, 35200, 21480 });
    ASSERT_NE(entry, nullptr);
    EXPECT_TRUE(entry->saved);
    EXPECT_TRUE(entry->IsFresh(now + std::chrono::hours(24 * 365))) << "it does not expire during a match, nor after";
    EXPECT_EQ(server.RequestCount(), 0);

    // Outside the saved area the usual way holds.
    fetcher.Request({ 16, 35200, 21481 });
    ASSERT_TRUE(DrainUntil([&] { return ready.size() == 2; }));
    EXPECT_FALSE(memory.Find({ 16, 35200, 21481 })->saved);
    EXPECT_EQ(server.RequestCount(), 1);
}

TEST_F(TileFetcherTest, StaleTilesAreRevalidatedWithTheServer)
{
    LoopbackHttpServer server(TileServer);
    auto disk = Disk();
    const TileKey key { 9, 270, 170 };
    // Expired an hour ago, but with both validators the server needs to answer "not modified".
    disk->Store(key, { "version one", now - std::chrono::hours(1), "\"v1\"", "Sat, 01 Jun 2024 00:00:00 GMT" });
    auto& fetcher = Make(server.BaseUrl() + "/{z}/{x}/{y}.png", disk);

    fetcher.Request(key);
    ASSERT_TRUE(DrainUntil([&] { return ready.size() == 1; }));
    ASSERT_EQ(server.RequestCount(), 1);
    EXPECT_EQ(server.Requests()[0].Header("If-None-Match"), "\"v1\"");
    EXPECT_EQ(server.Requests()[0].Header("If-Modified-Since"), "Sat, 01 Jun 2024 00:00:00 GMT");
    // "Not modified": the same bytes, fresh again for the month the server gave.
    EXPECT_EQ(Bytes(key), "version one");
    EXPECT_TRUE(memory.Find(key)->IsFresh(now));
    // The 30 days count from the fixture's clock and exceed the minimum lifetime, so they are
    // stored unchanged.
    EXPECT_EQ(disk->Load(key)->expires, now + std::chrono::seconds(2592000));
    // Now fresh in memory, so the second request causes no further traffic.
    fetcher.Request(key);
    queue.Drain();
    EXPECT_EQ(server.RequestCount(), 1);
}

TEST_F(TileFetcherTest, AStaleTileIsStillShownWhenTheServerCannotBeAsked)
{
    LogCapture capture;
    auto disk = Disk();
    const TileKey key { 9, 270, 171 };
    disk->Store(key, { "old but useful", now - std::chrono::hours(1), "", "" });
    auto& fetcher = Make("http://127.0.0.1:" + std::to_string(ClosedPort()) + "/{z}/{x}/{y}.png", disk);

    fetcher.Request(key);
    ASSERT_TRUE(DrainUntil([&] { return ready.size() == 1; }));
    // With old bytes at hand an unreachable server still counts as ready, not as failed; the
    // trouble shows only in the log.
    EXPECT_TRUE(failed.empty());
    EXPECT_EQ(Bytes(key), "old but useful");
    // The tile keeps its old expiry, so it is not mistaken for a confirmed one.
    EXPECT_FALSE(memory.Find(key)->IsFresh(now));
    EXPECT_TRUE(capture.ContainsPrefix(LogLevel::Warning, "Map tiles from 127.0.0.1 cannot be loaded ("));
    // It is not asked for again at once either.
    EXPECT_NE(fetcher.Request(key), nullptr);
    EXPECT_EQ(fetcher.Pending(), 0u);
}

TEST_F(TileFetcherTest, TilesTheViewLeftAreNotFetched)
{
    LoopbackHttpServer server(TileServer);
    server.Hold();
    // With a single download slot the first tile occupies it and the next two have to wait, so
    // what KeepOnly does to running and to waiting tiles can be told apart.
    auto& fetcher = Make(server.BaseUrl() + "/{z}/{x}/{y}.png", {}, 1);
    fetcher.Request({ 4, 1, 1 });
    ASSERT_TRUE(server.WaitForActive(1));
    fetcher.Request({ 4, 2, 1 });
    fetcher.Request({ 4, 3, 1 });
    EXPECT_EQ(fetcher.Pending(), 3u);

    fetcher.KeepOnly({ { 4, 3, 1 } });
    // The waiting tile 4/2/1 is dropped. Tile 4/1/1 is not on the list either, but its download is
    // already running and is allowed to finish.
    EXPECT_EQ(fetcher.Pending(), 2u);
    server.Release();
    ASSERT_TRUE(DrainUntil([&] { return ready.size() == 2; }));
    EXPECT_TRUE(Has(ready, { 4, 1, 1 }));
    EXPECT_TRUE(Has(ready, { 4, 3, 1 }));
    std::vector<std::string> paths;
    for (const auto& request : server.Requests())
        paths.push_back(request.Path());
    EXPECT_EQ(std::count(paths.begin(), paths.end(), "/4/2/1.png"), 0);

    // Asked for again once it is back in view.
    fetcher.Request({ 4, 2, 1 });
    ASSERT_TRUE(DrainUntil([&] { return ready.size() == 3; }));
}

TEST_F(TileFetcherTest, WithoutATileSourceNothingIsFetched)
{
    auto& fetcher = Make("");
    EXPECT_EQ(fetcher.Request({ 1, 0, 0 }), nullptr);
    EXPECT_EQ(fetcher.Pending(), 0u);
    // The empty queue shows that no failure was posted either.
    EXPECT_TRUE(queue.Empty());
}

TEST_F(TileFetcherTest, DestroyingTheFetcherCancelsDownloadsAndDropsTheirResults)
{
    LoopbackHttpServer server(TileServer);
    server.Hold();
    Make(server.BaseUrl() + "/{z}/{x}/{y}.png").Request({ 5, 5, 5 });
    ASSERT_TRUE(server.WaitForActive(1));
    // Destroyed while the server still holds the answer. Releasing it only afterwards makes the
    // reply arrive with no fetcher left to take it.
    fetchers.clear();
    server.Release();
    std::this_thread::sleep_for(20ms);
    // Would run any callback queued by the late answer; the lists and the memory cache must stay
    // untouched.
    queue.Drain();
    EXPECT_TRUE(ready.empty());
    EXPECT_TRUE(failed.empty());
    EXPECT_FALSE(memory.Contains({ 5, 5, 5 }));
}
