#pragma once
// A long-lived HTTP response read as it arrives (Server-Sent Events, for one).
//
// Each stream has a thread of its own, so a quiet stream never holds up other
// requests. The handlers run on that thread. Cancel ends the stream at once; the
// completion task then ends as cancelled. Destroying the handle cancels the stream
// and waits for its thread, unless a handler of the stream itself destroys it.
#include "platform/core/Task.h"
#include "platform/net/HttpRequest.h"
#include "platform/net/HttpResponse.h"
#include "platform/net/HttpStreamHandlers.h"

#include <memory>

namespace Platform {

class HttpStream {
public:
    HttpStream() = default;
    ~HttpStream();
    HttpStream(HttpStream&& other) noexcept = default;
    HttpStream& operator=(HttpStream&& other) noexcept;
    HttpStream(const HttpStream&) = delete;
    HttpStream& operator=(const HttpStream&) = delete;

    // The request's whole-exchange time-out is ignored: a stream ends when the server
    // closes it, when it stays quiet longer than idleTimeout, or when cancelled.
    static HttpStream Start(HttpRequest request, HttpStreamHandlers handlers);

    void Cancel();
    bool IsValid() const { return _state != nullptr; }
    bool IsRunning() const;
    // Ends when the stream ends: with the status and headers (the body went to
    // onChunk), with the error that ended it, or cancelled.
    Task<HttpResponse> Completion() const;

private:
    struct State;
    void Release();

    std::shared_ptr<State> _state;
};

}
