#pragma once
// One HTTP exchange run on the calling thread. The easy handle is kept between
// calls, so a thread that reuses its HttpTransfer also reuses connections to the
// same server (keep-alive), which tile servers ask of their clients.
//
// Perform returns a task that has already ended: completed with the response
// (whatever its status), faulted with one of the error codes below, or cancelled
// through the HttpCancellation passed in. It never throws.
#include "platform/core/Task.h"
#include "platform/net/HttpRequest.h"
#include "platform/net/HttpResponse.h"
#include "platform/net/HttpStreamHandlers.h"

#include <mutex>
#include <string_view>
#include <vector>

namespace Platform {

class HttpCancellation;

class HttpTransfer {
public:
    static constexpr std::string_view invalidRequestError { "invalid-request" };
    static constexpr std::string_view networkError { "network-error" };
    static constexpr std::string_view timeoutError { "timeout" };
    static constexpr std::string_view tooLargeError { "response-too-large" };
    static constexpr std::string_view handlerError { "handler-failed" };

    HttpTransfer();
    ~HttpTransfer();
    HttpTransfer(const HttpTransfer&) = delete;
    HttpTransfer& operator=(const HttpTransfer&) = delete;

    // With stream handlers, the body goes to onChunk instead of the response.
    Task<HttpResponse> Perform(const HttpRequest& request, HttpCancellation* cancellation = nullptr,
        const HttpStreamHandlers* stream = nullptr);
    // The same, ending a task the caller already handed out.
    void Perform(const HttpRequest& request, TaskSource<HttpResponse>& outcome, HttpCancellation* cancellation = nullptr,
        const HttpStreamHandlers* stream = nullptr);

    // Why a request is refused before anything is sent; empty when it may be sent.
    static std::string Validate(const HttpRequest& request);

private:
    friend class HttpCancellation;
    struct Exchange;

    void ShutDownSockets();

    void* _curl { nullptr };
    // Read by the socket callbacks, which run on the thread inside Perform.
    HttpCancellation* _activeCancellation { nullptr };
    std::mutex _socketMutex;
    std::vector<int> _sockets;
};

}
