/*
 * Finds objects by name in the live scene tree and acts on them by sending pointer, key and text
 * input to the host, then running frames so that the application responds. A gesture on a named
 * object first has to pass Find and Reaches, often joined in Locate, and sends nothing when either
 * fails; after that it alternates events with frames of _fixedStep. What a check found holds only
 * until the next frame runs, since frames may change the tree. Waits work the other way round:
 * WaitUntil runs frames and asks its condition again, and WaitActionable supplies a condition that
 * remembers the previous look. The host is held by reference and must outlive the driver.
 */
#include "platform/render/Driver.h"

#include "platform/core/Application.h"
#include "platform/core/Time.h"
#include "platform/render/FrameHost.h"
#include "platform/scene/Scene.h"
#include "platform/tween/Tween.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/OpacityGroup.h"
#include "platform/ui/ScrollList.h"
#include "platform/ui/Text.h"
#include "platform/ui/TextField.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <vector>

namespace Platform {
namespace {
// A fade that has ended leaves its group at exactly 1; this allows for rounding.
constexpr float fullyOpaque = 0.999f;

Driver::SearchRoot& DefaultSearchRoot()
{
    // Built on first use, so a hook can be set from another static initialiser without depending
    // on initialisation order.
    static Driver::SearchRoot root;
    return root;
}

std::string Quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

std::string Number(double number)
{
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%g", number);
    return buffer;
}

// The names of a path, without empty or "." steps.
std::vector<std::string_view> PathNames(std::string_view path)
{
    // The views point into `path`, so the caller's text must outlive the returned names.
    std::vector<std::string_view> names;
    std::size_t start = 0;
    // The bound includes path.size() so that the last name is handled like the others: with no
    // further "/", `end` becomes the size and `start` then passes it. "/A//./B" yields A and B,
    // and a trailing "/" yields only an empty step, which is dropped.
    while (start <= path.size()) {
        std::size_t end = std::min(path.find('/', start), path.size());
        std::string_view name = path.substr(start, end - start);
        if (!name.empty() && name != ".")
            names.push_back(name);
        start = end + 1;
    }
    return names;
}

// Whether the names before the last stand, in order, among the object's ancestors
// up to `top` (included). Taking the nearest ancestor for each name, from the last
// name up, finds an order whenever one exists.
bool AncestorsMatch(const ViewObject& object, const std::vector<std::string_view>& names, const ViewObject* top)
{
    // Counts the names still to be matched above the object; the caller has already compared the
    // last one. `names` must not be empty, or the subtraction would wrap round.
    std::size_t pending = names.size() - 1;
    // The object is itself the limit, so there is no ancestor left to match and only a one-name
    // path can succeed.
    if (&object == top)
        return pending == 0;
    // For "A/B/C" `pending` starts at 2: the nearest ancestor called B lowers it to 1, and an A
    // anywhere above that B lowers it to 0. With a null `top` the climb goes on to the scene root.
    for (const ViewObject* at = object.Parent(); at && pending > 0; at = at->Parent()) {
        if (at->Name() == names[pending - 1])
            --pending;
        if (at == top)
            break;
    }
    return pending == 0;
}

// The comparisons are strict, so rectangles that only share an edge do not overlap: a row starting
// at y 100 is outside a list whose bottom is 100.
bool Overlaps(const Rect& a, const Rect& b) { return a.x < b.Right() && b.x < a.Right() && a.y < b.Bottom() && b.y < a.Bottom(); }

// Tree order, skipping what is inactive or going away; `visit` returns true to stop.
template <class Visit>
bool Walk(ViewObject& object, Visit& visit)
{
    // Returning here skips the whole subtree, so a child needs only its own flags tested. False
    // means "go on", and the search continues with the next sibling.
    if (!object.ActiveSelf() || object.DestroyPending())
        return false;
    if (visit(object))
        return true;
    for (auto& child : object.Children())
        if (Walk(*child, visit))
            return true;
    return false;
}

// Looks at the object first and then depth first through its active children, so a disabled label
// on the object gives way to one beneath it. The result may be a label whose text is empty.
const Text* ShownLabel(const ViewObject& object)
{
    if (auto* label = object.GetComponent<Text>(); label && label->Enabled())
        return label;
    for (auto& child : object.Children()) {
        if (!child->ActiveSelf())
            continue;
        if (auto* found = ShownLabel(*child))
            return found;
    }
    return nullptr;
}
}

Driver::Driver(FrameHost& host)
    : _host(host) { }

// Replaces the hook for the whole process. It is looked up at each search, so existing drivers
// without a hook of their own follow the change, and an empty function turns it off.
void Driver::SetDefaultSearchRootFirst(SearchRoot root) { DefaultSearchRoot() = std::move(root); }

void Driver::RunFrames(int count)
{
    for (int i = 0; i < count; ++i)
        _host.RunFrame(_fixedStep);
}

void Driver::AdvanceSeconds(double seconds)
{
    // The end is fixed once from the frame clock and whole steps are run until it is reached, so
    // the time may overshoot by part of a step. Zero or negative seconds run no frame.
    std::int64_t until = Time::NowNanoseconds() + Time::SecondsToNanoseconds(seconds);
    while (Time::NowNanoseconds() < until)
        _host.RunFrame(_fixedStep);
}

void Driver::RunRealTime(double seconds) { _host.RunPaced(seconds); }

int Driver::FramesFor(double seconds) const
{
    // Rounding matters because the step is not exactly 1/60 s: 0.25 s is 250,000,000 / 16,666,667,
    // just under 15, which truncation would turn into 14. The clamp keeps the count within int and
    // at least 1, so callers can divide by it.
    double frames = std::round(static_cast<double>(Time::SecondsToNanoseconds(std::max(0.0, seconds))) / static_cast<double>(_fixedStep));
    return static_cast<int>(std::clamp(frames, 1.0, 1e6));
}

bool Driver::IsVisible(const ViewObject& object)
{
    if (!object.ActiveInHierarchy())
        return false;
    // Destruction may be pending on an ancestor only, and that takes this object away as well, so
    // the whole chain is checked.
    for (const ViewObject* at = &object; at; at = at->Parent())
        if (at->DestroyPending())
            return false;
    if (OpacityGroup::EffectOn(object).alpha < fullyOpaque)
        return false;
    // A row scrolled wholly out of its list is not seen; an object without area
    // (a container) is judged by what it holds, so it passes here.
    Rect rect = object.WorldRect();
    if (rect.width <= 0 || rect.height <= 0)
        return true;
    // Each enclosing list is tested, not just the nearest, because an outer list can scroll an
    // inner one out of sight. A disabled list hides nothing.
    for (const ViewObject* at = object.Parent(); at; at = at->Parent())
        if (auto* list = at->GetComponent<ScrollList>(); list && list->Enabled() && !Overlaps(rect, at->WorldRect()))
            return false;
    return true;
}

template <class Visit>
void Driver::ForEachSearchRoot(Visit&& visit) const
{
    // The driver's own hook replaces the default one rather than adding to it; when neither is
    // set, the search starts with the scene's roots.
    const SearchRoot& hook = _searchRoot ? _searchRoot : DefaultSearchRoot();
    ViewObject* first = hook ? hook() : nullptr;
    // This root may sit deep in the scene, and Walk tests only the flags from its starting object
    // down, so inactive ancestors have to be ruled out here. Passing it as `top` stops a path from
    // matching names above it.
    if (first && first->ActiveInHierarchy() && visit(*first, static_cast<const ViewObject*>(first)))
        return;
    // The scene pass covers the first root's subtree again, now with no upper limit, so a path
    // that begins above that root can still match.
    for (auto& root : _host.GetScene().Roots())
        if (visit(*root, static_cast<const ViewObject*>(nullptr)))
            return;
}

ViewObject* Driver::Find(std::string_view nameOrPath) const
{
    auto names = PathNames(nameOrPath);
    // An empty path, or one such as "/" or ".", names nothing; names.back() and AncestorsMatch
    // both need at least one name.
    if (names.empty())
        return nullptr;
    ViewObject* found = nullptr;
    ForEachSearchRoot([&](ViewObject& root, const ViewObject* top) {
        auto match = [&](ViewObject& object) {
            // The cheap name comparison comes first and the visibility test last. An invisible
            // match does not end the walk, so a later visible object of the same name is still
            // found.
            if (object.Name() != names.back() || !AncestorsMatch(object, names, top) || !IsVisible(object))
                return false;
            found = &object;
            return true;
        };
        return Walk(root, match);
    });
    return found;
}

DriverResult Driver::Reaches(const ViewObject& object, std::string_view name, Vec2 point) const
{
    // A person's finger lands on whatever is on top; say so when that is not the object.
    const ViewObject* hit = _host.Events().Raycast(point);
    std::string where = point == object.WorldRect().Center() ? "at its centre" : "where the finger goes down";
    if (!hit)
        return DriverResult::Failure(Quoted(name) + " takes no touches " + where + " (nothing there catches them)");
    // What is hit may be the object, a part of it, or what it is a part of (a
    // button under its label); anything else covers it.
    if (hit != &object && !hit->IsDescendantOf(&object) && !object.IsDescendantOf(hit))
        return DriverResult::Failure(Quoted(name) + " is covered " + where + " by " + Quoted(hit->Path()));
    return DriverResult::Success();
}

DriverResult Driver::Actionable(const ViewObject& object, std::string_view name) const
{
    if (!IsVisible(object))
        return DriverResult::Failure(Quoted(name) + " is not visible");
    // A tween on an ancestor or on one of its components can carry this object along, so the check
    // climbs to the root and the message names the level that moves.
    for (const ViewObject* at = &object; at; at = at->Parent()) {
        bool moving = Tween::IsTweening(*at);
        for (const auto& component : at->Components())
            moving = moving || Tween::IsTweening(*component);
        if (moving)
            return DriverResult::Failure(Quoted(name) + " is in a transition (" + Quoted(at->Path()) + " is moving)");
    }
    // A side menu waiting beyond the screen's edge is not there for a finger.
    Vec2 centre = object.WorldRect().Center();
    if (!_host.GetScene().ScreenRect().Contains(centre))
        return DriverResult::Failure(Quoted(name) + " lies off the screen");
    // A label over nothing that takes touches is covered by nothing; anything else
    // must be what a finger at its centre lands on.
    if (!_host.Events().Raycast(centre))
        return DriverResult::Success();
    return Reaches(object, name, centre);
}

DriverResult Driver::WaitActionable(const std::string& name, const std::function<bool(const ViewObject&)>& ready, double timeoutSeconds,
    Pace pace, const std::string& what)
{
    // Kept between calls of the condition. `last` is only compared, never dereferenced, because
    // the object may have been destroyed in the frame between.
    const ViewObject* last = nullptr;
    Rect lastRect {};
    std::string blocked;
    auto condition = [&] {
        const ViewObject* object = Find(name);
        // The first look has nothing to compare with, so the wait needs at least two looks with a
        // frame between them, even for an object already at rest.
        bool still = object && object == last && object->WorldRect() == lastRect;
        // Updated before `ready` is asked, so an object that stood still while its text was wrong
        // can pass on the very look at which the text becomes right.
        last = object;
        lastRect = object ? object->WorldRect() : Rect {};
        if (!object || !ready(*object)) {
            // Clearing this drops an obstacle noted on an earlier look, so that a timeout
            // describes the text shown instead.
            blocked.clear();
            return false;
        }
        DriverResult actionable = Actionable(*object, name);
        blocked = actionable ? (still ? "" : Quoted(name) + " is still moving") : actionable.message;
        return actionable.ok && still;
    };
    return WaitUntil(condition, timeoutSeconds, pace, what, [&] { return blocked.empty() ? DescribeText(name) : blocked; });
}

DriverResult Driver::Locate(std::string_view nameOrPath, ViewObject*& object, Vec2& centre) const
{
    // `object` and `centre` are filled in even when Reaches then fails; callers use them only on
    // success.
    object = Find(nameOrPath);
    if (!object)
        return DriverResult::Failure("no visible object " + Quoted(nameOrPath));
    centre = object->WorldRect().Center();
    return Reaches(*object, nameOrPath, centre);
}

void Driver::TapAt(Vec2 point)
{
    // A frame runs after each event, so the application sees the finger down before it lifts, and
    // has handled the release by the time this returns.
    _host.Events().PointerDown(fingerId, point);
    RunFrames(1);
    _host.Events().PointerUp(fingerId, point);
    RunFrames(1);
}

DriverResult Driver::Tap(std::string_view nameOrPath)
{
    ViewObject* object = nullptr;
    Vec2 centre;
    if (auto located = Locate(nameOrPath, object, centre); !located)
        return located;
    TapAt(centre);
    return DriverResult::Success();
}

DriverResult Driver::TapText(std::string_view text, std::string_view within)
{
    const ViewObject* scope = nullptr;
    if (!within.empty() && !(scope = Find(within)))
        return DriverResult::Failure("no visible object " + Quoted(within));
    // Several labels may show the same text. An unreachable one does not end the search, but the
    // first refusal is kept to explain a failure if none can be tapped.
    std::optional<DriverResult> firstRefusal;
    std::optional<Vec2> target;
    ForEachSearchRoot([&](ViewObject& root, const ViewObject*) {
        auto match = [&](ViewObject& object) {
            auto* label = object.GetComponent<Text>();
            if (!label || !label->Enabled() || label->GetText() != text || (scope && !object.IsDescendantOf(scope)) || !IsVisible(object))
                return false;
            Vec2 centre = object.WorldRect().Center();
            DriverResult reached = Reaches(object, text, centre);
            if (reached)
                target = centre;
            else if (!firstRefusal)
                firstRefusal = std::move(reached);
            return target.has_value();
        };
        return Walk(root, match);
    });
    // The tap waits until the walk is over, because it runs frames that may add or remove the
    // objects being walked.
    if (target) {
        TapAt(*target);
        return DriverResult::Success();
    }
    if (firstRefusal)
        return *firstRefusal;
    return DriverResult::Failure("no visible label shows " + Quoted(text) + (scope ? " under " + Quoted(within) : std::string()));
}

DriverResult Driver::LongPress(std::string_view nameOrPath)
{
    ViewObject* object = nullptr;
    Vec2 centre;
    if (auto located = Locate(nameOrPath, object, centre); !located)
        return located;
    _host.Events().PointerDown(fingerId, centre);
    // The frames before and after the timed hold keep the finger down for more than the threshold,
    // so the press does not hinge on an exact comparison.
    RunFrames(1);
    AdvanceSeconds(_host.Events().longPressSeconds);
    RunFrames(1);
    _host.Events().PointerUp(fingerId, centre);
    RunFrames(1);
    return DriverResult::Success();
}

DriverResult Driver::Drag(std::string_view nameOrPath, Vec2 delta, double seconds, DragStyle style)
{
    ViewObject* object = Find(nameOrPath);
    if (!object)
        return DriverResult::Failure("no visible object " + Quoted(nameOrPath));
    // The starting point is tested rather than the centre, so an object covered in the middle can
    // still be dragged from a free spot.
    Vec2 start = object->WorldRect().Center() + style.from;
    if (auto reached = Reaches(*object, nameOrPath, start); !reached)
        return reached;
    EventSystem& events = _host.Events();
    events.PointerDown(fingerId, start);
    RunFrames(1);
    if (style.start == DragStart::AfterLongPress) {
        AdvanceSeconds(events.longPressSeconds);
        RunFrames(1);
    }
    int steps = FramesFor(seconds);
    for (int i = 1; i <= steps; ++i) {
        // Each position is computed from the start, so rounding errors do not add up. At the
        // default step, 150 pixels over 0.25 s is 15 moves of 10 pixels, and the last lands on
        // start + delta, where the finger is lifted.
        events.PointerMove(fingerId, start + delta * (static_cast<float>(i) / static_cast<float>(steps)));
        RunFrames(1);
    }
    events.PointerUp(fingerId, start + delta);
    RunFrames(1);
    return DriverResult::Success();
}

DriverResult Driver::Pinch(std::string_view nameOrPath, float scale, double seconds)
{
    // Written as a negated comparison so that NaN is refused too.
    if (!(scale > 0) || !std::isfinite(scale))
        return DriverResult::Failure("a pinch needs a scale above 0, not " + Number(scale));
    ViewObject* object = nullptr;
    Vec2 centre;
    if (auto located = Locate(nameOrPath, object, centre); !located)
        return located;
    // The fingers start a third of the object's smaller side apart, side by side,
    // and end `scale` times that apart about the same middle.
    Rect rect = object->WorldRect();
    // `offset` is half the distance between the fingers, hence the 6 for a third: a 300 by 240
    // object gives 40, so they start 80 pixels apart. The floor of 20 keeps them at least 40 apart
    // on a small object.
    Vec2 offset { std::max(20.0f, std::min(rect.width, rect.height) / 6), 0 };
    for (Vec2 finger : { centre - offset, centre + offset })
        if (auto reached = Reaches(*object, nameOrPath, finger); !reached)
            return reached;
    EventSystem& events = _host.Events();
    // Both fingers go down before a frame runs, and below both move before each frame, so no frame
    // sees one finger ahead of the other and the middle stays put.
    events.PointerDown(fingerId, centre - offset);
    events.PointerDown(secondFingerId, centre + offset);
    RunFrames(1);
    int steps = FramesFor(seconds);
    Vec2 spread = offset;
    for (int i = 1; i <= steps; ++i) {
        // Goes linearly from the starting offset to `scale` times it: with an offset of 40 and a
        // scale of 2 it is 60 halfway and 80 at the end.
        spread = offset * (1 + (scale - 1) * static_cast<float>(i) / static_cast<float>(steps));
        events.PointerMove(fingerId, centre - spread);
        events.PointerMove(secondFingerId, centre + spread);
        RunFrames(1);
    }
    events.PointerUp(secondFingerId, centre + spread);
    events.PointerUp(fingerId, centre - spread);
    RunFrames(1);
    return DriverResult::Success();
}

DriverResult Driver::Type(std::string_view nameOrPath, std::string_view text)
{
    // A person focuses a field by tapping it, so a covered field takes no typing.
    ViewObject* object = nullptr;
    Vec2 centre;
    if (auto located = Locate(nameOrPath, object, centre); !located)
        return located;
    auto* field = object->GetComponent<TextField>();
    if (!field)
        return DriverResult::Failure(Quoted(nameOrPath) + " has no text field");
    if (!field->IsInteractable())
        return DriverResult::Failure(Quoted(nameOrPath) + " is not interactable, so it takes no typing");
    field->Focus();
    // Select-all and type over it: the old text goes, then the new text comes in
    // through the same filter as typed text.
    field->SetText("");
    field->InsertText(text);
    RunFrames(1);
    // The field's filter may drop or change characters, so the result is compared with what was
    // asked. On a mismatch the field keeps what it accepted.
    if (field->GetText() != text)
        return DriverResult::Failure(Quoted(nameOrPath) + " took the typing as " + Quoted(field->GetText()) + ", not " + Quoted(text));
    return DriverResult::Success();
}

void Driver::PressBack()
{
    Application::PressBackKey();
    RunFrames(1);
}

void Driver::PressKey(Key key, KeyModifier modifier)
{
    _host.Events().KeyDown(key, modifier);
    RunFrames(1);
}

std::optional<std::string> Driver::ReadText(std::string_view nameOrPath) const
{
    ViewObject* object = Find(nameOrPath);
    if (!object)
        return std::nullopt;
    // A field answers for itself, even when empty: the result is then an empty string, not
    // nothing, and labels beneath it are not consulted.
    if (auto* field = object->GetComponent<TextField>())
        return field->GetText();
    if (const Text* label = ShownLabel(*object))
        return label->GetText();
    return std::nullopt;
}

std::string Driver::DescribeText(std::string_view nameOrPath) const
{
    // ReadText returns nothing both for a missing object and for one without text, so the object
    // is looked up first to tell the two apart.
    if (!Find(nameOrPath))
        return "no visible object " + Quoted(nameOrPath);
    auto text = ReadText(nameOrPath);
    return text ? "found " + Quoted(*text) : Quoted(nameOrPath) + " shows no text";
}

DriverResult Driver::ExpectText(std::string_view nameOrPath, std::string_view expected) const
{
    auto text = ReadText(nameOrPath);
    if (text && *text == expected)
        return DriverResult::Success();
    return DriverResult::Failure("expected " + Quoted(expected) + ", " + DescribeText(nameOrPath));
}

DriverResult Driver::WaitUntil(const std::function<bool()>& condition, double timeoutSeconds, Pace pace, std::string_view what,
    const std::function<std::string()>& found)
{
    // Checked before any frame, so a condition that already holds costs no time and passes even
    // with a timeout of zero.
    if (condition())
        return DriverResult::Success();
    bool held = false;
    if (pace == Pace::RealTime) {
        held = _host.RunPaced(timeoutSeconds, condition);
    } else {
        std::int64_t until = Time::NowNanoseconds() + Time::SecondsToNanoseconds(timeoutSeconds);
        // The condition is asked after each frame, including the one that crosses the deadline:
        // 0.05 s at the default step allows three frames, ending at 50,000,001 ns.
        while (!held && Time::NowNanoseconds() < until) {
            _host.RunFrame(_fixedStep);
            held = condition();
        }
    }
    if (held)
        return DriverResult::Success();
    std::string message = std::string(what) + " did not happen within " + Number(timeoutSeconds) + " s";
    if (Application::QuitRequested())
        message += " (the application quit)";
    // Called only after the wait has failed, so it describes the state at the end, not at the
    // start.
    if (found)
        message += "; " + found();
    return DriverResult::Failure(message);
}

DriverResult Driver::WaitText(std::string_view nameOrPath, std::string_view expected, double timeoutSeconds, Pace pace)
{
    std::string name(nameOrPath);
    std::string want(expected);
    // The text is read again by name at each look, so an object replaced during the wait by
    // another of the same name still counts.
    return WaitActionable(
        name, [this, &name, &want](const ViewObject&) { auto text = ReadText(name); return text && *text == want; }, timeoutSeconds,
        pace, Quoted(name) + " showing " + Quoted(want));
}

DriverResult Driver::WaitObject(std::string_view nameOrPath, double timeoutSeconds, Pace pace)
{
    std::string name(nameOrPath);
    return WaitActionable(
        name, [](const ViewObject&) { return true; }, timeoutSeconds, pace, "a visible object " + Quoted(name) + " a tap reaches");
}

DriverResult Driver::Screenshot(const std::filesystem::path& file)
{
    if (_host.SaveScreenshot(file))
        return DriverResult::Success();
    return DriverResult::Failure("the screenshot " + Quoted(file.string()) + " could not be written (see the log)");
}

}
