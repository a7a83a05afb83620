// Browsers calling the server from pages of other origins: preflights and the
// headers of every answer.
#include "ServerTestSupport.h"

#include <gtest/gtest.h>

namespace {
using namespace ServerTesting;

// What the SDK's identity calls send before a sign-in from a page.
const std::vector<std::string> identityPreflight = { "Origin: http://game.example:8080", "Access-Control-Request-Method: POST",
    "Access-Control-Request-Headers: content-type,x-client-version,x-firebase-gmpid" };

// Starts a server in each test and sends it requests with Origin headers, first under the default
// settings and then with a list of allowed origins. A browser sends an OPTIONS preflight to learn
// whether the real request may follow, and keeps an answer from the page unless
// Access-Control-Allow-Origin covers it. Both tests therefore look at preflights and at ordinary
// answers.
TEST(CrossOriginTest, EveryPathAnswersAPreflightForAnyOriginByDefault)
{
    ServerFixture server;
    // The value x is no valid token, yet the preflight must pass: browsers send it without
    // credentials, so asking for a sign-in here would block the real call.
    for (const char* target : { "/v1/accounts:signUp?key=x", "/matches/m1.json?auth=x", "/quorvane/v1/accounts:findByEmail", "/.lp?start=t" }) {
        auto preflight = Send(server.BaseUrl(), "OPTIONS", target, {}, "text/plain", {}, identityPreflight);
        EXPECT_EQ(preflight.status, 204) << target << ": " << preflight.body;
        EXPECT_EQ(preflight.Header("Access-Control-Allow-Origin"), "*") << target;
        EXPECT_EQ(preflight.Header("Access-Control-Allow-Methods"), "GET, PUT, POST, PATCH, DELETE, OPTIONS") << target;
        // The browser drops the real request if a header it asked about is not named here.
        EXPECT_EQ(preflight.Header("Access-Control-Allow-Headers"), "content-type,x-client-version,x-firebase-gmpid") << target;
        // Header gives "(absent)" for a header the answer does not have.
        EXPECT_NE(preflight.Header("Access-Control-Max-Age"), "(absent)") << target;
        EXPECT_EQ(preflight.Header("Access-Control-Allow-Credentials"), "(absent)") << target << ": tokens never travel in cookies";
    }
    auto signIn = Send(server.BaseUrl(), "POST", "/v1/accounts:signInWithPassword?key=x",
        nlohmann::json { { "email", "admin@quorvane.local" }, { "password", server.administratorPassword }, { "returnSecureToken", true } }.dump(),
        "application/json", {}, { "Origin: http://game.example:8080" });
    ASSERT_EQ(signIn.status, 200) << signIn.body;
    EXPECT_EQ(signIn.Header("Access-Control-Allow-Origin"), "*");
    // Without this a script on the page cannot read the ETag of an answer.
    EXPECT_EQ(signIn.Header("Access-Control-Expose-Headers"), "ETag");
    auto refused = Send(server.BaseUrl(), "GET", "/matches.json", {}, "application/json", {}, { "Origin: http://game.example:8080" });
    EXPECT_EQ(refused.status, 401);
    EXPECT_EQ(refused.Header("Access-Control-Allow-Origin"), "*") << "a page must be able to read why it was refused";
}

TEST(CrossOriginTest, AListOfOriginsNamesOnlyAListedOneBack)
{
    // The capital G must not matter: the first case sends the host in lower case and still
    // matches.
    ServerFixture server([](Server::ServerSettings& settings) { settings.allowedOrigins = { "http://Game.example:8080", "https://hq.example" }; });
    struct Case {
        const char* origin;
        const char* allowed;
    };
    const Case cases[] = {
        { "http://game.example:8080", "http://game.example:8080" },
        { "https://hq.example", "https://hq.example" },
        { "http://game.example:8081", "(absent)" }, // another port is another origin
        { "https://hq.example.evil.example", "(absent)" },
        { "null", "(absent)" }, // a sandboxed page or a file
    };
    for (const auto& c : cases) {
        auto preflight = Send(server.BaseUrl(), "OPTIONS", "/v1/accounts:signUp", {}, "text/plain", {},
            { std::string("Origin: ") + c.origin, "Access-Control-Request-Method: POST", "Access-Control-Request-Headers: content-type" });
        // An unlisted origin gets 204 too; the missing header is what makes the browser refuse.
        EXPECT_EQ(preflight.status, 204) << c.origin;
        EXPECT_EQ(preflight.Header("Access-Control-Allow-Origin"), c.allowed) << c.origin;
        // Sent for refused origins as well, so that a cache does not reuse the answer to one
        // origin for another.
        EXPECT_EQ(preflight.Header("Vary"), "Origin") << c.origin;
        auto answer = Send(server.BaseUrl(), "GET", "/matches.json", {}, "application/json", {}, { std::string("Origin: ") + c.origin });
        EXPECT_EQ(answer.Header("Access-Control-Allow-Origin"), c.allowed) << c.origin;
    }
}

}
