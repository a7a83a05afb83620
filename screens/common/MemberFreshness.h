#pragma once
// How current each member's reported position is. Members write their own clocks
// into `lastUpdate`, and a phone's clock may be minutes off the console's, so a
// member is judged against the newest report in the same match, never against the
// console's time: a member far behind the others has stopped reporting, while a
// whole match behind the console is only a field whose clocks differ.
#include "backend/schema/Match.h"

#include <cstdint>
#include <string>

namespace ZELK {

enum class Freshness {
    Current,
    // Behind the newest report by more than the stale threshold.
    Stale,
    // Behind by more than five minutes, or never reported at all.
    Lost,
};

class MemberFreshness {
public:
    static constexpr std::int64_t defaultStaleSeconds = 30;
    static constexpr std::int64_t lostSeconds = 300;

    explicit MemberFreshness(std::int64_t staleSeconds = defaultStaleSeconds)
        : _staleSeconds(staleSeconds)
    {
    }

    // Finds the newest report among the match's members.
    void Measure(const Schema::Match& match);
    std::int64_t Newest() const { return _newest; }

    // Seconds between the member's report and the newest one; -1 when it never reported.
    std::int64_t SecondsBehind(const Schema::Match::MatchUser& member) const;
    Freshness Of(const Schema::Match::MatchUser& member) const;
    // "12 s ago", "4 min ago", "2 h ago", or "never".
    std::string LastSeen(const Schema::Match::MatchUser& member) const;
    static std::string AgoText(std::int64_t seconds);

private:
    std::int64_t _staleSeconds;
    std::int64_t _newest { 0 };
};

}
