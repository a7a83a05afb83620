// The identity service over REST against a running server.
#include "ServerTestSupport.h"
#include "platform/backend/embedded/EmbeddedAccounts.h"
#include "platform/backend/embedded/EmbeddedStore.h"
#include "platform/backend/embedded/SqliteConnection.h"
#include "server/identity/IdTokens.h"

#include <gtest/gtest.h>

#include <future>

namespace {
using namespace ServerTesting;
using nlohmann::json;

// Runs each test against its own server, calling the accounts methods and the token endpoint with
// JSON or form bodies and reducing failures to their code.
class IdentityServiceTest : public ::testing::Test {
protected:
    // The method follows a colon in the path, as in "/v1/accounts:signUp?key=test"; a prefix goes
    // in front of all of it.
    Reply Call(const std::string& method, const json& body, const std::string& prefix = {})
    {
        return Send(server.BaseUrl(), "POST", prefix + "/v1/accounts:" + method + "?key=test", body.dump());
    }
    // Unlike the accounts methods this endpoint takes a form, hence the explicit content type. The
    // token is inserted without escaping, so it must not hold characters that mean something in a
    // form.
    Reply Refresh(const std::string& refreshToken, const std::string& prefix = {})
    {
        return Send(server.BaseUrl(), "POST", prefix + "/v1/token?key=test", "grant_type=refresh_token&refresh_token=" + refreshToken,
            "application/x-www-form-urlencoded");
    }
    // Gives the error code of a failed call. For any other answer it returns a text that equals no
    // code, so the comparison at the caller fails and shows the body.
    static std::string CodeOf(const Reply& reply)
    {
        auto body = reply.Json();
        if (!body.is_object() || !body["error"].is_object())
            return "no error body: " + reply.body;
        // The same message stands at two places in the protocol's error body, and both must agree.
        EXPECT_EQ(body["error"]["errors"][0]["message"], body["error"]["message"]);
        // "CODE : detail" carries the code before the colon.
        auto message = body["error"]["message"].get<std::string>();
        // "WEAK_PASSWORD : Password should be..." gives "WEAK_PASSWORD". Without a separator find
        // returns npos and the whole message is kept.
        return message.substr(0, message.find(" : "));
    }

    ServerFixture server;
};

TEST_F(IdentityServiceTest, AnAccountSignsUpSignsInIsLookedUpRenamedAndRefreshed)
{
    // The mixed case matters: the sign-in below uses lower case, and the lookup expects this
    // spelling back.
    auto signUp = Call("signUp", { { "email", "Ada@Example.org" }, { "password", "first-secret" }, { "returnSecureToken", true } });
    ASSERT_EQ(signUp.status, 200) << signUp.body;
    auto created = signUp.Json();
    for (const char* field : { "idToken", "email", "refreshToken", "expiresIn", "localId" })
        EXPECT_TRUE(created.contains(field)) << field;
    // The protocol sends the lifetime as a string, not as a number.
    EXPECT_EQ(created["expiresIn"], "3600");

    auto signIn = Call("signInWithPassword", { { "email", "ada@example.org" }, { "password", "first-secret" }, { "returnSecureToken", true } });
    ASSERT_EQ(signIn.status, 200) << signIn.body;
    auto session = signIn.Json();
    EXPECT_EQ(session["localId"], created["localId"]) << "e-mails compare regardless of case";
    EXPECT_EQ(session["displayName"], "");
    EXPECT_EQ(session["registered"], true);
    // Checks the token with the running server's own key, and that its subject is the account that
    // signed up.
    EXPECT_EQ(server.Instance().Tokens().Verify(session["idToken"].get<std::string>(), Server::IdTokens::NowSeconds()).claims.userId, created["localId"]);

    auto renamed = Call("update", { { "idToken", session["idToken"] }, { "displayName", "Ada" }, { "returnSecureToken", true } });
    ASSERT_EQ(renamed.status, 200) << renamed.body;
    EXPECT_EQ(renamed.Json()["displayName"], "Ada");
    EXPECT_EQ(renamed.Json()["idToken"], session["idToken"]) << "a new ID token would need a new refresh token too";
    EXPECT_FALSE(renamed.Json().contains("refreshToken"));
    auto pictured = Call("update", { { "idToken", session["idToken"] }, { "photoUrl", "https://pics.example/ada.png" } });
    EXPECT_EQ(pictured.Json()["photoUrl"], "https://pics.example/ada.png") << pictured.body;
    EXPECT_EQ(Call("lookup", { { "idToken", session["idToken"] } }).Json()["users"][0]["photoUrl"], "https://pics.example/ada.png");
    // The inner braces become a JSON array of two strings. The two attributes clear differently:
    // the picture disappears from the answer, the name stays as an empty string.
    auto cleared = Call("update", { { "idToken", session["idToken"] }, { "deleteAttribute", { "PHOTO_URL", "DISPLAY_NAME" } } });
    EXPECT_FALSE(cleared.Json().contains("photoUrl")) << cleared.body;
    EXPECT_EQ(cleared.Json()["displayName"], "");
    // Sets the name again, since the lookup below expects it.
    ASSERT_EQ(Call("update", { { "idToken", session["idToken"] }, { "displayName", "Ada" } }).status, 200);
    auto lookup = Call("lookup", { { "idToken", session["idToken"] } });
    ASSERT_EQ(lookup.status, 200) << lookup.body;
    auto user = lookup.Json()["users"][0];
    EXPECT_EQ(user["localId"], created["localId"]);
    EXPECT_EQ(user["displayName"], "Ada");
    EXPECT_EQ(user["email"], "Ada@Example.org");

    // The token endpoint answers with other field names than the accounts methods: user_id and
    // id_token instead of localId and idToken.
    auto refreshed = Refresh(session["refreshToken"]);
    ASSERT_EQ(refreshed.status, 200) << refreshed.body;
    auto tokens = refreshed.Json();
    EXPECT_EQ(tokens["user_id"], created["localId"]);
    EXPECT_EQ(tokens["token_type"], "Bearer");
    EXPECT_EQ(tokens["project_id"], "quorvane");
    EXPECT_EQ(tokens["expires_in"], "3600");
    EXPECT_EQ(server.Instance().Tokens().Verify(tokens["id_token"].get<std::string>(), Server::IdTokens::NowSeconds()).verdict, Server::IdTokens::Verdict::Valid);

    // The first address has an account and the second has none. Two requests stay below the limits
    // on resets.
    for (const char* email : { "ada@example.org", "nobody@example.org" }) {
        auto reset = Call("sendOobCode", { { "requestType", "PASSWORD_RESET" }, { "email", email } });
        EXPECT_EQ(reset.status, 200) << email;
        EXPECT_EQ(reset.Json()["email"], email) << "the same answer for known and unknown addresses";
    }
}

TEST_F(IdentityServiceTest, ANewPasswordEndsTheOldSessions)
{
    auto session = Call("signUp", { { "email", "bo@example.org" }, { "password", "old-secret" } }).Json();
    // Unlike a new display name, a new password makes the answer carry new tokens, and the refresh
    // token in it is the one that works from here on.
    auto changed = Call("update", { { "idToken", session["idToken"] }, { "password", "new-secret" }, { "returnSecureToken", true } });
    ASSERT_EQ(changed.status, 200) << changed.body;
    EXPECT_EQ(CodeOf(Refresh(session["refreshToken"])), "INVALID_REFRESH_TOKEN");
    EXPECT_EQ(Refresh(changed.Json()["refreshToken"]).status, 200);
    EXPECT_EQ(CodeOf(Call("signInWithPassword", { { "email", "bo@example.org" }, { "password", "old-secret" } })), "INVALID_LOGIN_CREDENTIALS");
    EXPECT_EQ(Call("signInWithPassword", { { "email", "bo@example.org" }, { "password", "new-secret" } }).status, 200);
}

TEST_F(IdentityServiceTest, FailuresAnswerTheProtocolsCodes)
{
    Call("signUp", { { "email", "cy@example.org" }, { "password", "cy-secret" } });
    // Issued two hours ago with a lifetime of one, so it expired an hour ago, far beyond the
    // leeway. No account has this id, yet the answer must speak of the expiry.
    auto expired = server.Instance().Tokens().Issue("someone", "cy@example.org", Server::IdTokens::NowSeconds() - 7200);
    struct Case {
        const char* method;
        json body;
        const char* code;
    };
    // Each body has one fault. "another" is long enough, so only the taken address can refuse it,
    // whatever its case; "short" has five characters, one too few. A wrong password and an unknown
    // address share a code, so the answer does not tell which addresses have accounts.
    const Case cases[] = {
        { "signUp", { { "email", "CY@example.org" }, { "password", "another" } }, "EMAIL_EXISTS" },
        { "signUp", { { "email", "dee@example.org" }, { "password", "short" } }, "WEAK_PASSWORD" },
        { "signUp", { { "email", "not-an-address" }, { "password", "long-enough" } }, "INVALID_EMAIL" },
        { "signUp", { { "password", "long-enough" } }, "MISSING_EMAIL" },
        { "signInWithPassword", { { "email", "cy@example.org" }, { "password", "wrong-one" } }, "INVALID_LOGIN_CREDENTIALS" },
        { "signInWithPassword", { { "email", "nobody@example.org" }, { "password", "cy-secret" } }, "INVALID_LOGIN_CREDENTIALS" },
        { "signInWithPassword", { { "email", "cy@example.org" } }, "MISSING_PASSWORD" },
        { "lookup", { { "idToken", "abc.def.ghi" } }, "INVALID_ID_TOKEN" },
        { "lookup", { { "idToken", expired } }, "TOKEN_EXPIRED" },
        { "update", { { "idToken", "" }, { "displayName", "x" } }, "INVALID_ID_TOKEN" },
    };
    for (const auto& c : cases) {
        auto reply = Call(c.method, c.body);
        EXPECT_EQ(reply.status, 400) << c.method << " " << c.body.dump();
        EXPECT_EQ(CodeOf(reply), c.code) << c.method << " " << c.body.dump();
    }
    EXPECT_EQ(CodeOf(Refresh("not-a-token")), "INVALID_REFRESH_TOKEN");
    // CodeOf cuts the detail off, so the full text is compared here once.
    EXPECT_EQ(Call("signUp", { { "email", "dee@example.org" }, { "password", "short" } }).Json()["error"]["message"],
        "WEAK_PASSWORD : Password should be at least 6 characters");
    // Broken JSON must be answered as a bad request like the other failures.
    auto notJson = Send(server.BaseUrl(), "POST", "/v1/accounts:signUp", "{");
    EXPECT_EQ(notJson.status, 400);
    // Has to come after the calls above, which sent this password in a sign-up and in a failed
    // sign-in.
    for (const auto& line : server.logs.Lines())
        EXPECT_EQ(line.text.find("cy-secret"), std::string::npos) << "a password was logged: " << line.text;
}

TEST_F(IdentityServiceTest, OtherClientLibrariesFindTheServiceUnderTheirOwnPrefixes)
{
    // Firebase client libraries put the name of the service's host in front of the path when they
    // are pointed at an emulator address, one name for accounts and another for tokens.
    auto signIn = Call("signInWithPassword", { { "email", "admin@quorvane.local" }, { "password", server.administratorPassword }, { "returnSecureToken", true } },
        "/identitytoolkit.googleapis.com");
    ASSERT_EQ(signIn.status, 200) << signIn.body;
    EXPECT_EQ(Refresh(signIn.Json()["refreshToken"], "/securetoken.googleapis.com").status, 200);
}

TEST_F(IdentityServiceTest, OnlyAdministratorsFindAccountsAndSetTheirPasswords)
{
    auto target = Call("signUp", { { "email", "Eve@example.org" }, { "password", "eve-secret" } }).Json();
    auto player = server.SignUp("player");
    // Gives the player an ordinary profile, so the refusals below meet a complete account and not
    // one that lacks a profile.
    ASSERT_EQ(server.Database(player, "PUT", "users/" + player.userId, R"({"name":"P","type":0})").status, 200);
    auto admin = server.Administrator().idToken;
    // Carries the administrator's own id, so nothing but its age can be the reason for refusing
    // it.
    auto expired = server.Instance().Tokens().Issue(server.Administrator().userId, "admin@quorvane.local", Server::IdTokens::NowSeconds() - 7200);
    // These methods live under "/quorvane/v1/", apart from the paths that Call uses.
    auto ServerCall = [&](const std::string& method, const json& body, const std::string& prefix = {}) {
        return Send(server.BaseUrl(), "POST", prefix + "/quorvane/v1/accounts:" + method + "?key=test", body.dump());
    };

    // A valid token without the right gets 401; a token that is itself unusable gets 400.
    struct Refusal {
        std::string idToken;
        long status;
        const char* code;
    };
    const Refusal refusals[] = {
        { player.idToken, 401, "PERMISSION_DENIED" },
        { "abc.def.ghi", 400, "INVALID_ID_TOKEN" },
        { expired, 400, "TOKEN_EXPIRED" },
    };
    for (const auto& refusal : refusals) {
        auto find = ServerCall("findByEmail", { { "idToken", refusal.idToken }, { "email", "eve@example.org" } });
        EXPECT_EQ(find.status, refusal.status) << find.body;
        EXPECT_EQ(CodeOf(find), refusal.code);
        // The account exists and the password is long enough, so only the caller's token can be at
        // fault.
        auto set = ServerCall("setPassword", { { "idToken", refusal.idToken }, { "localId", target["localId"] }, { "password", "taken-over" } });
        EXPECT_EQ(set.status, refusal.status) << set.body;
        EXPECT_EQ(CodeOf(set), refusal.code);
    }
    EXPECT_EQ(Call("signInWithPassword", { { "email", "eve@example.org" }, { "password", "eve-secret" } }).status, 200) << "a refused call changes nothing";

    // The search ignores case, but the answer gives the address as it was spelled at sign-up.
    auto found = ServerCall("findByEmail", { { "idToken", admin }, { "email", "eve@EXAMPLE.org" } });
    ASSERT_EQ(found.status, 200) << found.body;
    EXPECT_EQ(found.Json()["localId"], target["localId"]);
    EXPECT_EQ(found.Json()["email"], "Eve@example.org");
    EXPECT_EQ(CodeOf(ServerCall("findByEmail", { { "idToken", admin }, { "email", "nobody@example.org" } })), "EMAIL_NOT_FOUND");

    EXPECT_EQ(CodeOf(ServerCall("setPassword", { { "idToken", admin }, { "localId", target["localId"] }, { "password", "short" } })), "WEAK_PASSWORD");
    // The password is acceptable here, so only the unknown id can refuse the call.
    EXPECT_EQ(CodeOf(ServerCall("setPassword", { { "idToken", admin }, { "localId", "no-such-account" }, { "password", "long-enough" } })), "USER_NOT_FOUND");
    auto set = ServerCall("setPassword", { { "idToken", admin }, { "localId", target["localId"] }, { "password", "eve-renewed" } });
    ASSERT_EQ(set.status, 200) << set.body;
    // This refresh token dates from the sign-up. A password set by an administrator ends it just
    // as one set by the owner does.
    EXPECT_EQ(CodeOf(Refresh(target["refreshToken"])), "INVALID_REFRESH_TOKEN") << "the account's sessions end";
    EXPECT_EQ(Call("signInWithPassword", { { "email", "eve@example.org" }, { "password", "eve-renewed" } }).status, 200);

    // The calls are this server's own: the other prefixes and the accounts methods do
    // not reach them.
    EXPECT_EQ(ServerCall("findByEmail", { { "idToken", admin }, { "email", "eve@example.org" } }, "/identitytoolkit.googleapis.com").status, 404);
    // Call turns this into "/v1/accounts:quorvane:findByEmail", which must not be taken for the
    // server's own method.
    EXPECT_EQ(Call("quorvane:findByEmail", { { "idToken", admin }, { "email", "eve@example.org" } }).status, 404);
    // The three passwords cover a refused caller, a successful change and an unknown account, so
    // neither success nor failure may write one to the log.
    for (const auto& line : server.logs.Lines()) {
        for (const char* secret : { "taken-over", "eve-renewed", "long-enough" })
            EXPECT_EQ(line.text.find(secret), std::string::npos) << "a password was logged: " << line.text;
        EXPECT_EQ(line.text.find(admin), std::string::npos) << "a token was logged: " << line.text;
    }
}

// Guessing with a quick policy: after one failure each attempt waits 1.5 s, and
// the second failure of an address refuses it.
TEST(GuardedIdentityTest, ARefreshIsAnsweredWhileASignInWaitsOutItsSlowDown)
{
    // A plain TEST with a local fixture, because the server needs its own settings. Step and
    // maximum are equal, so the wait is 1.5 s and does not grow.
    ServerFixture server([](Server::ServerSettings& settings) {
        settings.signInGuard.slowAfter = 1;
        settings.signInGuard.delayStep = std::chrono::milliseconds(1500);
        settings.signInGuard.maximumDelay = std::chrono::milliseconds(1500);
        settings.signInGuard.refuseAfter = 2;
    });
    auto call = [&](const std::string& method, const json& body) { return Send(server.BaseUrl(), "POST", "/v1/accounts:" + method + "?key=test", body.dump()); };
    // Signs up before any failure, so that a refresh token is at hand while the other call waits.
    auto player = server.SignUp("refreshing");
    const json wrong = { { "email", "admin@quorvane.local" }, { "password", "not-the-password" } };
    ASSERT_EQ(call("signInWithPassword", wrong).status, 400);
    // The next attempt waits its slow-down out; meanwhile the others are served.
    auto slowed = std::async(std::launch::async, [&] { return call("signInWithPassword", wrong); });
    // Gives the sign-in time to reach the server first, while staying far below its wait of 1500
    // ms.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    auto refreshed = Send(server.BaseUrl(), "POST", "/v1/token?key=test", "grant_type=refresh_token&refresh_token=" + player.refreshToken,
        "application/x-www-form-urlencoded");
    EXPECT_EQ(refreshed.status, 200) << refreshed.body;
    // Waiting zero seconds only asks whether the call has finished. A timeout here means that the
    // refresh was served during the wait, not after it.
    EXPECT_EQ(slowed.wait_for(std::chrono::seconds(0)), std::future_status::timeout) << "the refresh came before the slowed sign-in";
    EXPECT_EQ(slowed.get().status, 400);

    // Even the right password is refused now, because two failures have reached refuseAfter.
    auto refused = call("signInWithPassword", { { "email", "admin@quorvane.local" }, { "password", server.administratorPassword } });
    EXPECT_EQ(refused.status, 400);
    EXPECT_NE(refused.body.find("TOO_MANY_ATTEMPTS_TRY_LATER"), std::string::npos) << "the guessing address is refused: " << refused.body;
}

TEST(GuardedIdentityTest, CallsBeyondAnAddressesShareOfHashingAreRefusedAtOnce)
{
    // The test's calls come from the loopback address, so this is the share that applies to them.
    ServerFixture server([](Server::ServerSettings& settings) { settings.hashing.perLoopbackAddress = 4; });
    std::vector<std::future<Reply>> calls;
    // Each call has its own address and a good password, so none fails for its content. The index
    // is captured by value because the thread may still run when the loop has moved on.
    for (int i = 0; i < 12; ++i)
        calls.push_back(std::async(std::launch::async, [&, i] {
            return Send(server.BaseUrl(), "POST", "/v1/accounts:signUp?key=test",
                json { { "email", "flood" + std::to_string(i) + "@example.org" }, { "password", "long-enough" } }.dump());
        }));
    int created = 0, refused = 0;
    for (auto& call : calls) {
        auto reply = call.get();
        // A comparison adds 1 when true and 0 otherwise.
        created += reply.status == 200;
        refused += reply.body.find("TOO_MANY_ATTEMPTS_TRY_LATER") != std::string::npos;
    }
    // How many get through depends on timing, so only the bounds are fixed: at least one of each
    // kind, and together twelve, which rules out any third answer.
    EXPECT_GE(created, 1);
    EXPECT_GE(refused, 1) << "twelve at once from one address exceed its share";
    EXPECT_EQ(created + refused, 12);
}

TEST_F(IdentityServiceTest, PasswordResetRequestsAreLimitedPerAddressAndPerAccount)
{
    auto reset = [&](const std::string& email) { return Call("sendOobCode", { { "requestType", "PASSWORD_RESET" }, { "email", email } }); };
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(reset("same@example.org").status, 200) << "request " << i + 1;
    // The other case still counts as the same account. The refused request counts toward the
    // sender's address too: three, this one and the next make five, so the one for "third" is the
    // sixth.
    EXPECT_EQ(CodeOf(reset("SAME@example.org")), "TOO_MANY_ATTEMPTS_TRY_LATER") << "the fourth for one account";
    EXPECT_EQ(reset("other@example.org").status, 200);
    EXPECT_EQ(CodeOf(reset("third@example.org")), "TOO_MANY_ATTEMPTS_TRY_LATER") << "the sixth from one address";
}

}

namespace {
using namespace ServerTesting;
using nlohmann::json;

// Does what the fixture's Call does, but takes the server as an argument, since the tests below
// start servers with their own settings, one of them two at once.
Reply Identity(ServerFixture& server, const std::string& method, const json& body)
{
    return Send(server.BaseUrl(), "POST", "/v1/accounts:" + method + "?key=test", body.dump());
}

// Gives the whole message with its detail. An answer without one makes the conversion to a string
// throw, which fails the test.
std::string MessageOf(const Reply& reply) { return reply.Json()["error"]["message"].get<std::string>(); }

TEST(IdentityAccountsTest, AnAnonymousAccountPlaysLikeAnyOtherWithinItsAddresssLimit)
{
    ServerFixture server([](Server::ServerSettings& settings) { settings.anonymousSignUpsPerAddress = 2; });
    // Neither e-mail nor password is sent, and that is what makes the sign-up anonymous.
    auto joined = Identity(server, "signUp", { { "returnSecureToken", true } });
    ASSERT_EQ(joined.status, 200) << joined.body;
    auto session = joined.Json();
    for (const char* field : { "idToken", "refreshToken", "expiresIn", "localId" })
        EXPECT_TRUE(session.contains(field)) << field;
    auto user = Identity(server, "lookup", { { "idToken", session["idToken"] } }).Json()["users"][0];
    EXPECT_EQ(user["localId"], session["localId"]);
    EXPECT_FALSE(user.contains("email")) << "the SDKs read an account without e-mail as anonymous";
    // Built from the sign-up's answer, so the database calls below run under this account's own
    // token.
    Account anonymous { session["localId"], session["idToken"], session["refreshToken"] };
    EXPECT_EQ(server.Database(anonymous, "PUT", "users/" + anonymous.userId, R"({"name":"Quick","type":0})").status, 200);
    // An account may create its profile with type 0 but may not raise the type to 1 itself.
    EXPECT_EQ(server.Database(anonymous, "PUT", "users/" + anonymous.userId + "/type", "1").status, 401) << "the players' rules hold";

    // The second sign-up still fits the limit of two; the one after it is the third and is
    // refused.
    EXPECT_EQ(Identity(server, "signUp", { { "returnSecureToken", true } }).status, 200);
    EXPECT_EQ(MessageOf(Identity(server, "signUp", { { "returnSecureToken", true } })), "TOO_MANY_ATTEMPTS_TRY_LATER") << "two per address";
    // The limit is already used up here, yet the answer names the missing address, so this call is
    // not treated as an anonymous one.
    EXPECT_EQ(Identity(server, "signUp", { { "password", "long-enough" } }).Json()["error"]["message"], "MISSING_EMAIL") << "a password is no anonymous sign-up";

    ServerFixture closed([](Server::ServerSettings& settings) { settings.allowAnonymous = false; });
    // The first 21 characters are exactly the length of the code, so any detail after it is
    // ignored.
    EXPECT_EQ(MessageOf(Identity(closed, "signUp", { { "returnSecureToken", true } })).substr(0, 21), "OPERATION_NOT_ALLOWED");
}

TEST(IdentityAccountsTest, ADeletedAccountLosesItsSessionsTokensAndProfileButNotWhatItWrote)
{
    ServerFixture server;
    auto player = server.SignUp("leaver");
    ASSERT_EQ(server.Database(player, "PUT", "users/" + player.userId, R"({"name":"Leaver","type":0})").status, 200);
    // An entry outside the profile, which has to be found unchanged after the deletion.
    ASSERT_EQ(server.Database(server.Administrator(), "PUT", "matches/m1/log/entry", "\"written by the leaver\"").status, 200);
    EventStream stream(server.Port(), "/matches/m1.json?auth=" + player.idToken);
    // The first put shows that the stream is open before the account goes.
    ASSERT_EQ(stream.Next().name, "put");

    auto deleted = Identity(server, "delete", { { "idToken", player.idToken } });
    ASSERT_EQ(deleted.status, 200) << deleted.body;
    EXPECT_EQ(deleted.body, "{}") << "an empty body reads as a network error in the SDKs";
    EXPECT_EQ(server.Database(server.Administrator(), "GET", "users/" + player.userId).body, "null") << "the profile goes";
    EXPECT_EQ(server.Database(server.Administrator(), "GET", "matches/m1/log/entry").body, "\"written by the leaver\"");
    // Nothing was written to the match since the stream opened, so it is the deletion itself that
    // ends it.
    auto ended = stream.Next();
    EXPECT_EQ(ended.name, "cancel") << "its open streams end: " << ended.data;
    // The token was issued moments ago and has not expired, so the refusal must come from the
    // account being gone. The database answers 401 and the identity service 400.
    EXPECT_EQ(server.Database(player, "PUT", "users/" + player.userId, R"({"name":"Back","type":0})").status, 401) << "its ID token is refused";
    EXPECT_EQ(Identity(server, "lookup", { { "idToken", player.idToken } }).status, 400);
    auto refresh = Send(server.BaseUrl(), "POST", "/v1/token?key=test", "grant_type=refresh_token&refresh_token=" + player.refreshToken,
        "application/x-www-form-urlencoded");
    EXPECT_EQ(refresh.status, 400) << "its sessions end";

    auto last = Identity(server, "delete", { { "idToken", server.Administrator().idToken } });
    EXPECT_EQ(last.status, 400);
    EXPECT_EQ(MessageOf(last), "OPERATION_NOT_ALLOWED : The last administrator cannot be deleted.");
    // The refused deletion must not have removed the profile on its way.
    EXPECT_NE(server.Database(server.Administrator(), "GET", "users/" + server.Administrator().userId).body, "null");
}

}

namespace {
using namespace ServerTesting;
using nlohmann::json;

// The reset codes waiting in the outbox, oldest first.
std::vector<std::string> OutboxCodes(ServerFixture& server)
{
    // Reads the running server's own store directly, because the REST answer does not contain the
    // code.
    Platform::EmbeddedAccounts accounts(server.Instance().Store());
    auto entries = accounts.Outbox();
    // The entries arrive asynchronously, so the result is read only after waiting, for at most ten
    // seconds.
    EXPECT_TRUE(entries.Wait(std::chrono::seconds(10)));
    std::vector<std::string> codes;
    // Entries with an empty code are left out, so callers count only codes still waiting.
    for (const auto& entry : entries.Result())
        if (!entry.code.empty())
            codes.push_back(entry.code);
    return codes;
}

TEST(IdentityResetTest, AResetCodeFromTheOutboxSetsANewPasswordOnceWithinTheHour)
{
    ServerFixture server;
    auto player = server.SignUp("forgetful");
    // The fixture picks the address at sign-up, so the test asks the server for it.
    auto email = Send(server.BaseUrl(), "POST", "/v1/accounts:lookup", json { { "idToken", player.idToken } }.dump()).Json()["users"][0]["email"];
    // Three is as many as one account may request, and each request makes a code of its own.
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(Identity(server, "sendOobCode", { { "requestType", "PASSWORD_RESET" }, { "email", email } }).status, 200);
    auto codes = OutboxCodes(server);
    ASSERT_EQ(codes.size(), 3u);
    // With six bits to a character, as in base64url, 22 characters hold 132 bits, while 21 would
    // hold only 126.
    EXPECT_GE(codes[0].size(), 22u) << "at least 128 random bits";

    // Without newPassword the call only tells which address and what kind of request the code
    // belongs to.
    auto checked = Identity(server, "resetPassword", { { "oobCode", codes[0] } });
    ASSERT_EQ(checked.status, 200) << checked.body;
    // The extra parentheses keep the macro from splitting its argument at the commas inside the
    // braces.
    EXPECT_EQ(checked.Json(), (json { { "email", email }, { "requestType", "PASSWORD_RESET" } }));
    EXPECT_EQ(MessageOf(Identity(server, "resetPassword", { { "oobCode", codes[0] }, { "newPassword", "short" } })),
        "WEAK_PASSWORD : Password should be at least 6 characters");
    // Uses the second code on purpose. The loop below then shows that the first and third, never
    // spent themselves, are refused as well.
    ASSERT_EQ(Identity(server, "resetPassword", { { "oobCode", codes[1] }, { "newPassword", "brand-new-secret" } }).status, 200);
    EXPECT_EQ(Identity(server, "signInWithPassword", { { "email", email }, { "password", "brand-new-secret" } }).status, 200);
    auto refresh = Send(server.BaseUrl(), "POST", "/v1/token", "grant_type=refresh_token&refresh_token=" + player.refreshToken, "application/x-www-form-urlencoded");
    EXPECT_EQ(refresh.status, 400) << "the old sessions end";
    for (const auto& used : codes)
        EXPECT_EQ(MessageOf(Identity(server, "resetPassword", { { "oobCode", used }, { "newPassword", "another-secret" } })), "INVALID_OOB_CODE")
            << "every code of the account is used up";

    // The server takes three requests an hour per account; the store makes a code for each.
    Platform::EmbeddedAccounts accounts(server.Instance().Store());
    ASSERT_TRUE(accounts.SendPasswordReset(email).Wait(std::chrono::seconds(10)));
    auto stale = OutboxCodes(server);
    // The three earlier codes are no longer listed, so only the new one is left.
    ASSERT_EQ(stale.size(), 1u);
    // The store runs the statement as a task, and the promise holds the test back until the change
    // is made. Trying the code earlier could find it still fresh.
    std::promise<void> aged;
    server.Instance().Store()->Execute([&aged](Platform::SqliteConnection* connection, const Platform::TaskError*) {
        // Moves the creation time back instead of waiting. In milliseconds an hour is 3,600,000,
        // so 3,700,000 makes the code 100 seconds too old.
        connection->Execute("UPDATE resetCodes SET createdAt = createdAt - 3700000");
        aged.set_value();
    });
    aged.get_future().wait();
    EXPECT_EQ(MessageOf(Identity(server, "resetPassword", { { "oobCode", stale[0] }, { "newPassword", "another-secret" } })), "EXPIRED_OOB_CODE");
    // A code that never existed gets another answer than one that is merely too old.
    EXPECT_EQ(MessageOf(Identity(server, "resetPassword", { { "oobCode", "made-up" } })), "INVALID_OOB_CODE");
}

}
