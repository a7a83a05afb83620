/*
 * Checks how touches become presses, long presses, pans, pinches and marker drags on a live map.
 * Map listeners and marker handlers append a short phrase to record, and tests compare the whole
 * list, so a missing, extra or misplaced callback fails. Input goes through the event system and
 * takes effect in the frames run after it, which is why tests alternate pointer calls with
 * Frame().
 */
#include "platform/map/MapTouchControl.h"

#include "platform/map/MapTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace Platform;
using Platform::Testing::MapSceneTest;
using Platform::Testing::SolidTexture;

namespace {

class MapTouchControlTest : public MapSceneTest {
protected:
    MapTouchControlTest()
    {
        // The listeners capture this and write to record, so they depend on the fixture staying
        // where it is.
        control().onMapPress.AddListener([this] { record.push_back("map press"); });
        control().onMapLongPress.AddListener([this] { record.push_back("map long press"); });
        Frame();
    }

    MapTouchControl& control() { return map->TouchControl(); }

    // A 48-pixel marker centred on the screen point, recording its handlers.
    std::shared_ptr<MapMarker> AddMarker(Vec2 screen, const std::string& name)
    {
        auto marker = std::make_shared<MapMarker>(map->ScreenToPosition(screen), SolidTexture(48, 48), MarkerAnchor::Center, 100);
        // The name is captured by value because the handlers outlive this call.
        marker->onClick = [this, name](MapMarker&) { record.push_back(name + " click"); };
        marker->onLongPress = [this, name](MapMarker&) { record.push_back(name + " long press"); };
        marker->onRelease = [this, name](MapMarker&) { record.push_back(name + " release"); };
        map->Markers().Add(marker);
        return marker;
    }

    std::vector<std::string> record;
};

using Record = std::vector<std::string>;

TEST_F(MapTouchControlTest, TapsGoToTheMarkerHitOrToTheMap)
{
    AddMarker({ 400, 300 }, "zone");
    Tap({ 405, 296 });
    // Release is reported before click, and the touch at (405, 296) is well inside the 48-pixel
    // marker around (400, 300).
    EXPECT_EQ((Record { "zone release", "zone click" }), record) << "a tap on a marker is not a map press";
    record.clear();
    Tap({ 800, 500 });
    EXPECT_EQ((Record { "map press" }), record);
    EXPECT_EQ((Vec2 { 800, 500 }), control().PointerScreenPosition());
    EXPECT_EQ(map->ScreenToPosition({ 800, 500 }), control().PointerCoordinates());
}

TEST_F(MapTouchControlTest, AHoldIsALongPressNotAPress)
{
    AddMarker({ 400, 300 }, "zone");
    Hold({ 800, 500 });
    EXPECT_EQ((Record { "map long press" }), record);
    record.clear();
    Hold({ 400, 300 });
    // The long press fires while the finger is still down and the release when it lifts; no click
    // follows.
    EXPECT_EQ((Record { "zone long press", "zone release" }), record);
}

TEST_F(MapTouchControlTest, ADragPansOnlyWhileUserControlIsAllowed)
{
    Vec2 place = map->Position();
    events.PointerDown(0, Centre());
    Frame();
    // This first move is long enough to turn the touch into a drag, which isMapDrag then shows.
    events.PointerMove(0, Centre() + Vec2 { 60, 20 });
    Frame();
    EXPECT_TRUE(control().isMapDrag);
    events.PointerMove(0, Centre() + Vec2 { 150, -40 });
    Frame();
    events.PointerUp(0, Centre() + Vec2 { 150, -40 });
    Frame();
    EXPECT_FALSE(control().isMapDrag);
    // The place that was in the middle must end under the finger, at (600 + 150, 350 − 40) = (750,
    // 310), so the distance covered before the drag was recognised counts too.
    Vec2 moved = map->PositionToScreen(place);
    EXPECT_NEAR(Centre().x + 150, moved.x, 0.5f);
    EXPECT_NEAR(Centre().y - 40, moved.y, 0.5f);
    EXPECT_EQ((Record { "map press" }), record) << "a pan counts as touching the map once";

    record.clear();
    // Locking stops the pan but not the touch itself, which is still reported as a map press.
    control().allowUserControl = false;
    Vec2 locked = map->Position();
    Drag(Centre(), Centre() + Vec2 { -200, 90 });
    EXPECT_EQ(locked, map->Position());
    EXPECT_FALSE(control().isMapDrag);
    EXPECT_EQ((Record { "map press" }), record);
}

TEST_F(MapTouchControlTest, ADraggedMarkerFollowsTheFingerUntilRelease)
{
    auto marker = AddMarker({ 400, 300 }, "waypoint");
    // Replaces the recording handler, so "waypoint long press" does not appear. shared_from_this()
    // needs a marker owned by a shared pointer, as AddMarker() makes it. Clearing isMapDrag leaves
    // the movement to the marker alone.
    marker->onLongPress = [this](MapMarker& pressed) {
        record.push_back("pick up");
        control().SetDraggedMarker(pressed.shared_from_this());
        control().isMapDrag = false;
    };
    Vec2 view = map->Position();
    // Held slightly off the marker's centre; it keeps that offset from the finger.
    Vec2 finger { 410, 305 };
    events.PointerDown(0, finger);
    // 45 frames are 0.75 seconds, enough for the long press to fire and pick the marker up.
    Frames(45);
    ASSERT_EQ(marker.get(), control().DraggedMarker());
    // Small moves below the drag threshold move it too.
    events.PointerMove(0, finger + Vec2 { 4, 0 });
    Frame();
    // Float degrees hold a position to about 1.4 pixels east–west at zoom 18 here.
    EXPECT_NEAR(404, map->PositionToScreen(marker->position).x, 1.5f);
    events.PointerMove(0, finger + Vec2 { 60, -30 });
    Frame();
    events.PointerMove(0, finger + Vec2 { 120, -80 });
    Frame();
    Vec2 onScreen = map->PositionToScreen(marker->position);
    // The marker moves by the finger's total offset from where it was held: 400 + 120 = 520 and
    // 300 − 80 = 220. Were it to jump to the finger, it would be at (530, 225).
    EXPECT_NEAR(520, onScreen.x, 1.5f);
    EXPECT_NEAR(220, onScreen.y, 0.5f);
    EXPECT_EQ(view, map->Position()) << "the map does not pan under a dragged marker";
    events.PointerUp(0, finger + Vec2 { 120, -80 });
    Frame();
    EXPECT_EQ(nullptr, control().DraggedMarker());
    // A drag that began as a long press ends in a release, with neither a click nor a map press.
    EXPECT_EQ((Record { "pick up", "waypoint release" }), record);

    // Afterwards a drag pans the map and leaves the marker where it was put.
    Vec2 dropped = marker->position;
    Drag({ 900, 500 }, { 800, 500 });
    EXPECT_EQ(dropped, marker->position);
    EXPECT_NE(view, map->Position());
}

TEST_F(MapTouchControlTest, PinchAndWheelZoomOnlyWhileZoomIsAllowed)
{
    // Two fingers spread from 100 to 240 pixels apart.
    auto pinch = [this] {
        events.PointerDown(1, { 550, 350 });
        events.PointerDown(2, { 650, 350 });
        Frame();
        // Seven steps of 10 pixels take the fingers to 480 and 720. The gap grows 2.4 times, past
        // one doubling but short of two, so the map goes in one level, from 18 to 19.
        for (int step = 1; step <= 7; ++step) {
            events.PointerMove(1, { 550.0f - 10 * step, 350 });
            events.PointerMove(2, { 650.0f + 10 * step, 350 });
            Frame();
        }
        events.PointerUp(1, { 480, 350 });
        events.PointerUp(2, { 720, 350 });
        Frame();
    };
    pinch();
    EXPECT_EQ(19, map->Zoom());
    // Read before the wheel turns, so that the same place can be looked up after the zoom changes.
    Vec2 place = map->ScreenToPosition({ 300, 200 });
    events.Wheel({ 300, 200 }, { 0, -1 });
    Frame();
    EXPECT_EQ(18, map->Zoom());
    // Within the 1.4 pixels float degrees hold a place to here.
    EXPECT_NEAR(300, map->PositionToScreen(place).x, 1.5f) << "the wheel zooms about the pointer";

    control().allowZoom = false;
    // The map is at 18 already, so either gesture getting through would show as another zoom.
    pinch();
    events.Wheel({ 300, 200 }, { 0, 3 });
    Frame();
    EXPECT_EQ(18, map->Zoom());
}

TEST_F(MapTouchControlTest, TwoFingersMakeNeitherTapNorLongPress)
{
    AddMarker({ 400, 300 }, "zone");
    events.PointerDown(1, { 400, 300 });
    Frame();
    events.PointerDown(2, { 700, 300 });
    Frame();
    EXPECT_EQ(2, control().FingerCount());
    // Long enough for a long press had there been one finger. The second finger rules it out, and
    // rules out the click when both lift.
    Frames(50);
    events.PointerUp(2, { 700, 300 });
    Frame();
    events.PointerUp(1, { 400, 300 });
    Frame();
    // The marker first touched still gets its release, so a handler that began something on the
    // press can end it.
    EXPECT_EQ((Record { "zone release" }), record);
    EXPECT_EQ(0, control().FingerCount());
}

TEST_F(MapTouchControlTest, AMarkerRemovedByItsOwnHandlerIsSafe)
{
    auto marker = AddMarker({ 400, 300 }, "zone");
    marker->onClick = [this](MapMarker& tapped) {
        // Remove() drops the marker's handlers while this one is running, and the next statement
        // still uses the captured this. The running handler must therefore outlive the field it
        // came from.
        map->Markers().Remove(&tapped);
        record.push_back("removed");
    };
    Tap({ 400, 300 });
    EXPECT_EQ((Record { "zone release", "removed" }), record);
    EXPECT_TRUE(marker->IsDisposed());
    // A marker taken off the map no longer answers touches.
    record.clear();
    auto other = AddMarker({ 600, 300 }, "other");
    // Takes the marker off without disposing of it. It keeps its handlers, so only its absence
    // from the set sends the tap to the map.
    map->Markers().RemoveAll();
    Tap({ 600, 300 });
    EXPECT_EQ((Record { "map press" }), record);
}

TEST_F(MapTouchControlTest, ATouchLostWhileTheMapWasHiddenDoesNotSpoilTheNext)
{
    events.PointerDown(3, { 500, 300 });
    Frame();
    // The map is inactive when the finger lifts, so the release passes it by. If finger 3 were
    // still counted afterwards, the tap would be a second finger and give no map press.
    object->SetActive(false);
    events.PointerUp(3, { 500, 300 });
    Frame();
    object->SetActive(true);
    Frame();
    // Touches get new finger ids; the lost one must not make this one a pinch.
    Tap({ 800, 500 }, 4);
    EXPECT_EQ((Record { "map press" }), record);
}

}
