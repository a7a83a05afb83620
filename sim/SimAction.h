#pragma once
// One thing the players' side does to the tree: a multi-path update from the root
// or a read, by a player's own account or by the game's services (an
// administrator account). The rules produce actions; Simulation carries them out.
#include "platform/backend/DatabaseValue.h"

#include <string>

namespace ZELK::Sim {

struct SimAction {
    // The actor of actions by the game's services rather than a player.
    static constexpr int services = -1;
    // Stands for a key pushed under `keyParent` when the action is carried out.
    static constexpr const char* pushedKey = "{pushed}";

    enum class Kind { Update,
        Read };

    Kind kind { Kind::Update };
    // A player's index in the roster, or `services`.
    int actor { services };
    Platform::DatabaseUpdate update;
    // Update paths contain `pushedKey` when this is not empty.
    std::string keyParent;
    // What a read reads.
    std::string readPath;

    bool operator==(const SimAction&) const = default;
};

}
