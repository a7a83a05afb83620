#pragma once
// Gives one member of a match a role ("Layers/AssignRoleOverlay"): a dropdown whose
// option index is the role, and an apply button that stores it.
#include "backend/schema/Match.h"
#include "platform/scene/Object.h"
#include "platform/ui/Dropdown.h"
#include "platform/ui/Text.h"
#include "shell/OverlayLayerController.h"
#include "shell/Spinner.h"

#include <memory>
#include <string>

namespace ZELK {

class AssignRoleOverlayController final : public OverlayLayerController {
    PLATFORM_COMPONENT(AssignRoleOverlayController)

public:
    static constexpr const char* failedTitle = "CANNOT ASSIGN ROLE";

    std::shared_ptr<Schema::Match> match;
    std::string userId;
    Platform::Ref<Spinner> spinner;
    Platform::Ref<Platform::Dropdown> dropdown;
    // Names the member the role is for ("PlayerName").
    Platform::Ref<Platform::Text> playerNameText;

    // Reads "Match" and "UserID"; shows the member's current role.
    void OnLayerStart(const LayerParameter& args) override;
    // Stores the chosen role and closes. For a user who is no longer a member it
    // writes nothing and just closes.
    void OnClickApply();

    void Describe(Platform::SettingVisitor& settings) override;

private:
    const Schema::Match::MatchUser* Member() const;
};

}
