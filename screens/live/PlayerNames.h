#pragma once
// The display names of a match's members for the map, read from their profiles
// once each and kept while the screen lives: names change rarely, positions many
// times a second, so a live update never asks for a profile again.
#include "backend/schema/Match.h"

#include <functional>
#include <memory>
#include <string>
#include <unordered_map>

namespace ZELK {

class PlayerNames {
public:
    static constexpr const char* unknownPlayer = "Unknown Player";

    // Raised on the main thread when names have arrived.
    std::function<void()> onChanged;

    PlayerNames();
    ~PlayerNames();
    PlayerNames(const PlayerNames&) = delete;
    PlayerNames& operator=(const PlayerNames&) = delete;

    // Asks for the profiles of the members whose names are not known or asked for yet.
    void Request(const Schema::Match& match);
    // The name, "Unknown Player" for a member without a profile, empty while unknown.
    std::string NameOf(const std::string& userId) const;

private:
    struct State;
    std::shared_ptr<State> _state;
};

}
