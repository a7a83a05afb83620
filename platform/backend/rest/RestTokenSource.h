#pragma once
// The signed-in account's ID token, shared by the REST identity and tree
// transports. The tree's requests and streams ask it for a token; it refreshes the
// token with the refresh token when less than five minutes are left (or when the
// server refused it), one refresh at a time however many threads ask.
//
// The client (Auth) tells it which session it holds; it tells the client about
// tokens it refreshed on its own, so the client always holds the latest ones.
#include "platform/backend/AuthTransport.h"
#include "platform/backend/rest/RestIdentity.h"
#include "platform/core/Task.h"

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace Platform {

class HttpCancellation;
class HttpTransfer;

class RestTokenSource {
public:
    using RefreshedHandler = std::function<void(const AuthSession& session)>;

    static constexpr std::chrono::minutes RefreshMargin { 5 };

    explicit RestTokenSource(std::shared_ptr<const RestIdentity> identity);
    ~RestTokenSource();

    // A session that just came from the service.
    void Remember(const RestSession& session);
    // The client's session now (restored from its file, changed, or none).
    void Use(const AuthSession* session);
    void SetRefreshedHandler(RefreshedHandler handler);
    // The account whose token this source holds; empty when none.
    std::string UserId();

    // The ID token to send: "" when nobody is signed in, a token with more than
    // RefreshMargin left, or a refreshed one. `refused` names a token the server
    // turned down: it is refreshed unless another thread already did. Blocks the
    // calling (library) thread while it refreshes.
    Task<std::string> Token(const std::string& refused = {});
    // Ends a refresh in flight; later refreshes fail at once.
    void Shutdown();

private:
    bool IsFresh() const;

    std::shared_ptr<const RestIdentity> _identity;
    std::mutex _mutex;
    std::optional<AuthSession> _session;
    std::chrono::steady_clock::time_point _expiresAt {};
    // Counts sign-ins and sign-outs, so that a refresh for an account that has gone
    // meanwhile is dropped.
    std::uint64_t _generation { 0 };
    RefreshedHandler _onRefreshed;
    bool _shutDown { false };

    // Held while refreshing; the transfer and its cancellation belong to it.
    std::mutex _refreshMutex;
    std::unique_ptr<HttpTransfer> _transfer;
    std::shared_ptr<HttpCancellation> _cancellation;
};

}
