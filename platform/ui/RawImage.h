#pragma once
// A texture drawn as it is (a QR code, a map rendered to a texture), tinted by the
// colour. uvRect picks the part of the texture shown, in 0–1 texture coordinates.
#include "platform/ui/Graphic.h"
#include "platform/ui/Texture.h"

#include <memory>

namespace Platform {

class RawImage : public Graphic {
    PLATFORM_COMPONENT(RawImage)

public:
    std::shared_ptr<Texture> texture;
    Rect uvRect { 0, 0, 1, 1 };
    // Fits the shown part inside the rectangle with its own aspect ratio, centred.
    bool preserveAspect { false };

    // The rectangle the texture covers inside `rect` (smaller when preserveAspect).
    Rect DrawnRect(const Rect& rect) const;

    void Draw(Painter& painter, const Rect& rect, float opacity) override;
    void Describe(SettingVisitor& settings) override;
};

}
