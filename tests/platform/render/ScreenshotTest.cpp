/*
 * Renders small scenes without a window and checks the resulting pixels, then feeds SDL events in
 * to check that input maps back to the canvas. The fixture puts a white page behind everything;
 * tests add objects, run a frame so that the picture is drawn, and read single pixels from the
 * target. Expected colours follow from blending over that white.
 */
#include "platform/core/Application.h"
#include "platform/render/SdlInput.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/OpacityGroup.h"
#include "platform/ui/ScrollList.h"
#include "platform/ui/Text.h"
#include "support/HeadlessApp.h"

#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <cstdlib>

using namespace Platform;
using Platform::Testing::HeadlessApp;

namespace {

struct Bytes {
    int r, g, b;
};

Bytes BytesOf(Color color) { return { color.R8(), color.G8(), color.B8() }; }

// The software and hardware renderers round blends differently by one.
::testing::AssertionResult Near(Bytes actual, Bytes expected)
{
    // Each channel may be off by one on its own, so a half blend of 255, which is 127.5, passes as
    // either 127 or 128.
    if (std::abs(actual.r - expected.r) <= 1 && std::abs(actual.g - expected.g) <= 1 && std::abs(actual.b - expected.b) <= 1)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "found (" << actual.r << ", " << actual.g << ", " << actual.b << "), expected ("
                                         << expected.r << ", " << expected.g << ", " << expected.b << ") ±1";
}

// A whole-number brightness from 0 to 255, as the weights 3, 6 and 1 add up to 10. White gives
// 255, black 0 and pure red 76.
int Luminance(Color color) { return (color.R8() * 3 + color.G8() * 6 + color.B8()) / 10; }

class ScreenshotTest : public ::testing::Test {
protected:
    // A white page so that dark glyphs and blends are easy to read.
    explicit ScreenshotTest(Vec2 picture = { 1280, 800 })
        : app(picture)
    {
        page = app.scene.CreateObject("Page");
        page->Rect() = RectTransform::Fill();
        page->AddComponent<Image>()->color = { 1, 1, 1, 1 };
    }

    Image* AddImage(const char* name, Rect rect, Color color, ViewObject* parent = nullptr)
    {
        // Without a parent the image goes on the page and so is drawn over its white.
        auto* image = app.CreateAt(name, rect, parent ? parent : page)->AddComponent<Image>();
        image->color = color;
        return image;
    }

    Bytes At(int x, int y) const { return BytesOf(app.target.PixelAt(x, y)); }

    HeadlessApp app;
    ViewObject* page { nullptr };
};

TEST_F(ScreenshotTest, LabelGlyphsStayInsideTheLabelsRectangle)
{
    const Rect rect { 200, 150, 360, 70 };
    auto* label = app.CreateAt("Label", rect, page)->AddComponent<Text>();
    label->SetText("Quorvane gg");
    label->fontSize = 40;
    label->color = { 0, 0, 0, 1 };
    app.driver.RunFrames(1);

    int darkInside = 0;
    int darkOutside = 0;
    for (int y = 0; y < 800; ++y)
        for (int x = 0; x < 1280; ++x) {
            bool dark = Luminance(app.target.PixelAt(x, y)) < 128;
            // Tests the middle of the pixel, so the edges are clear: column 200 has its centre at
            // 200.5 and is inside, column 199 at 199.5 is outside. At 1280 by 800 one canvas unit
            // is one pixel.
            bool inside = rect.Contains({ x + 0.5f, y + 0.5f });
            (inside ? darkInside : darkOutside) += dark ? 1 : 0;
        }
    // Without this lower bound a label that drew nothing at all would pass the check for spilled
    // glyphs.
    EXPECT_GT(darkInside, 300) << "the glyphs were not drawn";
    EXPECT_EQ(darkOutside, 0) << "glyphs spilled out of the label";
}

TEST_F(ScreenshotTest, ImagesAndOpacityGroupsBlend)
{
    AddImage("Solid", { 100, 300, 100, 100 }, Color::FromBytes(0x33, 0x66, 0xCC));
    auto* faded = app.CreateAt("Faded", { 300, 300, 100, 100 }, page);
    faded->AddComponent<OpacityGroup>()->alpha = 0.5f;
    AddImage("Red", { 0, 0, 100, 100 }, { 1, 0, 0, 1 }, faded);
    // Nested groups multiply: a quarter of the red shows.
    auto* outer = app.CreateAt("Outer", { 500, 300, 100, 100 }, page);
    outer->AddComponent<OpacityGroup>()->alpha = 0.5f;
    auto* inner = app.CreateAt("Inner", { 0, 0, 100, 100 }, outer);
    inner->AddComponent<OpacityGroup>()->alpha = 0.5f;
    AddImage("Quarter", { 0, 0, 100, 100 }, { 1, 0, 0, 1 }, inner);
    app.driver.RunFrames(1);

    EXPECT_TRUE(Near(At(150, 350), { 0x33, 0x66, 0xCC }));
    // Half red over white keeps red at 255 and halves the other channels to about 128. For the
    // nested groups 0.5 * 0.5 = 0.25, which leaves 0.75 * 255, about 191.
    EXPECT_TRUE(Near(At(350, 350), { 255, 128, 128 }));
    EXPECT_TRUE(Near(At(550, 350), { 255, 191, 191 }));
    EXPECT_TRUE(Near(At(250, 350), { 255, 255, 255 })) << "between the images the page shows";
}

TEST_F(ScreenshotTest, ScrollListClipsItsContentToTheViewport)
{
    auto* viewport = app.CreateAt("List", { 700, 100, 200, 100 }, page);
    auto* list = viewport->AddComponent<ScrollList>();
    auto* content = app.scene.CreateObject("Content", viewport);
    // Anchors the content to the viewport's top edge across its full width. A sizeDelta of 0 then
    // means the same width as the viewport, and 400 is the height, four times what the viewport
    // shows.
    content->Rect().anchorMin = { 0, 0 };
    content->Rect().anchorMax = { 1, 0 };
    content->Rect().pivot = { 0.5f, 0 };
    content->Rect().sizeDelta = { 0, 400 };
    content->AddComponent<Image>()->color = { 0, 0.5f, 0, 1 };
    list->content = content;
    app.driver.RunFrames(1);

    EXPECT_TRUE(Near(At(800, 150), { 0, 128, 0 })) << "inside the viewport";
    // The viewport ends at y 200 while the content reaches 500, so without clipping this pixel
    // would be green.
    EXPECT_TRUE(Near(At(800, 250), { 255, 255, 255 })) << "below the viewport, where the content goes on";
}

TEST_F(ScreenshotTest, ScreenshotFileHoldsThePicture)
{
    AddImage("Mark", { 10, 20, 30, 40 }, Color::FromBytes(10, 200, 30));
    app.driver.RunFrames(1);
    auto file = app.folders.Root() / "shots" / "mark.png";
    ASSERT_TRUE(app.driver.Screenshot(file));

    SDL_Surface* loaded = IMG_Load(file.c_str());
    ASSERT_NE(loaded, nullptr) << IMG_GetError();
    // This format puts the bytes in the order red, green, blue, alpha on any machine, which the
    // pixel lambda relies on. The result is a separate surface, so the loaded one can be freed
    // before the check.
    SDL_Surface* rgba = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(loaded);
    ASSERT_NE(rgba, nullptr);
    EXPECT_EQ(rgba->w, 1280);
    EXPECT_EQ(rgba->h, 800);
    auto pixel = [rgba](int x, int y) {
        // Rows are stepped by pitch, not by width times 4, because SDL may pad them.
        const auto* bytes = static_cast<const Uint8*>(rgba->pixels) + y * rgba->pitch + x * 4;
        return Bytes { bytes[0], bytes[1], bytes[2] };
    };
    EXPECT_TRUE(Near(pixel(25, 40), { 10, 200, 30 }));
    // The mark spans x 10 to 40 and y 20 to 60, so this point lies 20 pixels to its right, on the
    // page.
    EXPECT_TRUE(Near(pixel(60, 40), { 255, 255, 255 }));
    SDL_FreeSurface(rgba);
}

class PortraitPhoneTest : public ScreenshotTest {
protected:
    // 720×1280 output: the canvas is 800 logical pixels wide and 1422.2 high.
    PortraitPhoneTest()
        : ScreenshotTest({ 720, 1280 }) { }
};

TEST_F(PortraitPhoneTest, CanvasFillsThePictureAndPointerInputMapsBack)
{
    // The shorter side of the picture is 800 units, which makes a unit 720 / 800 = 0.9 pixels and
    // the height 1280 / 0.9 = 1422.22 units.
    EXPECT_NEAR(app.scene.ScreenSize().x, 800, 1e-3);
    EXPECT_NEAR(app.scene.ScreenSize().y, 1422.22, 1e-2);
    // Anchored to the bottom right corner, 100 logical pixels square: 90 output pixels.
    auto* target = AddImage("Target", { 0, 0, 100, 100 }, { 1, 0, 0, 1 });
    auto& rect = target->Owner().Rect();
    // With anchors and pivot all at (1, 1) and no offset, the square's bottom right corner sits on
    // the canvas's. In pixels it covers x 630 to 720 and y 1190 to 1280.
    rect.anchorMin = rect.anchorMax = rect.pivot = { 1, 1 };
    auto* button = target->Owner().AddComponent<Button>();
    int clicks = 0;
    button->onClick.AddListener([&clicks] { ++clicks; });
    app.driver.RunFrames(1);

    EXPECT_TRUE(Near(At(719, 1279), { 255, 0, 0 })) << "the corner of the picture is the canvas's";
    EXPECT_TRUE(Near(At(635, 1195), { 255, 0, 0 })) << "90 output pixels in";
    EXPECT_TRUE(Near(At(625, 1185), { 255, 255, 255 })) << "outside the square";
    EXPECT_TRUE(Near(At(5, 5), { 255, 255, 255 })) << "no bars";

    SdlInput input(nullptr);
    // Press and release are handled in separate frames at the same place, reusing one event with
    // only its type changed.
    auto click = [&](int x, int y) {
        SDL_Event event {};
        event.type = SDL_MOUSEBUTTONDOWN;
        event.button.button = SDL_BUTTON_LEFT;
        event.button.x = x;
        event.button.y = y;
        input.Handle(event, app.host.Events(), app.host.Viewport());
        app.driver.RunFrames(1);
        event.type = SDL_MOUSEBUTTONUP;
        input.Handle(event, app.host.Events(), app.host.Viewport());
        app.driver.RunFrames(1);
    };
    click(620, 1180);
    EXPECT_EQ(clicks, 0) << "just outside the square";
    // In canvas units this is about (711, 1333), inside the square that starts at (700, 1322).
    // Passed on without scaling, 640 would fall short of 700 and the click would miss.
    click(640, 1200);
    EXPECT_EQ(clicks, 1);
}

TEST_F(ScreenshotTest, TheCanvasFollowsThePictureWhenItChangesSize)
{
    // A picture of another shape after the host was made: a window resized.
    HeadlessTarget landscape({ 1920, 1080 });
    // A second host over the fixture's scene. Running one frame is what gives the canvas the new
    // shape: 1080 pixels become 800 units, so 1920 / 1.35 = 1422.22.
    FrameHost host(app.scene, landscape);
    host.RunFrame(0);
    EXPECT_NEAR(app.scene.ScreenSize().x, 1422.22, 1e-2);
    EXPECT_NEAR(app.scene.ScreenSize().y, 800, 1e-3);
}

TEST_F(ScreenshotTest, EscapeIsTheBackKeyAndClosingQuits)
{
    SdlInput input(nullptr);
    SDL_Event event {};
    event.type = SDL_KEYDOWN;
    event.key.keysym.sym = SDLK_ESCAPE;
    input.Handle(event, app.host.Events(), app.host.Viewport());
    // The key is handed in between frames, so the frame that follows is the one that sees it, and
    // the next one clears it.
    app.driver.RunFrames(1);
    EXPECT_TRUE(Application::BackKeyDown());
    app.driver.RunFrames(1);
    EXPECT_FALSE(Application::BackKeyDown()) << "only for one frame";

    // Clears the key fields left in the event before it is used for another type.
    event = {};
    event.type = SDL_QUIT;
    input.Handle(event, app.host.Events(), app.host.Viewport());
    EXPECT_TRUE(Application::QuitRequested());
}

}
