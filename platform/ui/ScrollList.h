#pragma once
// A scrolling view: its object is the viewport, which clips what is drawn and hit
// beneath it and takes touches over its whole area; `content` (a child, anchored
// to the viewport's top edge with its pivot on its top edge) moves under it. Every
// list and form scrolls the same way: a finger or the mouse drags it, and when it
// lets go while moving the content glides on and slows down (a fling) until a
// finger goes down again; the wheel moves it `scrollSensitivity` pixels a step;
// a control inside that takes the focus is scrolled fully into view. The offset is
// clamped so the content never leaves a gap at either end.
//
// The normalized position: vertical 1 is the top, 0 the bottom;
// horizontal 0 is the left, 1 the right.
#include "platform/scene/Component.h"
#include "platform/scene/ViewObject.h"
#include "platform/ui/Event.h"
#include "platform/ui/IDragHandler.h"
#include "platform/ui/IScrollHandler.h"

namespace Platform {

class ScrollList : public Component, public IDragHandler, public IScrollHandler {
    PLATFORM_COMPONENT(ScrollList)

public:
    Ref<ViewObject> content;
    bool vertical { true };
    bool horizontal { false };
    // Pixels per wheel step.
    float scrollSensitivity { 40 };
    // Whether a drag let go while moving glides on, and the part of its speed
    // left after gliding one second.
    bool inertia { true };
    float decelerationRate { 0.135f };
    Event<Vec2> onValueChanged;

    Vec2 NormalizedPosition() const;
    void SetNormalizedPosition(Vec2 position);
    float VerticalNormalizedPosition() const { return NormalizedPosition().y; }
    void SetVerticalNormalizedPosition(float position);

    // How far the content is scrolled, in pixels (0,0 at the top left); and the most
    // it can be.
    Vec2 Offset() const;
    Vec2 MaxOffset() const;
    // Clamped; raises onValueChanged when the offset changes.
    void SetOffset(Vec2 offset);
    void ScrollBy(Vec2 delta) { SetOffset(Offset() + delta); }
    // Scrolls the least that shows the whole object (a descendant of the content),
    // or its top when it is taller than the viewport.
    void ScrollIntoView(const ViewObject& object);
    // The speed of a fling under way, in pixels of offset a second.
    Vec2 Velocity() const { return _velocity; }
    // The nearest enabled list around the object, or nullptr.
    static ScrollList* Around(const ViewObject& object);

    void OnBeginDrag(const PointerEvent& event) override;
    void OnDrag(const PointerEvent& event) override;
    void OnEndDrag(const PointerEvent& event) override;
    void OnScroll(const PointerEvent& event) override;
    void Describe(SettingVisitor& settings) override;

protected:
    // Lays the content out (its vertical layout) and re-clamps, since rows may have
    // come or gone.
    void OnAfterUpdate() override;
    void OnUpdate() override;
    void OnDisabled() override
    {
        _velocity = {};
        _dragging = false;
    }

private:
    Vec2 ContentSize() const;
    Vec2 ViewportSize() const;
    Vec2 Axes(Vec2 delta) const { return { horizontal ? delta.x : 0, vertical ? delta.y : 0 }; }

    Vec2 _velocity {};
    double _lastDragTime { 0 };
    bool _dragging { false };
};

}
