/*
 * Works out which map tiles cover an area and downloads them into a folder for use without a
 * network. A box comes either from typed text or from a set of points with a margin, and is turned
 * into tile keys zoom by zoom. RefusalFor tells whether the source and the settings permit saving;
 * Save does not ask it, so the caller must do so first. Save then fetches the keys that have no
 * file yet, which lets a stopped download go on where it ended.
 */
#include "platform/map/OfflineArea.h"

#include "platform/core/Paths.h"

#include "platform/net/HttpClient.h"
#include <nlohmann/json.hpp>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <deque>
#include <fstream>
#include <numbers>
#include <sstream>

namespace Platform {

namespace {

// The latitude where the Web Mercator world becomes a square; beyond it there are no tiles.
constexpr double maximumLatitude = 85.0511287798;

// Each part must be a number from its first to its last character: "1,,2", "1, 2" and "12a" are
// refused. On failure the numbers read so far stay in the vector.
bool ReadNumbers(const std::string& text, char separator, std::vector<double>& numbers)
{
    std::stringstream stream(text);
    std::string part;
    while (std::getline(stream, part, separator)) {
        double value = 0;
        auto [end, problem] = std::from_chars(part.data(), part.data() + part.size(), value);
        if (part.empty() || problem != std::errc() || end != part.data() + part.size() || !std::isfinite(value))
            return false;
        numbers.push_back(value);
    }
    return true;
}

int TileX(double longitude, int zoom)
{
    double across = std::ldexp(1.0, zoom);
    // Longitude 4.88 at zoom 13 gives 184.88 / 360 * 8192 = 4207.05, so column 4207. Longitude 180
    // would give column 8192, one past the last, and is clamped to 8191.
    return std::clamp(static_cast<int>(std::floor((longitude + 180) / 360 * across)), 0, static_cast<int>(across) - 1);
}

int TileY(double latitude, int zoom)
{
    double across = std::ldexp(1.0, zoom);
    // Clamped before the tangent, which grows without limit towards the poles. Rows count from the
    // north, so latitude 0 at zoom 1 gives 1, the lower of the two rows.
    double radians = std::clamp(latitude, -maximumLatitude, maximumLatitude) * std::numbers::pi / 180;
    double y = (1 - std::asinh(std::tan(radians)) / std::numbers::pi) / 2 * across;
    return std::clamp(static_cast<int>(std::floor(y)), 0, static_cast<int>(across) - 1);
}

}

std::string OfflineBox::Parse(const std::string& box, const std::string& zooms, OfflineBox& parsed)
{
    std::vector<double> edges;
    if (!ReadNumbers(box, ',', edges) || edges.size() != 4)
        return "the box takes four numbers S,W,N,E in degrees, such as 52.36,4.88,52.38,4.90";
    parsed.south = edges[0];
    parsed.west = edges[1];
    parsed.north = edges[2];
    parsed.east = edges[3];
    // The fields are filled before they are checked, so after a refusal the parsed box may hold
    // unusable values.
    if (parsed.south < -90 || parsed.north > 90 || parsed.south >= parsed.north)
        return "the box's south must be below its north, both from -90 to 90";
    // West must be the smaller number, so an area across the antimeridian needs two boxes.
    if (parsed.west < -180 || parsed.east > 180 || parsed.west >= parsed.east)
        return "the box's west must be left of its east, both from -180 to 180";
    std::vector<double> range;
    // A single zoom such as "15" serves as both ends of the range.
    auto dash = zooms.find('-');
    std::string first = zooms.substr(0, dash);
    std::string last = dash == std::string::npos ? first : zooms.substr(dash + 1);
    // Joining the ends with a comma lets one reader check both. "-3" becomes ",3" and fails on its
    // empty part, "3-" becomes "3," and yields one number instead of two, and "3-5-7" fails on
    // "5-7".
    if (!ReadNumbers(first + "," + last, ',', range) || range.size() != 2 || range[0] != std::floor(range[0]) || range[1] != std::floor(range[1])
        || range[0] < 0 || range[1] > 20 || range[0] > range[1])
        return "the zooms take a range such as 13-19, from 0 to 20";
    parsed.minimumZoom = static_cast<int>(range[0]);
    parsed.maximumZoom = static_cast<int>(range[1]);
    return {};
}

bool OfflineBox::Around(const std::vector<std::pair<double, double>>& points, double marginMetres, OfflineBox& box)
{
    bool any = false;
    for (auto [latitude, longitude] : points) {
        // A point at exactly 0, 0 is taken as having no place; it would stretch the box to the
        // Gulf of Guinea. The pairs hold the latitude first, unlike the map's Vec2 positions.
        if ((latitude == 0 && longitude == 0) || !std::isfinite(latitude) || !std::isfinite(longitude) || std::fabs(latitude) > maximumLatitude
            || std::fabs(longitude) > 180)
            continue;
        // The first usable point sets all four edges, so whatever the box held before does not
        // count.
        box.south = any ? std::min(box.south, latitude) : latitude;
        box.north = any ? std::max(box.north, latitude) : latitude;
        box.west = any ? std::min(box.west, longitude) : longitude;
        box.east = any ? std::max(box.east, longitude) : longitude;
        any = true;
    }
    if (!any)
        return false;
    // A degree of latitude is about 111,320 metres, and one of longitude shrinks with the cosine
    // of the latitude. A margin of 500 metres at 60 degrees is thus about 0.0045 degrees north and
    // south, but 0.0090 east and west.
    double marginLatitude = marginMetres / 111'320.0;
    double marginLongitude = marginLatitude / std::max(0.05, std::cos((box.south + box.north) / 2 * std::numbers::pi / 180));
    box.south = std::max(-maximumLatitude, box.south - marginLatitude);
    box.north = std::min(maximumLatitude, box.north + marginLatitude);
    box.west = std::max(-180.0, box.west - marginLongitude);
    box.east = std::min(180.0, box.east + marginLongitude);
    return true;
}

std::vector<TileKey> OfflineBox::Tiles() const
{
    std::vector<TileKey> tiles;
    for (int zoom = minimumZoom; zoom <= maximumZoom; ++zoom) {
        int left = TileX(west, zoom), right = TileX(east, zoom);
        // The north edge gives the top row, as row numbers grow southwards.
        int top = TileY(north, zoom), bottom = TileY(south, zoom);
        for (int x = left; x <= right; ++x)
            for (int y = top; y <= bottom; ++y) {
                // Stops at one tile more than the maximum, so a caller can tell a box that is too
                // large from one that just fits, without listing millions of keys.
                if (tiles.size() >= OfflineArea::maximumTiles + 1)
                    return tiles;
                tiles.push_back({ zoom, x, y });
            }
    }
    return tiles;
}

std::string OfflineBox::Bounds() const
{
    std::ostringstream text;
    text.precision(9);
    // West comes first here, while Parse takes the south first. The default of six digits would
    // cut 4.8812345 to 4.88123.
    text << west << "," << south << "," << east << "," << north;
    return text.str();
}

std::string OfflineArea::SizeText(std::uint64_t bytes)
{
    char text[32];
    // A megabyte is 1,048,576 bytes here, so 1,572,864 bytes read "1.5 MB".
    std::snprintf(text, sizeof text, "%.1f MB", static_cast<double>(bytes) / (1024.0 * 1024.0));
    return text;
}

std::string OfflineArea::RefusalFor(const TileSource& source, const Json& settings)
{
    if (source.IsEmpty())
        return "No tile source is configured (mapTileURL).";
    auto allowed = settings.find(bulkSetting);
    // Only a true boolean permits saving; a missing setting, false or the text "true" is refused.
    // An empty result means that saving is allowed.
    if (allowed == settings.end() || !allowed->is_boolean() || !allowed->get<bool>())
        return "The tile server " + source.Host()
            + " does not allow saving areas: its usage policy forbids bulk downloads. Use a tile source that allows them "
              "(\"mapTileBulkDownload\": true in the configuration) or an MBTiles map pack on the field server.";
    return {};
}

std::filesystem::path OfflineArea::FolderFor(const TileSource& source) { return Paths::DataFolder() / "offline-map" / source.CacheName(); }

std::filesystem::path OfflineArea::TilePath(const std::filesystem::path& folder, const TileKey& key)
{
    return folder / std::to_string(key.zoom) / std::to_string(key.x) / (std::to_string(key.y) + ".png");
}

OfflineArea::OfflineArea(TileSource source, std::filesystem::path folder)
    : _source(std::move(source))
    , _folder(std::move(folder))
{
}

// Blocks its caller until the downloads are done, and runs onProgress on the calling thread.
OfflineArea::Progress OfflineArea::Save(
    const std::vector<TileKey>& tiles, const std::function<void(const Progress&)>& onProgress, const std::atomic<bool>* stop)
{
    Progress progress;
    progress.total = tiles.size();
    HttpClient client(parallelRequests);
    struct Pending {
        TileKey key;
        Task<HttpResponse> task;
    };
    std::deque<Pending> running;
    auto finish = [&](Pending& pending) {
        pending.task.Wait(std::chrono::minutes(2));
        ++progress.done;
        // An empty body counts as a failure even with status 200, so no empty file is later
        // mistaken for a saved tile.
        bool ok = pending.task.IsCompletedSuccessfully() && pending.task.Result().status == 200 && !pending.task.Result().body.empty();
        if (!ok) {
            ++progress.failed;
            progress.lastError = pending.task.IsCompletedSuccessfully()
                ? pending.key.ToString() + ": the server answered " + std::to_string(pending.task.Result().status)
                : pending.key.ToString() + ": " + pending.task.Error().message;
        } else {
            auto file = TilePath(_folder, pending.key);
            std::error_code error;
            // A folder that cannot be made is not reported here: the file in it then fails to
            // open, which counts as a failed write.
            std::filesystem::create_directories(file.parent_path(), error);
            // Written beside and renamed, so that a stopped download leaves no half tile.
            auto part = file;
            part += ".part";
            const auto& body = pending.task.Result().body;
            bool written = static_cast<bool>(std::ofstream(part, std::ios::binary).write(body.data(), static_cast<std::streamsize>(body.size())));
            if (written)
                std::filesystem::rename(part, file, error);
            if (!written || error) {
                ++progress.failed;
                progress.lastError = file.string() + " could not be written";
            } else {
                progress.bytes += body.size();
            }
        }
        if (onProgress)
            onProgress(progress);
    };
    for (const auto& key : tiles) {
        // A stop ends new requests only. Those already sent are still waited for and saved below,
        // so done may end below total.
        if (stop && stop->load())
            break;
        std::error_code error;
        // Tiles already on disk count as done without a progress call of their own; the next
        // finished download or the final call reports them.
        if (std::filesystem::exists(TilePath(_folder, key), error)) {
            ++progress.done;
            ++progress.alreadySaved;
            continue;
        }
        HttpRequest request;
        request.url = _source.TileUrl(key);
        request.maxResponseBytes = 2 * 1024 * 1024;
        running.push_back({ key, client.Send(std::move(request)) });
        // Two in flight, plus one queued behind them in the client.
        if (running.size() > static_cast<std::size_t>(parallelRequests)) {
            // The oldest request is waited for first, so downloads are reported in the order of
            // the list even when a later one answers sooner.
            finish(running.front());
            running.pop_front();
        }
    }
    while (!running.empty()) {
        finish(running.front());
        running.pop_front();
    }
    if (onProgress)
        onProgress(progress);
    return progress;
}

}
