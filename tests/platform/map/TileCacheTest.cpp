#include "platform/map/TileCache.h"

#include <gtest/gtest.h>

using namespace Platform;

namespace {
const auto later = TileCache::Clock::now() + std::chrono::hours(1);

std::shared_ptr<const std::string> Bytes(std::size_t size) { return std::make_shared<const std::string>(size, 'p'); }

// Stands in for a decoded texture; counts how many are alive.
class FakeTexture : public TileAttachment {
public:
    explicit FakeTexture(std::size_t size, int& alive)
        : _size(size), _alive(alive) { ++_alive; }
    ~FakeTexture() override { --_alive; }
    std::size_t ByteSize() const override { return _size; }

private:
    std::size_t _size;
    int& _alive;
};
}

TEST(TileCacheTest, EvictsTheLeastRecentlyUsedBeyondTheLimit)
{
    TileCache cache(1000);
    cache.Put({ 1, 0, 0 }, Bytes(400), later);
    cache.Put({ 1, 1, 0 }, Bytes(400), later);
    // Using the first tile makes the second the oldest.
    ASSERT_NE(cache.Find({ 1, 0, 0 }), nullptr);
    cache.Put({ 1, 0, 1 }, Bytes(400), later);

    EXPECT_TRUE(cache.Contains({ 1, 0, 0 }));
    EXPECT_FALSE(cache.Contains({ 1, 1, 0 }));
    EXPECT_TRUE(cache.Contains({ 1, 0, 1 }));
    EXPECT_EQ(cache.ByteSize(), 800u);
    EXPECT_EQ(cache.Count(), 2u);

    // One tile larger than the whole limit stays, alone: it is the one being drawn.
    cache.Put({ 2, 0, 0 }, Bytes(5000), later);
    EXPECT_EQ(cache.Count(), 1u);
    EXPECT_EQ(cache.Find({ 2, 0, 0 })->bytes->size(), 5000u);
}

TEST(TileCacheTest, AttachmentsCountAgainstTheLimitAndDieWithTheirTile)
{
    int alive = 0;
    TileCache cache(1000);
    cache.Put({ 3, 1, 1 }, Bytes(100), later);
    cache.Put({ 3, 1, 2 }, Bytes(100), later);
    EXPECT_FALSE(cache.Attach({ 3, 7, 7 }, std::make_shared<FakeTexture>(10, alive)));
    EXPECT_EQ(alive, 0);

    ASSERT_TRUE(cache.Attach({ 3, 1, 1 }, std::make_shared<FakeTexture>(300, alive)));
    EXPECT_EQ(cache.ByteSize(), 500u);
    EXPECT_EQ(cache.Find({ 3, 1, 1 })->attachment->ByteSize(), 300u);

    // The texture pushes the total over: the untouched tile goes, the textured one stays.
    ASSERT_TRUE(cache.Attach({ 3, 1, 2 }, std::make_shared<FakeTexture>(700, alive)));
    EXPECT_FALSE(cache.Contains({ 3, 1, 1 }));
    EXPECT_EQ(alive, 1);

    // The same bytes again (a confirmed tile) keep the texture and take the new expiry.
    cache.Put({ 3, 1, 2 }, Bytes(100), later + std::chrono::hours(1));
    EXPECT_EQ(alive, 1);
    EXPECT_EQ(cache.Find({ 3, 1, 2 })->expires, later + std::chrono::hours(1));
    EXPECT_EQ(cache.ByteSize(), 800u);

    // New bytes for a tile drop its old texture.
    cache.Put({ 3, 1, 2 }, Bytes(50), later);
    EXPECT_EQ(alive, 0);
    EXPECT_EQ(cache.Find({ 3, 1, 2 })->attachment, nullptr);
    EXPECT_EQ(cache.ByteSize(), 50u);

    cache.Attach({ 3, 1, 2 }, std::make_shared<FakeTexture>(10, alive));
    cache.Clear();
    EXPECT_EQ(alive, 0);
    EXPECT_EQ(cache.ByteSize(), 0u);
}

TEST(TileCacheTest, KeepsExpiryAndRemovesSingleTiles)
{
    TileCache cache;
    auto now = TileCache::Clock::now();
    cache.Put({ 4, 2, 2 }, Bytes(10), now - std::chrono::seconds(1));
    cache.Put({ 4, 2, 3 }, Bytes(10), now + std::chrono::seconds(1));
    EXPECT_FALSE(cache.Find({ 4, 2, 2 })->IsFresh(now));
    EXPECT_TRUE(cache.Find({ 4, 2, 3 })->IsFresh(now));
    cache.Remove({ 4, 2, 2 });
    EXPECT_EQ(cache.Find({ 4, 2, 2 }), nullptr);
    EXPECT_EQ(cache.ByteSize(), 10u);
}
