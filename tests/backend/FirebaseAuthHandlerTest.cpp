/*
 * Checks how the authentication handler reports sign-in state through its two callback lists, its
 * log lines and its record of users, and also covers the shared app and CallbackList. The fixture
 * counts the raises of both lists. Accounts are created directly on the backend, and the handler
 * hears of them once frames run, so the tests choose when that happens: they check immediate
 * effects first, then run frames until a condition holds. Extra frames before an exact count give
 * an unwanted second report the chance to show up.
 */
#include "BackendTestSupport.h"

#include "backend/FirebaseExtensions.h"

using namespace ZELK;
using namespace BackendTesting;
using Platform::LogCapture;
using Platform::LogLevel;

namespace {

class FirebaseAuthHandlerTest : public BackendTest {
protected:
    void SetUp() override
    {
        // Has to come first: the base clears both callback lists, which would remove the counters
        // added below, and it creates the scene.
        BackendTest::SetUp();
        FirebaseAuthHandler::onSignedIn.Add([this] { ++signedIn; });
        FirebaseAuthHandler::onNotSignedIn.Add([this] { ++notSignedIn; });
        authHandler = FirebaseAuthHandler::Instance();
    }

    // A new account, signed in; the handler has not heard of it yet.
    std::string CreateSignedInAccount()
    {
        // SetUp empties the tree but deletes no accounts, so an email must not repeat. The counter
        // separates the accounts of one process and the process id those of different runs.
        static int accounts = 0;
        std::string email = "admin" + std::to_string(++accounts) + "-" + std::to_string(::getpid()) + "@example.org";
        auto task = FirebaseConstants::app()->GetAuth().CreateUserWithEmailAndPasswordAsync(email, "correct horse battery");
        // Wait blocks without running frames, unlike the fixture's Await. That keeps the state
        // change queued, so tests can act before the handler hears of the account.
        EXPECT_TRUE(task.Wait(watchdog)) << "watchdog: the account was not created";
        EXPECT_TRUE(task.IsCompletedSuccessfully()) << task.Error().message;
        return task.IsCompletedSuccessfully() ? FirebaseExtensions::GetUserId(task.Result()) : std::string();
    }

    FirebaseAuthHandler* authHandler { nullptr };
    int signedIn { 0 };
    int notSignedIn { 0 };
};

TEST(FirebaseConstantsTest, AppIsOneAppNamedQuorvaneMadeFromTheDefaultOptions)
{
    // This test has no fixture, so it makes the default app itself; otherwise it would depend on
    // an earlier test having run.
    PrepareProcess(OptionsFor(Transport::Embedded, nullptr));
    auto first = FirebaseConstants::app();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, FirebaseConstants::app());
    EXPECT_EQ(first->Name(), "Quorvane");
    EXPECT_EQ(first->Options(), Platform::BackendApp::DefaultInstance()->Options());
    // Equal options do not make it the same app: the named one is a separate instance.
    EXPECT_NE(first, Platform::BackendApp::DefaultInstance());
    EXPECT_EQ(Platform::BackendApp::GetInstance("Quorvane"), first);
}

TEST_F(FirebaseAuthHandlerTest, StartUpWithoutASessionReportsNotSignedInOnceFromTheReload)
{
    LogCapture log;
    authHandler->InitializeFirebase();
    EXPECT_TRUE(log.Contains(LogLevel::Info, "Initializing Firebase..."));
    EXPECT_EQ(log.Count(LogLevel::Info, "Not signed in, unable to reload user."), 1);
    EXPECT_EQ(notSignedIn, 1) << "raised before InitializeFirebase returns";
    ASSERT_NE(authHandler->auth(), nullptr);
    EXPECT_EQ(authHandler->auth(), &FirebaseConstants::app()->GetAuth());
    RunFrames(5);
    EXPECT_EQ(notSignedIn, 1);
    EXPECT_EQ(signedIn, 0);
    EXPECT_FALSE(log.Contains(LogLevel::Info, "OnAuthStateChanged")) << "nothing changed";
}

TEST_F(FirebaseAuthHandlerTest, SignInThenSignOutIsFollowedAndRecorded)
{
    authHandler->InitializeFirebase();
    // InitializeFirebase has already reported the missing session once. Starting again from 0
    // makes the count of 1 below stand for the sign-out alone.
    notSignedIn = 0;
    LogCapture log;
    std::string userId = CreateSignedInAccount();
    ASSERT_FALSE(userId.empty());
    ASSERT_TRUE(RunUntil([&] { return signedIn > 0; }, "onSignedIn"));
    EXPECT_TRUE(log.Contains(LogLevel::Info, "OnAuthStateChanged"));
    EXPECT_TRUE(log.Contains(LogLevel::Info, "Signed in " + userId));
    ASSERT_TRUE(authHandler->userByAuth().contains("Quorvane"));
    EXPECT_EQ(authHandler->userByAuth().at("Quorvane")->userId, userId);

    authHandler->auth()->SignOut();
    ASSERT_TRUE(RunUntil([&] { return notSignedIn > 0; }, "onNotSignedIn"));
    EXPECT_TRUE(log.Contains(LogLevel::Info, "Signed out " + userId));
    EXPECT_EQ(notSignedIn, 1);
    EXPECT_EQ(signedIn, 1);
    // Signing out keeps the app's entry and empties its value, so the presence of the key does not
    // show that someone is signed in.
    ASSERT_TRUE(authHandler->userByAuth().contains("Quorvane"));
    EXPECT_FALSE(authHandler->userByAuth().at("Quorvane").has_value()) << "no user recorded for the app";
}

TEST_F(FirebaseAuthHandlerTest, AStateChangeForTheRecordedUserReportsNotLoggedIn)
{
    authHandler->InitializeFirebase();
    std::string userId = CreateSignedInAccount();
    ASSERT_TRUE(RunUntil([&] { return signedIn > 0; }, "onSignedIn"));
    notSignedIn = 0;

    // Signing out and in again before the next frame queues two state changes that
    // both find the recorded user signed in.
    Platform::Auth& auth = *authHandler->auth();
    // Taken before the sign-out because the email is needed to sign in again.
    auto user = auth.CurrentUser();
    ASSERT_TRUE(user);
    auth.SignOut();
    auto again = auth.SignInWithEmailAndPasswordAsync(user->email, "correct horse battery");
    ASSERT_TRUE(again.Wait(watchdog)) << "watchdog: the sign-in did not end";
    ASSERT_TRUE(again.IsCompletedSuccessfully()) << again.Error().message;

    LogCapture log;
    RunFrames(2);
    // Both events are handled after the second sign-in, so even the one from the sign-out finds
    // the current user equal to the recorded one. Neither counts as a change of user, which gives
    // two "Not logged in" reports and leaves `signedIn` at 1.
    EXPECT_EQ(log.Count(LogLevel::Info, "Not logged in"), 2);
    EXPECT_EQ(notSignedIn, 2);
    EXPECT_EQ(signedIn, 1) << "no second sign-in reported";
    EXPECT_FALSE(log.ContainsPrefix(LogLevel::Info, "Signed out "));
    EXPECT_EQ(authHandler->userByAuth().at("Quorvane")->userId, userId);
}

TEST_F(FirebaseAuthHandlerTest, ReloadOfASignedInUserReportsSignedInWhenItEnds)
{
    // The account exists before InitializeFirebase here, so the handler starts with a user and
    // reloads it instead of reporting that nobody is signed in.
    std::string userId = CreateSignedInAccount();
    ASSERT_FALSE(userId.empty());
    FirebaseAuthHandler::QueryAuth();
    EXPECT_EQ(signedIn + notSignedIn, 0) << "QueryAuth does nothing before InitializeFirebase";

    LogCapture log;
    authHandler->InitializeFirebase();
    EXPECT_TRUE(log.Contains(LogLevel::Info, "Reload User Data"));
    ASSERT_TRUE(RunUntil([&] { return log.Contains(LogLevel::Info, "Task completed: True"); }, "the reload's end"));
    RunFrames(2);
    // Once from the state change (the handler had not seen this user) and once from
    // the end of the reload.
    EXPECT_EQ(signedIn, 2);
    EXPECT_EQ(notSignedIn, 0);

    log.Clear();
    FirebaseAuthHandler::QueryAuth();
    // The count goes from 2 to 3: the user is already recorded, so the end of the reload is what
    // reports.
    ASSERT_TRUE(RunUntil([&] { return signedIn == 3; }, "onSignedIn after QueryAuth"));
    EXPECT_TRUE(log.Contains(LogLevel::Info, "Reload User Data"));
}

TEST_F(FirebaseAuthHandlerTest, PasswordResetEndsInExactlyOneCallback)
{
    authHandler->InitializeFirebase();
    Outcome empty;
    authHandler->SendPasswordResetRequest("", empty.OnComplete(), empty.OnError());
    EXPECT_EQ(empty.failed, 1) << "an empty address fails before the call returns";
    EXPECT_EQ(empty.completed, 0);

    Outcome sent;
    // No account has this address, yet the request completes: the callbacks do not tell the caller
    // whether an account exists.
    authHandler->SendPasswordResetRequest("nobody@example.org", sent.OnComplete(), sent.OnError());
    ASSERT_TRUE(RunUntil([&] { return sent.Ended(); }, "the reset request"));
    RunFrames(3);
    EXPECT_EQ(sent.completed, 1);
    EXPECT_EQ(sent.failed, 0);

    // Both callbacks may be null, on the path that fails at once and on the one that ends in a
    // later frame. The frames let the second one get there.
    authHandler->SendPasswordResetRequest("", nullptr, nullptr);
    authHandler->SendPasswordResetRequest("nobody@example.org", nullptr, nullptr);
    RunFrames(3);
}

TEST_F(FirebaseAuthHandlerTest, CreatingAHandlerLooksTheLayerStackUpAgain)
{
    int lookups = 0;
    FirebaseAuthHandler::layerStackLookup = [&] { ++lookups; };
    scene->CreateObject("Managers")->AddComponent<FirebaseAuthHandler>();
    // The hook is static and its lambda refers to the local `lookups`, so it must be removed
    // before the test returns.
    FirebaseAuthHandler::layerStackLookup = nullptr;
    EXPECT_EQ(lookups, 1);
}

TEST(CallbackListTest, HandlersMayChangeTheListWhileItIsRaised)
{
    CallbackList<int> list;
    std::vector<std::string> calls;
    // The first handler captures both ids by reference and reads them when the list is raised,
    // after both have been assigned. `second` is therefore declared ahead of the lambda that uses
    // it.
    CallbackList<int>::Id second = 0;
    CallbackList<int>::Id first = list.Add([&](int value) {
        calls.push_back("first " + std::to_string(value));
        list.Remove(first);
        list.Remove(second);
        list.Add([&](int later) { calls.push_back("added " + std::to_string(later)); });
    });
    second = list.Add([&](int value) { calls.push_back("second " + std::to_string(value)); });
    // During the first raise the first handler removes itself and the second, which is then
    // skipped although its turn had not come yet. The handler it adds waits for the next raise, so
    // the calls are "first 1" and then "added 2".
    list.Raise(1);
    list.Raise(2);
    EXPECT_EQ(calls, (std::vector<std::string> { "first 1", "added 2" }));

    list.Add([&](int) { list.Clear(); });
    list.Add([&](int) { calls.push_back("cleared away"); });
    // Runs the handler left from above, which records "added 3", then the one that clears the
    // list; the third is dropped. The raise of 4 finds an empty list and adds nothing.
    list.Raise(3);
    list.Raise(4);
    EXPECT_EQ(calls.back(), "added 3") << "the clear stops the rest of the raise";
    EXPECT_TRUE(list.Empty());
}

}
