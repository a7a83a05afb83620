/*
 * Combines colour, state tint and group opacity only when drawing, so a state change leaves the
 * stored colour setting as it was.
 */
#include "platform/ui/Graphic.h"

namespace Platform {

Color Graphic::DrawColor(float opacity) const
{
    return { color.r * _stateTint.r, color.g * _stateTint.g, color.b * _stateTint.b, color.a * _stateTint.a * opacity };
}

void Graphic::Describe(SettingVisitor& settings)
{
    Component::Describe(settings);
    settings.Field("color", color);
    settings.Field("raycastTarget", raycastTarget);
}

}
