/*
 * Draws a chosen part of a texture into an object's rectangle, or a plain tinted fill when no
 * texture is set. Draw turns uvRect into a source rectangle in texture pixels, while DrawnRect
 * works out the destination from that same uvRect, so both have to read it in the same units.
 */
#include "platform/ui/RawImage.h"

#include "platform/ui/Painter.h"

namespace Platform {

Rect RawImage::DrawnRect(const Rect& rect) const
{
    if (!preserveAspect || !texture || rect.width <= 0 || rect.height <= 0)
        return rect;
    float shownWidth = uvRect.width * static_cast<float>(texture->Width());
    float shownHeight = uvRect.height * static_cast<float>(texture->Height());
    if (shownWidth <= 0 || shownHeight <= 0)
        return rect;
    // The part shown sets the aspect, not the whole texture: 200 by 100 pixels in a 100 by 100
    // rectangle gives 2, so width 100, height 50 and a 25 pixel margin above and below.
    float aspect = shownWidth / shownHeight;
    float width = rect.width;
    float height = width / aspect;
    if (height > rect.height) {
        height = rect.height;
        width = height * aspect;
    }
    return { rect.x + (rect.width - width) * 0.5f, rect.y + (rect.height - height) * 0.5f, width, height };
}

void RawImage::Draw(Painter& painter, const Rect& rect, float opacity)
{
    Color tint = DrawColor(opacity);
    if (tint.a <= 0)
        return;
    if (!texture) {
        painter.FillRect(rect, tint);
        return;
    }
    float width = static_cast<float>(texture->Width());
    float height = static_cast<float>(texture->Height());
    Rect source { uvRect.x * width, uvRect.y * height, uvRect.width * width, uvRect.height * height };
    painter.DrawTexture(*texture, source, DrawnRect(rect), tint);
}

void RawImage::Describe(SettingVisitor& settings)
{
    Graphic::Describe(settings);
    settings.Field("uvX", uvRect.x);
    settings.Field("uvY", uvRect.y);
    settings.Field("uvWidth", uvRect.width);
    settings.Field("uvHeight", uvRect.height);
    settings.Field("preserveAspect", preserveAspect);
}

}
