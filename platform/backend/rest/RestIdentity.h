#pragma once
// The identity service's REST calls: building each request and reading its answer.
// Every call runs on the calling thread with the transfer it is given (so a thread
// that keeps its transfer keeps its connection) and returns a task that has already
// ended. Failures carry an AuthErrors code and its English message.
#include "platform/backend/AuthTransport.h"
#include "platform/backend/BackendOptions.h"
#include "platform/backend/rest/RestAddress.h"
#include "platform/core/Task.h"
#include "platform/json/Json.h"

#include <chrono>
#include <string>

namespace Platform {

class HttpCancellation;
class HttpTransfer;
struct HttpRequest;

// A session as the service hands it out, with how long its ID token lasts.
struct RestSession {
    AuthSession session;
    std::chrono::seconds lifetime { 3600 };
};

class RestIdentity {
public:
    explicit RestIdentity(const BackendOptions& options);

    Task<RestSession> SignUp(HttpTransfer& transfer, const std::string& email, const std::string& password) const;
    Task<RestSession> SignIn(HttpTransfer& transfer, const std::string& email, const std::string& password) const;
    // The refresh answer names no e-mail or display name: they are left empty.
    Task<RestSession> Refresh(HttpTransfer& transfer, const std::string& refreshToken, HttpCancellation* cancellation = nullptr) const;
    Task<AuthUser> Lookup(HttpTransfer& transfer, const std::string& idToken) const;
    // Tokens the answer leaves out stay those of `session`.
    Task<RestSession> UpdateDisplayName(HttpTransfer& transfer, const AuthSession& session, const std::string& displayName) const;
    Task<> SendPasswordReset(HttpTransfer& transfer, const std::string& email) const;

    // quorvane-server's calls for administrators (`idToken` is the administrator's).
    // The account of an e-mail address, EMAIL_NOT_FOUND when there is none.
    Task<AuthUser> FindAccountByEmail(HttpTransfer& transfer, const std::string& idToken, const std::string& email) const;
    // Gives another account a new password and ends its sessions.
    Task<> SetAccountPassword(HttpTransfer& transfer, const std::string& idToken, const std::string& accountId, const std::string& password) const;

private:
    HttpRequest Request(std::string url, std::string contentType, std::string body) const;
    // Sends the request; the answer's body as an object, or the error it stands for.
    Task<Json> Call(HttpTransfer& transfer, const HttpRequest& request, HttpCancellation* cancellation = nullptr) const;
    Task<Json> CallAccounts(HttpTransfer& transfer, const char* method, const Json& body) const;
    Task<Json> CallServerAccounts(HttpTransfer& transfer, const char* method, const Json& body) const;

    RestAddress _address;
    std::string _caFile;
};

}
