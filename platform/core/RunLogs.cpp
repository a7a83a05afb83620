/*
 * Gives a run its own log file and prunes the older ones. Start creates the folder, attaches the
 * log to a file named after the program and the UTC time, and then deletes the oldest matching
 * files. Pruning relies on those names having a fixed width, so that sorting by name sorts by
 * time.
 */
#include "platform/core/RunLogs.h"

#include "platform/core/Log.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <vector>

namespace Platform {
namespace {
std::string FileTime()
{
    auto now = std::chrono::system_clock::now();
    auto milliseconds = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
    auto seconds = static_cast<std::time_t>(milliseconds / 1000);
    std::tm utc {};
    gmtime_r(&seconds, &utc);
    char text[40];
    std::size_t length = std::strftime(text, sizeof text, "%Y%m%dT%H%M%S", &utc);
    // Padded to three digits so that 9 ms, written 009, sorts before 10 ms, written 010.
    std::snprintf(text + length, sizeof text - length, "%03dZ", static_cast<int>(milliseconds % 1000));
    return text;
}

// The names sort by time, so the oldest come first.
void RemoveOldest(const std::filesystem::path& folder, const std::string& program, int kept)
{
    std::vector<std::filesystem::path> runs;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        auto name = entry.path().filename().string();
        if (name.starts_with(program + "-") && name.ends_with(".log"))
            runs.push_back(entry.path());
    }
    std::sort(runs.begin(), runs.end());
    // With 12 files and 10 kept, i takes 0 and 1. Adding to i instead of subtracting from the size
    // avoids an unsigned wrap when there are fewer files than kept.
    for (std::size_t i = 0; i + static_cast<std::size_t>(kept) < runs.size(); ++i)
        std::filesystem::remove(runs[i], error);
}
}

std::filesystem::path RunLogs::Start(const std::filesystem::path& folder, const std::string& program, int kept)
{
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    auto file = folder / (program + "-" + FileTime() + ".log");
    if (auto problem = error ? error.message() : Log::AlsoToFile(file); !problem.empty()) {
        Log::Warning("This run's log is not kept in " + folder.string() + ": " + problem);
        return {};
    }
    // Comes after the log is attached, so a failed start deletes no earlier run.
    RemoveOldest(folder, program, kept);
    return file;
}

}
