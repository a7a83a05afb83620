#pragma once
// quorvane-admin tiles fetch / export: saves a map area for a field without
// internet from the console's configured tile source, and packs what was saved
// as one MBTiles file for quorvane-server --tiles.
#include "platform/json/Json.h"
#include "platform/map/OfflineArea.h"

#include <nlohmann/json.hpp>

#include <ostream>
#include <string>

namespace ZELK {

struct TileCommandOptions {
    std::string action;
    std::string box;
    std::string zooms { "13-19" };
    // Read from the store by the caller: the match's centre and zones.
    Platform::Json match;
    std::string matchId;
    std::string out;
};

class TileCommands {
public:
    // The margin kept around a match's centre and zones, in metres.
    static constexpr double marginMetres = 300;

    TileCommands(std::ostream& output, std::ostream& errors);
    // 0 done, 1 failed, 2 misused.
    int Run(const TileCommandOptions& options, const Platform::Json& settings);

    // The box around a match's centre and zones, with the margin; false when the
    // match has neither.
    static bool BoxOfMatch(const Platform::Json& match, Platform::OfflineBox& box);

private:
    int Fetch(const TileCommandOptions& options, const Platform::TileSource& source, const Platform::Json& settings);
    int Export(const TileCommandOptions& options, const Platform::TileSource& source);

    std::ostream& _output;
    std::ostream& _errors;
};

}
