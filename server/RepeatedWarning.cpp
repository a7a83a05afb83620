/*
 * Note counts calls under the mutex and writes the log line only after releasing it, so a slow log
 * does not hold up callers that only count.
 */
#include "server/RepeatedWarning.h"

#include "platform/core/Log.h"

namespace Server {

RepeatedWarning::RepeatedWarning(std::string text)
    : _text(std::move(text))
{
}

void RepeatedWarning::Note()
{
    auto now = std::chrono::steady_clock::now();
    std::string line;
    {
        std::lock_guard lock(_mutex);
        ++_unlogged;
        if (_everLogged && now - _lastLogged < std::chrono::seconds(1))
            return;
        // Three calls held back and then this one give "(4 times since the last report)".
        line = _unlogged == 1 ? _text : _text + " (" + std::to_string(_unlogged) + " times since the last report)";
        _everLogged = true;
        _lastLogged = now;
        _unlogged = 0;
    }
    Platform::Log::Warning(line);
}

}
