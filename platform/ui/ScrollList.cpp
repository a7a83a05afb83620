/*
 * Scrolls the content by moving its anchored position and keeps no offset of its own: Offset reads
 * it back each time from the screen rectangles of viewport and content. Drags, wheel steps, flings
 * and ScrollIntoView all pass through SetOffset, which clamps, moves the content and raises
 * onValueChanged. OnDrag builds up the velocity, OnEndDrag decides whether it survives, and
 * OnUpdate spends it frame by frame. OnAfterUpdate lays the content out and clamps once more.
 */
#include "platform/ui/ScrollList.h"

#include "platform/core/Application.h"
#include "platform/core/Time.h"
#include "platform/ui/EventSystem.h"
#include "platform/ui/VerticalLayout.h"

#include <algorithm>
#include <cmath>

namespace Platform {

Vec2 ScrollList::ViewportSize() const
{
    if (!GetViewObject())
        return {};
    Rect rect = Owner().WorldRect();
    return { rect.width, rect.height };
}

Vec2 ScrollList::ContentSize() const
{
    auto* moving = content.Get();
    if (!moving)
        return {};
    Rect rect = moving->WorldRect();
    return { rect.width, rect.height };
}

Vec2 ScrollList::Offset() const
{
    auto* moving = content.Get();
    if (!moving || !GetViewObject())
        return {};
    Rect viewport = Owner().WorldRect();
    Rect rect = moving->WorldRect();
    return { viewport.x - rect.x, viewport.y - rect.y };
}

Vec2 ScrollList::MaxOffset() const
{
    Vec2 contentSize = ContentSize();
    Vec2 viewportSize = ViewportSize();
    return { std::max(0.0f, contentSize.x - viewportSize.x), std::max(0.0f, contentSize.y - viewportSize.y) };
}

void ScrollList::SetOffset(Vec2 offset)
{
    auto* moving = content.Get();
    if (!moving || !GetViewObject())
        return;
    Vec2 current = Offset();
    Vec2 most = MaxOffset();
    // An axis that is switched off keeps its current offset, whatever the caller asks for.
    Vec2 target = current;
    if (horizontal)
        target.x = std::clamp(offset.x, 0.0f, most.x);
    if (vertical)
        target.y = std::clamp(offset.y, 0.0f, most.y);
    Vec2 change = target - current;
    // Without this the clamp in OnAfterUpdate would raise onValueChanged each time it ran.
    if (change.x == 0 && change.y == 0)
        return;
    moving->Rect().anchoredPosition = moving->Rect().anchoredPosition - change;
    onValueChanged.Invoke(NormalizedPosition());
}

Vec2 ScrollList::NormalizedPosition() const
{
    Vec2 offset = Offset();
    Vec2 most = MaxOffset();
    // Vertical runs against the offset: with content 1000 and viewport 400 high, an offset of 150
    // out of 600 gives 1 - 0.25 = 0.75. An axis with nothing to scroll reports its start, which
    // also avoids a division by zero.
    return { most.x > 0 ? std::clamp(offset.x / most.x, 0.0f, 1.0f) : 0.0f, most.y > 0 ? std::clamp(1 - offset.y / most.y, 0.0f, 1.0f) : 1.0f };
}

void ScrollList::SetNormalizedPosition(Vec2 position)
{
    Vec2 most = MaxOffset();
    SetOffset({ std::clamp(position.x, 0.0f, 1.0f) * most.x, (1 - std::clamp(position.y, 0.0f, 1.0f)) * most.y });
}

void ScrollList::SetVerticalNormalizedPosition(float position)
{
    SetNormalizedPosition({ NormalizedPosition().x, position });
}

namespace {
// A finger held still this long before it lets go throws nothing.
constexpr double stillBeforeRelease = 0.1;
// A fling slower than this (pixels a second) has ended.
constexpr float slowestFling = 5;
}

ScrollList* ScrollList::Around(const ViewObject& object)
{
    for (const ViewObject* at = object.Parent(); at; at = at->Parent())
        if (auto* list = at->GetComponent<ScrollList>(); list && list->IsActiveAndEnabled())
            return list;
    return nullptr;
}

void ScrollList::ScrollIntoView(const ViewObject& object)
{
    if (!GetViewObject() || !content.Get() || !object.IsDescendantOf(content.Get()))
        return;
    Rect viewport = Owner().WorldRect();
    Rect rect = object.WorldRect();
    Vec2 change {};
    // In a viewport from 100 to 500, a row from 480 to 540 scrolls by 40 and one from 80 to 140 by
    // -20.
    if (rect.height > viewport.height || rect.y < viewport.y)
        change.y = rect.y - viewport.y;
    else if (rect.Bottom() > viewport.Bottom())
        change.y = rect.Bottom() - viewport.Bottom();
    if (rect.width > viewport.width || rect.x < viewport.x)
        change.x = rect.x - viewport.x;
    else if (rect.Right() > viewport.Right())
        change.x = rect.Right() - viewport.Right();
    // A glide still under way could carry the object out of view again.
    _velocity = {};
    ScrollBy(Axes(change));
}

void ScrollList::OnBeginDrag(const PointerEvent&)
{
    _dragging = true;
    _velocity = {};
    _lastDragTime = Time::Now();
}

void ScrollList::OnDrag(const PointerEvent& event)
{
    Vec2 change = Axes(event.delta * -1.0f);
    ScrollBy(change);
    // The speed the finger moved at lately, smoothed over the last few moves.
    double now = Time::Now();
    double elapsed = now - _lastDragTime;
    _lastDragTime = now;
    if (elapsed > 0) {
        Vec2 speed = change * static_cast<float>(1 / elapsed);
        // The weight follows the elapsed time, not the number of events: after 0.05 seconds the
        // old velocity keeps exp(-1), about 0.37, and the new speed gets the rest.
        float keep = static_cast<float>(std::exp(-elapsed * 20));
        _velocity = _velocity * keep + speed * (1 - keep);
    }
}

void ScrollList::OnEndDrag(const PointerEvent&)
{
    _dragging = false;
    // The velocity is not lowered while the finger rests, so the age of the last move decides.
    if (!inertia || Time::Now() - _lastDragTime > stillBeforeRelease)
        _velocity = {};
    if (_velocity.x != 0 || _velocity.y != 0)
        Application::RequestFrame();
}

void ScrollList::OnUpdate()
{
    if (_dragging || (_velocity.x == 0 && _velocity.y == 0))
        return;
    // A finger on the screen catches the glide.
    if (auto* events = EventSystem::Current(); events && events->ActiveFingerCount() > 0) {
        _velocity = {};
        return;
    }
    float step = Time::DeltaTime();
    Vec2 before = Offset();
    ScrollBy(_velocity * step);
    // The power makes the slowdown independent of the frame rate: two steps of half a second leave
    // the same 0.135 as one of a second.
    _velocity = _velocity * std::pow(decelerationRate, step);
    Vec2 moved = Offset() - before;
    // An offset that did not move means the end of the content was reached; a step of zero moves
    // nothing either and must not end the fling.
    bool stopped = moved.x == 0 && moved.y == 0 && step > 0;
    if (stopped || std::hypot(_velocity.x, _velocity.y) < slowestFling)
        _velocity = {};
    else
        Application::RequestFrame();
}

void ScrollList::OnScroll(const PointerEvent& event)
{
    Vec2 steps = event.delta;
    // A vertical wheel scrolls a list that only scrolls sideways.
    if (!vertical && horizontal && steps.x == 0)
        steps.x = -steps.y;
    _velocity = {};
    ScrollBy(Axes(steps * -scrollSensitivity));
}

void ScrollList::OnAfterUpdate()
{
    auto* moving = content.Get();
    if (!moving)
        return;
    if (auto* layout = moving->GetComponent<VerticalLayout>(); layout && layout->IsActiveAndEnabled())
        layout->Rebuild();
    // Looks idle but clamps to the new size, which is why the layout is rebuilt first: at offset
    // 600, content that shrinks to 700 in a viewport of 400 is pulled back to 300.
    SetOffset(Offset());
}

void ScrollList::Describe(SettingVisitor& settings)
{
    Component::Describe(settings);
    settings.Reference("content", content);
    settings.Field("vertical", vertical);
    settings.Field("horizontal", horizontal);
    settings.Field("scrollSensitivity", scrollSensitivity);
    settings.Field("inertia", inertia);
    settings.Field("decelerationRate", decelerationRate);
    settings.Calls("onValueChanged", onValueChanged.persistentCalls);
}

}
