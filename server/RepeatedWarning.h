#pragma once
// A warning about a condition that may recur thousands of times a second (a full
// descriptor table, a flood of refusals): logged at once the first time, then at
// most once a second with the number of times it recurred since. Safe to note
// from any thread.
#include <chrono>
#include <mutex>
#include <string>

namespace Server {

class RepeatedWarning {
public:
    explicit RepeatedWarning(std::string text);
    void Note();

private:
    const std::string _text;
    std::mutex _mutex;
    std::chrono::steady_clock::time_point _lastLogged {};
    bool _everLogged { false };
    std::size_t _unlogged { 0 };
};

}
