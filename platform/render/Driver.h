#pragma once
// Drives the application as a person would, for screen tests and scripted
// sessions: frames at a fixed step or paced in real time, taps, long presses and
// drags through the event system, typing into fields, the back key, reading
// labels, waiting with a watchdog, and screenshots.
//
// Objects are named by name (the first active object with it) or by path "A/B/C".
// Names are looked for first under the "search root first" (the top layer, once
// the shell sets the hook) and then in the whole scene.
//
// Every step that can fail returns a DriverResult whose message says what was
// expected and what was found instead.
#include "platform/render/DriverResult.h"
#include "platform/scene/Geometry.h"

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

class Driver {
public:
    using SearchRoot = std::function<ViewObject*()>;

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

    // The active object with this name or path, or nullptr.
    ViewObject* Find(std::string_view nameOrPath) const;

    // Pointer down and, a frame later, up at the centre of the object's rectangle.
    DriverResult Tap(std::string_view nameOrPath);
    // Pointer down, held past the event system's long-press time, then up.
    DriverResult LongPress(std::string_view nameOrPath);
    // Pointer down at the centre, moved by `delta` in `steps` frames, then up.
    DriverResult Drag(std::string_view nameOrPath, Vec2 delta, int steps = 8);
    // Focuses the text field and replaces its text as typing would: the field
    // filters it as it would typed text, and its change events are raised.
    DriverResult Type(std::string_view nameOrPath, std::string_view text);
    // The back key, then one frame so that it is seen.
    void PressBack();

    // A text field's text, a label's text, or the first active label's under the
    // object; nothing when there is no such object or it shows no text.
    std::optional<std::string> ReadText(std::string_view nameOrPath) const;
    DriverResult ExpectText(std::string_view nameOrPath, std::string_view expected) const;

    // Runs frames until the condition holds, failing after `timeoutSeconds` (real or
    // simulated, as paced) with `what` and, when given, what `found` says.
    DriverResult WaitUntil(const std::function<bool()>& condition, double timeoutSeconds, Pace pace, std::string_view what,
        const std::function<std::string()>& found = {});
    DriverResult WaitText(std::string_view nameOrPath, std::string_view expected, double timeoutSeconds = 10, Pace pace = Pace::RealTime);
    DriverResult WaitObject(std::string_view nameOrPath, double timeoutSeconds = 10, Pace pace = Pace::RealTime);

    DriverResult Screenshot(const std::filesystem::path& file);

private:
    // The object and the centre of its rectangle, or a failure.
    DriverResult Locate(std::string_view nameOrPath, Vec2& centre) const;
    std::string DescribeText(std::string_view nameOrPath) const;

    FrameHost& _host;
    std::int64_t _fixedStep { 16'666'667 };
    SearchRoot _searchRoot;
    // Taps use their own finger so that they never mix with the mouse's.
    int _finger { 0 };
};

}
