#pragma once
// A number of actions each address may take within a window of time (anonymous
// sign-ups, for one): the oldest of an address's recent actions makes room again
// once it is older than the window. Kept in memory; safe from any thread.
#include <chrono>
#include <deque>
#include <mutex>
#include <string>
#include <unordered_map>

namespace Server {

class AddressQuota {
public:
    using Clock = std::chrono::steady_clock;

    AddressQuota(std::size_t perWindow, Clock::duration window);

    // Whether `address` may act now; counts the action when it may.
    bool Take(const std::string& address, Clock::time_point now = Clock::now());

private:
    std::size_t _perWindow;
    Clock::duration _window;
    std::mutex _mutex;
    std::unordered_map<std::string, std::deque<Clock::time_point>> _recent;
    Clock::time_point _lastSweep {};
};

}
