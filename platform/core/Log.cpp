/*
 * Formats log lines and writes them with plain write calls to descriptors kept in file-wide state.
 * Write is the single way in: under logMutex it gives the raw text to the innermost LogCapture if
 * there is one, and otherwise formats the line for the main file or standard error and then for
 * the extra file. The same mutex guards the source name, the descriptors and the lines held by
 * captures. It is not recursive, so code that runs under it must not lock or log again.
 */
#include "platform/core/Log.h"

#include "platform/core/Utf8.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <mutex>
#include <unistd.h>

namespace Platform {
namespace {
std::mutex logMutex;
LogCapture* activeCapture = nullptr;
std::string logSource = program_invocation_short_name;
// Where lines go besides (or instead of) standard error; -1 when nowhere.
int mainFile = -1;
int extraFile = -1;

const char* LevelName(LogLevel level)
{
    switch (level) {
    case LogLevel::Info:
        return "info";
    case LogLevel::Warning:
        return "warning";
    case LogLevel::Error:
        return "error";
    case LogLevel::Exception:
        return "exception";
    }
    return "?";
}

void AppendHex(std::string& out, const char* prefix, unsigned value, int digits)
{
    char text[16];
    std::snprintf(text, sizeof text, "%s%0*X", prefix, digits, value);
    out += text;
}

// A control character, a C1 control or a line or paragraph separator.
bool BreaksLines(char32_t codePoint)
{
    return codePoint < 0x20 || (codePoint >= 0x7F && codePoint <= 0x9F) || codePoint == 0x2028 || codePoint == 0x2029;
}

std::string OpenProblem(const std::filesystem::path& file, int& descriptor)
{
    // The new file is opened before the old one is closed, so a failure leaves the current
    // destination working.
    int opened = ::open(file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (opened < 0)
        return "the log file " + file.string() + " cannot be opened: " + std::strerror(errno);
    if (descriptor >= 0)
        ::close(descriptor);
    descriptor = opened;
    return {};
}

void WriteAll(int descriptor, const std::string& line)
{
    std::size_t written = 0;
    while (written < line.size()) {
        // One call may take only part of the line or be interrupted by a signal, so the loop goes
        // on from what was written; on other failures the rest of the line is dropped.
        auto count = ::write(descriptor, line.data() + written, line.size() - written);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            return;
        written += static_cast<std::size_t>(count);
    }
}
}

void Log::Info(std::string_view text) { Write(LogLevel::Info, text); }
void Log::Warning(std::string_view text) { Write(LogLevel::Warning, text); }
void Log::Error(std::string_view text) { Write(LogLevel::Error, text); }
void Log::Exception(std::string_view text) { Write(LogLevel::Exception, text); }
void Log::Exception(const std::exception& error) { Write(LogLevel::Exception, error.what()); }

std::string Log::Escape(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    std::size_t position = 0;
    while (position < text.size()) {
        std::size_t start = position;
        char32_t codePoint = 0;
        if (!Utf8::Next(text, position, codePoint)) {
            // Only the byte at `start` is escaped, so this counts on Next having moved one byte
            // forward even though it failed.
            AppendHex(out, "\\x", static_cast<unsigned char>(text[start]), 2);
            continue;
        }
        // Doubling the backslash keeps escapes unambiguous: a typed backslash followed by n
        // differs from a real line feed.
        if (codePoint == '\\')
            out += "\\\\";
        else if (codePoint == '\n')
            out += "\\n";
        else if (codePoint == '\r')
            out += "\\r";
        else if (codePoint == '\t')
            out += "\\t";
        else if (BreaksLines(codePoint))
            AppendHex(out, codePoint < 0x80 ? "\\x" : "\\u", codePoint, codePoint < 0x80 ? 2 : 4);
        else
            out.append(text.substr(start, position - start));
    }
    return out;
}

std::string Log::Format(std::chrono::system_clock::time_point time, LogLevel level, std::string_view source, std::string_view text)
{
    auto milliseconds = std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count();
    auto seconds = static_cast<std::time_t>(milliseconds / 1000);
    std::tm utc {};
    gmtime_r(&seconds, &utc);
    char stamp[40];
    std::size_t length = std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%S", &utc);
    // strftime returns the length without the terminator, so the milliseconds are written over it:
    // 1500 ms gives second 1 and ".500Z".
    std::snprintf(stamp + length, sizeof stamp - length, ".%03dZ", static_cast<int>(milliseconds % 1000));
    std::string line = stamp;
    line.append(" ").append(LevelName(level)).append(" ").append(Escape(source)).append(": ").append(Escape(text));
    return line;
}

void Log::Write(LogLevel level, std::string_view text)
{
    std::lock_guard lock(logMutex);
    if (activeCapture) {
        // A capture gets the text unescaped and without time or source, so its searches compare
        // against what was logged.
        activeCapture->Record(level, text);
        return;
    }
    auto line = Format(std::chrono::system_clock::now(), level, logSource, text) + "\n";
    WriteAll(mainFile >= 0 ? mainFile : STDERR_FILENO, line);
    if (extraFile >= 0)
        WriteAll(extraFile, line);
}

void Log::SetSource(std::string source)
{
    std::lock_guard lock(logMutex);
    logSource = std::move(source);
}

std::string Log::ToFile(const std::filesystem::path& file)
{
    // The lock keeps Write from using a descriptor while it is being replaced.
    std::lock_guard lock(logMutex);
    return OpenProblem(file, mainFile);
}

std::string Log::AlsoToFile(const std::filesystem::path& file)
{
    std::lock_guard lock(logMutex);
    return OpenProblem(file, extraFile);
}

void Log::ToStandardError()
{
    std::lock_guard lock(logMutex);
    for (int* descriptor : { &mainFile, &extraFile }) {
        if (*descriptor >= 0)
            ::close(*descriptor);
        *descriptor = -1;
    }
}

LogCapture::LogCapture()
{
    std::lock_guard lock(logMutex);
    // Each capture remembers the one it displaces, which forms a stack, so captures must end in
    // the reverse order of their start.
    _previous = activeCapture;
    activeCapture = this;
}

LogCapture::~LogCapture()
{
    std::lock_guard lock(logMutex);
    if (activeCapture == this)
        activeCapture = _previous;
}

// Runs with logMutex already held by Write, so it must not lock.
void LogCapture::Record(LogLevel level, std::string_view text) { _lines.push_back({ level, std::string(text) }); }

std::vector<LogLine> LogCapture::Lines() const
{
    // The lock covers the copying; the caller can then read its copy while other threads go on
    // logging.
    std::lock_guard lock(logMutex);
    return _lines;
}

// Count takes the lock; holding it here too would deadlock.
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
