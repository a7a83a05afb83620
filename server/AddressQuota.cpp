#include "server/AddressQuota.h"

namespace Server {

AddressQuota::AddressQuota(std::size_t perWindow, Clock::duration window)
    : _perWindow(perWindow)
    , _window(window)
{
}

bool AddressQuota::Take(const std::string& address, Clock::time_point now)
{
    std::lock_guard lock(_mutex);
    auto expired = [&](const std::deque<Clock::time_point>& times) { return times.empty() || now - times.back() >= _window; };
    // Addresses that have been quiet for a whole window are forgotten now and then,
    // so that many addresses cannot grow the map without end.
    if (now - _lastSweep >= _window) {
        std::erase_if(_recent, [&](const auto& entry) { return expired(entry.second); });
        _lastSweep = now;
    }
    auto& times = _recent[address];
    while (!times.empty() && now - times.front() >= _window)
        times.pop_front();
    if (times.size() >= _perWindow)
        return false;
    times.push_back(now);
    return true;
}

}
