/*
 * Turns each identity call into a task that the worker completes. The public method queues a
 * lambda and returns at once; the lambda sends the request over the shared transfer and settles
 * the task with a session, a user or an error. New sessions are handed to the token source first,
 * and later calls get their ID token back from it through TokenFor. Session changes and the
 * refresh handler bypass the queue.
 */
#include "platform/backend/rest/RestAuthTransport.h"

#include "platform/backend/WorkerThread.h"
#include "platform/backend/rest/RestIdentity.h"
#include "platform/backend/rest/RestTokenSource.h"
#include "platform/net/HttpTransfer.h"

namespace Platform {
namespace {
// Passes a finished task's outcome on to a source the caller already holds.
template <class T>
void Forward(const Task<T>& task, TaskSource<T>& source)
{
    // Whatever did not complete successfully is passed on as an error. The void case is split off
    // at compile time because there is no result to read.
    if (task.IsCompletedSuccessfully()) {
        if constexpr (std::is_void_v<T>)
            source.SetResult();
        else
            source.SetResult(task.Result());
    } else {
        source.SetError(task.Error());
    }
}
}

RestAuthTransport::RestAuthTransport(std::shared_ptr<const RestIdentity> identity, std::shared_ptr<RestTokenSource> tokens)
    : _identity(std::move(identity))
    , _tokens(std::move(tokens))
    , _transfer(std::make_unique<HttpTransfer>())
    , _worker(std::make_unique<WorkerThread>("rest-auth"))
{
}

RestAuthTransport::~RestAuthTransport()
{
    // Finishes the calls still queued before the transfer they use goes away.
    _worker.reset();
}

Task<AuthSession> RestAuthTransport::SignIn(std::string email, std::string password)
{
    TaskSource<AuthSession> source;
    // The arguments are moved into the lambda because it outlives this call. The source is copied,
    // and the copy completes the task returned below.
    _worker->Post([this, email = std::move(email), password = std::move(password), source]() mutable {
        auto answer = _identity->SignIn(*_transfer, email, password);
        if (answer.IsCompletedSuccessfully()) {
            // Remembered before the task completes, so that code waiting for the sign-in finds the
            // new token in the source when it starts a request.
            _tokens->Remember(answer.Result());
            source.SetResult(answer.Result().session);
        } else {
            source.SetError(answer.Error());
        }
    });
    return source.GetTask();
}

Task<AuthSession> RestAuthTransport::SignUp(std::string email, std::string password)
{
    TaskSource<AuthSession> source;
    _worker->Post([this, email = std::move(email), password = std::move(password), source]() mutable {
        auto answer = _identity->SignUp(*_transfer, email, password);
        if (answer.IsCompletedSuccessfully()) {
            _tokens->Remember(answer.Result());
            source.SetResult(answer.Result().session);
        } else {
            source.SetError(answer.Error());
        }
    });
    return source.GetTask();
}

Task<AuthSession> RestAuthTransport::Refresh(std::string refreshToken)
{
    TaskSource<AuthSession> source;
    _worker->Post([this, refreshToken = std::move(refreshToken), source]() mutable {
        // Sends the refresh token it was given, not one from the token source; the session that
        // comes back is then remembered there.
        auto answer = _identity->Refresh(*_transfer, refreshToken);
        if (answer.IsCompletedSuccessfully()) {
            _tokens->Remember(answer.Result());
            source.SetResult(answer.Result().session);
        } else {
            source.SetError(answer.Error());
        }
    });
    return source.GetTask();
}

std::string RestAuthTransport::TokenFor(const AuthSession& session)
{
    // The source answers for the account it holds; for any other the session's own
    // token is all there is.
    if (_tokens->UserId() != session.user.userId)
        return session.idToken;
    auto token = _tokens->Token();
    // When the source fails or has an empty token, the session's own token is sent and the service
    // decides whether to accept it.
    return token.IsCompletedSuccessfully() && !token.Result().empty() ? token.Result() : session.idToken;
}

Task<AuthUser> RestAuthTransport::Lookup(AuthSession session)
{
    TaskSource<AuthUser> source;
    _worker->Post([this, session = std::move(session), source]() mutable {
        // The token is chosen when the call runs, not when it is queued, so a sign-in queued
        // earlier has already updated the source. The answer is a user without tokens, so nothing
        // is remembered.
        Forward(_identity->Lookup(*_transfer, TokenFor(session)), source);
    });
    return source.GetTask();
}

Task<AuthSession> RestAuthTransport::UpdateDisplayName(AuthSession session, std::string displayName)
{
    TaskSource<AuthSession> source;
    _worker->Post([this, session = std::move(session), displayName = std::move(displayName), source]() mutable {
        // Replaces the token in the lambda's own copy of the session, so the update goes out with
        // the current one; the caller's session is untouched.
        session.idToken = TokenFor(session);
        auto answer = _identity->UpdateDisplayName(*_transfer, session, displayName);
        if (answer.IsCompletedSuccessfully()) {
            _tokens->Remember(answer.Result());
            source.SetResult(answer.Result().session);
        } else {
            source.SetError(answer.Error());
        }
    });
    return source.GetTask();
}

Task<> RestAuthTransport::SendPasswordReset(std::string email)
{
    TaskSource<> source;
    _worker->Post([this, email = std::move(email), source]() mutable { Forward(_identity->SendPasswordReset(*_transfer, email), source); });
    return source.GetTask();
}

// Runs on the caller's thread, ahead of calls still queued; those see the change when they reach
// TokenFor.
void RestAuthTransport::SessionChanged(const AuthSession* session) { _tokens->Use(session); }

void RestAuthTransport::SetSessionRefreshedHandler(SessionRefreshedHandler handler) { _tokens->SetRefreshedHandler(std::move(handler)); }

}
