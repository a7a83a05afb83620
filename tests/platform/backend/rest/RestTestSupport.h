/*
 * Builds what the REST tests need, in the order the parts depend on each other: server, options,
 * identity, tokens and transport. A test calls Serve with its handler and then uses the members
 * directly. The token source is filled by hand, so no sign-in request appears among the server's
 * requests.
 */
#pragma once
// The REST transports of the tests, pointed at a FakeRestServer, with a signed-in
// account whose tokens the fake knows ("id-1", "refresh-1") and back-offs short
// enough for tests.
#include "FakeRestServer.h"

#include "platform/backend/rest/RestDatabaseTransport.h"
#include "platform/backend/rest/RestIdentity.h"
#include "platform/backend/rest/RestTokenSource.h"

#include <gtest/gtest.h>

namespace RestTesting {

// Reconnecting starts with a wait of 20 ms and is capped at 80 ms, well inside the ten seconds
// that WaitFor allows.
inline Platform::RestStream::Settings FastSettings()
{
    Platform::RestStream::Settings settings;
    settings.firstBackoff = std::chrono::milliseconds(20);
    settings.longestBackoff = std::chrono::milliseconds(80);
    return settings;
}

// The answer of the token endpoint for a refresh to `idToken`.
inline FakeResponse RefreshedTo(const std::string& idToken)
{
    // The refresh token stays "refresh-1", so only the ID token tells a test that a refresh
    // happened.
    return FakeResponse::Json(200,
        R"({"id_token":")" + idToken + R"(","refresh_token":"refresh-1","expires_in":"3600","token_type":"Bearer","user_id":"u1","project_id":"p"})");
}

class RestFixture : public ::testing::Test {
protected:
    void Serve(FakeRestServer::Handler handler)
    {
        // The server comes first because its port, and so the address in the options, is known
        // only once it runs.
        server = std::make_unique<FakeRestServer>(std::move(handler));
        options.databaseURL = server->Address();
        options.apiKey = "api-key";
        identity = std::make_shared<const Platform::RestIdentity>(options);
        tokens = std::make_shared<Platform::RestTokenSource>(identity);
        // An hour outlasts a test, so a refresh happens only when something other than age calls
        // for it.
        SignIn(std::chrono::hours(1));
        transport = std::make_shared<Platform::RestDatabaseTransport>(options, tokens, FastSettings());
    }

    // Puts the session straight into the token source; a short lifetime gives a token that soon
    // runs out.
    void SignIn(std::chrono::seconds lifetime)
    {
        Platform::RestSession session;
        session.session = { { "u1", "one@example.org", "One" }, "id-1", "refresh-1" };
        session.lifetime = lifetime;
        tokens->Remember(session);
    }

    template <class T>
    static bool Wait(const Platform::Task<T>& task)
    {
        return task.Wait(std::chrono::seconds(10));
    }

    void TearDown() override
    {
        // The transport goes first, so that it does not see its streams drop and try to reconnect
        // to a server that is gone.
        transport.reset();
        server.reset();
    }

    Platform::BackendOptions options;
    std::unique_ptr<FakeRestServer> server;
    std::shared_ptr<const Platform::RestIdentity> identity;
    std::shared_ptr<Platform::RestTokenSource> tokens;
    std::shared_ptr<Platform::RestDatabaseTransport> transport;
};

}
