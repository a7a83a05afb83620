#pragma once
// Where a view object sits inside its parent's rectangle.
//
// Anchors are fractions of the parent's rectangle (0,0 = top left, 1,1 = bottom
// right). The pivot is the point of the object's own rectangle (0–1 each way) that
// `anchoredPosition` places, measured from the anchors' reference point.
// `sizeDelta` is the size when both anchors coincide, and what is added to the
// anchors' span otherwise. `scale` scales the drawn rectangle about the pivot.
#include "platform/scene/Geometry.h"

namespace Platform {

struct RectTransform {
    Vec2 anchorMin { 0.5f, 0.5f };
    Vec2 anchorMax { 0.5f, 0.5f };
    Vec2 pivot { 0.5f, 0.5f };
    Vec2 anchoredPosition {};
    Vec2 sizeDelta { 100, 100 };
    Vec2 scale { 1, 1 };

    // The rectangle within a parent rectangle, before scaling.
    Rect Layout(const Rect& parent) const;
    // The rectangle within a parent rectangle, scaled about the pivot.
    Rect Place(const Rect& parent) const;

    // Anchors at the parent's corners and no size delta: fills the parent.
    static RectTransform Fill();
};

}
