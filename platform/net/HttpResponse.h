#pragma once
#include "platform/net/HttpHeaders.h"

#include <string>

namespace Platform {

// What a server answered. Any status is a response; only a failure to talk to the
// server at all ends a request with an error.
struct HttpResponse {
    int status { 0 };
    HttpHeaders headers {};
    std::string body {};

    bool IsSuccess() const { return status >= 200 && status < 300; }
};

}
