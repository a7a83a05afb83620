#pragma once
// One member row of the statistics: name, state and deaths.
#include "backend/BaseBehaviour.h"
#include "platform/scene/Object.h"
#include "platform/ui/Text.h"

#include <string>

namespace ZELK {

class StatInfo final : public BaseBehaviour {
    PLATFORM_COMPONENT(StatInfo)

public:
    Platform::Ref<Platform::Text> nameText;
    Platform::Ref<Platform::Text> statusText;
    Platform::Ref<Platform::Text> deathsText;

    void SetInfo(const std::string& name, const std::string& status, const std::string& deaths);
    // The name last set.
    const std::string& name() const { return _name; }

    void Describe(Platform::SettingVisitor& settings) override;

private:
    std::string _name;
};

}
