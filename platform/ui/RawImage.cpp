#include "platform/ui/RawImage.h"

#include "platform/ui/Painter.h"

namespace Platform {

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
    painter.DrawTexture(*texture, source, rect, tint);
}

void RawImage::Describe(SettingVisitor& settings)
{
    Graphic::Describe(settings);
    settings.Field("uvX", uvRect.x);
    settings.Field("uvY", uvRect.y);
    settings.Field("uvWidth", uvRect.width);
    settings.Field("uvHeight", uvRect.height);
}

}
