/*
 * Draws a sprite, or a plain rectangle when there is no texture, either whole or cut down to a
 * fill amount. Draw works out the tint, the destination (DrawnRect) and the sprite's source, then
 * sends a whole image to the painter in one call. A partial fill goes through PartDrawer, which
 * cuts the source in proportion to the piece drawn, so the picture is cropped rather than
 * squeezed. Radial fills are built from many such pieces by DrawRadial. Nothing is kept between
 * draws.
 */
#include "platform/ui/Image.h"

#include "platform/ui/Painter.h"

#include <algorithm>
#include <cmath>

namespace Platform {

namespace {

// Only the quadrant where the fill ends is cut into strips, so a radial fill takes at most 3 + 24
// = 27 pieces.
constexpr int radialStripsPerQuadrant = 24;
constexpr float pi = 3.14159265358979f;

// Draws the part `part` of the image rectangle `whole`, with the matching part of
// the sprite's source.
struct PartDrawer {
    // Draw fills these fields by position. Source and whole have the same type, so swapping them
    // would still compile.
    Painter& painter;
    const Texture* texture;
    Rect source;
    Rect whole;
    Color color;

    void operator()(const Rect& part) const
    {
        if (part.width <= 0 || part.height <= 0)
            return;
        if (!texture) {
            painter.FillRect(part, color);
            return;
        }
        // Source units per destination unit. A source 64 wide drawn 128 wide gives 0.5, so a part
        // starting 32 in and 64 wide reads from 16 in, 32 wide. The test avoids dividing by zero.
        float scaleX = whole.width > 0 ? source.width / whole.width : 0;
        float scaleY = whole.height > 0 ? source.height / whole.height : 0;
        Rect from { source.x + (part.x - whole.x) * scaleX, source.y + (part.y - whole.y) * scaleY, part.width * scaleX, part.height * scaleY };
        painter.DrawTexture(*texture, from, part, color);
    }
};

// Clockwise from twelve o'clock, one quadrant after another; the quadrant in which
// the fill ends is drawn in strips, each strip reaching the ray of the fill.
void DrawRadial(const PartDrawer& draw, const Rect& rect, float amount)
{
    float halfWidth = rect.width * 0.5f;
    float halfHeight = rect.height * 0.5f;
    Vec2 centre = rect.Center();
    float degrees = amount * 360;
    for (int quadrant = 0; quadrant < 4; ++quadrant) {
        // The degrees of the fill inside this quadrant. An amount of 0.4 is 144 degrees: 90 for
        // the first quadrant, 54 for the second, and the third clamps to 0 and ends the loop.
        float local = std::clamp(degrees - static_cast<float>(quadrant) * 90, 0.0f, 90.0f);
        if (local <= 0)
            break;
        Rect quarter;
        switch (quadrant) {
        case 0:
            quarter = { centre.x, rect.y, halfWidth, halfHeight };
            break;
        case 1:
            quarter = { centre.x, centre.y, halfWidth, halfHeight };
            break;
        case 2:
            quarter = { rect.x, centre.y, halfWidth, halfHeight };
            break;
        default:
            quarter = { rect.x, rect.y, halfWidth, halfHeight };
            break;
        }
        if (local >= 90) {
            draw(quarter);
            continue;
        }
        // How far the ray moves sideways per unit of distance along the quadrant's starting axis.
        // Close to 90 degrees this grows very large, so each span below is capped at the half
        // size.
        float slope = std::tan(local * pi / 180);
        for (int strip = 0; strip < radialStripsPerQuadrant; ++strip) {
            float from = static_cast<float>(strip) / radialStripsPerQuadrant;
            float to = static_cast<float>(strip + 1) / radialStripsPerQuadrant;
            // The ray is measured at the strip's middle, so what a strip draws beyond it roughly
            // balances what it leaves out.
            float middle = (from + to) * 0.5f;
            switch (quadrant) {
            case 0: { // rows above the centre, from the vertical axis rightwards
                float distance = middle * halfHeight;
                float span = std::min(halfWidth, slope * distance);
                // Strips count outwards from the centre and y grows downwards, so the top of this
                // one is its outer edge, `to`.
                draw({ centre.x, centre.y - to * halfHeight, span, (to - from) * halfHeight });
                break;
            }
            case 1: { // columns right of the centre, from the horizontal axis downwards
                float distance = middle * halfWidth;
                float span = std::min(halfHeight, slope * distance);
                draw({ centre.x + from * halfWidth, centre.y, (to - from) * halfWidth, span });
                break;
            }
            case 2: { // rows below the centre, from the vertical axis leftwards
                float distance = middle * halfHeight;
                float span = std::min(halfWidth, slope * distance);
                draw({ centre.x - span, centre.y + from * halfHeight, span, (to - from) * halfHeight });
                break;
            }
            default: { // columns left of the centre, from the horizontal axis upwards
                float distance = middle * halfWidth;
                float span = std::min(halfHeight, slope * distance);
                draw({ centre.x - to * halfWidth, centre.y - span, (to - from) * halfWidth, span });
                break;
            }
            }
        }
        break;
    }
}

}

void Image::SetFillAmount(float amount) { fillAmount = std::clamp(amount, 0.0f, 1.0f); }

Rect Image::DrawnRect(const Rect& rect) const
{
    if (!preserveAspect || !sprite || rect.width <= 0 || rect.height <= 0)
        return rect;
    float aspect = sprite.Get().AspectRatio();
    float width = rect.width;
    // Fits the width first, then the height if that is too tall. A square sprite in a 200 by 100
    // rectangle would be 200 high, so it becomes 100 by 100, placed 50 in from the left.
    float height = width / aspect;
    if (height > rect.height) {
        height = rect.height;
        width = height * aspect;
    }
    return { rect.x + (rect.width - width) * 0.5f, rect.y + (rect.height - height) * 0.5f, width, height };
}

void Image::Draw(Painter& painter, const Rect& rect, float opacity)
{
    Color tint = DrawColor(opacity);
    if (tint.a <= 0)
        return;
    Rect destination = DrawnRect(rect);
    const Texture* texture = sprite.Get().GetTexture().get();
    Rect source = sprite.Get().Source();
    // Clamped again because fillAmount can be set without going through SetFillAmount.
    float amount = std::clamp(fillAmount, 0.0f, 1.0f);
    if (fillMethod == FillMethod::None || amount >= 1) {
        // Only a whole image turns; a partial fill is drawn in pieces that would
        // each turn about their own centre.
        if (texture)
            painter.DrawTexture(*texture, source, destination, tint, rotation);
        else
            painter.FillRect(destination, tint);
        return;
    }
    // Must follow the whole-image case: with FillMethod::None the amount is ignored, so even 0
    // draws everything.
    if (amount <= 0)
        return;
    PartDrawer draw { painter, texture, source, destination, tint };
    switch (fillMethod) {
    case FillMethod::Horizontal:
        draw({ destination.x, destination.y, destination.width * amount, destination.height });
        break;
    case FillMethod::Vertical: {
        // Measured up from the bottom edge: 0.3 of a rectangle 100 high at y 20 is 30 high and
        // starts at y 90.
        float height = destination.height * amount;
        draw({ destination.x, destination.Bottom() - height, destination.width, height });
        break;
    }
    case FillMethod::Radial:
        DrawRadial(draw, destination, amount);
        break;
    case FillMethod::None:
        break;
    }
}

void Image::Describe(SettingVisitor& settings)
{
    Graphic::Describe(settings);
    settings.Asset("sprite", sprite);
    settings.Enum("fillMethod", fillMethod,
        { { "None", FillMethod::None }, { "Horizontal", FillMethod::Horizontal }, { "Vertical", FillMethod::Vertical }, { "Radial", FillMethod::Radial } });
    settings.Field("fillAmount", fillAmount);
    settings.Field("preserveAspect", preserveAspect);
    settings.Field("rotation", rotation);
}

}
