/*
 * Writes trace events as text lines to one shared file. Each event method returns if no file is
 * open, builds its whole line in memory and hands it to Line, which writes into the stream's
 * buffer; Frame then flushes what has gathered.
 */
#include "platform/core/UpdateTrace.h"

#include <charconv>
#include <chrono>

namespace Platform {
namespace {
void Append(std::string& line, std::int64_t value)
{
    char buffer[24];
    // to_chars ignores the locale and writes no terminator, so the end pointer marks the length.
    // The longest value takes 20 characters, sign included.
    auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    line.append(buffer, end);
}

void Append(std::string& line, float value)
{
    char buffer[32];
    // Without a precision this gives the shortest text that reads back as the same float.
    auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    line.append(buffer, end);
}
}

bool UpdateTrace::Open(const std::string& file)
{
    // Closing first means a second Open does not leak the earlier file, and a failed one leaves
    // tracing off.
    Close();
    _file = std::fopen(file.c_str(), "w");
    if (_file)
        std::setvbuf(_file, nullptr, _IOFBF, 1 << 16);
    return _file != nullptr;
}

void UpdateTrace::Close()
{
    if (_file)
        std::fclose(_file);
    _file = nullptr;
}

std::int64_t UpdateTrace::Now()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void UpdateTrace::Line(std::string_view text)
{
    // Needs an open file; the callers have checked.
    std::fwrite(text.data(), 1, text.size(), _file);
}

void UpdateTrace::Frame(std::int64_t frameNanoseconds)
{
    if (!_file)
        return;
    std::string line = "F ";
    Append(line, Now());
    line += ' ';
    Append(line, frameNanoseconds);
    line += '\n';
    Line(line);
    // A reader follows the file while the console runs: whole frames' worth of
    // lines reach it at least once a frame.
    std::fflush(_file);
}

void UpdateTrace::Position(std::string_view memberId, float longitude, float latitude)
{
    if (!_file)
        return;
    std::string line = "P ";
    Append(line, Now());
    line += ' ';
    line += memberId;
    line += ' ';
    Append(line, longitude);
    line += ' ';
    Append(line, latitude);
    line += '\n';
    Line(line);
}

void UpdateTrace::ProfileRead(std::string_view userId)
{
    if (!_file)
        return;
    std::string line = "R ";
    Append(line, Now());
    line += ' ';
    line += userId;
    line += '\n';
    Line(line);
}

}
