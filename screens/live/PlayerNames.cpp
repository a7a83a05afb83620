/*
 * Fetches and caches the display names of match members. Request puts an empty entry into a shared
 * state for each user not seen before and starts one profile read; the answer fills the entry and
 * raises onChanged, and NameOf reads from the same map. The state sits behind a shared pointer so
 * that a late answer can test whether its owner is still there.
 */
#include "screens/live/PlayerNames.h"

#include "backend/FirebaseDatabaseHandler.h"

namespace ZELK {

struct PlayerNames::State {
    std::unordered_map<std::string, std::string> names;
    PlayerNames* owner { nullptr };
};

PlayerNames::PlayerNames()
    : _state(std::make_shared<State>())
{
    _state->owner = this;
}

// Answers that come after the screen is gone find no owner.
PlayerNames::~PlayerNames() { _state->owner = nullptr; }

void PlayerNames::Request(const Schema::Match& match)
{
    auto* database = FirebaseDatabaseHandler::Instance();
    if (!database)
        return;
    // Callbacks hold the state weakly, so a pending read does not keep it alive once the object is
    // destroyed.
    std::weak_ptr<State> state = _state;
    auto answer = [state](const std::string& userId, std::string name) {
        auto held = state.lock();
        if (!held || !held->owner)
            return;
        held->names[userId] = std::move(name);
        if (held->owner->onChanged)
            held->owner->onChanged();
    };
    for (const auto& [userId, member] : match.members) {
        // An empty entry marks a request on its way.
        if (!_state->names.try_emplace(userId).second)
            continue;
        database->GetUserOnce(
            userId,
            [answer, id = userId](std::optional<Schema::User> profile) { answer(id, profile && !profile->name.empty() ? profile->name : std::string(unknownPlayer)); },
            [answer, id = userId] { answer(id, unknownPlayer); });
    }
}

std::string PlayerNames::NameOf(const std::string& userId) const
{
    auto found = _state->names.find(userId);
    return found == _state->names.end() ? std::string() : found->second;
}

}
