/*
 * Answers the account calls of the identity API and of this server's own administrators. MethodOf
 * names the call from its path; Handle sends it to one of two pools, and those that hash a
 * password first pass through RunHashing for a place, a guessing check and perhaps a delay. Run
 * then does the work on a pool thread, blocking on the accounts and the store, and its result is
 * sent through the exchange. ID tokens are issued and checked here, while passwords and refresh
 * tokens are left to the accounts.
 */
#include "server/identity/IdentityService.h"

#include "platform/backend/AuthErrors.h"
#include "platform/backend/embedded/EmbeddedAccounts.h"
#include "platform/backend/embedded/EmbeddedStore.h"
#include "platform/backend/embedded/MemoryTree.h"
#include "platform/core/Log.h"
#include "platform/json/JsonWriter.h"
#include "platform/json/OutsideJson.h"
#include "platform/net/Url.h"
#include "server/http/RefusalLog.h"
#include "server/http/RequestTarget.h"
#include "server/identity/IdTokens.h"
#include "server/rules/AccessRules.h"

#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <nlohmann/json.hpp>
#include <sodium.h>

#include <future>
#include <limits>

namespace Server {
namespace {
using nlohmann::json;
using Platform::AuthErrors;

// The longest a pool thread waits for one answer of the accounts or the store; a call that asks
// several times may take several such waits.
constexpr auto callTimeout = std::chrono::seconds(60);
// Kept as text because the answers carry the lifetime as a string, "3600".
const std::string expiresIn = std::to_string(IdTokens::LifetimeSeconds);
// The calls of this server alone, and the prefix of their method names, which no
// name from the other prefixes can carry (those names hold no ':' or '/').
constexpr std::string_view serverAccountsPrefix = "/quorvane/v1/accounts:";
constexpr std::string_view serverMethodPrefix = "quorvane:";

// The message of an error: its code, and for some codes the detail the SDKs show.
std::string MessageOf(const std::string& code)
{
    if (code == AuthErrors::WeakPassword)
        return code + " : Password should be at least 6 characters";
    return code;
}

// Logs the refusal and builds the error body, with the message both at the top and in the `errors`
// list. A given detail replaces the one MessageOf would add.
ServerResponse Failure(std::string_view method, const std::string& code, unsigned status = 400, const std::string& detail = {})
{
    RefusalLog::Refused("identity", "POST", method, code);
    auto message = detail.empty() ? MessageOf(code) : code + " : " + detail;
    json body = { { "error",
        { { "code", status }, { "message", message }, { "errors", json::array({ { { "message", message }, { "domain", "global" }, { "reason", "invalid" } } }) } } } };
    return { status, Platform::JsonWriter::Write(body) };
}

ServerResponse Success(const json& body) { return { 200, Platform::JsonWriter::Write(body) }; }

// Blocks until the task ends or the time is up, and reports failure through `code`, which is left
// alone on success. Only after true may the caller read the task's result. Time running out reads
// as an internal error, as does a failure without a code; the task itself is not cancelled.
template <class T>
bool Finished(const Platform::Task<T>& task, std::string& code)
{
    if (!task.Wait(callTimeout)) {
        code = AuthErrors::InternalError;
        return false;
    }
    if (!task.IsCompletedSuccessfully()) {
        code = task.Error().code.empty() ? AuthErrors::InternalError : task.Error().code;
        return false;
    }
    return true;
}

// A missing field and one that is not a string both read as empty, so callers that must tell them
// apart ask `contains` first. A body that is not an object has no fields and gives empty too.
std::string Text(const json& body, const char* name)
{
    auto found = body.find(name);
    return found != body.end() && found->is_string() ? found->get<std::string>() : std::string();
}

// The fields of a form body ("a=1&b=2").
json FormFields(const std::string& body)
{
    // A form that cannot be parsed yields an empty object, so Run refuses it for its missing grant
    // type and not as invalid JSON.
    json fields = json::object();
    auto parsed = RequestTarget::ParseForm(body);
    if (!parsed)
        return fields;
    for (auto& [name, value] : parsed->query)
        fields[name] = value;
    return fields;
}

// Unlike memset, sodium_memzero is not dropped by the optimiser. The string keeps its length but
// holds zero bytes, so it must not be used afterwards.
void Forget(std::string& secret) { sodium_memzero(secret.data(), secret.size()); }
}

// The queue is made as a shared pointer because its places keep it alive through shared_from_this.
// `_tokens` is only a reference and must outlive the service. Revocations are loaded before the
// constructor returns, ahead of the first call handled.
IdentityService::IdentityService(std::shared_ptr<Platform::EmbeddedAccounts> accounts, std::shared_ptr<Platform::EmbeddedStore> store, IdTokens& tokens,
    boost::asio::any_io_executor timers, Policy policy, SignInGuard::Policy guessing, HashingQueue::Shares hashing)
    : _accounts(std::move(accounts))
    , _store(std::move(store))
    , _tokens(tokens)
    , _policy(policy)
    , _anonymousSignUps(policy.anonymousPerAddress, std::chrono::minutes(10))
    , _timers(std::move(timers))
    , _guard(guessing)
    , _hashingQueue(std::make_shared<HashingQueue>(hashing))
{
    // The guard here counts failures per address; the accounts' own count (per
    // account alone, with a sleeping wait) would let anyone lock an account out.
    Platform::EmbeddedAccounts::LoginPolicy unguarded;
    // Thresholds at the largest int are out of reach in practice, which switches off the accounts'
    // own counting.
    unguarded.slowAfter = unguarded.refuseAfter = std::numeric_limits<int>::max();
    _accounts->SetLoginPolicy(unguarded);
    // Tokens issued before an account was deleted stay refused after a restart.
    auto since = (IdTokens::NowSeconds() - IdTokens::LifetimeSeconds - IdTokens::LeewaySeconds) * 1000;
    // The 3600 s a token lives and the 60 s of leeway set how far back to look; the store of
    // accounts counts in milliseconds. At 10000 s this asks for deletions since 6340000 ms. Tokens
    // of accounts deleted earlier have run out by themselves.
    auto deleted = _accounts->DeletedSince(since);
    if (deleted.Wait(callTimeout) && deleted.IsCompletedSuccessfully())
        for (const auto& id : deleted.Result())
            _tokens.Revoke(id);
}

IdentityService::~IdentityService() { Stop(); }

// The destructor calls this as well, so it must bear being run a second time.
void IdentityService::Stop()
{
    // Set before the joins, so that a delayed sign-in whose timer fires from now on posts no more
    // work. The joins then wait for the calls already handed to the pools.
    _stopping = true;
    _hashingPool.join();
    _pool.join();
}

// Tells which calls go through RunHashing. An `update` or `resetPassword` counts only if the
// quoted field name stands in the raw body, so changing a display name takes the ordinary pool.
// Every `signUp` counts, the anonymous ones included.
bool IdentityService::Hashes(const ServerRequest& request, const std::string& method)
{
    if (method == "signUp" || method == "signInWithPassword" || method == "quorvane:setPassword")
        return true;
    return (method == "update" && request.body.find("\"password\"") != std::string::npos)
        || (method == "resetPassword" && request.body.find("\"newPassword\"") != std::string::npos);
}

// Reduces a path to the method name that Run compares, or to empty when it is no account call.
// "/quorvane/v1/accounts:setPassword" gives "quorvane:setPassword", while
// "/identitytoolkit.googleapis.com/v1/accounts:signUp" and "/v1/accounts:signUp" both give
// "signUp".
std::string IdentityService::MethodOf(std::string_view path)
{
    if (path.starts_with(serverAccountsPrefix))
        return path.size() > serverAccountsPrefix.size() ? std::string(serverMethodPrefix) + std::string(path.substr(serverAccountsPrefix.size())) : std::string();
    for (std::string_view prefix : { "", "/identitytoolkit.googleapis.com", "/securetoken.googleapis.com" }) {
        // The empty prefix matches every path, which serves clients that leave out the host part.
        if (!path.starts_with(prefix))
            continue;
        auto rest = path.substr(prefix.size());
        if (rest == "/v1/token")
            return "token";
        // 13 is the length of "/v1/accounts:", so a name must follow it. Refusing ':' and '/' in
        // that name keeps "/v1/accounts:quorvane:setPassword" from passing as one of the server's
        // own methods.
        if (rest.starts_with("/v1/accounts:") && rest.size() > 13 && rest.find_first_of(":/", 13) == std::string_view::npos)
            return std::string(rest.substr(13));
    }
    return {};
}

void IdentityService::Handle(const ServerRequest& request, std::string method, std::shared_ptr<Exchange> exchange)
{
    if (request.method != "POST") {
        exchange->Respond(Failure(method, "METHOD_NOT_ALLOWED"));
        return;
    }
    // Hashing calls have their own pool, so a crowd of sign-ins does not hold up token refreshes
    // and lookups.
    if (Hashes(request, method))
        return RunHashing(request, std::move(method), std::move(exchange));
    // The work runs after this method returns, so it owns a copy of the request, whose body is
    // wiped once the answer is given.
    boost::asio::post(_pool, [this, request = ServerRequest(request), method = std::move(method), exchange = std::move(exchange)]() mutable {
        exchange->Respond(Run(request, method));
        Forget(request.body);
    });
}

// The steps go from cheap to costly: a place in the queue, the guard's verdict, the delay, and
// only then a thread of the hashing pool. A refusal at either of the first two is answered at
// once, without any hashing.
void IdentityService::RunHashing(ServerRequest request, std::string method, std::shared_ptr<Exchange> exchange)
{
    // Taken before the body is parsed. The early returns below give the place back when this
    // pointer goes out of scope.
    auto place = _hashingQueue->Enter(request.remoteAddress, request.fromLoopback);
    if (!place)
        return exchange->Respond(Failure(method, AuthErrors::TooManyAttempts));
    auto delay = std::chrono::milliseconds(0);
    if (method == "signInWithPassword") {
        json body = json(Platform::ParseOutsideJson(request.body).value);
        // This only asks; Run reports the outcome to the same guard afterwards, under the same
        // address and e-mail. A body that is not an object gives an empty e-mail.
        auto verdict = _guard.Before(request.remoteAddress, Text(body, "email"));
        if (verdict.refused)
            return exchange->Respond(Failure(method, AuthErrors::TooManyAttempts));
        delay = verdict.delay;
    }
    // The place moves into this closure and on into the pool's handler, so it stays taken through
    // the delay, the wait for a thread and the hashing. Releasing it sooner would let more calls
    // wait than the queue allows.
    auto run = [this, request = std::move(request), method = std::move(method), exchange = std::move(exchange), place = std::move(place)]() mutable {
        if (_stopping)
            return;
        boost::asio::post(_hashingPool, [this, request = std::move(request), method = std::move(method), exchange = std::move(exchange), place]() mutable {
            exchange->Respond(Run(request, method));
            Forget(request.body);
        });
    };
    if (delay.count() == 0)
        return run();
    // The delay is spent on a timer, so it occupies no pool thread. The handler holds the timer's
    // own pointer, without which the timer would be destroyed on return and the wait cancelled.
    // The error code is ignored: a cancelled wait runs the closure too, and `_stopping` decides
    // there.
    auto timer = std::make_shared<boost::asio::steady_timer>(_timers, delay);
    timer->async_wait([timer, run = std::move(run)](boost::system::error_code) mutable { run(); });
}

// Carries out one call on a pool thread and returns its answer. The body is parsed once; the two
// lambdas share `now` and `code` with the branches below. The server's own methods come first and
// are checked for administrator rights in one place, and a name that no branch takes ends as
// OPERATION_NOT_FOUND.
ServerResponse IdentityService::Run(const ServerRequest& request, const std::string& method)
{
    // A `token` call is read as a form unless its content type mentions json; one without a
    // content type is therefore a form. The other methods are read as JSON.
    bool form = method == "token" && request.contentType.find("json") == std::string::npos;
    json body = form ? FormFields(request.body) : json(Platform::ParseOutsideJson(request.body).value);
    if (!body.is_object())
        return Failure(method, "INVALID_JSON");
    std::string code;
    auto now = IdTokens::NowSeconds();
    // Both tokens of a session go out together: the ID token is signed here, the refresh token
    // comes from the accounts.
    auto session = [&](const Platform::AuthSession& signedIn) {
        return json {
            { "localId", signedIn.user.userId },
            { "email", signedIn.user.email },
            { "displayName", signedIn.user.displayName },
            { "idToken", _tokens.Issue(signedIn.user.userId, signedIn.user.email, now) },
            { "refreshToken", signedIn.refreshToken },
            { "expiresIn", expiresIn },
        };
    };
    // The account an ID token in the body names, or empty with `code` set.
    auto caller = [&]() -> std::string {
        // A missing token reads as empty and so as invalid. One of a deleted account reads as
        // expired.
        auto checked = _tokens.Verify(Text(body, "idToken"), now);
        if (checked.verdict != IdTokens::Verdict::Valid) {
            code = checked.verdict == IdTokens::Verdict::Expired ? AuthErrors::TokenExpired : AuthErrors::InvalidIdToken;
            return {};
        }
        return checked.claims.userId;
    };

    // New methods with this prefix need no check of their own, as the token and the administrator
    // rights are settled before RunForAdministrator is entered.
    if (method.starts_with(serverMethodPrefix)) {
        auto userId = caller();
        if (userId.empty())
            return Failure(method, code);
        if (!IsAdministrator(userId))
            return Failure(method, AuthErrors::PermissionDenied, 401);
        return RunForAdministrator(method, body, userId);
    }

    // Only a sign-up with neither field is anonymous. With just one of them it goes on below,
    // where the other reads as empty and the accounts judge it.
    if (method == "signUp" && !body.contains("email") && !body.contains("password"))
        return SignUpAnonymously(request);
    if (method == "signUp" || method == "signInWithPassword") {
        auto email = Text(body, "email");
        auto password = Text(body, "password");
        auto task = method == "signUp" ? _accounts->SignUp(email, password) : _accounts->SignIn(email, password);
        Forget(password);
        bool signedIn = Finished(task, code);
        // Only wrong credentials count as a guess. A timeout or another error is not held against
        // the address, and sign-ups are not reported to the guard.
        if (method == "signInWithPassword") {
            if (signedIn)
                _guard.Succeeded(request.remoteAddress, email);
            else if (code == AuthErrors::InvalidLoginCredentials)
                _guard.Failed(request.remoteAddress, email);
        }
        if (!signedIn)
            return Failure(method, code);
        auto answer = session(task.Result());
        if (method == "signInWithPassword")
            answer["registered"] = true;
        return Success(answer);
    }
    if (method == "sendOobCode") {
        if (Text(body, "requestType") != "PASSWORD_RESET")
            return Failure(method, "INVALID_REQ_TYPE");
        // Below, the address's limit is asked before the account's, and the `||` stops at a
        // refusal. An address past its limit thus uses up nothing of the account's allowance.
        auto email = Text(body, "email");
        // Counted for unknown addresses too, so the limit tells nothing of who exists.
        if (!_resetsPerAddress.Allow(request.remoteAddress) || !_resetsPerAccount.Allow(SignInGuard::EmailKey(email)))
            return Failure(method, AuthErrors::TooManyAttempts);
        if (!Finished(_accounts->SendPasswordReset(email), code))
            return Failure(method, code);
        return Success({ { "email", email } });
    }
    if (method == "lookup") {
        auto userId = caller();
        if (userId.empty())
            return Failure(method, code);
        auto task = _accounts->FindAccount(userId);
        if (!Finished(task, code))
            return Failure(method, code);
        const auto& account = task.Result();
        // The two times are sent as strings, not as numbers.
        json user = { { "localId", account.id }, { "displayName", account.displayName }, { "emailVerified", false }, { "disabled", account.disabled },
            { "createdAt", std::to_string(account.createdAt) }, { "lastLoginAt", std::to_string(account.lastLoginAt) } };
        // An anonymous account has no e-mail, which the SDKs read as anonymous.
        if (!account.email.empty())
            user["email"] = account.email;
        if (!account.photoUrl.empty())
            user["photoUrl"] = account.photoUrl;
        return Success({ { "users", json::array({ user }) } });
    }
    if (method == "resetPassword") {
        // No ID token is asked for in this call: the code stands in for it, and the accounts name
        // the e-mail it belongs to.
        auto oobCode = Text(body, "oobCode");
        if (oobCode.empty())
            return Failure(method, AuthErrors::InvalidOobCode);
        auto newPassword = Text(body, "newPassword");
        auto reset = _accounts->ResetPassword(std::move(oobCode), newPassword);
        Forget(newPassword);
        if (!Finished(reset, code))
            return Failure(method, code);
        return Success({ { "email", reset.Result() }, { "requestType", "PASSWORD_RESET" } });
    }
    if (method == "delete") {
        auto userId = caller();
        if (userId.empty())
            return Failure(method, code);
        return Delete(userId);
    }
    // Photo, name and password are changed in this order, each finished before the next begins. A
    // failure is answered at once and leaves the earlier changes made.
    if (method == "update") {
        auto userId = caller();
        if (userId.empty())
            return Failure(method, code);
        auto found = _accounts->FindAccount(userId);
        if (!Finished(found, code))
            return Failure(method, code);
        // A copy, kept up to date with each change below so that the answer shows the new values.
        auto account = found.Result();
        if (account.disabled)
            return Failure(method, AuthErrors::UserDisabled);
        bool removesName = false, removesPhoto = false;
        if (auto deletes = body.find("deleteAttribute"); deletes != body.end() && deletes->is_array())
            for (const auto& attribute : *deletes) {
                // An entry that is not a string simply does not match, and unknown attributes are
                // passed over.
                removesName = removesName || attribute == "DISPLAY_NAME";
                removesPhoto = removesPhoto || attribute == "PHOTO_URL";
            }
        if (body.contains("photoUrl") || removesPhoto) {
            // Deleting wins when a call both sets and deletes the photo. A `photoUrl` of null or
            // another type reads as empty as well.
            auto photoUrl = removesPhoto ? std::string() : Text(body, "photoUrl");
            if (!Finished(_accounts->SetPhotoUrl(userId, photoUrl), code))
                return Failure(method, code);
            account.photoUrl = photoUrl;
        }
        if (body.contains("displayName") || removesName) {
            // A null name, or DISPLAY_NAME among the attributes to delete, removes it.
            auto named = _accounts->SetDisplayName(userId, removesName ? std::string() : Text(body, "displayName"));
            if (!Finished(named, code))
                return Failure(method, code);
            // The answer carries the name the accounts return, not the one that was sent.
            account.displayName = named.Result().displayName;
        }
        // Without a new password the caller keeps its token: the SDKs take a new ID
        // token only together with a new refresh token.
        json answer = { { "localId", account.id }, { "email", account.email }, { "displayName", account.displayName }, { "idToken", Text(body, "idToken") },
            { "expiresIn", expiresIn } };
        if (!account.photoUrl.empty())
            answer["photoUrl"] = account.photoUrl;
        if (body.contains("password")) {
            // A new password ends every session; the caller gets a fresh one.
            answer["idToken"] = _tokens.Issue(account.id, account.email, now);
            auto password = Text(body, "password");
            bool changed = Finished(_accounts->SetPassword(userId, password), code);
            // The sign-in is what yields the new refresh token, and it starts only after the
            // password was changed. Otherwise an empty task takes its place, which is not waited
            // on because `!changed` is tested first below.
            auto signedIn = changed ? _accounts->SignIn(account.email, password) : Platform::Task<Platform::AuthSession>();
            Forget(password);
            if (!changed || !Finished(signedIn, code))
                return Failure(method, code);
            answer["refreshToken"] = signedIn.Result().refreshToken;
        }
        return Success(answer);
    }
    if (method == "token") {
        if (Text(body, "grant_type") != "refresh_token")
            return Failure(method, "INVALID_GRANT_TYPE");
        auto refreshToken = Text(body, "refresh_token");
        if (refreshToken.empty())
            return Failure(method, "MISSING_REFRESH_TOKEN");
        // The answer passes on the refresh token that the accounts return here, not the one the
        // client sent.
        auto task = _accounts->Refresh(refreshToken);
        Forget(refreshToken);
        if (!Finished(task, code))
            return Failure(method, code);
        const auto& refreshed = task.Result();
        auto idToken = _tokens.Issue(refreshed.user.userId, refreshed.user.email, now);
        // The same ID token is given under both names, `id_token` and `access_token`.
        return Success({ { "id_token", idToken }, { "access_token", idToken }, { "refresh_token", refreshed.refreshToken }, { "expires_in", expiresIn },
            { "token_type", "Bearer" }, { "user_id", refreshed.user.userId }, { "project_id", _tokens.ProjectId() } });
    }
    return Failure(method, "OPERATION_NOT_FOUND");
}

ServerResponse IdentityService::SignUpAnonymously(const ServerRequest& request)
{
    // The setting is tested before the limit, so calls to a server that has this turned off use up
    // no allowance. The limit counts attempts: a sign-up that fails afterwards is counted all the
    // same.
    if (!_policy.anonymous)
        return Failure("signUp", AuthErrors::OperationNotAllowed, 400, "Anonymous sign-in is turned off on this server.");
    if (!_anonymousSignUps.Allow(request.remoteAddress))
        return Failure("signUp", AuthErrors::TooManyAttempts);
    auto task = _accounts->SignUpAnonymous();
    std::string code;
    if (!Finished(task, code))
        return Failure("signUp", code);
    const auto& session = task.Result();
    return Success({ { "idToken", _tokens.Issue(session.user.userId, {}, IdTokens::NowSeconds()) }, { "refreshToken", session.refreshToken },
        { "expiresIn", expiresIn }, { "localId", session.user.userId } });
}

// Works in a fixed order: make sure another administrator remains, delete the account, revoke its
// tokens, then remove its profile. It blocks on answers from the store, so it must not run on the
// store's thread.
ServerResponse IdentityService::Delete(const std::string& userId)
{
    // One deletion at a time, so that two administrators deleting themselves at once
    // cannot both be the one that is not the last.
    std::lock_guard lock(_deleting);
    // Unavailable covers both a store without a tree and one that does not answer in time; neither
    // permits the deletion.
    enum class Verdict { Unavailable,
        LastAdministrator,
        Allowed };
    auto verdict = std::make_shared<std::promise<Verdict>>();
    auto mayDelete = verdict->get_future();
    _store->Inspect([verdict, userId](const Platform::MemoryTree* tree, const Platform::TaskError*) {
        if (!tree)
            return verdict->set_value(Verdict::Unavailable);
        // An ordinary account needs no count and may go at once.
        if (!AccessRules::IsAdministrator(*tree, userId))
            return verdict->set_value(Verdict::Allowed);
        // Counts the administrators among the profiles under `users`, the caller included. Two
        // allow the deletion, since one remains; one means the caller is the last.
        int administrators = 0;
        if (const auto* users = tree->Find("users"))
            for (const auto& [id, profile] : users->children)
                administrators += AccessRules::IsAdministrator(*tree, id) ? 1 : 0;
        verdict->set_value(administrators > 1 ? Verdict::Allowed : Verdict::LastAdministrator);
    });
    // The short form matters: get() would block without limit if it were called before the answer
    // is ready.
    auto outcome = mayDelete.wait_for(callTimeout) == std::future_status::ready ? mayDelete.get() : Verdict::Unavailable;
    if (outcome == Verdict::Unavailable)
        return Failure("delete", AuthErrors::InternalError);
    if (outcome == Verdict::LastAdministrator)
        return Failure("delete", AuthErrors::OperationNotAllowed, 400, "The last administrator cannot be deleted.");
    std::string code;
    if (!Finished(_accounts->DeleteAccount(userId), code))
        return Failure("delete", code);
    // Only after the deletion succeeded, because a revocation cannot be taken back here and a
    // failed attempt must leave the account's tokens working.
    _tokens.Revoke(userId);
    auto removed = std::make_shared<std::promise<void>>();
    auto profileGone = removed->get_future();
    // Writing null removes the profile. A failure is only logged, as the account is already gone
    // and the call is still answered as a success.
    _store->WriteGuarded(Platform::EmbeddedStore::WriteKind::Set, "users/" + userId, nullptr, {}, [removed](const Platform::TaskError* error) {
        if (error)
            Platform::Log::Error("The profile of a deleted account could not be removed: " + error->message);
        removed->set_value();
    });
    // Waiting here, with `_deleting` still held, lets the next deletion count the administrators
    // without this profile. After the time limit the call goes on regardless.
    profileGone.wait_for(callTimeout);
    Platform::Log::Info("The account " + userId + " was deleted at its own request.");
    return Success(json::object());
}

// Asks the store and waits for its answer. No tree or no answer in time counts as not an
// administrator. The answer is given on the store's thread, so calling this from there would leave
// it waiting for itself.
bool IdentityService::IsAdministrator(const std::string& userId) const
{
    // The promise is shared: a store that answers after the wait gave up must still
    // have something to answer to.
    auto verdict = std::make_shared<std::promise<bool>>();
    auto answer = verdict->get_future();
    _store->Inspect([verdict, userId](const Platform::MemoryTree* tree, const Platform::TaskError*) {
        verdict->set_value(tree && AccessRules::IsAdministrator(*tree, userId));
    });
    return answer.wait_for(callTimeout) == std::future_status::ready && answer.get();
}

// Checks no rights itself: it relies on Run having verified the caller's token and administrator
// role. `callerId` serves only for the log.
ServerResponse IdentityService::RunForAdministrator(const std::string& method, const json& body, const std::string& callerId)
{
    std::string code;
    if (method == "quorvane:findByEmail") {
        auto email = Text(body, "email");
        if (email.empty())
            return Failure(method, AuthErrors::MissingEmail);
        auto found = _accounts->FindAccountByEmail(email);
        // The accounts report an unknown user, while a caller searching by e-mail is told that the
        // e-mail was not found. Other errors pass unchanged.
        if (!Finished(found, code))
            return Failure(method, code == AuthErrors::UserNotFound ? AuthErrors::EmailNotFound : code);
        const auto& account = found.Result();
        return Success({ { "localId", account.id }, { "email", account.email }, { "displayName", account.displayName }, { "disabled", account.disabled } });
    }
    if (method == "quorvane:setPassword") {
        // The account is named by its id and not by a token of its own, so an administrator can do
        // this for someone who can no longer sign in.
        auto accountId = Text(body, "localId");
        if (accountId.empty())
            return Failure(method, AuthErrors::UserNotFound);
        auto password = Text(body, "password");
        bool changed = Finished(_accounts->SetPassword(accountId, password), code);
        Forget(password);
        if (!changed)
            return Failure(method, code);
        // The log names both accounts by id and leaves the password out.
        Platform::Log::Info("The administrator " + callerId + " set the password of " + accountId + "; its sessions have ended.");
        return Success({ { "localId", accountId } });
    }
    // Reached when an administrator names a method with this server's prefix that none of the
    // branches above takes.
    return Failure(method, "OPERATION_NOT_FOUND");
}

}
