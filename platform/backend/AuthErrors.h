#pragma once
// The error codes of the identity service and the English messages the client
// library reports with them. A faulted auth task carries TaskError { code, message }
// where the code is one of these and the message the one MessageFor() gives.
#include <string>
#include <string_view>

namespace Platform {

class AuthErrors {
public:
    static constexpr const char* EmailExists = "EMAIL_EXISTS";
    static constexpr const char* WeakPassword = "WEAK_PASSWORD";
    static constexpr const char* InvalidEmail = "INVALID_EMAIL";
    static constexpr const char* MissingPassword = "MISSING_PASSWORD";
    static constexpr const char* MissingEmail = "MISSING_EMAIL";
    static constexpr const char* EmailNotFound = "EMAIL_NOT_FOUND";
    static constexpr const char* InvalidPassword = "INVALID_PASSWORD";
    static constexpr const char* InvalidLoginCredentials = "INVALID_LOGIN_CREDENTIALS";
    static constexpr const char* UserDisabled = "USER_DISABLED";
    static constexpr const char* TooManyAttempts = "TOO_MANY_ATTEMPTS_TRY_LATER";
    static constexpr const char* OperationNotAllowed = "OPERATION_NOT_ALLOWED";
    static constexpr const char* InvalidOobCode = "INVALID_OOB_CODE";
    static constexpr const char* InvalidPhotoUrl = "INVALID_PHOTO_URL";
    static constexpr const char* ExpiredOobCode = "EXPIRED_OOB_CODE";
    static constexpr const char* InvalidIdToken = "INVALID_ID_TOKEN";
    static constexpr const char* TokenExpired = "TOKEN_EXPIRED";
    static constexpr const char* InvalidRefreshToken = "INVALID_REFRESH_TOKEN";
    static constexpr const char* UserNotFound = "USER_NOT_FOUND";
    // quorvane-server's administrators' calls, asked by any other account.
    static constexpr const char* PermissionDenied = "PERMISSION_DENIED";
    // A display name that is not UTF-8 text.
    static constexpr const char* InvalidDisplayName = "INVALID_DISPLAY_NAME";
    // Not a service code: no answer came (time-out, refused connection).
    static constexpr const char* NetworkError = "NETWORK_ERROR";
    // Not a service code: the call needs a signed-in user and there is none.
    static constexpr const char* NoSignedInUser = "NO_SIGNED_IN_USER";
    static constexpr const char* InternalError = "INTERNAL_ERROR";

    // The English message shown for a code; codes this library does not know get
    // the internal-error message.
    static std::string MessageFor(std::string_view code);

    // Takes the code out of a service message of the form "CODE" or "CODE : detail".
    static std::string CodeFromServiceMessage(std::string_view message);
};

}
