/*
 * Picks the point where a match's maps open, remembering each match's own centre as the fallback
 * for later matches that have none.
 */
#include "screens/common/PlayAreaCentre.h"

#include "platform/core/Configuration.h"

namespace ZELK {

Platform::Vec2 PlayAreaCentre::For(const Schema::Match& match)
{
    PlayAreaCentre* centres = Instance();
    if (HasOwnCentre(match)) {
        // Longitude is x and latitude is y, the reverse of the usual spoken order.
        Platform::Vec2 own { match.mapCenterLong, match.mapCenterLat };
        if (centres)
            centres->_lastSeen = own;
        return own;
    }
    return centres ? centres->Fallback() : Platform::Vec2 { 0, 0 };
}

Platform::Vec2 PlayAreaCentre::Fallback() const
{
    if (_lastSeen)
        return *_lastSeen;
    auto configuration = Platform::Configuration::Current();
    auto latitude = configuration.GetNumber("defaultMapCenterLat");
    auto longitude = configuration.GetNumber("defaultMapCenterLong");
    // Both numbers are required; half a configured centre counts as none.
    if (!latitude || !longitude)
        return { 0, 0 };
    return { static_cast<float>(*longitude), static_cast<float>(*latitude) };
}

}
