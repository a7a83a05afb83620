#pragma once
// The logs of a program's last runs, kept in a folder of their own (the console's
// state folder), so that a console started from a desktop launcher, which has no
// terminal, still leaves its log where the user can find it.
#include <filesystem>
#include <string>

namespace Platform {

class RunLogs {
public:
    static constexpr int KeptRuns = 10;

    // Starts this run's file in `folder` ("<program>-<UTC time>.log") and has the log
    // write to it as well; removes the oldest runs beyond `kept`. The file, or empty
    // (and a logged warning) when the folder cannot be written.
    static std::filesystem::path Start(const std::filesystem::path& folder, const std::string& program, int kept = KeptRuns);
};

}
