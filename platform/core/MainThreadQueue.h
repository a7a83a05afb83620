#pragma once
// Work handed to the main thread by other threads (listener events, the auth
// state-changed event). Any thread may Post; the frame loop drains the queue once
// per frame, after the routines, and runs each item in the order it was posted.
// Posting wakes a frame loop that sleeps (LoopWake).
#include <functional>
#include <mutex>
#include <vector>

namespace Platform {

class MainThreadQueue {
public:
    using Work = std::function<void()>;

    // The queue the frame loop drains.
    static MainThreadQueue& Main();

    void Post(Work work);
    // Runs everything posted before the call; work posted while draining waits for
    // the next drain. Returns how many items ran. An item that throws is logged and
    // the rest still run.
    int Drain();
    bool Empty() const;

private:
    mutable std::mutex _mutex;
    std::vector<Work> _pending;
    std::vector<Work> _running;
};

}
