/*
 * Rates how current each member's position is relative to the newest report in the match. Measure
 * must run first and again after the members change, because the other methods compare against the
 * maximum it stored.
 */
#include "screens/common/MemberFreshness.h"

#include <algorithm>

namespace ZELK {

void MemberFreshness::Measure(const Schema::Match& match)
{
    _newest = 0;
    for (const auto& [id, member] : match.members)
        _newest = std::max(_newest, member.lastUpdate);
}

std::int64_t MemberFreshness::SecondsBehind(const Schema::Match::MatchUser& member) const
{
    if (member.lastUpdate <= 0)
        return -1;
    // A report newer than the last Measure counts as 0 behind, keeping -1 for members who never
    // reported.
    return std::max<std::int64_t>(0, _newest - member.lastUpdate);
}

Freshness MemberFreshness::Of(const Schema::Match::MatchUser& member) const
{
    std::int64_t behind = SecondsBehind(member);
    // Nobody has reported yet: there is nothing to be behind.
    if (_newest <= 0)
        return Freshness::Current;
    if (behind < 0 || behind > lostSeconds)
        return Freshness::Lost;
    // With the default threshold and a newest report of 1000, 970 is Current, 969 and 700 are
    // Stale, and 699 is Lost.
    return behind > _staleSeconds ? Freshness::Stale : Freshness::Current;
}

std::string MemberFreshness::LastSeen(const Schema::Match::MatchUser& member) const
{
    std::int64_t behind = SecondsBehind(member);
    return behind < 0 ? std::string("never") : AgoText(behind);
}

std::string MemberFreshness::AgoText(std::int64_t seconds)
{
    if (seconds < 60)
        return std::to_string(seconds) + " s ago";
    if (seconds < 3600)
        return std::to_string(seconds / 60) + " min ago";
    return std::to_string(seconds / 3600) + " h ago";
}

}
