/*
 * Checks that the cache answers profile questions from a single listener on the tree. A question
 * asked before Listen waits for the first read; afterwards answers come during the call, and
 * changes written by others are announced with the ids concerned.
 */
#include "BackendTestSupport.h"

#include "backend/ProfileCache.h"
#include "backend/schema/DatabasePaths.h"

using namespace BackendTesting;
using namespace ZELK;

namespace {

class ProfileCacheTest : public TransportTest {
protected:
    void SetUp() override
    {
        TransportTest::SetUp();
        WriteJson(DatabasePaths::User("u1"), R"({"name":"Ada","type":0})");
        WriteJson(DatabasePaths::User("u2"), R"({"name":"Bo","type":0})");
    }

    // The name the cache gives for a user, asked now; "?" while it waits, "-" for no
    // profile.
    std::string NameNow(ProfileCache& cache, const std::string& userId)
    {
        std::string name = "?";
        cache.Get(
            userId, [&](std::optional<Schema::User> user) { name = user ? user->name : "-"; }, [&] { name = "error"; });
        return name;
    }
};

TEST_P(ProfileCacheTest, ProfilesAreReadOnceAndANameChangedElsewhereReachesTheScreens)
{
    ProfileCache cache;
    std::vector<std::string> waited;
    // No error callback is given here, and the question comes before Listen, so the cache must
    // hold on to it until there is something to answer with.
    cache.Get("u1", [&](std::optional<Schema::User> user) { waited.push_back(user ? user->name : "-"); }, {});
    cache.Listen(Root());
    ASSERT_TRUE(RunUntil([&] { return cache.HasRead(); }, "the first read of the profiles"));
    EXPECT_EQ(waited, std::vector<std::string> { "Ada" }) << "a question asked before the read is answered by it";
    EXPECT_EQ(NameNow(cache, "u2"), "Bo") << "answered at once from what was read";
    // After the first read, an unknown user is a definite answer: the callback gets no profile,
    // and the error callback is not used.
    EXPECT_EQ(NameNow(cache, "nobody"), "-");

    std::vector<std::vector<std::string>> changes;
    // Added after the first read, so the list starts empty and its first entry stems from the
    // change below.
    cache.onProfileChanged.Add([&](const std::vector<std::string>& userIds) { changes.push_back(userIds); });
    // Writes straight to the tree and not through the cache, as another client would, so the cache
    // can learn of it only by listening.
    ASSERT_TRUE(Await(Root().Child(DatabasePaths::UserField("u2", "name")).SetValueAsync(std::string("Bea"))));
    ASSERT_TRUE(RunUntil([&] { return !changes.empty(); }, "the name change"));
    EXPECT_EQ(changes.front(), std::vector<std::string> { "u2" }) << "only the profile that changed";
    EXPECT_EQ(NameNow(cache, "u2"), "Bea");
    EXPECT_EQ(NameNow(cache, "u1"), "Ada");
}

INSTANTIATE_TRANSPORTS(ProfileCacheTest);

}
