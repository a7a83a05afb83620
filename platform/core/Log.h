#pragma once
// The log every program writes: information, warnings, errors and exceptions.
//
// Each line reads "2026-12-30T21:04:05.123Z warning quorvane-server: text": the UTC
// time, the level, the program that wrote it and the text with its control
// characters, C1 controls, line separators, backslashes and invalid UTF-8 written
// as escapes, so that no text from outside can start a line of its own or steer a
// terminal. Lines go to standard error, or to the file given by ToFile, and to the
// one given by AlsoToFile (the console's record of its last runs). A capture (tests)
// takes them instead. Safe to call from any thread; the backend client library logs
// from its own threads. Secrets (passwords, tokens) are never logged.
#include <chrono>
#include <exception>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace Platform {

enum class LogLevel { Info,
    Warning,
    Error,
    Exception };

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

    // The source named on every line; the program's name unless set otherwise.
    static void SetSource(std::string source);
    // Lines go to `file` (appended, readable by its owner only) instead of standard
    // error. Empty when that worked, otherwise why not (standard error stays).
    static std::string ToFile(const std::filesystem::path& file);
    // Lines go to `file` as well as where they go already; the same answer as ToFile.
    static std::string AlsoToFile(const std::filesystem::path& file);
    // Back to standard error alone; closes the files.
    static void ToStandardError();

    // One line as it is written, without its line end.
    static std::string Format(std::chrono::system_clock::time_point time, LogLevel level, std::string_view source, std::string_view text);
    // `text` with everything that could break or fake a line escaped.
    static std::string Escape(std::string_view text);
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
