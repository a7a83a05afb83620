// Members are judged against the newest report of their match, not the console's
// clock: thresholds, a member that never reported, and a match nobody reported in.
#include "screens/common/MemberFreshness.h"

#include <gtest/gtest.h>

namespace {

using ZELK::Freshness;
using ZELK::MemberFreshness;
using Match = ZELK::Schema::Match;

// Builds a match from pairs of member id and last report time. A time of 0 stands for a member
// that never reported.
Match WithReports(std::initializer_list<std::pair<const char*, std::int64_t>> reports)
{
    Match match;
    for (const auto& [id, lastUpdate] : reports) {
        Match::MatchUser member;
        member.lastUpdate = lastUpdate;
        match.members.Set(id, member);
    }
    return match;
}

TEST(MemberFreshnessTest, MembersAreJudgedAgainstTheNewestReport)
{
    // Clocks far from the console's: only the distances between members count.
    const std::int64_t newest = 1'000'000;
    // The times sit on both sides of each limit: 30 is still current and 31 stale, 300 still stale
    // and 301 lost.
    Match match = WithReports({ { "now", newest }, { "edge", newest - 30 }, { "stale", newest - 31 }, { "fiveMinutes", newest - 300 },
        { "lost", newest - 301 }, { "never", 0 } });
    MemberFreshness freshness;
    freshness.Measure(match);
    EXPECT_EQ(freshness.Newest(), newest);
    struct Case {
        const char* id;
        Freshness expected;
        const char* lastSeen;
    };
    // Ages are cut to whole units, so 300 and 301 seconds both read as 5 minutes although their
    // freshness differs. The text alone cannot tell the two states apart.
    const Case cases[] = {
        { "now", Freshness::Current, "0 s ago" },
        { "edge", Freshness::Current, "30 s ago" },
        { "stale", Freshness::Stale, "31 s ago" },
        { "fiveMinutes", Freshness::Stale, "5 min ago" },
        { "lost", Freshness::Lost, "5 min ago" },
        { "never", Freshness::Lost, "never" },
    };
    for (const auto& c : cases) {
        const auto& member = *match.members.Find(c.id);
        EXPECT_EQ(freshness.Of(member), c.expected) << c.id;
        EXPECT_EQ(freshness.LastSeen(member), c.lastSeen) << c.id;
    }

    // With a limit of 5, the member 30 seconds behind, current under the default, becomes stale.
    MemberFreshness strict(5);
    strict.Measure(match);
    EXPECT_EQ(strict.Of(*match.members.Find("edge")), Freshness::Stale) << "the threshold is a setting";
}

TEST(MemberFreshnessTest, ANewMatchWithoutReportsIsCurrent)
{
    // With no report at all the newest time is 0 as well, so nobody is behind. The same 0 counts
    // as lost in the test above, where others have reported.
    Match match = WithReports({ { "a", 0 }, { "b", 0 } });
    MemberFreshness freshness;
    freshness.Measure(match);
    EXPECT_EQ(freshness.Of(*match.members.Find("a")), Freshness::Current);
    // 7200 seconds are two full hours of 3600.
    EXPECT_EQ(MemberFreshness::AgoText(7200), "2 h ago");
}

}
