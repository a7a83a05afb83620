/*
 * Checks what a map view puts on screen with no tiles, with failing tiles and with served ones.
 * Some tests run frames in a headless app and read pixels back from its target; others draw the
 * same map into a recording painter to see the order and the rectangles of the calls. Tiles come
 * from a loopback server or are put straight into the memory cache, and tests that use a server
 * wait until no tile is pending before they look.
 */
#include "platform/map/MapView.h"

#include "platform/core/Log.h"
#include "platform/map/MapGrid.h"
#include "platform/map/MapRenderTexture.h"
#include "platform/map/MapServices.h"
#include "platform/map/WebMercator.h"
#include "platform/net/LoopbackHttpServer.h"
#include "platform/ui/FontMetrics.h"
#include "support/HeadlessApp.h"

#include "platform/map/MapTestSupport.h"

#include <SDL.h>
#include <SDL_image.h>

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace Platform;
using Platform::Testing::HeadlessApp;
using Platform::Testing::LoopbackHttpServer;
using Platform::Testing::LoopbackReply;
using Platform::Testing::LoopbackRequest;
using Platform::Testing::RecordingPainter;
using Platform::Testing::SolidTexture;

namespace {
// The longest that a wait for tiles may take; a wait that gets there fails the test with its
// counts of drawn and pending tiles.
constexpr double watchdogSeconds = 10;

// Encodes one 256×256 tile of a single colour in memory and returns the PNG's bytes.
std::string SolidPng(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a = 255)
{
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, 256, 256, 32, SDL_PIXELFORMAT_RGBA32);
    SDL_FillRect(surface, nullptr, SDL_MapRGBA(surface->format, r, g, b, a));
    // The raw pixels take 256 × 256 × 4 = 262,144 bytes, so one mebibyte leaves ample room for the
    // encoded picture.
    std::vector<char> buffer(1 << 20);
    SDL_RWops* stream = SDL_RWFromMem(buffer.data(), static_cast<int>(buffer.size()));
    // The 0 keeps the stream open after saving, because its position, read on the next line, is
    // the length of the PNG.
    IMG_SavePNG_RW(surface, stream, 0);
    auto size = static_cast<std::size_t>(SDL_RWtell(stream));
    SDL_RWclose(stream);
    SDL_FreeSurface(surface);
    return std::string(buffer.data(), size);
}

::testing::AssertionResult Matches(Color expected, Color actual, int tolerance = 2)
{
    // Compares red, green and blue one by one, each within the tolerance; alpha is left out.
    auto near = [&](std::uint8_t a, std::uint8_t b) { return std::abs(int(a) - int(b)) <= tolerance; };
    if (near(expected.R8(), actual.R8()) && near(expected.G8(), actual.G8()) && near(expected.B8(), actual.B8()))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "expected rgb(" << int(expected.R8()) << ", " << int(expected.G8()) << ", " << int(expected.B8())
                                         << "), drawn rgb(" << int(actual.R8()) << ", " << int(actual.G8()) << ", " << int(actual.B8()) << ")";
}

// Starts a server just to be given a free port, then stops it, so that a connection to that port
// finds nobody listening.
int ClosedPort()
{
    LoopbackHttpServer probe([](const LoopbackRequest&) { return LoopbackReply {}; });
    int port = probe.Port();
    probe.Stop();
    return port;
}

// The whole 1280×800 picture is the map, at zoom 16 over a field.
class MapViewDrawTest : public ::testing::Test {
protected:
    MapViewDrawTest()
    {
        MapServices::Reset();
        auto* object = app.CreateAt("Map", { 0, 0, 1280, 800 });
        map = object->AddComponent<MapView>();
        output = object->AddComponent<MapRenderTexture>();
        map->SetZoom(16);
        map->SetPosition({ 121.03f, 14.55f });
    }

    Color Pixel(Vec2 at) const { return app.target.PixelAt(static_cast<int>(at.x), static_cast<int>(at.y)); }

    // A point of plain background: beside the meridian east of the centre and below
    // the parallel south of it, away from the labels, scale bar and attribution.
    Vec2 PlainPoint() const
    {
        double step = MapGrid::StepFor(map->Zoom(), map->Grid().minimumSpacing);
        // Rounds the longitude up and the latitude down to whole grid steps to find the next line
        // east and the next one south. With a step of 0.02, 121.03 gives 121.04 and 14.55 gives
        // 14.54. This repeats the coordinates set in the constructor, so the two must change
        // together.
        float meridian = map->PositionToScreen({ static_cast<float>(std::ceil(121.03 / step) * step), 14.55f }).x;
        float parallel = map->PositionToScreen({ 121.03f, static_cast<float>(std::floor(14.55 / step) * step) }).y;
        // Both offsets are 25 pixels, and tests rely on that: they subtract 25 again to land on
        // the meridian or the parallel.
        return { std::round(meridian) + 25, std::round(parallel) + 25 };
    }

    bool WaitForTiles(bool drawn)
    {
        auto result = app.driver.WaitUntil(
            [&] {
                auto& tiles = map->Tiles();
                // Before the first draw nothing is visible, and 0 drawn out of 0 visible would
                // look finished, so an empty view keeps waiting.
                if (tiles.VisibleCount() == 0 || tiles.PendingCount() > 0)
                    return false;
                // Success and failure are separate goals: with `drawn` false the wait ends when
                // every visible tile has been given up, not when some are merely late.
                return drawn ? tiles.DrawnCount() == tiles.VisibleCount() : tiles.MissingCount() == tiles.VisibleCount();
            },
            watchdogSeconds, Pace::RealTime, drawn ? "every tile drawn" : "every tile given up",
            [&] { return std::to_string(map->Tiles().DrawnCount()) + " drawn, " + std::to_string(map->Tiles().PendingCount()) + " pending"; });
        EXPECT_TRUE(result) << result.message;
        return result.ok;
    }

    HeadlessApp app;
    MapView* map { nullptr };
    MapRenderTexture* output { nullptr };
};

TEST_F(MapViewDrawTest, WithoutTilesTheMapDrawsItsBackgroundGridAndScaleBar)
{
    app.driver.RunFrames(2);
    Vec2 plain = PlainPoint();
    EXPECT_TRUE(Matches(map->Grid().backgroundColor, Pixel(plain)));
    // Going back 25 pixels in x reaches the meridian, and in y, on the next line, the parallel.
    EXPECT_TRUE(Matches(map->Grid().lineColor, Pixel({ plain.x - 25, plain.y })));
    EXPECT_TRUE(Matches(map->Grid().lineColor, Pixel({ plain.x, plain.y - 25 })));
    // The scale bar's dark line, 12 pixels in from the bottom-left corner.
    EXPECT_TRUE(Matches({ 0.08f, 0.09f, 0.10f, 1 }, Pixel({ 40, 800 - 12 - 3 }), 3));
}

TEST_F(MapViewDrawTest, WithoutTilesTheMapSaysSoInLabelsThatReadInDaylight)
{
    app.driver.RunFrames(2);
    EXPECT_TRUE(map->ShowsOfflineNotice());
    RecordingPainter painter;
    map->Draw(painter, { 0, 0, 1280, 800 }, 1);
    auto texts = painter.Of("text");
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts.back().text, MapOfflineNotice::text) << "drawn last, over everything else";
    for (const auto& text : texts) {
        EXPECT_GE(text.fontSize, 18) << text.text;
        // The grid's and the scale bar's labels stand in a halo; the notice on its backing.
        if (text.text != MapOfflineNotice::text) {
            EXPECT_GT(text.outlineWidth, 0) << text.text;
        }
    }

    // On the picture: a light backing at the top of the map with dark text on it.
    app.driver.RunFrames(1);
    // The notice is the last text drawn, and its origin is used to find the fill that lies under
    // it.
    Vec2 origin { texts.back().rect.x, texts.back().rect.y };
    Rect box { 0, 0, 0, 0 };
    // The background contains the notice's origin too, but it is 1280 wide, so the width test
    // leaves it out. Should several fills match, the last one drawn is kept.
    for (const auto& fill : painter.Of("fill"))
        if (fill.rect.Contains(origin) && fill.rect.width < 1280)
            box = fill.rect;
    ASSERT_GT(box.width, 0) << "no backing found under the notice";
    EXPECT_LT(box.y, 100) << "near the top";
    EXPECT_NEAR(box.Center().x, 640, 1);
    EXPECT_GT(Pixel({ box.x + 3, box.y + 3 }).R8(), 230) << "the backing is light";
    int dark = 0;
    // Walks one row of pixels through the middle of the backing and counts dark ones; more than 20
    // shows that letters were really painted there.
    for (float x = box.x; x < box.Right(); x += 1)
        dark += Pixel({ x, box.Center().y }).R8() < 80 ? 1 : 0;
    EXPECT_GT(dark, 20) << "dark text across the backing";
}

TEST_F(MapViewDrawTest, NoLabelIsDrawnUnderTheMapsOwnOverlays)
{
    app.driver.RunFrames(2);
    ASSERT_TRUE(map->ShowsOfflineNotice());
    // A waypoint whose label would fall under the notice at the top of the map.
    auto waypoint = std::make_shared<MapMarker>(map->ScreenToPosition({ 640, 48 }), SolidTexture(24, 24), MarkerAnchor::Center, 99);
    waypoint->label = "Rally";
    map->Markers().Add(waypoint);
    // Whichever place the map is at, labels of the grid near the bottom-left corner
    // would meet the scale bar at some latitude; try several.
    for (float latitude : { 14.55f, 14.5512f, 14.5525f, 14.5538f }) {
        map->SetPosition({ 121.03f, latitude });
        // Each new latitude moves the map under the marker, so the marker is put back at screen
        // point (640, 48) to keep its label in conflict with the notice.
        waypoint->position = map->ScreenToPosition({ 640, 48 });
        RecordingPainter painter;
        map->Draw(painter, { 0, 0, 1280, 800 }, 1);
        std::vector<Rect> overlays;
        // The limits drop the background and the lines that span the view, and the height above 8
        // drops thin strokes such as grid lines.
        for (const auto& fill : painter.Of("fill"))
            if (fill.rect.width < 1280 && fill.rect.height < 800 && fill.rect.height > 8)
                overlays.push_back(fill.rect); // the notice's backing
        const auto& metrics = FontMetrics::Current();
        bool rallyDrawn = false;
        for (const auto& text : painter.Of("text")) {
            // The overlays' own texts naturally lie on them and are not what is being tested.
            if (text.text == MapOfflineNotice::text || text.text == map->ScaleBar().Text())
                continue;
            rallyDrawn = rallyDrawn || text.text == "Rally";
            // The box is measured at the size recorded for this text, since labels of the grid and
            // of markers need not share one font size.
            Rect box { text.rect.x, text.rect.y, metrics.Measure(text.text, text.fontSize, FontStyle::Bold), metrics.LineHeight(text.fontSize, FontStyle::Bold) };
            for (const auto& overlay : overlays)
                EXPECT_FALSE(overlay.Overlaps(box)) << text.text << " under the notice at latitude " << latitude;
            EXPECT_FALSE(map->ScaleBar().Bounds(painter, map->Viewport()).Overlaps(box)) << text.text << " on the scale bar at latitude " << latitude;
        }
        // Leaving the label out would also avoid the overlap, so the test insists that it is still
        // drawn.
        EXPECT_TRUE(rallyDrawn) << "the label goes above its marker instead";
    }
}

TEST_F(MapViewDrawTest, FailedTilesLeaveTheBackgroundAndAreLoggedOncePerSource)
{
    // `listening` false points the map at a closed port, and `status` and `body` then play no
    // part. `logged` is the part of the message that tells a failed load from bytes that cannot be
    // read as a picture.
    struct Case {
        const char* what;
        int status;
        const char* body;
        bool listening;
        const char* logged;
    };
    const Case cases[] = {
        { "the server fails", 503, "", true, "cannot be loaded" },
        { "nothing listens", 0, "", false, "cannot be loaded" },
        { "the bytes are no picture", 200, "not a png", true, "are not pictures" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new capture for each case keeps one case's log lines out of the next one's count.
        LogCapture log;
        LoopbackHttpServer server([&](const LoopbackRequest&) {
            LoopbackReply reply;
            reply.status = c.status;
            reply.body = c.body;
            reply.headers = { { "Content-Type", "image/png" } };
            return reply;
        });
        std::string base = c.listening ? server.BaseUrl() : "http://127.0.0.1:" + std::to_string(ClosedPort());
        // A path of its own per case, since failures are logged once per source for
        // the whole run and a closed port may be one a server had before.
        static int source = 0;
        map->UseTileSource(TileSource(base + "/failing" + std::to_string(++source) + "/{z}/{x}/{y}.png"), nullptr);
        // WaitForTiles has already recorded the failure, so the remaining checks of this case are
        // skipped and the next case still runs.
        if (!WaitForTiles(false))
            continue;
        app.driver.RunFrames(1);
        EXPECT_TRUE(Matches(map->Grid().backgroundColor, Pixel(PlainPoint())));
        EXPECT_TRUE(map->ShowsOfflineNotice()) << "the map says why it is blank";
        // Many tiles fail at once, but the source must be reported in a single line: none would
        // hide the problem, and one per tile would flood the log.
        int lines = 0;
        for (const auto& line : log.Lines())
            if (line.text.starts_with("Map tiles from 127.0.0.1") && line.text.find(c.logged) != std::string::npos)
                ++lines;
        // The whole log goes into the failure message, so a wrong count can be understood without
        // running the test again.
        std::string all;
        for (const auto& line : log.Lines())
            all += line.text + "\n";
        EXPECT_EQ(1, lines) << "for " << map->Tiles().VisibleCount() << " tiles; logged:\n"
                            << all;
    }
}

TEST_F(MapViewDrawTest, ServedTilesCoverTheBackgroundWithTheirAttribution)
{
    // Declared before the server, because the handler refers to it by reference and the server
    // must be gone before the picture is.
    std::string png = SolidPng(200, 30, 40);
    LoopbackHttpServer server([&](const LoopbackRequest&) {
        LoopbackReply reply;
        reply.body = png;
        reply.headers = { { "Content-Type", "image/png" }, { "Cache-Control", "max-age=86400" } };
        return reply;
    });
    map->UseTileSource(TileSource(server.BaseUrl() + "/{z}/{x}/{y}.png", "© Test tiles"), nullptr);
    if (!WaitForTiles(true))
        return;
    app.driver.RunFrames(1);
    // Checked beside the grid lines, where the test without tiles finds plain background, so the
    // served colour here proves that a tile covers it.
    EXPECT_TRUE(Matches(Color::FromBytes(200, 30, 40), Pixel(PlainPoint()), 1));
    EXPECT_TRUE(Matches(Color::FromBytes(200, 30, 40), Pixel({ 640, 400 }), 1));
    EXPECT_FALSE(map->ShowsOfflineNotice());

    RecordingPainter painter;
    map->Draw(painter, { 0, 0, 1280, 800 }, 1);
    auto texts = painter.Of("text");
    ASSERT_FALSE(texts.empty());
    // With tiles there is no offline notice, and the attribution is now the last text drawn, over
    // the rest of the map.
    EXPECT_EQ("© Test tiles", texts.back().text);
}

TEST_F(MapViewDrawTest, OnlyTilesThatHideEverythingSaveDrawingTheBackground)
{
    // `background` says whether a fill of the whole view is expected. It may be skipped only when
    // the tiles hide every pixel.
    struct Case {
        const char* what;
        std::uint8_t alpha;
        int zoom;
        bool background;
    };
    const Case cases[] = {
        { "opaque tiles over the whole view", 255, 16, false },
        { "tiles that let the background through", 128, 16, true },
        { "a view reaching past the north end of the world", 255, 1, true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // An empty source takes the network out of the test; the pictures go directly into the
        // memory cache below.
        map->UseTileSource({}, nullptr);
        map->SetZoom(c.zoom);
        // At zoom 1 the world is two 256-pixel tiles high, 512 pixels, which cannot fill a view of
        // 800, so some background must show even with opaque tiles.
        map->SetPosition({ 121.03f, c.zoom == 1 ? 80.0f : 14.55f });
        auto png = std::make_shared<const std::string>(SolidPng(40, 160, 60, c.alpha));
        TileKey middle = WebMercator::TileAt(map->Position(), c.zoom);
        // Seven rows of nine tiles around the middle one reach at least 768 pixels up and down and
        // 1024 sideways, beyond the 400 and 640 that the view needs. Keys outside the world,
        // common at zoom 1, are skipped by IsValid.
        for (int dy = -3; dy <= 3; ++dy)
            for (int dx = -4; dx <= 4; ++dx)
                if (TileKey key { c.zoom, middle.x + dx, middle.y + dy }; key.IsValid())
                    map->Tiles().Memory().Put(key, png, TileCache::Clock::now() + std::chrono::hours(1));
        RecordingPainter painter;
        // Cached pictures may take more than one draw to appear, so drawing is repeated until
        // every visible tile is drawn, 30 times at most.
        for (int frame = 0; frame < 30; ++frame) {
            map->Draw(painter, { 0, 0, 1280, 800 }, 1);
            if (map->Tiles().VisibleCount() > 0 && map->Tiles().DrawnCount() == map->Tiles().VisibleCount())
                break;
        }
        ASSERT_GT(map->Tiles().VisibleCount(), 0);
        ASSERT_EQ(map->Tiles().VisibleCount(), map->Tiles().DrawnCount());
        // Earlier draws may have filled the background while tiles were still absent, so their
        // calls are thrown away and one settled frame is judged.
        painter.calls.clear();
        map->Draw(painter, { 0, 0, 1280, 800 }, 1);
        bool background = false;
        for (const auto& call : painter.Of("fill"))
            background = background || call.rect == Rect { 0, 0, 1280, 800 };
        EXPECT_EQ(c.background, background);
    }
}

TEST_F(MapViewDrawTest, TheOutputSwitchHidesTheMapAndRedrawsItWhenBackOn)
{
    app.driver.RunFrames(1);
    Vec2 plain = PlainPoint();
    // Taken before the switch goes off, so the check below covers the whole off and on cycle:
    // hiding must add no redraw and showing must add exactly one.
    auto redraws = map->RedrawCount();
    output->SetEnabled(false);
    app.driver.RunFrames(1);
    // With the output off, the host's own background shows where the map was.
    EXPECT_TRUE(Matches(app.host.background, Pixel(plain)));
    output->SetEnabled(true);
    // The count must already have risen here, before another frame runs, so switching on redraws
    // at once.
    EXPECT_EQ(redraws + 1, map->RedrawCount());
    app.driver.RunFrames(1);
    EXPECT_TRUE(Matches(map->Grid().backgroundColor, Pixel(plain)));
}

}
