#pragma once
// Draws a scene with a painter: every active object in tree order (parents
// before children, earlier siblings first, so later is on top), each enabled
// graphic with its object's screen rectangle and the product of the opacity
// groups above it. Subtrees at opacity 0 are skipped; a scroll list clips its
// content to its viewport. An unchanged frame allocates nothing.
#include "platform/scene/Geometry.h"

namespace Platform {

class Painter;
class Scene;
class ViewObject;

class SceneDrawer {
public:
    explicit SceneDrawer(Painter& painter)
        : _painter(painter) { }

    void Draw(const Scene& scene);
    // One subtree, as if its parent's rectangle were `parentRect`.
    void DrawObject(const ViewObject& object, const Rect& parentRect, float parentOpacity);

    // Graphics drawn by the last Draw (culled and hidden ones not counted).
    int DrawnGraphics() const { return _drawn; }

private:
    void DrawTree(const ViewObject& object, const Rect& parentRect, float opacity, const Rect& clip);

    Painter& _painter;
    int _drawn { 0 };
};

}
