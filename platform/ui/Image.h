#pragma once
// An image: a sprite tinted by the colour, or a plain rectangle of the colour when
// it has no sprite. It can be drawn partly filled (a progress bar, a countdown
// ring), keep the sprite's aspect ratio, and turn about its centre.
#include "platform/ui/Graphic.h"
#include "platform/ui/SpriteAsset.h"

namespace Platform {

enum class FillMethod {
    None, // the whole image
    Horizontal, // from the left edge
    Vertical, // from the bottom edge
    Radial, // clockwise from twelve o'clock, drawn in strips
};

class Image : public Graphic {
    PLATFORM_COMPONENT(Image)

public:
    SpriteAsset sprite;
    FillMethod fillMethod { FillMethod::None };
    // The part shown, clamped to 0–1 when drawn and when set through SetFillAmount.
    float fillAmount { 1 };
    // Fits the sprite inside the rectangle with its own aspect ratio, centred.
    bool preserveAspect { false };
    // Clockwise, about the rectangle's centre.
    float rotation { 0 };

    void SetFillAmount(float amount);
    // The rectangle the sprite covers inside `rect` (smaller when preserveAspect).
    Rect DrawnRect(const Rect& rect) const;

    void Draw(Painter& painter, const Rect& rect, float opacity) override;
    void Describe(SettingVisitor& settings) override;
};

}
