#pragma once
// The console's command line.
#include "platform/scene/Geometry.h"

#include <optional>
#include <string>
#include <vector>

namespace ZELK {

enum class WindowMode { Window, Headless };

struct AppOptions {
    WindowMode mode { WindowMode::Window };
    Platform::Vec2 windowSize { 1280, 800 };
    bool showHelp { false };
    // A demonstration on a store in memory, played by the simulator.
    bool demo { false };
    // A scripted session to run, one JSON command a line.
    std::string scriptFile;
    // Run for this long, then save the picture there and exit.
    std::optional<double> screenshotAfterSeconds;
    std::string screenshotFile;
    // Where to write the update trace (frame times, marker moves, profile reads).
    std::string traceFile;

    // Empty when the command line is usable; otherwise what is wrong with it.
    std::string error;

    static AppOptions Parse(const std::vector<std::string>& arguments);
    static std::string HelpText();
};

}
