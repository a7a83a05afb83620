#pragma once
// The console's command line.
#include "platform/core/CommandLine.h"
#include "platform/scene/Geometry.h"

#include <optional>
#include <string>
#include <vector>

namespace ZELK {

enum class WindowMode { Window,
    Headless };

struct AppOptions {
    WindowMode mode { WindowMode::Window };
    Platform::Vec2 windowSize { 1280, 800 };
    // A demonstration on a store in memory, played by the simulator.
    bool demo { false };
    // A scripted session to run, one JSON command a line.
    std::string scriptFile;
    // Run for this long, then save the picture there and exit.
    std::optional<double> screenshotAfterSeconds;
    std::string screenshotFile;
    // Where to write the update trace (frame times, marker moves, profile reads).
    std::string traceFile;

    // Printed when the command line asks for help or the version (standard output)
    // or is wrong (standard error); the console does not start then.
    Platform::CommandLine::Outcome outcome { Platform::CommandLine::Outcome::Run };
    std::string output;

    static AppOptions Parse(const std::vector<std::string>& arguments);
};

}
