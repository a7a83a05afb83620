#pragma once
#include "platform/net/HttpHeaders.h"

#include <functional>
#include <string_view>

namespace Platform {

// What a streaming request calls while the response arrives, on the thread running
// the transfer. onHeaders comes once, before the first chunk; onChunk for every
// piece of the body as it is received (whatever the status). A handler that throws
// ends the stream with an error.
struct HttpStreamHandlers {
    std::function<void(int status, const HttpHeaders& headers)> onHeaders {};
    std::function<void(std::string_view chunk)> onChunk {};
};

}
