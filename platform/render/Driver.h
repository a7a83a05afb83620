#pragma once
// Drives the application as a person would, for screen tests and scripted
// sessions: frames at a fixed step or paced in real time, taps, long presses,
// drags and pinches through the event system, typing into fields, the back key,
// reading labels, waiting with a watchdog, and screenshots.
//
// Only what a person can see is found: an object that is active, under no opacity
// group short of fully opaque (so nothing mid-fade, and nothing the layer pool
// keeps in its hidden container), and not wholly scrolled out of a list. Objects
// are named by name or by a path "A/B/C" whose names may each be at any depth
// below the one before: "teamAList/PlayerInfo" is a PlayerInfo somewhere under
// teamAList. Names are looked for first under the "search root first" (the top
// layer, once the shell sets the hook) and then in the whole scene, each in tree
// order.
//
// The waits succeed only once a person could act on what they wait for: it is
// visible, nothing else covers its centre, and it has stopped moving (no tween
// runs on it or on what holds it, and it stood where it is for a frame), so a tap
// that follows a wait reaches it without any sleep between them.
//
// Every step that can fail returns a DriverResult whose message says what was
// expected and what was found instead.
#include "platform/render/DriverResult.h"
#include "platform/scene/Geometry.h"
#include "platform/ui/Key.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace Platform {

class FrameHost;
class ViewObject;

enum class Pace {
    // Frames at the fixed step, as fast as the machine runs them.
    Simulated,
    // Frames paced at the target frame rate, stepping by real time, so that work
    // on other threads (the backend) finishes as it would for a person.
    RealTime,
};

enum class DragStart {
    // The finger moves as soon as it is down (pans a map, scrolls a list).
    AtOnce,
    // The finger is held for the long-press time first (picks up a map marker).
    AfterLongPress,
};

struct DragStyle {
    DragStart start { DragStart::AtOnce };
    // Where the finger goes down, in pixels from the object's centre.
    Vec2 from {};
};

class Driver {
public:
    using SearchRoot = std::function<ViewObject*()>;

    // The fingers the driver uses; the host's own touches are numbered elsewhere.
    static constexpr int fingerId = 0;
    static constexpr int secondFingerId = 100;

    explicit Driver(FrameHost& host);

    FrameHost& Host() const { return _host; }

    // The step of simulated frames; 1/60 s unless set.
    std::int64_t FixedStep() const { return _fixedStep; }
    void SetFixedStep(std::int64_t nanoseconds) { _fixedStep = nanoseconds > 0 ? nanoseconds : _fixedStep; }

    // Where names are looked for before the whole scene. A driver without its own
    // hook uses the default one (which the shell sets for the whole process).
    void SetSearchRootFirst(SearchRoot root) { _searchRoot = std::move(root); }
    static void SetDefaultSearchRootFirst(SearchRoot root);

    void RunFrames(int count);
    // Simulated frames until `seconds` of frame time have passed.
    void AdvanceSeconds(double seconds);
    // Paced frames for `seconds` of real time.
    void RunRealTime(double seconds);

    // Whether a person sees the object (see the top of this file).
    static bool IsVisible(const ViewObject& object);
    // Visible, uncovered at its centre and not in a transition; what is wrong
    // otherwise. Whether it has stopped moving takes two looks a frame apart.
    DriverResult Actionable(const ViewObject& object, std::string_view name) const;
    // The first visible object with this name or path, or nullptr.
    ViewObject* Find(std::string_view nameOrPath) const;

    // Pointer down and, a frame later, up at the centre of the object's rectangle.
    DriverResult Tap(std::string_view nameOrPath);
    // Taps the first visible label showing exactly `text` that a finger can reach
    // (the control it belongs to takes the tap), searched under `within` when given.
    DriverResult TapText(std::string_view text, std::string_view within = {});
    // Pointer down, held past the event system's long-press time, then up.
    DriverResult LongPress(std::string_view nameOrPath);
    // A finger down at the centre (or `style.from` off it), moved by `delta` pixels
    // evenly over `seconds` of simulated frames, then up.
    DriverResult Drag(std::string_view nameOrPath, Vec2 delta, double seconds = 0.25, DragStyle style = {});
    // Two fingers down on either side of the centre, moved apart (scale above 1) or
    // together until their distance has changed by `scale`, over `seconds`.
    DriverResult Pinch(std::string_view nameOrPath, float scale, double seconds = 0.25);
    // Focuses the text field and replaces its text as typing would: the field
    // filters it as it would typed text, and its change events are raised. The
    // field must be where a tap would reach it.
    DriverResult Type(std::string_view nameOrPath, std::string_view text);
    // The back key, then one frame so that it is seen.
    void PressBack();
    // A key as the keyboard gives it to the event system, then one frame.
    void PressKey(Key key, KeyModifier modifier = KeyModifier::None);

    // A text field's text, a label's text, or the first active label's under the
    // object; nothing when there is no such object or it shows no text.
    std::optional<std::string> ReadText(std::string_view nameOrPath) const;
    DriverResult ExpectText(std::string_view nameOrPath, std::string_view expected) const;

    // Runs frames until the condition holds, failing after `timeoutSeconds` (real or
    // simulated, as paced) with `what` and, when given, what `found` says.
    DriverResult WaitUntil(const std::function<bool()>& condition, double timeoutSeconds, Pace pace, std::string_view what,
        const std::function<std::string()>& found = {});
    // Until the object shows the text and a person could act on it (see the top).
    DriverResult WaitText(std::string_view nameOrPath, std::string_view expected, double timeoutSeconds = 10, Pace pace = Pace::RealTime);
    // Until the object is there and a person could act on it (see the top).
    DriverResult WaitObject(std::string_view nameOrPath, double timeoutSeconds = 10, Pace pace = Pace::RealTime);

    DriverResult Screenshot(const std::filesystem::path& file);

private:
    // The visible object and the centre of its rectangle, or a failure.
    DriverResult Locate(std::string_view nameOrPath, ViewObject*& object, Vec2& centre) const;
    // Whether a finger at `point` lands on the object (or a part of it, or what it
    // is a part of), or a failure that says what it lands on instead.
    DriverResult Reaches(const ViewObject& object, std::string_view name, Vec2 point) const;
    // Roots searched in order: the search root first, then the scene's roots.
    template <class Visit>
    void ForEachSearchRoot(Visit&& visit) const;
    void TapAt(Vec2 point);
    // Simulated frames for `seconds`; at least one.
    int FramesFor(double seconds) const;
    std::string DescribeText(std::string_view nameOrPath) const;
    // Waits until `ready` holds for the object found by the name and the object is
    // actionable and at rest, saying what stood in the way when it never was.
    DriverResult WaitActionable(const std::string& name, const std::function<bool(const ViewObject&)>& ready, double timeoutSeconds,
        Pace pace, const std::string& what);

    FrameHost& _host;
    std::int64_t _fixedStep { 16'666'667 };
    SearchRoot _searchRoot;
};

}
