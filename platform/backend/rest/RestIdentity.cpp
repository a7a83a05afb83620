/*
 * Builds the POST requests of the identity service, sends each over the caller's transfer and
 * reads the JSON answer into a session or a user. Every request passes through Call, which settles
 * transport failures, refusals and bodies that are not objects, so the code after it only has to
 * look at fields. Sign-up, sign-in and display name changes share AccountSession, while Refresh
 * reads its answer itself because its fields are named differently. The address and CA file from
 * construction are the only state; tokens are passed in and handed back, never stored.
 */
#include "platform/backend/rest/RestIdentity.h"

#include "platform/backend/AuthErrors.h"
#include "platform/backend/rest/RestErrors.h"
#include "platform/backend/rest/RestJson.h"
#include "platform/json/JsonWriter.h"
#include "platform/net/HttpCancellation.h"
#include "platform/net/HttpTransfer.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <charconv>

namespace Platform {
namespace {
constexpr std::size_t maxAnswerBytes = 1024 * 1024;

// A missing field and one of another type both read as empty, so callers test a required field
// simply by asking whether it is empty.
std::string Text(const Json& object, const char* key)
{
    auto found = object.find(key);
    return found != object.end() && found->is_string() ? found->get<std::string>() : std::string();
}

// "3600" (the service sends text) or 3600; one hour when absent or unreadable.
std::chrono::seconds Lifetime(const Json& object, const char* key)
{
    std::int64_t seconds = 3600;
    auto found = object.find(key);
    if (found != object.end() && found->is_number_integer()) {
        seconds = found->get<std::int64_t>();
    } else if (found != object.end() && found->is_string()) {
        const auto& text = found->get_ref<const std::string&>();
        std::int64_t parsed = 0;
        // The whole text has to be a number: "3600s" stops before the end, so it is ignored and
        // the default hour stays.
        if (auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), parsed); error == std::errc() && end == text.data() + text.size())
            seconds = parsed;
    }
    // Keeps odd answers within a usable range: 0 or a negative number becomes 60 seconds, and
    // anything over 604800 becomes seven days.
    return std::chrono::seconds(std::clamp<std::int64_t>(seconds, 60, 7 * 24 * 3600));
}

// The error for an answer that reported success but lacks what the call needs.
TaskError Malformed() { return { AuthErrors::InternalError, AuthErrors::MessageFor(AuthErrors::InternalError) }; }

// The session in an answer of the accounts calls (camelCase). Tokens the answer
// leaves out are taken from `previous` when there is one.
Task<RestSession> AccountSession(const Task<Json>& answer, const AuthSession* previous = nullptr)
{
    // The error from Call already has its code and message, so it is passed on unchanged.
    if (!answer.IsCompletedSuccessfully())
        return Task<RestSession>::FromError(answer.Error());
    const auto& body = answer.Result();
    RestSession session;
    session.session.user = { Text(body, "localId"), Text(body, "email"), Text(body, "displayName") };
    session.session.idToken = Text(body, "idToken");
    session.session.refreshToken = Text(body, "refreshToken");
    session.lifetime = Lifetime(body, "expiresIn");
    if (previous && session.session.idToken.empty())
        session.session.idToken = previous->idToken;
    if (previous && session.session.refreshToken.empty())
        session.session.refreshToken = previous->refreshToken;
    // Tested after the fallback above: a display name change answered without tokens still yields
    // a session, while a sign-in answered that way is refused. An empty e-mail or display name is
    // accepted.
    if (session.session.user.userId.empty() || session.session.idToken.empty() || session.session.refreshToken.empty())
        return Task<RestSession>::FromError(Malformed());
    return Task<RestSession>::FromResult(std::move(session));
}
}

RestIdentity::RestIdentity(const BackendOptions& options)
    : _address(options), _caFile(options.caFile) { }

// The content type is a parameter because Refresh sends a form while the accounts calls send JSON.
// The size limit and CA file are set here so that no call can go out without them.
HttpRequest RestIdentity::Request(std::string url, std::string contentType, std::string body) const
{
    HttpRequest request;
    request.method = "POST";
    request.url = std::move(url);
    request.headers.Add("Content-Type", std::move(contentType));
    request.body = std::move(body);
    request.maxResponseBytes = maxAnswerBytes;
    request.caFile = _caFile;
    return request;
}

// The first failure met decides the error: no answer becomes NetworkError, a status other than
// success is read by RestErrors::Identity, and a success whose body is not an object is Malformed.
// After a successful return the result is known to be an object, so callers use find on it without
// checking.
Task<Json> RestIdentity::Call(HttpTransfer& transfer, const HttpRequest& request, HttpCancellation* cancellation) const
{
    auto sent = transfer.Perform(request, cancellation);
    if (!sent.IsCompletedSuccessfully())
        return Task<Json>::FromError(RestErrors::IdentityUnreachable());
    const auto& response = sent.Result();
    if (!response.IsSuccess())
        return Task<Json>::FromError(RestErrors::Identity(response));
    auto body = RestJson::Parse(response.body);
    if (!body || !body->is_object())
        return Task<Json>::FromError(Malformed());
    return Task<Json>::FromResult(std::move(*body));
}

Task<Json> RestIdentity::CallAccounts(HttpTransfer& transfer, const char* method, const Json& body) const
{
    // Text that is not UTF-8 (a typed e-mail) is sent with replacement characters
    // instead of failing the call.
    auto text = JsonWriter::Write(body);
    return Call(transfer, Request(_address.Accounts(method), "application/json", std::move(text)));
}

// Differs from CallAccounts only in the address. Neither takes a cancellation, so of the calls
// here only Refresh can be cut short by its caller.
Task<Json> RestIdentity::CallServerAccounts(HttpTransfer& transfer, const char* method, const Json& body) const
{
    auto text = JsonWriter::Write(body);
    return Call(transfer, Request(_address.ServerAccounts(method), "application/json", std::move(text)));
}

Task<RestSession> RestIdentity::SignUp(HttpTransfer& transfer, const std::string& email, const std::string& password) const
{
    // The tokens must be asked for: with no earlier session to fall back on, AccountSession
    // refuses an answer that lacks them.
    Json body = { { "email", email }, { "password", password }, { "returnSecureToken", true } };
    return AccountSession(CallAccounts(transfer, "signUp", body));
}

Task<RestSession> RestIdentity::SignIn(HttpTransfer& transfer, const std::string& email, const std::string& password) const
{
    Json body = { { "email", email }, { "password", password }, { "returnSecureToken", true } };
    return AccountSession(CallAccounts(transfer, "signInWithPassword", body));
}

Task<RestSession> RestIdentity::Refresh(HttpTransfer& transfer, const std::string& refreshToken, HttpCancellation* cancellation) const
{
    // The token is encoded because a "&", "=" or "+" inside it would otherwise be read as part of
    // the form's syntax.
    auto form = "grant_type=refresh_token&refresh_token=" + Url::EncodeComponent(refreshToken);
    auto answer = Call(transfer, Request(_address.Token(), "application/x-www-form-urlencoded", std::move(form)), cancellation);
    if (!answer.IsCompletedSuccessfully())
        return Task<RestSession>::FromError(answer.Error());
    const auto& body = answer.Result();
    RestSession session;
    // This endpoint answers in snake_case, so AccountSession, which looks for localId and idToken,
    // would find nothing here.
    session.session.user.userId = Text(body, "user_id");
    session.session.idToken = Text(body, "id_token");
    session.session.refreshToken = Text(body, "refresh_token");
    session.lifetime = Lifetime(body, "expires_in");
    // When the answer brings no new refresh token, the one just sent is kept. That is why the
    // check below asks only for the user and the ID token.
    if (session.session.refreshToken.empty())
        session.session.refreshToken = refreshToken;
    if (session.session.user.userId.empty() || session.session.idToken.empty())
        return Task<RestSession>::FromError(Malformed());
    return Task<RestSession>::FromResult(std::move(session));
}

Task<AuthUser> RestIdentity::Lookup(HttpTransfer& transfer, const std::string& idToken) const
{
    auto answer = CallAccounts(transfer, "lookup", Json { { "idToken", idToken } });
    if (!answer.IsCompletedSuccessfully())
        return Task<AuthUser>::FromError(answer.Error());
    auto users = answer.Result().find("users");
    // The tests run left to right and stop at the first that holds, so front() is never called on
    // an empty array. An answer without a user is taken to mean that the account is gone, not that
    // the answer is broken. Only the first entry is read.
    if (users == answer.Result().end() || !users->is_array() || users->empty() || !users->front().is_object())
        return Task<AuthUser>::FromError({ AuthErrors::UserNotFound, AuthErrors::MessageFor(AuthErrors::UserNotFound) });
    // Refers into the answer, which has to stay alive until the fields have been copied out.
    const auto& user = users->front();
    AuthUser found { Text(user, "localId"), Text(user, "email"), Text(user, "displayName") };
    if (found.userId.empty())
        return Task<AuthUser>::FromError(Malformed());
    // Only a boolean true counts; an account without the field is treated as enabled. The profile
    // was read fine at this point, but it is withheld so that a disabled account comes out as an
    // error.
    if (auto disabled = user.find("disabled"); disabled != user.end() && disabled->is_boolean() && disabled->get<bool>())
        return Task<AuthUser>::FromError({ AuthErrors::UserDisabled, AuthErrors::MessageFor(AuthErrors::UserDisabled) });
    return Task<AuthUser>::FromResult(std::move(found));
}

Task<RestSession> RestIdentity::UpdateDisplayName(HttpTransfer& transfer, const AuthSession& session, const std::string& displayName) const
{
    Json body = { { "idToken", session.idToken }, { "displayName", displayName }, { "returnSecureToken", true } };
    return AccountSession(CallAccounts(transfer, "update", body), &session);
}

Task<> RestIdentity::SendPasswordReset(HttpTransfer& transfer, const std::string& email) const
{
    auto answer = CallAccounts(transfer, "sendOobCode", Json { { "requestType", "PASSWORD_RESET" }, { "email", email } });
    // Only success or failure matters to the caller, so the body is dropped. Call still requires
    // it to be a JSON object.
    return answer.IsCompletedSuccessfully() ? Task<>::Completed() : Task<>::FromError(answer.Error());
}

Task<AuthUser> RestIdentity::FindAccountByEmail(HttpTransfer& transfer, const std::string& idToken, const std::string& email) const
{
    auto answer = CallServerAccounts(transfer, "findByEmail", Json { { "idToken", idToken }, { "email", email } });
    if (!answer.IsCompletedSuccessfully())
        return Task<AuthUser>::FromError(answer.Error());
    AuthUser found { Text(answer.Result(), "localId"), Text(answer.Result(), "email"), Text(answer.Result(), "displayName") };
    // An unknown address arrives as a refusal and has already returned above; a success without an
    // id is therefore a broken answer.
    if (found.userId.empty())
        return Task<AuthUser>::FromError(Malformed());
    return Task<AuthUser>::FromResult(std::move(found));
}

Task<> RestIdentity::SetAccountPassword(HttpTransfer& transfer, const std::string& idToken, const std::string& accountId, const std::string& password) const
{
    // Two accounts are involved: idToken belongs to the one that acts, localId names the one whose
    // password changes. Swapping them would target the wrong account.
    auto answer = CallServerAccounts(transfer, "setPassword", Json { { "idToken", idToken }, { "localId", accountId }, { "password", password } });
    return answer.IsCompletedSuccessfully() ? Task<>::Completed() : Task<>::FromError(answer.Error());
}

}
