/*
 * Paints the same sprites in two ways, one DrawSprites call against one DrawTexture call per
 * sprite, and requires the pixels to agree. Marker makes the textures, Picture paints a whole
 * frame on a headless target and reads part of it back, and the test compares two such pictures at
 * full and at reduced opacity. Sprites carry raw texture pointers, so the shared pointers held by
 * the test must outlive the Picture calls.
 */
#include "platform/render/HeadlessTarget.h"
#include "platform/render/LogicalViewport.h"
#include "platform/render/SdlPainter.h"
#include "platform/ui/Texture.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace Platform;

namespace {

// A picture with soft edges and every alpha, like a marker sprite.
std::shared_ptr<Texture> Marker(int size, Color color)
{
    auto texture = std::make_shared<Texture>(size, size);
    // With size 17 the middle is 8: pixel (8, 8) gets alpha 1, (0, 8) gets 1 - 64 / 64 = 0, and a
    // corner's -1 is clamped to 0. Sizes must be above 1, or the division below is by zero.
    float middle = static_cast<float>(size - 1) / 2;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            float dx = static_cast<float>(x) - middle, dy = static_cast<float>(y) - middle;
            float edge = std::clamp(1 - (dx * dx + dy * dy) / (middle * middle), 0.0f, 1.0f);
            texture->SetPixel(x, y, color.WithAlpha(edge));
        }
    return texture;
}

std::vector<Color> Picture(const std::vector<Painter::Sprite>& sprites, Color tint, bool batched)
{
    HeadlessTarget target({ 800, 800 });
    SdlPainter painter(target.Renderer());
    painter.BeginFrame(LogicalViewport(target.OutputSize()), { 0.3f, 0.5f, 0.2f, 1 });
    // Some sprites reach past this fill, with x up to 413, so blending is compared over two
    // backgrounds.
    painter.FillRect({ 0, 0, 400, 300 }, { 0.9f, 0.85f, 0.7f, 1 });
    if (batched)
        painter.DrawSprites(sprites, tint);
    else
        for (const auto& sprite : sprites)
            painter.DrawTexture(*sprite.texture, { 0, 0, static_cast<float>(sprite.texture->Width()), static_cast<float>(sprite.texture->Height()) },
                sprite.destination, tint);
    painter.EndFrame();
    std::vector<Color> pixels;
    for (int y = 0; y < 400; y += 1)
        for (int x = 0; x < 500; x += 1)
            pixels.push_back(target.PixelAt(x, y));
    return pixels;
}

TEST(SpriteBatchTest, ABatchDrawsWhatTheSpritesDrawnOneByOneDraw)
{
    auto red = Marker(24, { 0.85f, 0.2f, 0.17f, 1 });
    auto blue = Marker(17, { 0.12f, 0.44f, 0.88f, 1 });
    std::vector<Painter::Sprite> sprites;
    for (int i = 0; i < 60; ++i) {
        const auto& texture = i % 3 ? red : blue;
        // Overlapping, on whole pixels, at their own size; every seventh one scaled,
        // which the batch leaves to the picture's own filter.
        float size = i % 7 == 0 ? 30 : static_cast<float>(texture->Width());
        // x is at most 7 * 59 = 413, while y wraps: i = 26 gives 338 % 330 = 8. Blue comes at
        // every third index, so the batch has to keep the order across texture changes.
        sprites.push_back({ texture.get(), { static_cast<float>(i * 7 % 420), static_cast<float>(i * 13 % 330), size, size } });
    }
    for (Color tint : { Color { 1, 1, 1, 1 }, Color { 1, 1, 1, 0.6f } }) {
        auto one = Picture(sprites, tint, false);
        auto batch = Picture(sprites, tint, true);
        ASSERT_EQ(one.size(), batch.size());
        // Counting first gives one failure message per tint instead of up to 200,000, one for each
        // pixel read.
        int differing = 0;
        for (std::size_t i = 0; i < one.size(); ++i) {
            bool close = std::abs(one[i].R8() - batch[i].R8()) <= 1 && std::abs(one[i].G8() - batch[i].G8()) <= 1
                && std::abs(one[i].B8() - batch[i].B8()) <= 1 && std::abs(one[i].A8() - batch[i].A8()) <= 1;
            differing += close ? 0 : 1;
        }
        EXPECT_EQ(differing, 0) << "pixels more than 1 apart with opacity " << tint.a;
    }
}

}
