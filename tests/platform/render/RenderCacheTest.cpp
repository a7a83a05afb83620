/*
 * Counts text renders and texture uploads across frames, so that needless work shows as a number.
 * Each test changes one thing, runs frames by hand through the driver and compares the counters of
 * the painter's two caches. The texture test also reads a pixel, since a counter alone would not
 * prove that new content reached the picture.
 */
#include "platform/ui/RawImage.h"
#include "platform/ui/Text.h"
#include "support/HeadlessApp.h"

#include <gtest/gtest.h>

using namespace Platform;
using Platform::Testing::HeadlessApp;

namespace {

class RenderCacheTest : public ::testing::Test {
protected:
    RenderCacheTest()
    {
        label = app.CreateAt("Label", { 10, 10, 400, 40 })->AddComponent<Text>();
        label->SetText("Round one");
        label->fontSize = 24;
    }

    // A running total, so the tests compare it with an earlier reading.
    std::uint64_t TextRenders() { return app.host.Painter().Texts().RenderCount(); }

    HeadlessApp app;
    Text* label { nullptr };
};

TEST_F(RenderCacheTest, TextIsRenderedOnceAndAgainOnlyWhenItChanges)
{
    app.driver.RunFrames(1);
    auto first = TextRenders();
    EXPECT_EQ(first, 1u);

    app.driver.RunFrames(10);
    EXPECT_EQ(TextRenders(), first) << "idle frames render nothing";

    // Colour and opacity are applied when drawing.
    label->color = { 1, 0, 0, 0.5f };
    app.driver.RunFrames(2);
    EXPECT_EQ(TextRenders(), first);

    label->SetText("Round two");
    app.driver.RunFrames(2);
    EXPECT_EQ(TextRenders(), first + 1);

    // Back to a text still in the cache.
    label->SetText("Round one");
    app.driver.RunFrames(1);
    // The first text went undrawn for only a few frames and its render is used again.
    EXPECT_EQ(TextRenders(), first + 1);
}

TEST_F(RenderCacheTest, RunsNoLongerDrawnAreReleased)
{
    auto& texts = app.host.Painter().Texts();
    // A short limit brings eviction within the test: after one frame undrawn the old run is still
    // held, after 120 it is long past five.
    texts.evictAfterFrames = 5;
    app.driver.RunFrames(1);
    label->SetText("Round two");
    app.driver.RunFrames(1);
    EXPECT_EQ(texts.Size(), 2u);
    app.driver.RunFrames(120);
    EXPECT_EQ(texts.Size(), 1u) << "only the run still drawn stays";
}

TEST_F(RenderCacheTest, TexturesAreUploadedAgainOnlyWhenTheirVersionChanges)
{
    auto texture = std::make_shared<Texture>(4, 4, FilterMode::Point);
    texture->Fill({ 0, 0, 1, 1 });
    auto* raw = app.CreateAt("Raw", { 500, 100, 64, 64 })->AddComponent<RawImage>();
    raw->texture = texture;
    auto& uploads = app.host.Painter().Textures();

    app.driver.RunFrames(3);
    EXPECT_EQ(uploads.UploadCount(), 1u);
    // The point lies near the middle of the 64-pixel square that starts at (500, 100).
    EXPECT_EQ(app.target.PixelAt(530, 130).B8(), 255);

    texture->Fill({ 1, 1, 0, 1 });
    app.driver.RunFrames(3);
    EXPECT_EQ(uploads.UploadCount(), 2u);
    EXPECT_EQ(app.target.PixelAt(530, 130).B8(), 0) << "the new pixels are drawn";

    // A new size is a new upload too.
    texture->Resize(8, 8);
    texture->Fill({ 0, 1, 0, 1 });
    app.driver.RunFrames(1);
    // The resize and the fill both happen between two frames and together cost one upload.
    EXPECT_EQ(uploads.UploadCount(), 3u);
    EXPECT_EQ(app.target.PixelAt(530, 130).G8(), 255);
}

}
