/*
 * Runs one transfer on a thread of its own, with everything it needs in a State that the handle
 * and the thread share. Start fills the State before the thread begins; Cancel and the task reach
 * the transfer only through that State. Release ends the stream for both the destructor and move
 * assignment.
 */
#include "platform/net/HttpStream.h"

#include "platform/net/HttpCancellation.h"
#include "platform/net/HttpTransfer.h"

#include <thread>

namespace Platform {

struct HttpStream::State {
    HttpRequest request;
    HttpStreamHandlers handlers;
    HttpCancellation cancellation;
    TaskSource<HttpResponse> outcome;
    std::thread thread;
};

HttpStream::~HttpStream() { Release(); }

HttpStream& HttpStream::operator=(HttpStream&& other) noexcept
{
    if (this != &other) {
        Release();
        _state = std::move(other._state);
    }
    return *this;
}

HttpStream HttpStream::Start(HttpRequest request, HttpStreamHandlers handlers)
{
    HttpStream stream;
    stream._state = std::make_shared<State>();
    auto& state = *stream._state;
    state.request = std::move(request);
    // Zero lifts the limit on the whole exchange, whatever the caller set.
    state.request.timeout = std::chrono::milliseconds(0);
    state.handlers = std::move(handlers);
    // The captured pointer keeps request, handlers and outcome alive for Perform, even after the
    // handle is gone.
    state.thread = std::thread([keep = stream._state] {
        HttpTransfer transfer;
        transfer.Perform(keep->request, keep->outcome, &keep->cancellation, &keep->handlers);
    });
    return stream;
}

void HttpStream::Cancel()
{
    if (_state)
        _state->cancellation.Cancel();
}

bool HttpStream::IsRunning() const { return _state && !_state->outcome.GetTask().IsCompleted(); }

Task<HttpResponse> HttpStream::Completion() const { return _state ? _state->outcome.GetTask() : Task<HttpResponse>(); }

void HttpStream::Release()
{
    if (!_state)
        return;
    auto state = std::move(_state);
    // Cancelling must come before the join, which would otherwise wait until the server ends the
    // stream.
    state->cancellation.Cancel();
    if (!state->thread.joinable())
        return;
    // A handler that drops its own stream cannot wait for the thread it runs on; the
    // thread keeps the state alive until it returns.
    if (state->thread.get_id() == std::this_thread::get_id())
        state->thread.detach();
    else
        state->thread.join();
}

}
