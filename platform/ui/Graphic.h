#pragma once
// The base of everything drawn: a colour, whether it catches touches, and a Draw
// the scene drawer calls in tree order (parents before children, so later is on
// top). A disabled graphic is neither drawn nor hit.
//
// Selectables (buttons, toggles) tint their target graphic to show their state;
// the tint multiplies the colour and is runtime state, never a setting.
#include "platform/scene/Component.h"
#include "platform/scene/Geometry.h"

namespace Platform {

class Painter;

class Graphic : public Component {
public:
    Color color {};
    // Whether the event system may hit it; the drawn alpha plays no part.
    bool raycastTarget { true };

    // `rect` is the object's rectangle on the screen, `opacity` the product of the
    // opacity groups above it (0–1).
    virtual void Draw(Painter& painter, const Rect& rect, float opacity) = 0;

    // The colour with the state tint applied and alpha multiplied by `opacity`.
    Color DrawColor(float opacity) const;
    Color StateTint() const { return _stateTint; }
    void SetStateTint(Color tint) { _stateTint = tint; }

    // Sets only the alpha of `color`.
    void SetAlpha(float alpha) { color.a = alpha; }

    void Describe(SettingVisitor& settings) override;

private:
    Color _stateTint {};
};

}
