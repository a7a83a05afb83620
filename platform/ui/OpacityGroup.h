#pragma once
// Sets the opacity and the touch behaviour of an object and everything under it.
//
// Nested groups multiply their alpha; a group with ignoreParentGroups starts
// afresh and is not affected by the groups above it (neither alpha nor the two
// flags). interactable false makes every selectable beneath unresponsive while
// its graphics still catch touches; blocksRaycasts false makes everything beneath
// invisible to touches, which then reach whatever lies under it.
#include "platform/scene/Component.h"

namespace Platform {

class ViewObject;

class OpacityGroup : public Component {
    PLATFORM_COMPONENT(OpacityGroup)

public:
    float alpha { 1 };
    bool interactable { true };
    bool blocksRaycasts { true };
    bool ignoreParentGroups { false };

    // Clamps to 0–1.
    void SetAlpha(float value);

    // What the groups on `object` and its ancestors make of it.
    struct Effect {
        float alpha { 1 };
        bool interactable { true };
        bool blocksRaycasts { true };
    };
    static Effect EffectOn(const ViewObject& object);

    void Describe(SettingVisitor& settings) override;
};

}
