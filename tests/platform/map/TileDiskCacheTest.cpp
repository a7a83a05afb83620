/*
 * Exercises the on-disk tile store against a real temporary folder, with time supplied by a
 * variable that the tests move by hand. Opening a second cache over the same folder imitates a
 * restart of the program. Results are checked from two sides: through the cache's own methods, and
 * by inspecting or overwriting the z-x-y.tile files directly. Loading a tile counts as using it,
 * and that order decides what is evicted when the byte limit is passed.
 */
#include "platform/map/TileDiskCache.h"

#include "platform/map/TileSource.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <unistd.h>

using namespace Platform;
using namespace std::chrono;
namespace fs = std::filesystem;

namespace {
// A fresh folder per test, and a clock the test moves.
class TileDiskCacheTest : public ::testing::Test {
protected:
    // The process id and test name keep parallel test processes out of each other's folders. The
    // folder is not created here, so a successful Store relies on the cache making it.
    void SetUp() override
    {
        folder = fs::temp_directory_path() / ("tile-disk-cache-" + std::to_string(::getpid()) + "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder);
    }
    void TearDown() override { fs::remove_all(folder); }

    // The lambda reads now at each call, so moving now also changes the time for caches that are
    // already open. It captures the fixture, which must outlive the cache.
    std::shared_ptr<TileDiskCache> Open(std::uint64_t byteLimit = TileDiskCache::defaultByteLimit)
    {
        return std::make_shared<TileDiskCache>(TileDiskCache::Options { folder, byteLimit, TileDiskCache::defaultMinimumLifetime, [this] { return now; } });
    }

    TileRecord Record(std::size_t size, char fill = 'p')
    {
        return { std::string(size, fill), now + hours(1), "", "" };
    }

    fs::path folder;
    // Midnight UTC, a whole second, and the same moment as the Date header in the expiry test.
    TileDiskCache::Clock::time_point now { sys_days(year(2024) / 6 / 1) };
};
}

TEST_F(TileDiskCacheTest, StoresAndLoadsTilesWithTheirValidators)
{
    auto cache = Open();
    // The length is passed because the bytes contain a zero, at which a plain C string would end
    // after 8 of the 22 bytes.
    TileRecord record { std::string("\x89PNG\r\n\x1a\n\0binary\n\nbytes", 22), now + days(9), "\"v1\"", "Sat, 01 Jun 2024 00:00:00 GMT" };
    ASSERT_TRUE(cache->Store({ 14, 8800, 5370 }, record));
    EXPECT_TRUE(fs::exists(folder / "14-8800-5370.tile"));

    auto loaded = cache->Load({ 14, 8800, 5370 });
    ASSERT_TRUE(loaded.has_value());
    EXPECT_EQ(loaded->bytes, record.bytes);
    EXPECT_EQ(loaded->expires, record.expires);
    EXPECT_EQ(loaded->entityTag, "\"v1\"");
    EXPECT_EQ(loaded->lastModified, "Sat, 01 Jun 2024 00:00:00 GMT");
    EXPECT_FALSE(cache->Load({ 14, 8800, 5371 }).has_value());

    // A new run finds it again.
    auto reopened = Open();
    // This cache has stored nothing itself, so the count must come from the files it found.
    EXPECT_EQ(reopened->Count(), 1u);
    EXPECT_EQ(reopened->Load({ 14, 8800, 5370 })->bytes, record.bytes);
}

TEST_F(TileDiskCacheTest, EvictsTheLeastRecentlyUsedBeyondTheLimit)
{
    // Three tiles of 900 bytes make 2700 and leave 300 for whatever else their files hold; a
    // fourth makes 3600 and forces an eviction.
    auto cache = Open(3000);
    cache->Store({ 5, 1, 1 }, Record(900));
    cache->Store({ 5, 1, 2 }, Record(900));
    cache->Store({ 5, 1, 3 }, Record(900));
    EXPECT_LE(cache->ByteSize(), 3000u);
    ASSERT_EQ(cache->Count(), 3u);

    // Reading the oldest makes the second the one to go.
    ASSERT_TRUE(cache->Load({ 5, 1, 1 }).has_value());
    cache->Store({ 5, 1, 4 }, Record(900));
    EXPECT_TRUE(cache->Contains({ 5, 1, 1 }));
    EXPECT_FALSE(cache->Contains({ 5, 1, 2 }));
    EXPECT_FALSE(fs::exists(folder / "5-1-2.tile"));
    EXPECT_TRUE(cache->Contains({ 5, 1, 3 }));
    EXPECT_TRUE(cache->Contains({ 5, 1, 4 }));
    EXPECT_LE(cache->ByteSize(), 3000u);

    // Replacing a tile counts its new size only.
    cache->Store({ 5, 1, 4 }, Record(100));
    EXPECT_EQ(cache->Count(), 3u);
    // The running total must still match the real file sizes after an eviction and an overwrite.
    std::uint64_t onDisk = 0;
    for (const auto& entry : fs::directory_iterator(folder))
        onDisk += entry.file_size();
    EXPECT_EQ(cache->ByteSize(), onDisk);
}

TEST_F(TileDiskCacheTest, TheOrderOfUseSurvivesARestart)
{
    {
        // The inner scope destroys this cache before the next one opens, so the order of use
        // cannot be carried over in the object.
        auto cache = Open();
        cache->Store({ 6, 0, 0 }, Record(900));
        cache->Store({ 6, 0, 1 }, Record(900));
        cache->Store({ 6, 0, 2 }, Record(900));
        cache->Load({ 6, 0, 0 });
    }
    // A smaller limit at the next start evicts the least recently used, not the oldest file.
    auto cache = Open(2000);
    // Two tiles (1800 bytes) fit in 2000 and three (2700) do not, so opening alone has to evict
    // one, before any Store.
    EXPECT_TRUE(cache->Contains({ 6, 0, 0 }));
    EXPECT_FALSE(cache->Contains({ 6, 0, 1 }));
    EXPECT_TRUE(cache->Contains({ 6, 0, 2 }));
    EXPECT_FALSE(fs::exists(folder / "6-0-1.tile"));
}

TEST_F(TileDiskCacheTest, UnreadableFilesAreDroppedAndForeignOnesIgnored)
{
    auto cache = Open();
    cache->Store({ 2, 1, 1 }, Record(10));
    // Damages the file behind the cache's back while the cache still lists the tile. The temporary
    // stream closes at the end of the statement, so the text is on disk before Load runs.
    std::ofstream(folder / "2-1-1.tile", std::ios::trunc) << "not a tile";
    std::ofstream(folder / "notes.txt") << "left alone";
    // Zoom 9 has columns 0 to 511, so this name has the right form but belongs to no tile.
    std::ofstream(folder / "9-9999-0.tile") << "out of range";

    EXPECT_FALSE(cache->Load({ 2, 1, 1 }).has_value());
    EXPECT_FALSE(fs::exists(folder / "2-1-1.tile"));
    EXPECT_EQ(cache->Count(), 0u);
    EXPECT_EQ(Open()->Count(), 0u);
    EXPECT_TRUE(fs::exists(folder / "notes.txt"));
}

TEST_F(TileDiskCacheTest, ExpiryHonoursTheServerButLastsAtLeastAWeek)
{
    auto cache = Open();
    const auto week = duration_cast<seconds>(days(7));
    struct Case {
        const char* comment;
        HttpHeaders headers;
        seconds lifetime;
    };
    // Lifetimes count from now. 2592000 seconds are 30 days and exceed the week, so they stand;
    // 3600 seconds are raised to it.
    const Case cases[] = {
        { "no caching headers", {}, week },
        { "a month", { { "Cache-Control", "max-age=2592000" } }, seconds(2592000) },
        { "an hour is too short", { { "Cache-Control", "max-age=3600" } }, week },
        { "no-store", { { "Cache-Control", "no-store" } }, week },
        { "Expires in ten days", { { "Date", "Sat, 01 Jun 2024 00:00:00 GMT" }, { "Expires", "Tue, 11 Jun 2024 00:00:00 GMT" } }, duration_cast<seconds>(days(10)) },
    };
    for (const auto& row : cases)
        EXPECT_EQ(cache->ExpiryFor(row.headers), now + row.lifetime) << row.comment;

    // What was stored fresh for a month is fresh after three weeks and stale after five.
    TileRecord record { "png", cache->ExpiryFor({ { "Cache-Control", "max-age=2592000" } }), "", "" };
    cache->Store({ 3, 3, 3 }, record);
    // The tile was given 30 days: 21 days later it is fresh, and at 21 + 14 = 35 days it is not.
    now += days(21);
    EXPECT_TRUE(cache->Load({ 3, 3, 3 })->IsFresh(cache->Now()));
    now += days(14);
    auto stale = cache->Load({ 3, 3, 3 });
    ASSERT_TRUE(stale.has_value()) << "stale tiles are kept for use without network";
    EXPECT_FALSE(stale->IsFresh(cache->Now()));
}

TEST_F(TileDiskCacheTest, TheDefaultFolderIsInTheUsersCacheFolder)
{
    const char* previous = std::getenv("XDG_CACHE_HOME");
    // Copied before setenv, which may invalidate the pointer from getenv. Afterwards previous only
    // tells whether the variable was set, so that an absent one is removed again instead of left
    // empty.
    std::string saved = previous ? previous : "";
    ::setenv("XDG_CACHE_HOME", folder.c_str(), 1);
    TileSource source("https://tiles.example.org/{z}/{x}/{y}.png");
    EXPECT_EQ(TileDiskCache::DefaultFolder(source), folder / "quorvane" / "tiles" / source.CacheName());
    if (previous)
        ::setenv("XDG_CACHE_HOME", saved.c_str(), 1);
    else
        ::unsetenv("XDG_CACHE_HOME");
}
