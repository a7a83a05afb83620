#pragma once
// What the widgets draw with. The renderer implements it (an SDL renderer, a
// headless software target); tests implement it to record what was drawn.
//
// All coordinates are logical pixels of the screen, y downwards. Colours arrive
// with the opacity of the groups above the widget already multiplied into their
// alpha. Clips nest: a pushed clip is intersected with the one in force, and
// drawing outside the clip in force is not shown. Implementations must not
// allocate per call in a steady frame (cache uploads and glyphs).
#include "platform/scene/Geometry.h"
#include "platform/ui/FontMetrics.h"
#include "platform/ui/TextRun.h"
#include "platform/ui/Texture.h"

#include <span>

namespace Platform {

class Painter {
public:
    virtual ~Painter() = default;

    virtual void FillRect(const Rect& rect, Color color) = 0;
    // Draws `source` (texture pixels) of the texture into `destination`, each pixel
    // multiplied by `tint`, rotated by `rotationDegrees` clockwise about the centre
    // of the destination.
    virtual void DrawTexture(const Texture& texture, const Rect& source, const Rect& destination, Color tint, float rotationDegrees = 0) = 0;
    virtual void DrawText(const TextRun& run) = 0;
    virtual void PushClip(const Rect& rect) = 0;
    virtual void PopClip() = 0;

    // One whole texture drawn into a rectangle, for DrawSprites.
    struct Sprite {
        const Texture* texture { nullptr };
        Rect destination;
        // Multiplies the tint's alpha for this sprite alone (a faded marker).
        float opacity { 1 };
    };
    // Draws many whole textures in order, each multiplied by `tint` (its alpha by the
    // sprite's opacity), as DrawTexture would one by one; a renderer may draw them as
    // one batch.
    virtual void DrawSprites(std::span<const Sprite> sprites, Color tint)
    {
        for (const auto& sprite : sprites)
            DrawTexture(*sprite.texture, sprite.destination, tint.WithAlpha(tint.a * sprite.opacity));
    }

    // The whole texture.
    void DrawTexture(const Texture& texture, const Rect& destination, Color tint)
    {
        DrawTexture(texture, Rect { 0, 0, static_cast<float>(texture.Width()), static_cast<float>(texture.Height()) }, destination, tint);
    }

    // The metrics the text is laid out with; by default the current ones.
    virtual const FontMetrics& Metrics() const { return FontMetrics::Current(); }
};

}
