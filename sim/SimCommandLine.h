#pragma once
// The command line of quorvane-sim.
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
    std::uint64_t seed { 1 };
    std::optional<double> durationSeconds;
    bool showHelp { false };
    // Empty when the command line is usable; otherwise what is wrong with it.
    std::string error;

    static SimCommandLine Parse(const std::vector<std::string>& arguments);
    static std::string HelpText();
};

}
