#pragma once
// Keeps at most one of its toggles on (exactly one unless allowSwitchOff).
#include "platform/scene/Component.h"

#include <vector>

namespace Platform {

class Toggle;

class ToggleGroup : public Component {
    PLATFORM_COMPONENT(ToggleGroup)

public:
    bool allowSwitchOff { false };

    bool AnyTogglesOn() const;

    void Describe(SettingVisitor& settings) override;

private:
    friend class Toggle;
    void Register(Toggle* toggle);
    void Unregister(Toggle* toggle);
    void NotifyOn(Toggle* toggle);

    // Runtime membership; a copied group starts with none.
    struct Members {
        std::vector<Toggle*> toggles;
        Members() = default;
        Members(const Members&) { }
        Members& operator=(const Members&) { return *this; }
    } _members;
};

}
