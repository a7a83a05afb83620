// The member rows keyed by user id: profile answers that come late and out of
// order across several updates never show what the latest update no longer says.
#include "screens/common/MemberRowPool.h"

#include "platform/scene/Scene.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace {

using Members = ZELK::Schema::RecordMap<ZELK::Schema::Match::MatchUser>;
using Team = ZELK::Schema::Team;

// The least a pooled row needs for these tests: it remembers the user and team last applied to it.
// Both values stay when the row is deactivated, so they mean something only while it is active.
class Row final : public Platform::Component {
    PLATFORM_COMPONENT(Row)

public:
    std::string userId;
    Team team { Team::Unassigned };
};

// Plays the controller's part towards the pool. A test opens a fill with Begin, feeds answers for
// it through Answer in an order of its choosing, and compares Shown with the latest members.
class MemberRowPoolTest : public ::testing::Test {
protected:
    MemberRowPoolTest()
    {
        pool.onRelease = [this](Row&) { ++released; };
    }

    static Members Of(std::initializer_list<std::pair<const char*, Team>> list)
    {
        Members members;
        for (auto [id, team] : list) {
            ZELK::Schema::Match::MatchUser member;
            member.team = team;
            members.Append(id, member);
        }
        return members;
    }

    // An answer as a controller applies it: the row shows the member's latest team.
    void Answer(std::uint64_t fill, const std::string& userId, bool succeeded = true)
    {
        // The pool decides whether an answer still counts. Completion is noted before the row is
        // looked at, because an answer without a row can still be the one that completes the fill.
        auto answer = pool.Receive(fill, userId, succeeded);
        if (answer.fillComplete)
            ++completed;
        if (!answer.row)
            return;
        answer.row->userId = userId;
        // The team comes from the member record the pool returns, not from the update that asked.
        // A late answer for ann from the first fill thus still gives team B.
        answer.row->team = answer.member->team;
        answer.row->Owner().SetActive(true);
    }

    // The shown rows: user id → team; a user shown twice fails.
    std::map<std::string, Team> Shown()
    {
        std::map<std::string, Team> shown;
        for (const auto& row : pool.Cache()) {
            if (row && row->Owner().ActiveSelf()) {
                EXPECT_TRUE(shown.emplace(row->userId, row->team).second) << row->userId << " shown twice";
            }
        }
        return shown;
    }

    // Declared before the pool, so it exists before the factory can create objects in it and is
    // destroyed after the pool.
    Platform::Scene scene;
    ZELK::MemberRowPool<Row> pool { [this] {
        auto* object = scene.CreateObject("Row");
        // New rows start hidden and appear only once an answer has been applied to them.
        object->SetActive(false);
        return object->AddComponent<Row>();
    } };
    int released { 0 };
    int completed { 0 };
};

TEST_F(MemberRowPoolTest, LateAnswersAcrossThreeUpdatesFollowTheLatestRecord)
{
    Members first = Of({ { "ann", Team::A }, { "bob", Team::B }, { "cyd", Team::Unassigned } });
    Members second = Of({ { "ann", Team::B }, { "cyd", Team::A } }); // bob removed, ann moved
    Members third = Of({ { "ann", Team::B }, { "cyd", Team::A }, { "dee", Team::A } });

    auto fill1 = pool.Begin(first);
    // Ann gets her row while she is still in team A, so the later updates have to move an existing
    // row.
    Answer(fill1, "ann");
    auto fill2 = pool.Begin(second);
    auto fill3 = pool.Begin(third);
    // Answers of all three updates, newest first, the removed member's among them.
    Answer(fill3, "dee");
    Answer(fill2, "cyd");
    Answer(fill1, "bob");
    Answer(fill1, "cyd");
    Answer(fill3, "ann");
    Answer(fill2, "ann");
    Answer(fill1, "ann");

    EXPECT_EQ(Shown(), (std::map<std::string, Team> { { "ann", Team::B }, { "cyd", Team::A }, { "dee", Team::A } }))
        << "bob gets no row, ann one row in her latest team";
    // Ann and dee have been answered for the third fill. Both answers for cyd came from older
    // fills, which may show the row but do not count here.
    EXPECT_EQ(completed, 0) << "the latest fill still waits for cyd";
    Answer(fill3, "cyd");
    EXPECT_EQ(completed, 1);
    EXPECT_TRUE(pool.FillComplete());
    EXPECT_EQ(pool.Cache().size(), 3u) << "one row per member, no more";
}

TEST_F(MemberRowPoolTest, ReleasedRowsAreReusedAndFailedReadsOfTheLatestFillTakeTheRowAway)
{
    Members five = Of({ { "a", Team::A }, { "b", Team::A }, { "c", Team::B }, { "d", Team::B }, { "e", Team::A } });
    auto fill = pool.Begin(five);
    for (const char* id : { "a", "b", "c", "d", "e" })
        Answer(fill, id);
    ASSERT_EQ(Shown().size(), 5u);

    Members three = Of({ { "a", Team::A }, { "c", Team::B }, { "e", Team::A } });
    fill = pool.Begin(three);
    EXPECT_EQ(Shown().size(), 3u) << "removed members' rows go at once";
    // The rows of b and d are given back by Begin itself, before any answer arrives.
    EXPECT_EQ(released, 2);
    Answer(fill, "c", false);
    std::set<std::string> left;
    for (auto& [id, team] : Shown())
        left.insert(id);
    EXPECT_EQ(left, (std::set<std::string> { "a", "e" })) << "a failed read leaves the member out";
    // The previous fill's number. Its success must not bring back a row that the latest fill has
    // just taken away.
    Answer(fill - 1, "c") /* an older answer after the latest failure */;
    EXPECT_FALSE(Shown().contains("c"));

    Members six = Of({ { "a", Team::A }, { "c", Team::B }, { "e", Team::A }, { "f", Team::B }, { "g", Team::B }, { "h", Team::A } });
    fill = pool.Begin(six);
    for (const char* id : { "a", "c", "e", "f", "g", "h" })
        Answer(fill, id);
    EXPECT_EQ(Shown().size(), 6u);
    // Rows a and e are still in use, so c, f, g and h need four. The released rows of b, d and c
    // cover three and one is made: 5 + 1 = 6.
    EXPECT_EQ(pool.Cache().size(), 6u) << "the three released rows were taken before a new one was made";

    // No answer will ever come for an empty fill, so it has to count as complete from the start.
    pool.Begin(Members {});
    EXPECT_TRUE(Shown().empty()) << "no members: every row hidden";
    EXPECT_TRUE(pool.FillComplete());
}

}
