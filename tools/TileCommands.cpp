/*
 * Saves map tiles for offline use and packs the saved tiles into one MBTiles file. Run reads the
 * tile source from the settings and picks one of two actions. Fetch works out a box from a match
 * or from typed bounds, lists its tiles and downloads them into a folder chosen by the source.
 * Export walks that same folder, so it finds tiles only after a fetch with the same source. The
 * two share no state but the files on disk, and both return 0 for done, 1 for failed and 2 for
 * misuse.
 */
#include "tools/TileCommands.h"

#include "platform/tiles/TileArchive.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <numbers>

namespace ZELK {

namespace {

// Returns true only for a finite number. The value may be overwritten even when the result is
// false, so callers use it only on true.
bool Coordinate(const Platform::Json& node, const char* key, double& value)
{
    auto found = node.find(key);
    if (found == node.end() || !found->is_number())
        return false;
    value = found->get<double>();
    return std::isfinite(value);
}

}

TileCommands::TileCommands(std::ostream& output, std::ostream& errors)
    : _output(output)
    , _errors(errors)
{
}

bool TileCommands::BoxOfMatch(const Platform::Json& match, Platform::OfflineBox& box)
{
    std::vector<std::pair<double, double>> points;
    double latitude = 0, longitude = 0;
    if (!match.is_object())
        return false;
    // Both halves must be read before a point is added, so a zone with only a latitude is skipped
    // and never paired with a longitude left from an earlier one.
    if (Coordinate(match, "mapCenterLat", latitude) && Coordinate(match, "mapCenterLong", longitude))
        points.emplace_back(latitude, longitude);
    if (auto zones = match.find("zones"); zones != match.end() && zones->is_object())
        for (const auto& zone : zones->items())
            if (zone.value().is_object() && Coordinate(zone.value(), "latitude", latitude) && Coordinate(zone.value(), "longitude", longitude))
                points.emplace_back(latitude, longitude);
    // With no points gathered, the outcome rests on Around, whose false Fetch reports as a match
    // without a centre or zones.
    return Platform::OfflineBox::Around(points, marginMetres, box);
}

int TileCommands::Run(const TileCommandOptions& options, const Platform::Json& settings)
{
    Platform::TileSource source = Platform::TileSource::FromSettings(settings);
    if (options.action == "fetch")
        return Fetch(options, source, settings);
    if (options.action == "export")
        return Export(options, source);
    _errors << "quorvane-admin: tiles takes fetch or export.\n";
    return 2;
}

int TileCommands::Fetch(const TileCommandOptions& options, const Platform::TileSource& source, const Platform::Json& settings)
{
    // Asked before anything else, so a source that may not be saved is refused without a box being
    // worked out.
    if (auto refusal = Platform::OfflineArea::RefusalFor(source, settings); !refusal.empty()) {
        _errors << "quorvane-admin: " << refusal << "\n";
        return 1;
    }
    Platform::OfflineBox box;
    if (!options.matchId.empty()) {
        if (!BoxOfMatch(options.match, box)) {
            _errors << "quorvane-admin: the match " << options.matchId << " has no map centre and no zones to save a map around.\n";
            return 1;
        }
        Platform::OfflineBox zooms;
        // Parse takes a box and zooms together, so a dummy box is given here to check the zooms
        // alone. Only the two zoom limits are copied; the box itself comes from the match.
        if (auto problem = Platform::OfflineBox::Parse("0,0,1,1", options.zooms, zooms); !problem.empty()) {
            _errors << "quorvane-admin: " << problem << ".\n";
            return 2;
        }
        box.minimumZoom = zooms.minimumZoom;
        box.maximumZoom = zooms.maximumZoom;
    } else if (auto problem = Platform::OfflineBox::Parse(options.box, options.zooms, box); !problem.empty()) {
        // With no box typed and no match named, the usage hint is more helpful than the parser's
        // complaint about an empty box.
        _errors << "quorvane-admin: " << (options.box.empty() ? std::string("tiles fetch needs --match ID or --bbox S,W,N,E") : problem) << ".\n";
        return 2;
    }
    auto tiles = box.Tiles();
    // Checked before the download starts, and returned as misuse because a different box or zoom
    // range cures it.
    if (tiles.size() > Platform::OfflineArea::maximumTiles) {
        _errors << "quorvane-admin: that is more than " << Platform::OfflineArea::maximumTiles
                << " tiles; choose a smaller box or fewer zooms.\n";
        return 2;
    }
    auto folder = Platform::OfflineArea::FolderFor(source);
    // Flushed so that the size of the job is on screen before the slow download begins.
    _output << "Saving " << tiles.size() << " tiles (about " << Platform::OfflineArea::SizeText(tiles.size() * Platform::OfflineArea::typicalTileBytes) << ") of "
            << box.Bounds() << " at zooms " << box.minimumZoom << "-" << box.maximumZoom << " from " << source.Host() << " into "
            << folder.string() << "\n"
            << std::flush;
    Platform::OfflineArea area(source, folder);
    std::size_t reported = 0;
    auto result = area.Save(tiles, [&](const Platform::OfflineArea::Progress& progress) {
        // A line every 5 % and at the end.
        std::size_t step = std::max<std::size_t>(1, progress.total / 20);
        if (progress.done != progress.total && progress.done < reported + step)
            return;
        reported = progress.done;
        _output << "  " << progress.done << " / " << progress.total << " tiles, " << Platform::OfflineArea::SizeText(progress.bytes) << "\n"
                << std::flush;
    });
    // The done count includes tiles saved earlier and tiles that failed, so both are taken off.
    // With 100 done, 60 saved before and 3 failed, 37 are new.
    _output << "Saved " << (result.done - result.alreadySaved - result.failed) << " tiles (" << Platform::OfflineArea::SizeText(result.bytes) << "); "
            << result.alreadySaved << " were saved before; " << result.failed << " failed.\n";
    if (result.failed > 0) {
        _errors << "quorvane-admin: " << result.failed << " tiles could not be saved (the last: " << result.lastError
                << "); run the same command again to fetch only those.\n";
        return 1;
    }
    return 0;
}

int TileCommands::Export(const TileCommandOptions& options, const Platform::TileSource& source)
{
    if (options.out.empty()) {
        _errors << "quorvane-admin: tiles export needs --out FILE.mbtiles.\n";
        return 2;
    }
    auto folder = Platform::OfflineArea::FolderFor(source);
    std::error_code error;
    // The error_code form makes a missing folder give false instead of an exception.
    if (source.IsEmpty() || !std::filesystem::is_directory(folder, error)) {
        _errors << "quorvane-admin: no map area has been saved from this tile source; run tiles fetch first.\n";
        return 1;
    }
    std::string problem;
    // The starting values are reversed so that the first tile sets both: a tile at zoom 15 gives
    // min(30, 15) = 15 and max(-1, 15) = 15.
    int minimumZoom = 30, maximumZoom = -1;
    std::vector<std::pair<Platform::TileAddress, std::filesystem::path>> found;
    for (auto entry = std::filesystem::recursive_directory_iterator(folder, error); !error && entry != std::filesystem::recursive_directory_iterator();
         entry.increment(error)) {
        if (!entry->is_regular_file() || entry->path().extension() != ".png")
            continue;
        auto relative = std::filesystem::relative(entry->path(), folder, error);
        std::vector<std::string> parts;
        for (const auto& part : relative)
            parts.push_back(part.string());
        // Tiles lie at zoom/x/y.png below the folder, so a path with more or fewer parts is not a
        // tile.
        if (parts.size() != 3)
            continue;
        try {
            // Cutting four characters removes ".png", which the extension test above has ensured:
            // "12.png" becomes 12. A name that does not start with a number makes the conversion
            // throw, and the file is skipped.
            Platform::TileAddress address { std::stoi(parts[0]), std::stoll(parts[1]), std::stoll(parts[2].substr(0, parts[2].size() - 4)) };
            if (!address.IsValid())
                continue;
            minimumZoom = std::min(minimumZoom, address.z);
            maximumZoom = std::max(maximumZoom, address.z);
            found.emplace_back(address, entry->path());
        } catch (const std::exception&) {
            continue;
        }
    }
    if (found.empty()) {
        _errors << "quorvane-admin: the saved map area holds no tiles; run tiles fetch first.\n";
        return 1;
    }
    // The bounds of the deepest zoom's tiles, west, south, east, north.
    double west = 180, south = 90, east = -180, north = -90;
    for (const auto& [address, file] : found) {
        // Shallower tiles cover more ground than the saved area and would stretch the bounds. This
        // needs the final maximumZoom, hence a second pass over the tiles.
        if (address.z != maximumZoom)
            continue;
        // The number of tiles along one side of the world, 2 to the power of the zoom.
        double across = std::ldexp(1.0, address.z);
        // The inverse Web Mercator formula, from a tile row to degrees. At zoom 1 across is 2, so
        // y = 0 gives about 85.05 and y = 1 gives 0, the equator.
        auto latitude = [across](double y) { return std::atan(std::sinh(std::numbers::pi * (1 - 2 * y / across))) * 180 / std::numbers::pi; };
        west = std::min(west, static_cast<double>(address.x) / across * 360 - 180);
        east = std::max(east, static_cast<double>(address.x + 1) / across * 360 - 180);
        // Rows count from north to south, so y is a tile's northern edge and y + 1 its southern
        // one.
        north = std::max(north, latitude(static_cast<double>(address.y)));
        south = std::min(south, latitude(static_cast<double>(address.y + 1)));
    }
    std::string bounds = std::to_string(west) + "," + std::to_string(south) + "," + std::to_string(east) + "," + std::to_string(north);
    // Created only once the zoom range and bounds are known, since both are handed over at the
    // start.
    auto writer = Platform::MBTilesWriter::Create(options.out, "Quorvane offline map", bounds, minimumZoom, maximumZoom, problem);
    if (!writer) {
        _errors << "quorvane-admin: " << problem << "\n";
        return 1;
    }
    for (const auto& [address, file] : found) {
        std::ifstream in(file, std::ios::binary);
        // Binary mode keeps the image bytes unchanged. The extra parentheses around the first
        // iterator stop the line from being read as a function declaration.
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (!writer->Write(address, bytes, problem)) {
            _errors << "quorvane-admin: " << options.out << ": " << problem << "\n";
            return 1;
        }
    }
    // Commit comes after the last tile; a failed Write returns earlier and never reaches it.
    if (!writer->Commit(problem)) {
        _errors << "quorvane-admin: " << options.out << ": " << problem << "\n";
        return 1;
    }
    _output << "Wrote " << found.size() << " tiles (zooms " << minimumZoom << "-" << maximumZoom << ") to " << options.out
            << "; serve them with quorvane-server --tiles " << options.out << "\n";
    return 0;
}

}
