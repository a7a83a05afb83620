/*
 * Holds the current session and hands out its ID token, renewing it over the network when needed.
 * _mutex guards the session and is never held during the network call, so Remember, Use and UserId
 * stay quick during a refresh. _refreshMutex is taken first and lets one refresh run at a time.
 * The generation number tells a returning refresh whether its account is still the current one.
 */
#include "platform/backend/rest/RestTokenSource.h"

#include "platform/backend/AuthErrors.h"
#include "platform/net/HttpCancellation.h"
#include "platform/net/HttpTransfer.h"

namespace Platform {

RestTokenSource::RestTokenSource(std::shared_ptr<const RestIdentity> identity)
    : _identity(std::move(identity))
    , _transfer(std::make_unique<HttpTransfer>())
{
}

RestTokenSource::~RestTokenSource() = default;

// The caller must hold _mutex. A token that lasts 3600 s counts as fresh for its first 3300 s.
bool RestTokenSource::IsFresh() const
{
    return _session && !_session->idToken.empty() && std::chrono::steady_clock::now() + RefreshMargin < _expiresAt;
}

void RestTokenSource::Remember(const RestSession& session)
{
    std::lock_guard lock(_mutex);
    // Only a change of account counts. New tokens for the same account leave the generation alone,
    // so a refresh in flight still applies.
    if (!_session || _session->user.userId != session.session.user.userId)
        ++_generation;
    _session = session.session;
    _expiresAt = std::chrono::steady_clock::now() + session.lifetime;
}

void RestTokenSource::Use(const AuthSession* session)
{
    std::lock_guard lock(_mutex);
    if (!session) {
        if (_session)
            ++_generation;
        _session.reset();
        return;
    }
    bool sameUser = _session && _session->user.userId == session->user.userId;
    // With unchanged tokens only the user's details are taken over, and the known expiry survives.
    if (sameUser && _session->idToken == session->idToken && _session->refreshToken == session->refreshToken) {
        _session->user = session->user;
        return;
    }
    if (!sameUser)
        ++_generation;
    bool knownToken = sameUser && !session->idToken.empty() && _session->idToken == session->idToken;
    _session = *session;
    // A token whose lifetime nobody told this source (a restored sign-in has none) is
    // refreshed before its first use.
    if (!knownToken)
        _expiresAt = {};
}

void RestTokenSource::SetRefreshedHandler(RefreshedHandler handler)
{
    std::lock_guard lock(_mutex);
    _onRefreshed = std::move(handler);
}

std::string RestTokenSource::UserId()
{
    std::lock_guard lock(_mutex);
    return _session ? _session->user.userId : std::string();
}

void RestTokenSource::Shutdown()
{
    std::shared_ptr<HttpCancellation> running;
    {
        std::lock_guard lock(_mutex);
        // Fresh tokens are still handed out after this; only calls that would need a refresh fail.
        _shutDown = true;
        running = _cancellation;
    }
    if (running)
        running->Cancel();
}

Task<std::string> RestTokenSource::Token(const std::string& refused)
{
    // Needs _mutex. No value means a refresh is needed, while an empty string is a final answer.
    // If the server refused token A and the session already holds a fresh B, B is returned.
    auto current = [&]() -> std::optional<std::string> {
        if (!_session)
            return std::string();
        bool refusedNow = !refused.empty() && _session->idToken == refused;
        if (IsFresh() && !refusedNow)
            return _session->idToken;
        return std::nullopt;
    };
    {
        std::lock_guard lock(_mutex);
        if (auto token = current())
            return Task<std::string>::FromResult(std::move(*token));
    }
    std::lock_guard refreshing(_refreshMutex);
    std::string refreshToken;
    std::uint64_t generation;
    RefreshedHandler onRefreshed;
    auto cancellation = std::make_shared<HttpCancellation>();
    {
        std::lock_guard lock(_mutex);
        // Another thread may have refreshed while this one waited for its turn.
        if (auto token = current())
            return Task<std::string>::FromResult(std::move(*token));
        if (_shutDown)
            return Task<std::string>::FromError({ AuthErrors::NetworkError, AuthErrors::MessageFor(AuthErrors::NetworkError) });
        refreshToken = _session->refreshToken;
        generation = _generation;
        _cancellation = cancellation;
    }
    auto refreshed = _identity->Refresh(*_transfer, refreshToken, cancellation.get());
    AuthSession fresh;
    {
        std::lock_guard lock(_mutex);
        _cancellation.reset();
        if (!refreshed.IsCompletedSuccessfully())
            return Task<std::string>::FromError(refreshed.Error());
        // The account changed during the call, so the answer is dropped; the caller gets the new
        // session's token if fresh, otherwise an empty string.
        if (generation != _generation || !_session)
            return Task<std::string>::FromResult(_session && IsFresh() ? _session->idToken : std::string());
        const auto& answer = refreshed.Result();
        // Only the tokens are copied, because the refresh answer leaves the e-mail and display
        // name empty.
        _session->idToken = answer.session.idToken;
        _session->refreshToken = answer.session.refreshToken;
        _expiresAt = std::chrono::steady_clock::now() + answer.lifetime;
        fresh = *_session;
        onRefreshed = _onRefreshed;
    }
    // Runs without _mutex, so the handler may call Use or UserId. _refreshMutex is still held, so
    // it must not cause another refresh through Token.
    if (onRefreshed)
        onRefreshed(fresh);
    return Task<std::string>::FromResult(fresh.idToken);
}

}
