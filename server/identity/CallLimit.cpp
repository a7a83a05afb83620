/*
 * Counts calls per key in fixed windows that begin with a key's first call. Refused calls neither
 * count nor lengthen the window.
 */
#include "server/identity/CallLimit.h"

namespace Server {
namespace {
// Beyond this many keys, those whose window has passed are swept out first.
constexpr std::size_t sweepAbove = 10000;
}

CallLimit::CallLimit(int calls, std::chrono::seconds window)
    : _calls(calls)
    , _window(window)
{
}

bool CallLimit::Allow(const std::string& key, Clock::time_point now)
{
    std::lock_guard lock(_mutex);
    if (_windows.size() > sweepAbove)
        std::erase_if(_windows, [&](const auto& entry) { return now - entry.second.start >= _window; });
    auto& window = _windows[key];
    // A new entry has zero calls and a default start, which may be recent on a steady clock, so
    // the count is tested too. With 3 calls in 10 minutes, calls at 0, 1 and 2 pass, 5 is refused
    // and 10 opens a new window.
    if (window.calls == 0 || now - window.start >= _window)
        window = { 0, now };
    if (window.calls >= _calls)
        return false;
    ++window.calls;
    return true;
}

}
