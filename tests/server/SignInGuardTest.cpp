// How password guessing is slowed down and refused, and how many calls may wait
// for hashing, without a server.
#include "server/identity/SignInGuard.h"
#include "server/identity/HashingQueue.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {
using Server::SignInGuard;
using namespace std::chrono_literals;

// The test passes the time in itself, so the lock can run out without any waiting.
TEST(SignInGuardTest, RefusesAnAddressThatKeepsGuessingButNeverTheAccountElsewhere)
{
    SignInGuard guard;
    auto now = SignInGuard::Clock::now();
    const std::string admin = "admin@quorvane.local";
    // The guard is asked before each failure is recorded, so the tenth attempt still passes with
    // nine failures on record and the eleventh is the first refused.
    for (int i = 0; i < 10; ++i) {
        EXPECT_FALSE(guard.Before("10.0.0.9", admin, now).refused) << "attempt " << i + 1;
        guard.Failed("10.0.0.9", admin, now);
    }
    EXPECT_TRUE(guard.Before("10.0.0.9", admin, now).refused) << "the guessing address";
    EXPECT_TRUE(guard.Before("10.0.0.9", "ADMIN@quorvane.local", now).refused) << "e-mails compare without case";
    // Refusal depends on address and account together, while the delay follows the account to
    // other addresses.
    auto elsewhere = guard.Before("127.0.0.1", admin, now);
    EXPECT_FALSE(elsewhere.refused) << "the administrator from another address";
    EXPECT_GT(elsewhere.delay, 0ms) << "but the account is slowed down";
    EXPECT_LE(elsewhere.delay, 2s);
    EXPECT_FALSE(guard.Before("10.0.0.9", "player@quorvane.local", now).refused) << "another account from the guessing address";

    EXPECT_FALSE(guard.Before("10.0.0.9", admin, now + 16min).refused) << "the lock ends";
    EXPECT_EQ(guard.Before("127.0.0.1", admin, now + 16min).delay, 0ms) << "old failures are forgotten";
}

TEST(SignInGuardTest, SlowsDownStepByStepAndForgetsAPairOnSuccess)
{
    SignInGuard guard;
    auto now = SignInGuard::Clock::now();
    std::vector<long> delays;
    // Each delay is read before its failure is recorded, so element i belongs to i earlier
    // failures. From the third on each adds 250: three give 250, eight give 6 * 250 = 1500.
    for (int i = 0; i < 9; ++i) {
        delays.push_back(static_cast<long>(guard.Before("10.0.0.5", "p@x.org", now).delay.count()));
        guard.Failed("10.0.0.5", "p@x.org", now);
    }
    EXPECT_EQ(delays, (std::vector<long> { 0, 0, 0, 250, 500, 750, 1000, 1250, 1500 }));
    // Nine failures are on record here. Without the reset the next would be the tenth, after which
    // the test above expects a refusal.
    guard.Succeeded("10.0.0.5", "p@x.org");
    guard.Failed("10.0.0.5", "p@x.org", now);
    EXPECT_FALSE(guard.Before("10.0.0.5", "p@x.org", now).refused) << "a success starts the address's count again";
}

TEST(HashingQueueTest, HoldsEachAddressToItsShareAndTheQueueToItsCapacity)
{
    auto queue = std::make_shared<Server::HashingQueue>(Server::HashingQueue::Shares { .capacity = 4, .perAddress = 2, .perLoopbackAddress = 3 });
    std::vector<std::shared_ptr<void>> places;
    for (const char* address : { "10.0.0.1", "10.0.0.1" })
        places.push_back(queue->Enter(address, false));
    // Only two of the four places are taken, so this null comes from the address's share and not
    // from the capacity.
    EXPECT_EQ(queue->Enter("10.0.0.1", false), nullptr) << "the address's share is full";
    for (const char* address : { "10.0.0.2", "10.0.0.3" })
        places.push_back(queue->Enter(address, false));
    for (const auto& place : places)
        EXPECT_NE(place, nullptr);
    // This address holds no place yet; the four held by the others fill the capacity.
    EXPECT_EQ(queue->Enter("10.0.0.4", false), nullptr) << "the queue is full";
    std::vector<std::shared_ptr<void>> own;
    // All four shared places are still held, so these three can enter only because loopback
    // callers are counted apart from them.
    for (int i = 0; i < 3; ++i)
        own.push_back(queue->Enter("127.0.0.1", true));
    EXPECT_NE(own.back(), nullptr) << "this machine's own only has its share";
    EXPECT_EQ(queue->Enter("127.0.0.1", true), nullptr) << "and no more";
    places.erase(places.begin());
    EXPECT_NE(queue->Enter("10.0.0.1", false), nullptr) << "a place given back is taken again";
}

}
