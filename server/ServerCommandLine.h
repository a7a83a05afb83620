#pragma once
// The command line of quorvane-server.
#include "platform/core/CommandLine.h"
#include "server/QuorvaneServer.h"

#include <string>
#include <vector>

namespace Server {

class ServerCommandLine {
public:
    using Outcome = Platform::CommandLine::Outcome;
    static constexpr int ExitStopped = 0;
    static constexpr int ExitFailed = 1;
    static constexpr int ExitUsage = Platform::CommandLine::ExitUsage;

    // Run: `settings` are filled in. Otherwise `output` is the help or version (for
    // standard output) or what is wrong (for standard error).
    static Outcome Parse(const std::vector<std::string>& arguments, ServerSettings& settings, std::string& output);
};

}
