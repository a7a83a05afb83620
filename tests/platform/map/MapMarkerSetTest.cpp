/*
 * Exercises a marker set on a fixed 800×600 viewport: drawing order, adding and removing, touch
 * hits, label placement and opacity. The helpers turn screen points into marker positions through
 * the same viewport that the tests later draw or hit-test with, so expected results can be written
 * as plain pixels. Hits are checked through the marker returned, and drawing through the calls
 * that a recording painter kept.
 */
#include "platform/map/MapMarkerSet.h"

#include "platform/core/Log.h"
#include "platform/map/MapViewport.h"
#include "platform/ui/FontMetrics.h"

#include "platform/map/MapTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace Platform;
using Platform::Testing::RecordingPainter;
using Platform::Testing::SolidTexture;

namespace {

using MarkerPointer = std::shared_ptr<MapMarker>;

// Built afresh with the same values on each call, so a marker placed through one copy lands on the
// same pixels when another copy is drawn or hit-tested. The middle of the view, (400, 300), stands
// for map position (0, 0).
MapViewport View()
{
    MapViewport view;
    view.rect = { 0, 0, 800, 600 };
    view.zoom = 18;
    // Near (0, 0), where float degrees hold positions to a small part of a pixel.
    view.centre = MapViewport::Normalize({ 0, 0 });
    return view;
}

// A marker whose anchor is at `screen` in View(), named by its label.
MarkerPointer MarkerAt(Vec2 screen, int size, MarkerAnchor anchor, int drawOrder, std::string name, bool handled = true)
{
    // The screen point is converted to a map position once, here. A test that changes the zoom
    // afterwards therefore sees the marker move on screen.
    auto marker = std::make_shared<MapMarker>(View().ScreenToPosition(screen), SolidTexture(size, size), anchor, drawOrder);
    marker->label = std::move(name);
    // An empty handler is enough to make a marker take touches; with `handled` false the touch
    // goes to whatever lies below.
    if (handled)
        marker->onClick = [](MapMarker&) {};
    return marker;
}

// Turns a draw list into names, so that a failed order check prints readable labels instead of
// addresses.
std::vector<std::string> Labels(const std::vector<MapMarker*>& list)
{
    std::vector<std::string> labels;
    for (const auto* marker : list)
        labels.push_back(marker->label);
    return labels;
}

TEST(MapMarkerSetTest, DrawsByDrawOrderThenInTheOrderAdded)
{
    MapMarkerSet set;
    std::vector<MarkerPointer> markers {
        MarkerAt({ 0, 0 }, 8, MarkerAnchor::Center, 100, "player 1"),
        MarkerAt({ 0, 0 }, 8, MarkerAnchor::Center, 99, "zone 1"),
        MarkerAt({ 0, 0 }, 8, MarkerAnchor::Center, 100, "player 2"),
        MarkerAt({ 0, 0 }, 8, MarkerAnchor::Center, 99, "zone 2"),
    };
    set.Add(markers);
    // Both zones (99) come before both players (100), and within one draw order the markers keep
    // the order they were added in, although the two kinds were added alternately.
    EXPECT_EQ((std::vector<std::string> { "zone 1", "zone 2", "player 1", "player 2" }), Labels(set.DrawList()));

    // Asking again sorts nothing; changing a draw order sorts once more.
    auto sorts = set.SortCount();
    set.DrawList();
    EXPECT_EQ(sorts, set.SortCount());
    // The draw order is written straight to the marker, with no call on the set, so the set has to
    // notice the change by itself when the list is next asked for.
    markers[0]->drawOrder = 98;
    EXPECT_EQ((std::vector<std::string> { "player 1", "zone 1", "zone 2", "player 2" }), Labels(set.DrawList()));
    EXPECT_EQ(sorts + 1, set.SortCount());
}

TEST(MapMarkerSetTest, RemoveAllKeepsMarkersUsableAndRemoveDisposes)
{
    LogCapture log;
    MapMarkerSet set;
    auto pending = MarkerAt({ 0, 0 }, 8, MarkerAnchor::Bottom, 100, "pending");
    pending->onLongPress = [](MapMarker&) {};
    auto other = MarkerAt({ 0, 0 }, 8, MarkerAnchor::Center, 99, "other");
    set.Add(pending);
    // Adding the same marker twice must leave one entry, which the count of 2 after the third call
    // proves.
    set.Add(pending);
    set.Add(other);
    EXPECT_EQ(2u, set.Count());

    // A live update takes every marker off and puts the one being edited back.
    set.RemoveAll();
    EXPECT_TRUE(set.Empty());
    EXPECT_FALSE(pending->InSet());
    set.Add(pending);
    EXPECT_TRUE(set.Contains(pending.get()));
    // The handler has to survive being taken off and put back, or an edited marker would stop
    // answering touches after a live update.
    EXPECT_TRUE(pending->onLongPress);

    // Unlike RemoveAll, Remove ends the marker's life: it drops the handlers and the texture even
    // though the test still holds a shared pointer to it.
    set.Remove(pending);
    EXPECT_TRUE(set.Empty());
    EXPECT_TRUE(pending->IsDisposed());
    EXPECT_FALSE(pending->HasHandlers());
    EXPECT_EQ(nullptr, pending->texture);
    // A disposed marker is refused with a warning and the set stays empty; it is not quietly added
    // without its picture.
    set.Add(pending);
    EXPECT_TRUE(set.Empty());
    EXPECT_TRUE(log.ContainsPrefix(LogLevel::Warning, "A map marker that was removed from the map cannot be added again"));

    // Removing what is not in the set changes nothing.
    set.Remove(other);
    // `other` left the set through RemoveAll, so Remove must not dispose it: the caller may still
    // want to add it again.
    EXPECT_FALSE(other->IsDisposed());
}

TEST(MapMarkerSetTest, DrawOrderAndAnchorsDecideWhichMarkerATouchHits)
{
    // Two 40-pixel pictures overlapping around (400, 300).
    struct Case {
        const char* what;
        MarkerAnchor lowerAnchor;
        int lowerOrder;
        int upperOrder;
        bool upperHandled;
        Vec2 touch;
        const char* expected; // label, or "" for none
    };
    // Distance to the picture's centre is compared first. A touch at x = 405 is 5 pixels from the
    // upper centre and 15 from the lower, so the upper wins even with the smaller draw order; at
    // 400 both are 10 away, and draw order, then order of adding, decides.
    const Case cases[] = {
        { "the nearer centre wins, on top", MarkerAnchor::Center, 99, 100, true, { 405, 300 }, "upper" },
        { "the nearer centre wins, below", MarkerAnchor::Center, 99, 100, true, { 395, 300 }, "lower" },
        { "the nearer centre wins over a higher draw order", MarkerAnchor::Center, 101, 100, true, { 405, 300 }, "upper" },
        { "equally near: the higher draw order, even when added first", MarkerAnchor::Center, 101, 100, true, { 400, 300 }, "lower" },
        { "equally near, equal orders: the one added last is on top", MarkerAnchor::Center, 100, 100, true, { 400, 300 }, "upper" },
        { "a marker without handlers lets the touch through", MarkerAnchor::Center, 99, 100, false, { 405, 300 }, "lower" },
        { "only the lower one is under the touch", MarkerAnchor::Center, 99, 100, true, { 385, 300 }, "lower" },
        // The lower marker is a pin standing on (390, 300): its picture is above it.
        { "a pin's picture is above its position", MarkerAnchor::Bottom, 99, 100, true, { 380, 285 }, "lower" },
        { "nothing of a pin is below its position", MarkerAnchor::Bottom, 99, 100, true, { 375, 315 }, "" },
        { "nowhere near", MarkerAnchor::Center, 99, 100, true, { 600, 100 }, "" },
    };
    for (const auto& c : cases) {
        MapMarkerSet set;
        set.Add(MarkerAt({ 390, 300 }, 40, c.lowerAnchor, c.lowerOrder, "lower"));
        set.Add(MarkerAt({ 410, 300 }, 40, MarkerAnchor::Center, c.upperOrder, "upper", c.upperHandled));
        // A minimum size of 0 turns off the growing of small markers, so the pictures' own
        // 40-pixel edges decide what is touched.
        auto hit = set.HitTest(View(), c.touch, 0);
        // No hit becomes an empty string, the same value that the cases use for none.
        EXPECT_EQ(std::string(c.expected), hit ? hit->label : std::string()) << c.what;
    }
}

TEST(MapMarkerSetTest, SmallMarkersAreGrownToAFingersSize)
{
    MapMarkerSet set;
    auto small = MarkerAt({ 400, 300 }, 10, MarkerAnchor::Center, 0, "small");
    // Scale counts towards the touch area: the 10-pixel picture becomes 5 pixels wide and reaches
    // 2.5 pixels from its centre, so a touch 12 pixels away misses it.
    small->scale = 0.5f;
    set.Add(small);
    EXPECT_EQ(nullptr, set.HitTest(View(), { 412, 300 }, 0));
    // Grown to 40 pixels, the area reaches 20 pixels each way: 12 pixels away is a hit, and 22, on
    // the next line, is a miss.
    EXPECT_EQ(small, set.HitTest(View(), { 412, 300 }, 40));
    EXPECT_EQ(nullptr, set.HitTest(View(), { 422, 300 }, 40));
}

TEST(MapMarkerSetTest, DrawsVisiblePicturesThenOutlinedLabelsOfOneSize)
{
    MapMarkerSet set;
    auto waypoint = MarkerAt({ 400, 300 }, 64, MarkerAnchor::Bottom, 99, "Ammo");
    waypoint->scale = 0.5f;
    // The empty label makes this marker draw a picture but no text, so the first text recorded has
    // to be the waypoint's.
    auto player = MarkerAt({ 410, 290 }, 20, MarkerAnchor::Center, 100, "");
    auto away = MarkerAt({ 5000, 300 }, 20, MarkerAnchor::Center, 100, "far away");
    set.Add(waypoint);
    set.Add(player);
    set.Add(away);

    MapMarkerSet::LabelStyle style;
    for (int zoom : { 18, 12 }) {
        MapViewport view = View();
        RecordingPainter painter;
        if (zoom != 18) {
            // Zooming out brings every marker together, the far one too.
            view.zoom = zoom;
        }
        set.Draw(painter, view, 1, style);
        auto pictures = painter.Of("texture");
        auto texts = painter.Of("text");
        // At zoom 18 the marker at x = 5000 is out of sight and its picture is skipped, which
        // leaves two; at zoom 12 all three are drawn.
        ASSERT_EQ(zoom == 18 ? 2u : 3u, pictures.size()) << "zoom " << zoom;
        // Labels come after every picture, so no marker covers one.
        auto lastPicture = std::find_if(painter.calls.rbegin(), painter.calls.rend(), [](const auto& call) { return call.kind == "texture"; });
        auto firstText = std::find_if(painter.calls.begin(), painter.calls.end(), [](const auto& call) { return call.kind == "text"; });
        // Both sides are indexes into the recorded calls. The distance from a reverse iterator to
        // rend() is one more than its forward index, hence the subtraction.
        EXPECT_GT(std::distance(painter.calls.begin(), firstText), std::distance(lastPicture, painter.calls.rend()) - 1);
        ASSERT_FALSE(texts.empty());
        EXPECT_EQ("Ammo", texts[0].text);
        EXPECT_EQ(style.fontSize, texts[0].fontSize) << "labels keep their size at every zoom";
        EXPECT_GT(texts[0].outlineWidth, 0) << "labels are outlined";
        if (zoom == 18) {
            // The pin's 32×32 picture stands on its position; its label hangs below.
            EXPECT_EQ((Rect { 384, 268, 32, 32 }), pictures[0].rect);
            // The picture ends at y = 300, so the label starts about 2 pixels below it.
            EXPECT_NEAR(302, texts[0].rect.y, 0.5f);
        }
    }
}

TEST(MapMarkerSetTest, LabelsNameOnlyMarkersInSightAndStayWhole)
{
    MapMarkerSet::LabelStyle style;
    const FontMetrics& metrics = FontMetrics::Current();
    float lineHeight = metrics.LineHeight(style.fontSize, FontStyle::Bold);
    struct Case {
        const char* what;
        Vec2 at;
        bool drawn;
    };
    // The picture decides whether a marker is in sight. At y = -12 it spans -22 to -2, wholly
    // above the view, so its label is dropped although part of it would show; at x = 796 it spans
    // 786 to 806 and the label is due.
    const Case cases[] = {
        { "above the top edge, its label hanging into the view", { 400, -12 }, false },
        { "beyond the right edge", { 820, 300 }, false },
        { "at the right edge", { 796, 300 }, true },
        { "at the left edge", { 2, 300 }, true },
        { "at the bottom edge", { 400, 596 }, true },
        { "in the middle", { 400, 300 }, true },
    };
    for (const auto& c : cases) {
        MapMarkerSet set;
        set.Add(MarkerAt(c.at, 20, MarkerAnchor::Center, 99, "Base A"));
        RecordingPainter painter;
        set.Draw(painter, View(), 1, style);
        auto texts = painter.Of("text");
        ASSERT_EQ(texts.size(), c.drawn ? 1u : 0u) << c.what;
        if (!c.drawn)
            continue;
        // A label that is drawn may have to be shifted from its usual place under the picture: at
        // y = 596 the picture already reaches past the bottom edge, yet the text must fit whole.
        Rect label { texts[0].rect.x, texts[0].rect.y, metrics.Measure("Base A", style.fontSize, FontStyle::Bold), lineHeight };
        EXPECT_GE(label.x, 0) << c.what;
        EXPECT_LE(label.Right(), 800) << c.what;
        EXPECT_GE(label.y, 0) << c.what;
        EXPECT_LE(label.Bottom(), 600) << c.what;
    }
}

TEST(MapMarkerSetTest, AFadedMarkerFadesItsPictureAndLabelButNotItsBadge)
{
    MapMarkerSet set;
    auto faded = MarkerAt({ 400, 300 }, 20, MarkerAnchor::Center, 100, "Kim");
    faded->opacity = 0.4f;
    faded->badge = SolidTexture(10, 10);
    auto plain = MarkerAt({ 450, 300 }, 20, MarkerAnchor::Center, 100, "Lee");
    set.Add(faded);
    set.Add(plain);
    RecordingPainter painter;
    // The half opacity given to the whole drawing multiplies with the marker's own 0.4, which
    // gives the 0.2 expected for the faded picture.
    set.Draw(painter, View(), 0.5f, MapMarkerSet::LabelStyle {});
    auto pictures = painter.Of("texture");
    auto texts = painter.Of("text");
    ASSERT_EQ(pictures.size(), 3u) << "two pictures and one badge";
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_FLOAT_EQ(pictures[0].color.a, 0.2f);
    // The badge follows its own marker's picture directly, before the next marker's, so a later
    // marker can cover it.
    EXPECT_EQ(pictures[1].texture, faded->badge.get());
    EXPECT_FLOAT_EQ(pictures[1].color.a, 0.5f) << "the badge is not faded with its marker";
    // The picture spans x 390 to 410 and y 290 to 310. The 10-pixel badge sticks out 3 pixels past
    // its right and top edges.
    EXPECT_EQ(pictures[1].rect, (Rect { 403, 287, 10, 10 })) << "over the picture's top right corner";
    EXPECT_FLOAT_EQ(pictures[2].color.a, 0.5f);
    EXPECT_LT(texts[0].color.a, texts[1].color.a);
    // The two labels are compared with each other because the label style's colour may bring an
    // alpha of its own; the ratio holds whatever that is.
    EXPECT_FLOAT_EQ(texts[0].color.a, texts[1].color.a * 0.4f);
}

}
