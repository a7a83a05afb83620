#pragma once
// One row of the match list: a match's name and status, and the row's button.
#include "backend/BaseBehaviour.h"
#include "backend/schema/Match.h"
#include "backend/schema/MatchStatus.h"
#include "platform/scene/Object.h"
#include "platform/ui/Button.h"
#include "platform/ui/Text.h"

#include <memory>
#include <string>

namespace ZELK {

class MatchInfo final : public BaseBehaviour {
    PLATFORM_COMPONENT(MatchInfo)

public:
    // The meanings of a match's statusCode.
    using MatchStatus = Schema::MatchStatus;

    std::string matchId;
    std::shared_ptr<Schema::Match> match;
    Platform::Ref<Platform::Text> matchName;
    Platform::Ref<Platform::Text> matchStatus;

    MatchInfo() = default;

    // The row's own button, taken from the row object.
    Platform::Button* button();

    void SetMatchInfo(const std::string& id, std::shared_ptr<Schema::Match> record);
    static const char* StatusText(MatchStatus status);

    void Describe(Platform::SettingVisitor& settings) override;

protected:
    void OnCreated() override { button(); }

private:
    Platform::Ref<Platform::Button> _button;
};

}
