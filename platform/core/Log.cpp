/*
 * Sends each log line to stderr, or to the innermost LogCapture while one is active. The captures
 * form a stack linked through `_previous`, and one mutex guards both the top of that stack and the
 * recorded lines.
 */
#include "platform/core/Log.h"

#include <cstdio>
#include <mutex>

namespace Platform {
namespace {
std::mutex logMutex;
LogCapture* activeCapture = nullptr;

const char* LevelName(LogLevel level)
{
    switch (level) {
    case LogLevel::Info: return "info";
    case LogLevel::Warning: return "warning";
    case LogLevel::Error: return "error";
    case LogLevel::Exception: return "exception";
    }
    return "?";
}
}

void Log::Info(std::string_view text) { Write(LogLevel::Info, text); }
void Log::Warning(std::string_view text) { Write(LogLevel::Warning, text); }
void Log::Error(std::string_view text) { Write(LogLevel::Error, text); }
void Log::Exception(std::string_view text) { Write(LogLevel::Exception, text); }
void Log::Exception(const std::exception& error) { Write(LogLevel::Exception, error.what()); }

void Log::Write(LogLevel level, std::string_view text)
{
    // Held while recording as well, so a capture cannot be unregistered between the test of the
    // pointer and its use.
    std::lock_guard lock(logMutex);
    if (activeCapture) {
        activeCapture->Record(level, text);
        return;
    }
    // A string_view need not end in a zero byte, so the precision limits what is read.
    std::fprintf(stderr, "[%s] %.*s\n", LevelName(level), static_cast<int>(text.size()), text.data());
}

LogCapture::LogCapture()
{
    std::lock_guard lock(logMutex);
    _previous = activeCapture;
    activeCapture = this;
}

LogCapture::~LogCapture()
{
    std::lock_guard lock(logMutex);
    // Captures have to end in the reverse order of their creation, because each puts back the
    // pointer it found.
    if (activeCapture == this)
        activeCapture = _previous;
}

// Takes no lock: Write calls it with `logMutex` held, and that mutex is not recursive.
void LogCapture::Record(LogLevel level, std::string_view text) { _lines.push_back({ level, std::string(text) }); }

std::vector<LogLine> LogCapture::Lines() const
{
    std::lock_guard lock(logMutex);
    // A copy, so the caller can walk it while other threads go on logging.
    return _lines;
}

bool LogCapture::Contains(LogLevel level, std::string_view text) const { return Count(level, text) > 0; }

bool LogCapture::ContainsPrefix(LogLevel level, std::string_view prefix) const
{
    std::lock_guard lock(logMutex);
    for (const auto& line : _lines)
        if (line.level == level && std::string_view(line.text).starts_with(prefix))
            return true;
    return false;
}

int LogCapture::Count(LogLevel level, std::string_view text) const
{
    std::lock_guard lock(logMutex);
    int count = 0;
    for (const auto& line : _lines)
        if (line.level == level && line.text == text)
            ++count;
    return count;
}

void LogCapture::Clear()
{
    std::lock_guard lock(logMutex);
    _lines.clear();
}

}
