/*
 * Tests sign-in over REST against a FakeRestServer that plays both the identity service and the
 * database. The first test takes an app through sign-in, a change of name, a read, a restart from
 * the saved session and a sign-out, and checks which token each database request carried. The
 * second gives a transport a row of failing answers and checks the code and message of each, then
 * tries an address that cannot be reached.
 */
#include "RestTestSupport.h"

#include "platform/backend/AuthErrors.h"
#include "platform/backend/Backend.h"
#include "platform/backend/BackendTestSupport.h"
#include "platform/backend/rest/RestAuthTransport.h"

#include <nlohmann/json.hpp>

#include <fstream>
#include <sstream>
#include <sys/stat.h>

using namespace Platform;
using namespace Platform::Testing;
using namespace RestTesting;

namespace {

// The display name is empty here, so the name "One" seen later can come only from the update.
const char* signedIn = R"({"localId":"u1","email":"one@example.org","displayName":"","idToken":"id-1","registered":true,"refreshToken":"refresh-1","expiresIn":"3600"})";

// Puts the message in both places where the answer carries it. It is inserted without escaping, so
// it must not contain quotes or backslashes.
FakeResponse IdentityError(const std::string& message)
{
    return FakeResponse::Json(400, R"({"error":{"code":400,"message":")" + message + R"(","errors":[{"message":")" + message + R"(","domain":"global","reason":"invalid"}]}})");
}

TEST(RestAuthTest, ASignInOverRestServesTheTreeAndIsRestoredFromItsRefreshTokenAlone)
{
    TemporaryUserFolders folders;
    FakeRestServer server([](const FakeRequest& request) {
        if (request.path == "/v1/accounts:signInWithPassword") {
            auto body = nlohmann::json::parse(request.body);
            EXPECT_EQ(body, nlohmann::json::parse(R"({"email":"one@example.org","password":"secret1","returnSecureToken":true})"));
            return FakeResponse::Json(200, signedIn);
        }
        // Hands back the same tokens as the sign-in, which is why the read after it is still
        // expected to carry "id-1".
        if (request.path == "/v1/accounts:update")
            return FakeResponse::Json(200, R"({"localId":"u1","email":"one@example.org","displayName":"One","idToken":"id-1","refreshToken":"refresh-1","expiresIn":"3600"})");
        if (request.path == "/v1/token")
            return RefreshedTo("id-2");
        // Any token will do, but none at all is refused with 401. The sign-out at the end of the
        // test relies on this.
        if (request.path == "/users/u1.json")
            return FakeResponse::Json(request.Parameter("auth").empty() ? 401 : 200, R"({"type":1})");
        return FakeResponse::Json(404, "");
    });
    BackendOptions options;
    options.databaseURL = server.Address();
    options.apiKey = "api-key";
    auto app = BackendApp::Create(options, "Quorvane");
    auto& auth = app->GetAuth();
    ExpectSucceeded(auth.SignInWithEmailAndPasswordAsync("one@example.org", "secret1"));
    ExpectSucceeded(auth.UpdateDisplayNameAsync("One"));
    ASSERT_TRUE(auth.CurrentUser());
    EXPECT_EQ(auth.CurrentUser()->displayName, "One");
    auto read = app->GetDatabase().GetReference("users/u1").GetValueAsync();
    ExpectSucceeded(read);
    // The read has finished and nothing was asked after it, so the last recorded request is the
    // read.
    EXPECT_EQ(server.Requests().back().Parameter("auth"), "id-1");

    std::ifstream file(auth.SessionFile());
    std::stringstream saved;
    saved << file.rdbuf();
    // Compared as parsed JSON, so the order of fields and the spacing in the file do not matter,
    // while an extra field such as an ID token would fail the test.
    EXPECT_EQ(nlohmann::json::parse(saved.str()), nlohmann::json::parse(R"({"userId":"u1","email":"one@example.org","displayName":"One","refreshToken":"refresh-1"})"))
        << "the ID token is never saved";
    struct stat status { };
    ASSERT_EQ(::stat(auth.SessionFile().c_str(), &status), 0);
    // The mask leaves just the permission bits: the owner may read and write, and nobody else may
    // do either.
    EXPECT_EQ(status.st_mode & 0777, 0600u);

    // The next run knows only the refresh token: the first request refreshes it.
    BackendApp::DestroyAll();
    MainThreadQueue::Main().Drain();
    // No sign-in call follows, so the user found here must come from the session file of the first
    // run.
    app = BackendApp::Create(options, "Quorvane");
    ASSERT_TRUE(app->GetAuth().CurrentUser());
    auto again = app->GetDatabase().GetReference("users/u1").GetValueAsync();
    ExpectSucceeded(again);
    auto requests = server.Requests();
    // Guards the index below: the size is unsigned, and taking 2 from a smaller one would wrap
    // round to a huge number.
    ASSERT_GE(requests.size(), 2u);
    // The refresh must come before the read, because the read has to carry the "id-2" that the
    // refresh returned.
    EXPECT_EQ(requests[requests.size() - 2].path, "/v1/token");
    EXPECT_EQ(requests.back().Parameter("auth"), "id-2");
    // The prefix picks out the identity requests, from both runs; database paths such as
    // "/users/u1.json" are passed over.
    for (const auto& request : requests) {
        if (request.path.starts_with("/v1/")) {
            EXPECT_EQ(request.Parameter("key"), "api-key") << request.path;
        }
    }

    // Signing out stops sending the account's token.
    app->GetAuth().SignOut();
    // The request is still sent, now with an empty token, and the handler's 401 comes back to the
    // caller as PermissionDenied.
    auto signedOut = app->GetDatabase().GetReference("users/u1").GetValueAsync();
    ExpectFaulted(signedOut, DatabaseError::PermissionDenied);
    EXPECT_EQ(server.Requests().back().Parameter("auth"), "");
}

TEST(RestAuthTest, ServiceCodesBecomeTheLibrarysMessages)
{
    struct Case {
        FakeResponse answer;
        const char* code;
        const char* message;
    };
    // Most rows map a known code to its message. "WEAK_PASSWORD : Password should be..." is split
    // at the colon: the first part picks the code and the rest appears in brackets. A code without
    // a mapping, as SOMETHING_NEW, is kept but gets the general message. The last two rows are
    // answers that cannot be used, one that is not JSON and one with status 200 but no tokens;
    // both become InternalError.
    const Case cases[] = {
        { IdentityError("EMAIL_NOT_FOUND"), AuthErrors::EmailNotFound, "There is no user record corresponding to this identifier. The user may have been deleted." },
        { IdentityError("INVALID_PASSWORD"), AuthErrors::InvalidPassword, "The password is invalid or the user does not have a password." },
        { IdentityError("INVALID_LOGIN_CREDENTIALS"), AuthErrors::InvalidLoginCredentials, "The supplied auth credential is incorrect, malformed or has expired." },
        { IdentityError("EMAIL_EXISTS"), AuthErrors::EmailExists, "The email address is already in use by another account." },
        { IdentityError("WEAK_PASSWORD : Password should be at least 6 characters"), AuthErrors::WeakPassword,
            "The given password is invalid. [ Password should be at least 6 characters ]" },
        { IdentityError("INVALID_EMAIL"), AuthErrors::InvalidEmail, "The email address is badly formatted." },
        { IdentityError("USER_DISABLED"), AuthErrors::UserDisabled, "The user account has been disabled by an administrator." },
        { IdentityError("TOO_MANY_ATTEMPTS_TRY_LATER"), AuthErrors::TooManyAttempts,
            "We have blocked all requests from this device due to unusual activity. Try again later." },
        { IdentityError("SOMETHING_NEW"), "SOMETHING_NEW", "An internal error has occurred." },
        { FakeResponse::Json(502, "<html>bad gateway</html>"), AuthErrors::InternalError, "An internal error has occurred." },
        { FakeResponse::Json(200, R"({"localId":"u1"})"), AuthErrors::InternalError, "An internal error has occurred." },
    };
    // Atomic because the handler reads it on a connection's thread while the test moves it on. It
    // is declared before the server, as are the cases, so both outlive the threads that use them.
    std::atomic<int> next { 0 };
    FakeRestServer server([&](const FakeRequest&) { return cases[next.load()].answer; });
    BackendOptions options;
    options.databaseURL = server.Address();
    auto identity = std::make_shared<const RestIdentity>(options);
    RestAuthTransport transport(identity, std::make_shared<RestTokenSource>(identity));
    for (const auto& entry : cases) {
        auto task = transport.SignUp("one@example.org", "secret1");
        ASSERT_TRUE(task.Wait(std::chrono::seconds(10)));
        ASSERT_TRUE(task.IsFaulted()) << entry.code;
        EXPECT_EQ(task.Error().code, entry.code);
        EXPECT_EQ(task.Error().message, entry.message);
        // Moved on only after the task has finished, so the answer cannot change while a request
        // is under way.
        ++next;
    }

    // Port 1 on the loopback address, where no listener is expected, so the connection itself
    // fails and there is no answer to read a code from.
    options.databaseURL = "http://127.0.0.1:1";
    auto nowhere = std::make_shared<const RestIdentity>(options);
    RestAuthTransport unreachable(nowhere, std::make_shared<RestTokenSource>(nowhere));
    auto task = unreachable.SendPasswordReset("one@example.org");
    ASSERT_TRUE(task.Wait(std::chrono::seconds(20)));
    ASSERT_TRUE(task.IsFaulted());
    EXPECT_EQ(task.Error().code, AuthErrors::NetworkError);
    EXPECT_EQ(task.Error().message, "A network error (such as timeout, interrupted connection or unreachable host) has occurred.");
}

}
