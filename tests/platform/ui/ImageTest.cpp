/*
 * Checks the rectangles, texture parts, colours and rotation that Image and RawImage hand to a
 * painter. Draw is called directly with a target rectangle and an opacity, so no layout or frame
 * is needed, and RecordingPainter keeps the resulting calls for comparison. DrawnRect gives the
 * fitted rectangle without drawing. The last test covers the Texture beneath them.
 */
#include "platform/ui/UiTestFixture.h"

#include "platform/ui/Image.h"
#include "platform/ui/RawImage.h"

#include <memory>

namespace Platform::Testing {
namespace {

// Adds the rectangles up without looking for overlap, so a part painted twice would count twice
// and push the share too high.
float Area(const std::vector<RecordingPainter::Call>& calls)
{
    float area = 0;
    for (auto& call : calls)
        area += call.rect.width * call.rect.height;
    return area;
}

TEST(Image, HorizontalAndVerticalFillsCutTheSpriteToMatch)
{
    auto texture = std::make_shared<Texture>(40, 20);
    ViewObject object;
    auto* image = object.AddComponent<Image>();
    image->sprite = Sprite(texture);
    image->fillAmount = 0.25f;

    // A quarter is taken from both sides of the copy: 100 * 0.25 = 25 wide on screen and 40 * 0.25
    // = 10 wide in the texture. Cutting just one of them would stretch the sprite.
    image->fillMethod = FillMethod::Horizontal;
    RecordingPainter horizontal;
    image->Draw(horizontal, { 0, 0, 100, 50 }, 1);
    ASSERT_EQ(horizontal.calls.size(), 1u);
    EXPECT_EQ(horizontal.calls[0].rect, (Rect { 0, 0, 25, 50 }));
    EXPECT_EQ(horizontal.calls[0].source, (Rect { 0, 0, 10, 20 }));

    // The kept part is 40 * 0.25 = 10 high and starts at 40 - 10 = 30. In the texture it is 5 high
    // and starts at 20 - 5 = 15.
    image->fillMethod = FillMethod::Vertical; // from the bottom
    RecordingPainter vertical;
    image->Draw(vertical, { 0, 0, 100, 40 }, 1);
    ASSERT_EQ(vertical.calls.size(), 1u);
    EXPECT_EQ(vertical.calls[0].rect, (Rect { 0, 30, 100, 10 }));
    EXPECT_EQ(vertical.calls[0].source, (Rect { 0, 15, 40, 5 }));

    // The amount is clamped when drawn and when set.
    image->fillAmount = 3;
    RecordingPainter full;
    image->Draw(full, { 0, 0, 100, 40 }, 1);
    EXPECT_EQ(full.calls[0].rect, (Rect { 0, 0, 100, 40 }));
    // The setter stores the clamped 0, unlike the direct assignment above, which leaves the
    // clamping to Draw. An empty fill makes no painter call at all.
    image->SetFillAmount(-1);
    EXPECT_EQ(image->fillAmount, 0);
    RecordingPainter empty;
    image->Draw(empty, { 0, 0, 100, 40 }, 1);
    EXPECT_TRUE(empty.calls.empty());
}

TEST(Image, RadialFillCoversAboutItsShareOfTheRectangle)
{
    ViewObject object;
    auto* image = object.AddComponent<Image>();
    image->fillMethod = FillMethod::Radial;
    for (float amount : { 0.1f, 0.25f, 0.4f, 0.6f, 0.9f }) {
        image->fillAmount = amount;
        RecordingPainter painter;
        image->Draw(painter, { 0, 0, 100, 100 }, 1);
        // The sector is built from rectangles, so its slanted edge is approximate. The tolerance
        // of 0.02 allows 200 of the 10000 square units.
        EXPECT_NEAR(Area(painter.calls) / 10000, amount, 0.02) << amount;
        for (auto& call : painter.calls) {
            EXPECT_GE(call.rect.x, 0);
            EXPECT_LE(call.rect.Right(), 100.01f);
        }
    }
    // A quarter is exactly the top right quadrant.
    image->fillAmount = 0.25f;
    RecordingPainter quarter;
    image->Draw(quarter, { 0, 0, 100, 100 }, 1);
    ASSERT_EQ(quarter.calls.size(), 1u);
    EXPECT_EQ(quarter.calls[0].rect, (Rect { 50, 0, 50, 50 }));
}

TEST(Image, PreserveAspectFitsAndCentresTheSprite)
{
    ViewObject object;
    auto* image = object.AddComponent<Image>();
    image->sprite = Sprite(std::make_shared<Texture>(20, 10));
    image->preserveAspect = true;
    // The smaller of the two scales wins. Here 100 / 20 = 5 gives 100 by 50, with (100 - 50) / 2 =
    // 25 left above. Below, 20 / 10 = 2 gives 40 by 20, with 30 left at the side.
    EXPECT_EQ(image->DrawnRect({ 0, 0, 100, 100 }), (Rect { 0, 25, 100, 50 }));
    EXPECT_EQ(image->DrawnRect({ 0, 0, 100, 20 }), (Rect { 30, 0, 40, 20 }));
}

TEST(Image, TintRotationAndOpacityReachThePainter)
{
    ViewObject object;
    auto* image = object.AddComponent<Image>();
    image->sprite = Sprite(std::make_shared<Texture>(8, 8));
    image->color = { 1, 0.5f, 1, 0.8f };
    image->SetStateTint({ 0.5f, 1, 1, 1 });
    image->rotation = 90;
    RecordingPainter painter;
    image->Draw(painter, { 0, 0, 8, 8 }, 0.5f);
    ASSERT_EQ(painter.calls.size(), 1u);
    // Colour, state tint and opacity multiply per channel: red is 1 * 0.5 and alpha is 0.8 * 1 *
    // 0.5 = 0.4. Halving a float is exact here, so plain equality works.
    EXPECT_EQ(painter.calls[0].color, (Color { 0.5f, 0.5f, 1, 0.4f }));
    EXPECT_EQ(painter.calls[0].rotation, 90);
}

TEST(RawImage, DrawsTheUvRectangleOfItsTexture)
{
    ViewObject object;
    auto* raw = object.AddComponent<RawImage>();
    raw->texture = std::make_shared<Texture>(64, 32, FilterMode::Point);
    // The rectangle is in fractions of the texture: x and width are 0.5 * 64 = 32 pixels, and the
    // height is the full 32.
    raw->uvRect = { 0.5f, 0, 0.5f, 1 };
    RecordingPainter painter;
    raw->Draw(painter, { 0, 0, 10, 10 }, 1);
    ASSERT_EQ(painter.calls.size(), 1u);
    EXPECT_EQ(painter.calls[0].source, (Rect { 32, 0, 32, 32 }));
}

TEST(RawImage, PreserveAspectCentresTheShownPartInItsRectangle)
{
    ViewObject object;
    auto* raw = object.AddComponent<RawImage>();
    raw->texture = std::make_shared<Texture>(33, 33, FilterMode::Point);
    raw->preserveAspect = true;
    RecordingPainter painter;
    raw->Draw(painter, { 10, 20, 400, 300 }, 1);
    ASSERT_EQ(painter.calls.size(), 1u);
    // Height limits the square to 300, and the spare width is split: 10 + (400 - 300) / 2 = 60.
    // Showing half the texture's height makes the part 2:1, hence 100 by 50 further down.
    EXPECT_EQ(painter.calls[0].rect, (Rect { 60, 20, 300, 300 })) << "a square in a wide rectangle";
    raw->uvRect = { 0, 0, 1, 0.5f };
    EXPECT_EQ(raw->DrawnRect({ 0, 0, 100, 100 }), (Rect { 0, 25, 100, 50 })) << "the shown part's aspect counts";
}

TEST(Texture, PixelsSizeAndVersion)
{
    Texture texture(2, 2, FilterMode::Point);
    auto version = texture.Version();
    texture.SetPixel(1, 0, { 1, 0, 0, 1 });
    texture.SetPixel(5, 5, { 1, 1, 1, 1 }); // outside: ignored
    texture.MarkChanged();
    EXPECT_GT(texture.Version(), version);
    EXPECT_EQ(texture.GetPixel(1, 0), (Color { 1, 0, 0, 1 }));
    // Reading outside gives transparent black instead of failing.
    EXPECT_EQ(texture.GetPixel(-1, 0), (Color { 0, 0, 0, 0 }));
    // A negative size counts as 0, which leaves no pixels although the width is 3.
    texture.Resize(3, -4);
    EXPECT_EQ(texture.Width(), 3);
    EXPECT_EQ(texture.Height(), 0);
    EXPECT_TRUE(texture.Pixels().empty());
    EXPECT_NE(Texture(1, 1).Id(), Texture(1, 1).Id());
}

}
}
