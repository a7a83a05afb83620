#pragma once
// At most so many calls for one key (an address, an account) in a window of time;
// the calls beyond are refused until the window has passed. Safe from any thread.
#include <chrono>
#include <map>
#include <mutex>
#include <string>

namespace Server {

class CallLimit {
public:
    using Clock = std::chrono::steady_clock;
    CallLimit(int calls, std::chrono::seconds window);

    // Counts the call; false when the key has used its calls in this window.
    bool Allow(const std::string& key, Clock::time_point now = Clock::now());

private:
    struct Window {
        int calls { 0 };
        Clock::time_point start {};
    };

    const int _calls;
    const std::chrono::seconds _window;
    std::mutex _mutex;
    std::map<std::string, Window> _windows;
};

}
