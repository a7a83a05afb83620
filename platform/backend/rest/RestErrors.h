#pragma once
// Turns what a REST server answered (or failed to answer) into the client library's
// errors: DatabaseError codes for the tree, AuthErrors codes with their English
// messages for the identity service. Texts taken from an answer are shortened and
// cleaned of control characters before they go into a message; addresses lose their
// secrets.
#include "platform/core/Task.h"
#include "platform/net/HttpResponse.h"

#include <string>
#include <string_view>

namespace Platform {

class RestErrors {
public:
    // A tree request that got an answer other than 2xx.
    static TaskError Database(const HttpResponse& response);
    // A tree request that got no answer at all.
    static TaskError DatabaseUnreachable(const TaskError& transportError);
    // True for the 401 that asks for a fresh token rather than refusing the request.
    static bool IsExpiredToken(const HttpResponse& response);

    // An identity call answered with an error body (or something unreadable).
    static TaskError Identity(const HttpResponse& response);
    // An identity call that got no answer.
    static TaskError IdentityUnreachable();

    // At most a few hundred bytes of printable text.
    static std::string Cleaned(std::string_view text);
};

}
