#pragma once
// Where the maps of a match open. A new match is stored centred on (0, 0), which is
// no play area; until it has a centre of its own its maps open where the last match
// with a centre was seen in this run, else at the configured default centre
// ("defaultMapCenterLat", "defaultMapCenterLong"). Nothing here is written back:
// the match keeps what is stored until its settings are saved.
#include "backend/Singleton.h"
#include "backend/schema/Match.h"
#include "platform/scene/Geometry.h"

#include <optional>

namespace ZELK {

class PlayAreaCentre final : public Singleton<PlayAreaCentre> {
    PLATFORM_COMPONENT(PlayAreaCentre)

public:
    // The match's own centre (remembered as the last one seen) or the fallback;
    // (0, 0) only when there is neither.
    static Platform::Vec2 For(const Schema::Match& match);

private:
    static bool HasOwnCentre(const Schema::Match& match) { return match.mapCenterLong != 0 || match.mapCenterLat != 0; }
    Platform::Vec2 Fallback() const;

    std::optional<Platform::Vec2> _lastSeen;
};

}
