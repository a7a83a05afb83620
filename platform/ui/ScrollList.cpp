/*
 * Scrolls by moving the content object under the viewport. No offset is stored: it is worked out
 * from the two world rectangles whenever it is needed, so it follows any other change to the
 * content's position. Drags, wheel steps and the normalized setters all end in SetOffset, which
 * clamps, moves the content and raises onValueChanged.
 */
#include "platform/ui/ScrollList.h"

#include "platform/ui/VerticalLayout.h"

#include <algorithm>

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
    // Content whose top lies at y = -30 under a viewport at y = 0 gives an offset of 30, so
    // offsets grow as the content moves up or left.
    return { viewport.x - rect.x, viewport.y - rect.y };
}

Vec2 ScrollList::MaxOffset() const
{
    Vec2 contentSize = ContentSize();
    Vec2 viewportSize = ViewportSize();
    // Content 500 high in a viewport of 300 can scroll 200; content smaller than the viewport
    // gives 0, which also keeps the clamp range in SetOffset valid.
    return { std::max(0.0f, contentSize.x - viewportSize.x), std::max(0.0f, contentSize.y - viewportSize.y) };
}

void ScrollList::SetOffset(Vec2 offset)
{
    auto* moving = content.Get();
    if (!moving || !GetViewObject())
        return;
    Vec2 current = Offset();
    Vec2 most = MaxOffset();
    // Starting from the current offset leaves an axis that is switched off where it is, without
    // clamping it.
    Vec2 target = current;
    if (horizontal)
        target.x = std::clamp(offset.x, 0.0f, most.x);
    if (vertical)
        target.y = std::clamp(offset.y, 0.0f, most.y);
    Vec2 change = target - current;
    if (change.x == 0 && change.y == 0)
        return;
    // Subtracted because a larger offset means content further up or left.
    moving->Rect().anchoredPosition = moving->Rect().anchoredPosition - change;
    onValueChanged.Invoke(NormalizedPosition());
}

Vec2 ScrollList::NormalizedPosition() const
{
    Vec2 offset = Offset();
    Vec2 most = MaxOffset();
    // Vertical is flipped: an offset of 50 out of 200 reads 0.75. An axis with nothing to scroll
    // reports its start, 0 for left and 1 for top, which also avoids dividing by zero.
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

void ScrollList::OnBeginDrag(const PointerEvent&) { }

// Negated so the content follows the pointer: a drag with delta.y of -10 raises the offset by 10.
void ScrollList::OnDrag(const PointerEvent& event) { ScrollBy({ horizontal ? -event.delta.x : 0, vertical ? -event.delta.y : 0 }); }

void ScrollList::OnEndDrag(const PointerEvent&) { }

void ScrollList::OnScroll(const PointerEvent& event)
{
    Vec2 steps = event.delta;
    // A vertical wheel scrolls a list that only scrolls sideways.
    if (!vertical && horizontal && steps.x == 0)
        steps.x = -steps.y;
    ScrollBy({ horizontal ? -steps.x * scrollSensitivity : 0, vertical ? -steps.y * scrollSensitivity : 0 });
}

void ScrollList::OnAfterUpdate()
{
    auto* moving = content.Get();
    if (!moving)
        return;
    // The rebuild has to come before the clamp, which reads the content's rectangle.
    if (auto* layout = moving->GetComponent<VerticalLayout>(); layout && layout->IsActiveAndEnabled())
        layout->Rebuild();
    // Setting the offset to itself is what re-clamps it: if the most falls from 200 to 120, an
    // offset of 200 becomes 120 and the event is raised. An offset in range changes nothing.
    SetOffset(Offset());
}

void ScrollList::Describe(SettingVisitor& settings)
{
    Component::Describe(settings);
    settings.Reference("content", content);
    settings.Field("vertical", vertical);
    settings.Field("horizontal", horizontal);
    settings.Field("scrollSensitivity", scrollSensitivity);
    settings.Calls("onValueChanged", onValueChanged.persistentCalls);
}

}
