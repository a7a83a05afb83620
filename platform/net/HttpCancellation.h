#pragma once
// Lets another thread end a running HttpTransfer at once. Cancelling shuts the
// transfer's sockets down, so a request blocked on a quiet server ends immediately
// instead of at its next time-out. A cancelled token stays cancelled: a transfer
// started with it later ends before it connects.
#include <atomic>
#include <mutex>

namespace Platform {

class HttpTransfer;

class HttpCancellation {
public:
    void Cancel();
    bool IsCancelled() const { return _cancelled.load(std::memory_order_acquire); }

private:
    friend class HttpTransfer;
    // False when the token was already cancelled.
    bool Attach(HttpTransfer* transfer);
    void Detach();

    std::mutex _mutex;
    std::atomic<bool> _cancelled { false };
    HttpTransfer* _transfer { nullptr };
};

}
