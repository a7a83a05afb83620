#pragma once
// The platform log: information, warning, error and exception lines.
//
// Lines go to stderr unless a capture is active (tests). Safe to call from any
// thread; the backend client library logs from its own threads.
#include <exception>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace Platform {

enum class LogLevel { Info, Warning, Error, Exception };

struct LogLine {
    LogLevel level;
    std::string text;
};

class Log {
public:
    static void Info(std::string_view text);
    static void Warning(std::string_view text);
    static void Error(std::string_view text);
    static void Exception(std::string_view text);
    static void Exception(const std::exception& error);

    static void Write(LogLevel level, std::string_view text);
};

// While alive, every log line is recorded here instead of printed. Captures nest;
// the innermost one receives the lines.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<LogLine> Lines() const;
    bool Contains(LogLevel level, std::string_view text) const;
    bool ContainsPrefix(LogLevel level, std::string_view prefix) const;
    int Count(LogLevel level, std::string_view text) const;
    void Clear();

private:
    friend class Log;
    void Record(LogLevel level, std::string_view text);

    LogCapture* _previous { nullptr };
    std::vector<LogLine> _lines;
};

}
