/*
 * Reads the arguments into ServerSettings and reports the result as an Outcome.
 */
#pragma once
// The command line of quorvane-server.
#include "server/QuorvaneServer.h"

#include <string>
#include <vector>

namespace Server {

class ServerCommandLine {
public:
    enum class Outcome { Run, Help, UsageError };
    static constexpr int ExitStopped = 0;
    static constexpr int ExitFailed = 1;
    static constexpr int ExitUsage = 2;

    // `error` is set only with UsageError; `settings` may then already hold values read earlier.
    static Outcome Parse(const std::vector<std::string>& arguments, ServerSettings& settings, std::string& error);
    static std::string Help();
};

}
