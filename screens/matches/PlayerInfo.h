#pragma once
// One member row of the lobby: the player's name, its role, the row's own button
// (selects it), a remove button, and a background that shows the selection.
#include "backend/BaseBehaviour.h"
#include "backend/schema/Role.h"
#include "backend/schema/Team.h"
#include "platform/scene/Object.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/Text.h"

#include <string>
#include <vector>

namespace ZELK {

class PlayerInfo final : public BaseBehaviour {
    PLATFORM_COMPONENT(PlayerInfo)

public:
    static inline const Platform::Color unselectedColor { 1, 1, 1, 1 };

    std::string playerName;
    Platform::Ref<Platform::Text> playerNameText;
    Platform::Ref<Platform::Text> roleText;
    // A display name per role, indexed by the role's value.
    std::vector<std::string> roleNames;
    Platform::Ref<Platform::Button> closeButton;
    Platform::Ref<Platform::Image> background;
    Platform::Color selectedColor { 0.66f, 0.8f, 1, 1 };
    Schema::Team team { Schema::Team::Unassigned };

    const std::string& id() const { return _id; }
    // The row's own button, taken from the row object.
    Platform::Button* button();

    void SetInfo(const std::string& userId, const std::string& name, Schema::Team memberTeam);
    void SetRole(Schema::Role role);
    // Adds the end of the user id to the name shown, for members who share a name.
    void ShowIdSuffix(bool shown);
    // The name as the row shows it.
    std::string ShownName() const;

    bool isSelected() const { return _isSelected; }
    void setSelected(bool selected);

    void Describe(Platform::SettingVisitor& settings) override;

protected:
    void OnCreated() override { button(); }

private:
    std::string _id;
    bool _isSelected { false };
    bool _idSuffixShown { false };
    Platform::Ref<Platform::Button> _button;
};

}
