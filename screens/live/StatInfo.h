#pragma once
// One member row of the statistics: name, state and deaths. The state is a chip
// whose colours tell alive, wounded, healing and dead apart at a glance.
#include "backend/BaseBehaviour.h"
#include "backend/schema/Status.h"
#include "platform/scene/Object.h"
#include "platform/ui/Image.h"
#include "platform/ui/Text.h"

#include <string>

namespace ZELK {

class StatInfo final : public BaseBehaviour {
    PLATFORM_COMPONENT(StatInfo)

public:
    Platform::Ref<Platform::Text> nameText;
    Platform::Ref<Platform::Text> statusText;
    Platform::Ref<Platform::Text> deathsText;
    // The chip behind statusText.
    Platform::Ref<Platform::Image> statusChip;

    struct ChipColors {
        Platform::Color background;
        Platform::Color text;
    };
    ChipColors alive { { 0.84f, 0.95f, 0.87f, 1 }, { 0.08f, 0.33f, 0.18f, 1 } };
    ChipColors wounded { { 0.99f, 0.91f, 0.78f, 1 }, { 0.48f, 0.24f, 0, 1 } };
    ChipColors healing { { 0.84f, 0.91f, 0.98f, 1 }, { 0.04f, 0.24f, 0.46f, 1 } };
    ChipColors dead { { 0.23f, 0.26f, 0.31f, 1 }, { 1, 1, 1, 1 } };
    // A state this console does not know.
    ChipColors unknown { { 0.89f, 0.92f, 0.95f, 1 }, { 0.06f, 0.16f, 0.28f, 1 } };

    void SetInfo(const std::string& name, const std::string& status, const std::string& deaths);
    void SetStatusChip(Schema::Status status);
    const ChipColors& ChipFor(Schema::Status status) const;
    // The name last set.
    const std::string& name() const { return _name; }

    void Describe(Platform::SettingVisitor& settings) override;

private:
    std::string _name;
};

}
