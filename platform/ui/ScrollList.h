#pragma once
// A scrolling view: its object is the viewport, which clips what is drawn and hit
// beneath it; `content` (a child, anchored to the viewport's top edge with its
// pivot on its top edge) moves under it by drag or mouse wheel. The offset is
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

    void OnBeginDrag(const PointerEvent& event) override;
    void OnDrag(const PointerEvent& event) override;
    void OnEndDrag(const PointerEvent& event) override;
    void OnScroll(const PointerEvent& event) override;
    void Describe(SettingVisitor& settings) override;

protected:
    // Lays the content out (its vertical layout) and re-clamps, since rows may have
    // come or gone.
    void OnAfterUpdate() override;

private:
    Vec2 ContentSize() const;
    Vec2 ViewportSize() const;
};

}
