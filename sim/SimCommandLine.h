#pragma once
// The command line of quorvane-sim.
#include "platform/core/CommandLine.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ZELK::Sim {

struct SimCommandLine {
    // "http(s)://…" of a running server, or empty with `dataFile` set.
    std::string serverUrl;
    std::string dataFile;
    std::string caFile;
    std::string email;
    std::string matchId;
    std::string createName;
    std::size_t players { 20 };
    double rate { 1.0 };
    bool burst { false };
    std::uint64_t seed { 1 };
    std::optional<double> durationSeconds;
    // Printed when the command line asks for help or the version (standard output)
    // or is wrong (standard error); nothing is to be played then.
    Platform::CommandLine::Outcome outcome { Platform::CommandLine::Outcome::Run };
    std::string output;

    static SimCommandLine Parse(const std::vector<std::string>& arguments);
};

}
