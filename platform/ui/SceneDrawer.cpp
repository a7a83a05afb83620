/*
 * Walks the object tree depth first and hands the enabled graphics to the painter. Draw starts
 * from the scene's roots with the screen as both parent rectangle and clip, DrawObject from one
 * subtree with the caller's values; both zero the count and continue in DrawTree. DrawTree passes
 * the placed rectangle, the combined opacity and the clip down to the children.
 */
#include "platform/ui/SceneDrawer.h"

#include "platform/scene/Scene.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/OpacityGroup.h"
#include "platform/ui/Painter.h"
#include "platform/ui/ScrollList.h"

#include <algorithm>

namespace Platform {

namespace {

// The comparisons are strict, so rectangles that merely share an edge do not overlap: one ending
// at x = 100 misses one starting there.
bool Overlaps(const Rect& a, const Rect& b)
{
    return a.x < b.Right() && b.x < a.Right() && a.y < b.Bottom() && b.y < a.Bottom();
}

}

void SceneDrawer::Draw(const Scene& scene)
{
    _drawn = 0;
    Rect screen = scene.ScreenRect();
    for (auto& root : scene.Roots())
        DrawTree(*root, screen, 1, screen);
}

void SceneDrawer::DrawObject(const ViewObject& object, const Rect& parentRect, float parentOpacity)
{
    _drawn = 0;
    DrawTree(object, parentRect, parentOpacity, parentRect);
}

void SceneDrawer::DrawTree(const ViewObject& object, const Rect& parentRect, float opacity, const Rect& clip)
{
    if (!object.ActiveSelf() || object.DestroyPending())
        return;
    Rect rect = object.Rect().Place(parentRect);
    bool clips = false;
    for (auto& component : object.Components()) {
        if (!component->Enabled())
            continue;
        // This pass finishes before any graphic is drawn, so a group's place among the components
        // does not matter. Alpha 0.5 under a parent opacity of 0.5 gives 0.25, or 0.5 when the
        // group ignores its parents.
        if (auto* group = dynamic_cast<const OpacityGroup*>(component.get()))
            opacity = std::clamp(group->alpha, 0.0f, 1.0f) * (group->ignoreParentGroups ? 1 : opacity);
        else if (dynamic_cast<const ScrollList*>(component.get()))
            clips = true;
    }
    if (opacity <= 0)
        return;
    // A graphic wholly outside the clip in force is skipped; one without area (a
    // label overflowing a box of no size) is always drawn.
    if (Overlaps(rect, clip) || (rect.width <= 0 || rect.height <= 0))
        for (auto& component : object.Components())
            if (auto* graphic = dynamic_cast<Graphic*>(component.get()); graphic && graphic->Enabled()) {
                graphic->Draw(_painter, rect, opacity);
                ++_drawn;
            }
    if (object.Children().empty())
        return;
    if (clips) {
        // The list's own graphics are already drawn, so the clip affects only what is beneath it.
        // The painter's clip cuts pixels, while `inner` lets DrawTree skip graphics outside all
        // the enclosing viewports.
        _painter.PushClip(rect);
        Rect inner = clip.Intersect(rect);
        for (auto& child : object.Children())
            DrawTree(*child, rect, opacity, inner);
        _painter.PopClip();
    } else {
        for (auto& child : object.Children())
            DrawTree(*child, rect, opacity, clip);
    }
}

}
