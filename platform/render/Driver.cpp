#include "platform/render/Driver.h"

#include "platform/core/Application.h"
#include "platform/core/Time.h"
#include "platform/render/FrameHost.h"
#include "platform/scene/Scene.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/Text.h"
#include "platform/ui/TextField.h"

#include <chrono>
#include <cmath>
#include <cstdio>

namespace Platform {
namespace {
Driver::SearchRoot& DefaultSearchRoot()
{
    static Driver::SearchRoot root;
    return root;
}

ViewObject* FindActiveNamed(ViewObject& object, std::string_view name)
{
    if (!object.ActiveSelf() || object.DestroyPending())
        return nullptr;
    if (object.Name() == name)
        return &object;
    for (auto& child : object.Children())
        if (auto* found = FindActiveNamed(*child, name))
            return found;
    return nullptr;
}

std::string Quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

std::string Seconds(double seconds)
{
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%g", seconds);
    return buffer;
}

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

Driver::Driver(FrameHost& host) : _host(host) { }

void Driver::SetDefaultSearchRootFirst(SearchRoot root) { DefaultSearchRoot() = std::move(root); }

void Driver::RunFrames(int count)
{
    for (int i = 0; i < count; ++i)
        _host.RunFrame(_fixedStep);
}

void Driver::AdvanceSeconds(double seconds)
{
    std::int64_t until = Time::NowNanoseconds() + Time::SecondsToNanoseconds(seconds);
    while (Time::NowNanoseconds() < until)
        _host.RunFrame(_fixedStep);
}

void Driver::RunRealTime(double seconds) { _host.RunPaced(seconds); }

ViewObject* Driver::Find(std::string_view nameOrPath) const
{
    if (nameOrPath.empty())
        return nullptr;
    const SearchRoot& hook = _searchRoot ? _searchRoot : DefaultSearchRoot();
    if (ViewObject* root = hook ? hook() : nullptr; root && root->ActiveInHierarchy()) {
        ViewObject* found = nameOrPath.find('/') == std::string_view::npos ? FindActiveNamed(*root, nameOrPath) : root->Find(nameOrPath);
        if (found && found->ActiveInHierarchy() && !found->DestroyPending())
            return found;
    }
    return _host.GetScene().FindObject(nameOrPath);
}

DriverResult Driver::Locate(std::string_view nameOrPath, Vec2& centre) const
{
    ViewObject* object = Find(nameOrPath);
    if (!object)
        return DriverResult::Failure("no active object " + Quoted(nameOrPath));
    centre = object->WorldRect().Center();
    // A person's finger lands on whatever is on top; say so when that is not the object.
    Graphic* hit = _host.Events().Raycast(centre);
    if (!hit)
        return DriverResult::Failure(Quoted(nameOrPath) + " takes no touches at its centre (nothing there catches them)");
    // What is hit may be the object, a part of it, or what it is a part of (a
    // button under its label); anything else covers it.
    ViewObject& owner = hit->Owner();
    if (&owner != object && !owner.IsDescendantOf(object) && !object->IsDescendantOf(&owner))
        return DriverResult::Failure(Quoted(nameOrPath) + " is covered at its centre by " + Quoted(owner.Path()));
    return DriverResult::Success();
}

DriverResult Driver::Tap(std::string_view nameOrPath)
{
    Vec2 centre;
    if (auto located = Locate(nameOrPath, centre); !located)
        return located;
    _host.Events().PointerDown(_finger, centre);
    RunFrames(1);
    _host.Events().PointerUp(_finger, centre);
    RunFrames(1);
    return DriverResult::Success();
}

DriverResult Driver::LongPress(std::string_view nameOrPath)
{
    Vec2 centre;
    if (auto located = Locate(nameOrPath, centre); !located)
        return located;
    _host.Events().PointerDown(_finger, centre);
    RunFrames(1);
    AdvanceSeconds(_host.Events().longPressSeconds);
    RunFrames(1);
    _host.Events().PointerUp(_finger, centre);
    RunFrames(1);
    return DriverResult::Success();
}

DriverResult Driver::Drag(std::string_view nameOrPath, Vec2 delta, int steps)
{
    Vec2 centre;
    if (auto located = Locate(nameOrPath, centre); !located)
        return located;
    steps = std::max(1, steps);
    _host.Events().PointerDown(_finger, centre);
    RunFrames(1);
    for (int i = 1; i <= steps; ++i) {
        _host.Events().PointerMove(_finger, centre + delta * (static_cast<float>(i) / static_cast<float>(steps)));
        RunFrames(1);
    }
    _host.Events().PointerUp(_finger, centre + delta);
    RunFrames(1);
    return DriverResult::Success();
}

DriverResult Driver::Type(std::string_view nameOrPath, std::string_view text)
{
    ViewObject* object = Find(nameOrPath);
    if (!object)
        return DriverResult::Failure("no active object " + Quoted(nameOrPath));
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
    if (field->GetText() != text)
        return DriverResult::Failure(Quoted(nameOrPath) + " took the typing as " + Quoted(field->GetText()) + ", not " + Quoted(text));
    return DriverResult::Success();
}

void Driver::PressBack()
{
    Application::PressBackKey();
    RunFrames(1);
}

std::optional<std::string> Driver::ReadText(std::string_view nameOrPath) const
{
    ViewObject* object = Find(nameOrPath);
    if (!object)
        return std::nullopt;
    if (auto* field = object->GetComponent<TextField>())
        return field->GetText();
    if (const Text* label = ShownLabel(*object))
        return label->GetText();
    return std::nullopt;
}

std::string Driver::DescribeText(std::string_view nameOrPath) const
{
    if (!Find(nameOrPath))
        return "no active object " + Quoted(nameOrPath);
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
    if (condition())
        return DriverResult::Success();
    bool held = false;
    if (pace == Pace::RealTime) {
        held = _host.RunPaced(timeoutSeconds, condition);
    } else {
        std::int64_t until = Time::NowNanoseconds() + Time::SecondsToNanoseconds(timeoutSeconds);
        while (!held && Time::NowNanoseconds() < until) {
            _host.RunFrame(_fixedStep);
            held = condition();
        }
    }
    if (held)
        return DriverResult::Success();
    std::string message = std::string(what) + " did not happen within " + Seconds(timeoutSeconds) + " s";
    if (Application::QuitRequested())
        message += " (the application quit)";
    if (found)
        message += "; " + found();
    return DriverResult::Failure(message);
}

DriverResult Driver::WaitText(std::string_view nameOrPath, std::string_view expected, double timeoutSeconds, Pace pace)
{
    std::string name(nameOrPath);
    std::string want(expected);
    return WaitUntil([this, &name, &want] { auto text = ReadText(name); return text && *text == want; }, timeoutSeconds, pace,
        Quoted(name) + " showing " + Quoted(want), [this, &name] { return DescribeText(name); });
}

DriverResult Driver::WaitObject(std::string_view nameOrPath, double timeoutSeconds, Pace pace)
{
    std::string name(nameOrPath);
    return WaitUntil([this, &name] { return Find(name) != nullptr; }, timeoutSeconds, pace, "an active object " + Quoted(name));
}

DriverResult Driver::Screenshot(const std::filesystem::path& file)
{
    if (_host.SaveScreenshot(file))
        return DriverResult::Success();
    return DriverResult::Failure("the screenshot " + Quoted(file.string()) + " could not be written (see the log)");
}

}
