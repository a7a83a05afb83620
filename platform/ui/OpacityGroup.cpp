/*
 * Works out the combined effect of groups by walking from an object up through its parents on each
 * call, with nothing cached. Alphas multiply, so 0.5 under 0.8 gives 0.4, while either flag stays
 * false once one enabled group clears it.
 */
#include "platform/ui/OpacityGroup.h"

#include "platform/scene/ViewObject.h"

#include <algorithm>

namespace Platform {

void OpacityGroup::SetAlpha(float value) { alpha = std::clamp(value, 0.0f, 1.0f); }

OpacityGroup::Effect OpacityGroup::EffectOn(const ViewObject& object)
{
    Effect effect;
    for (const ViewObject* at = &object; at; at = at->Parent()) {
        bool stop = false;
        for (auto& component : at->Components()) {
            auto* group = dynamic_cast<const OpacityGroup*>(component.get());
            if (!group || !group->Enabled())
                continue;
            effect.alpha *= std::clamp(group->alpha, 0.0f, 1.0f);
            effect.interactable = effect.interactable && group->interactable;
            effect.blocksRaycasts = effect.blocksRaycasts && group->blocksRaycasts;
            // Only noted here and acted on after the inner loop, so other groups on the same
            // object still count, whatever their order.
            stop = stop || group->ignoreParentGroups;
        }
        if (stop)
            break;
    }
    return effect;
}

void OpacityGroup::Describe(SettingVisitor& settings)
{
    Component::Describe(settings);
    settings.Field("alpha", alpha);
    settings.Field("interactable", interactable);
    settings.Field("blocksRaycasts", blocksRaycasts);
    settings.Field("ignoreParentGroups", ignoreParentGroups);
}

}
