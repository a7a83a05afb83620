/*
 * Turns a Recording into the text of one of five formats. Export picks the writer: GPX, KML and
 * GeoJSON are built from the members' tracks and the zones, CSV lists position and capture events
 * row by row, and the summary reports the lives left, the deaths and how long each team held each
 * zone. The helpers for tracks, zones and captures keep the order of the recording and rely on its
 * events being in time order. The subject and event pointers they return point into the recording
 * passed in, which must outlive them.
 */
#include "record/TimelineExport.h"
#include "platform/json/JsonWriter.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <ctime>
#include <map>
#include <numbers>
#include <sstream>

namespace Record {
namespace {
struct Point {
    std::int64_t time;
    double latitude;
    double longitude;
};

// 1700000000123 gives "2023-11-14T22:13:20.123Z": the whole seconds go through the calendar and
// the remainder becomes the three-digit fraction.
std::string IsoTime(std::int64_t milliseconds)
{
    std::time_t seconds = static_cast<std::time_t>(milliseconds / 1000);
    std::tm utc {};
    gmtime_r(&seconds, &utc);
    char text[40];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &utc);
    char fraction[8];
    std::snprintf(fraction, sizeof fraction, ".%03dZ", static_cast<int>(milliseconds % 1000));
    return std::string(text) + fraction;
}

// Escapes quotes as well, so the result fits both in element text and in attribute values. In the
// default case, the cast to unsigned keeps UTF-8 bytes above 0x7F, which would be negative as
// signed chars and dropped.
std::string Xml(std::string_view text)
{
    std::string escaped;
    for (char c : text) {
        switch (c) {
        case '<':
            escaped += "&lt;";
            break;
        case '>':
            escaped += "&gt;";
            break;
        case '&':
            escaped += "&amp;";
            break;
        case '"':
            escaped += "&quot;";
            break;
        case '\'':
            escaped += "&apos;";
            break;
        default:
            // Control characters are not allowed in XML 1.0.
            if (static_cast<unsigned char>(c) >= 0x20 || c == '\t' || c == '\n')
                escaped += c;
        }
    }
    return escaped;
}

// A field with a comma, quote or line break is wrapped in quotes with its inner quotes doubled:
// say "hi" becomes "say ""hi""".
std::string CsvField(std::string_view text)
{
    if (text.find_first_of(",\"\r\n") == std::string_view::npos)
        return std::string(text);
    std::string quoted = "\"";
    for (char c : text)
        quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    return quoted + "\"";
}

// Ten significant digits hold a coordinate to its stored 1e-7 degree: 179.1234567 has three digits
// before the point and seven after. The stream's default of six would give 179.123.
std::string Number(double value)
{
    std::ostringstream text;
    text.precision(10);
    text << value;
    return text.str();
}

const Subject* Find(const Recording& recording, const std::string& key)
{
    for (auto& subject : recording.subjects)
        if (subject.key == key)
            return &subject;
    return nullptr;
}

std::string NameOf(const Recording& recording, const std::string& key)
{
    auto* subject = Find(recording, key);
    return subject && !subject->name.empty() ? subject->name : key;
}

// Each member's positions in time order, members in the order first seen.
std::vector<std::pair<std::string, std::vector<Point>>> Tracks(const Recording& recording)
{
    std::vector<std::pair<std::string, std::vector<Point>>> tracks;
    std::map<std::string, std::size_t> index;
    for (auto& event : recording.events) {
        if (event.kind != EventKind::Position)
            continue;
        // tracks.size() is the position the track will get if the key is new; for a known key
        // emplace changes nothing and found gives the existing position. A track is created
        // together with its first point, so none is empty.
        auto [found, added] = index.emplace(event.subject, tracks.size());
        if (added)
            tracks.emplace_back(event.subject, std::vector<Point> {});
        tracks[found->second].second.push_back({ event.time, ToDegrees(event.a), ToDegrees(event.b) });
    }
    return tracks;
}

std::vector<const Subject*> Zones(const Recording& recording)
{
    std::vector<const Subject*> zones;
    for (auto& subject : recording.subjects)
        if (subject.kind == SubjectKind::Zone)
            zones.push_back(&subject);
    return zones;
}

std::vector<const TimelineEvent*> Captures(const Recording& recording, const std::string& zone)
{
    std::vector<const TimelineEvent*> captures;
    for (auto& event : recording.events)
        if (event.kind == EventKind::Capture && event.subject == zone)
            captures.push_back(&event);
    return captures;
}

// The ring of a circle of `radius` metres, closed, as (longitude, latitude) pairs.
std::vector<std::pair<double, double>> Circle(const Subject& zone)
{
    constexpr int corners = 48;
    constexpr double metresPerDegree = 111'320.0;
    double latitude = ToDegrees(zone.latitude), longitude = ToDegrees(zone.longitude);
    // A degree of longitude shrinks with the cosine of the latitude. The floor of 0.01 keeps the
    // division below from blowing up near the poles.
    double cosine = std::max(0.01, std::cos(latitude * std::numbers::pi / 180));
    std::vector<std::pair<double, double>> ring;
    for (int i = 0; i <= corners; ++i) {
        // i runs to 48 inclusive, and i % corners turns the last step back into angle 0, so the
        // 49th point equals the first exactly and closes the ring.
        double angle = 2 * std::numbers::pi * (i % corners) / corners;
        // At latitude 60 the cosine is 0.5, so a radius of 111.32 metres reaches 0.001 degree
        // north but 0.002 degree east.
        ring.emplace_back(longitude + zone.radius * std::sin(angle) / (metresPerDegree * cosine), latitude + zone.radius * std::cos(angle) / metresPerDegree);
    }
    return ring;
}

std::string CaptureHistory(const Recording& recording, const Subject& zone)
{
    std::string history;
    for (auto* capture : Captures(recording, zone.key))
        history += IsoTime(capture->time) + " team " + std::to_string(capture->a) + "\n";
    return history;
}

std::string Gpx(const Recording& recording)
{
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<gpx version=\"1.1\" creator=\"quorvane\" xmlns=\"http://www.topografix.com/GPX/1/1\">\n";
    // The GPX schema wants waypoints before tracks, so zones come first. Each is reduced to its
    // centre; radius and captures are not written.
    for (auto* zone : Zones(recording))
        out += "<wpt lat=\"" + Number(ToDegrees(zone->latitude)) + "\" lon=\"" + Number(ToDegrees(zone->longitude)) + "\"><name>" + Xml(zone->name)
            + "</name></wpt>\n";
    for (auto& [key, points] : Tracks(recording)) {
        out += "<trk><name>" + Xml(NameOf(recording, key)) + "</name><trkseg>\n";
        for (auto& point : points)
            out += "<trkpt lat=\"" + Number(point.latitude) + "\" lon=\"" + Number(point.longitude) + "\"><time>" + IsoTime(point.time) + "</time></trkpt>\n";
        out += "</trkseg></trk>\n";
    }
    return out + "</gpx>\n";
}

std::string Kml(const Recording& recording)
{
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<kml xmlns=\"http://www.opengis.net/kml/2.2\"><Document><name>" + Xml(recording.matchId)
        + "</name>\n<Folder><name>Players</name>\n";
    for (auto& [key, points] : Tracks(recording)) {
        out += "<Placemark><name>" + Xml(NameOf(recording, key)) + "</name><TimeSpan><begin>" + IsoTime(points.front().time) + "</begin><end>"
            + IsoTime(points.back().time) + "</end></TimeSpan>";
        // A single position is a point; a line needs two.
        if (points.size() == 1)
            out += "<Point><coordinates>" + Number(points[0].longitude) + "," + Number(points[0].latitude) + "</coordinates></Point>";
        else {
            out += "<LineString><coordinates>";
            // KML wants longitude before latitude, the reverse of the event's a and b, and a space
            // between positions.
            for (auto& point : points)
                out += Number(point.longitude) + "," + Number(point.latitude) + " ";
            out += "</coordinates></LineString>";
        }
        out += "</Placemark>\n";
    }
    out += "</Folder>\n<Folder><name>Zones</name>\n";
    for (auto* zone : Zones(recording)) {
        out += "<Placemark><name>" + Xml(zone->name) + "</name><description>" + Xml(CaptureHistory(recording, *zone))
            + "</description><Polygon><outerBoundaryIs><LinearRing><coordinates>";
        for (auto& [longitude, latitude] : Circle(*zone))
            out += Number(longitude) + "," + Number(latitude) + " ";
        out += "</coordinates></LinearRing></outerBoundaryIs></Polygon></Placemark>\n";
    }
    return out + "</Folder>\n</Document></kml>\n";
}

std::string GeoJson(const Recording& recording)
{
    nlohmann::json features = nlohmann::json::array();
    for (auto& [key, points] : Tracks(recording)) {
        nlohmann::json coordinates = nlohmann::json::array(), times = nlohmann::json::array();
        for (auto& point : points) {
            coordinates.push_back({ point.longitude, point.latitude });
            times.push_back(IsoTime(point.time));
        }
        // A GeoJSON LineString needs at least two positions, so a track with one becomes a Point,
        // whose coordinates are that position itself and not a list of positions.
        bool line = points.size() > 1;
        features.push_back({ { "type", "Feature" }, { "id", key },
            { "properties", { { "kind", "player" }, { "name", NameOf(recording, key) }, { "start", times.front() }, { "end", times.back() } } },
            { "geometry", { { "type", line ? "LineString" : "Point" }, { "coordinates", line ? coordinates : coordinates[0] } } } });
    }
    for (auto* zone : Zones(recording)) {
        // A polygon's coordinates are a list of rings, so the single ring is wrapped in one more
        // array below.
        nlohmann::json ring = nlohmann::json::array();
        for (auto& [longitude, latitude] : Circle(*zone))
            ring.push_back({ longitude, latitude });
        auto captures = Captures(recording, zone->key);
        features.push_back({ { "type", "Feature" }, { "id", zone->key },
            { "properties", { { "kind", "zone" }, { "name", zone->name }, { "radius", zone->radius }, { "captureHistory", CaptureHistory(recording, *zone) }, { "teamAtEnd", captures.empty() ? 0 : captures.back()->a } } },
            { "geometry", { { "type", "Polygon" }, { "coordinates", nlohmann::json::array({ ring }) } } } });
    }
    return Platform::JsonWriter::Write(nlohmann::json { { "type", "FeatureCollection" }, { "features", features } }) + "\n";
}

std::string Csv(const Recording& recording)
{
    std::string out = "time_ms,time,kind,subject,name,latitude,longitude,team,previous_team\r\n";
    for (auto& event : recording.events) {
        if (event.kind != EventKind::Position && event.kind != EventKind::Capture)
            continue;
        out += std::to_string(event.time) + "," + IsoTime(event.time) + "," + EventKindName(event.kind) + "," + CsvField(event.subject) + ","
            + CsvField(NameOf(recording, event.subject)) + ",";
        // Both kinds of row have nine columns: a position leaves the two team columns empty, a
        // capture leaves latitude and longitude empty.
        if (event.kind == EventKind::Position)
            out += Number(ToDegrees(event.a)) + "," + Number(ToDegrees(event.b)) + ",,\r\n";
        else
            out += ",," + std::to_string(event.a) + "," + std::to_string(event.b) + "\r\n";
    }
    return out;
}

std::string Summary(const Recording& recording)
{
    // Start and end are the times of the first and last events, of whatever kind. Without events
    // both are 0, which prints as 1970-01-01T00:00:00.000Z with a duration of 0.
    std::int64_t start = recording.events.empty() ? 0 : recording.events.front().time;
    std::int64_t end = recording.events.empty() ? 0 : recording.events.back().time;
    nlohmann::json lives = nullptr;
    std::map<std::string, nlohmann::json> players;
    // Later events overwrite earlier ones, so the last known lives, deaths and team remain, also
    // for players who left. Without a Lives event, lives stays null.
    for (auto& event : recording.events) {
        if (event.kind == EventKind::Lives)
            lives = { { "A", event.a }, { "B", event.b } };
        if (event.kind == EventKind::State || event.kind == EventKind::Team) {
            auto& player = players[event.subject];
            player["name"] = NameOf(recording, event.subject);
            player[event.kind == EventKind::State ? "deaths" : "team"] = event.kind == EventKind::State ? event.b : event.a;
        }
    }
    nlohmann::json zones = nlohmann::json::array();
    for (auto* zone : Zones(recording)) {
        // Held means by team A (1) or B (2); being captured or contested is not held.
        std::map<std::int64_t, std::int64_t> held;
        auto captures = Captures(recording, zone->key);
        // Each capture lasts until the next one, and the last until the end of the recording. With
        // team 1 at 1000, a code of neither team at 4000, team 2 at 9000 and an end at 10000, A
        // held for 3000 ms and B for 1000.
        for (std::size_t i = 0; i < captures.size(); ++i) {
            auto team = captures[i]->a;
            auto until = i + 1 < captures.size() ? captures[i + 1]->time : end;
            if (team == 1 || team == 2)
                held[team] += until - captures[i]->time;
        }
        auto teamAtEnd = captures.empty() ? 0 : captures.back()->a;
        zones.push_back({ { "zone", zone->key }, { "name", zone->name }, { "teamAtEnd", teamAtEnd },
            { "heldAtEndBy", teamAtEnd == 1 ? "A" : teamAtEnd == 2 ? "B"
                                                                   : "" },
            { "heldMsA", held[1] }, { "heldMsB", held[2] } });
    }
    // Holds each player's whole entry, not just the deaths. Starting as an object gives {} rather
    // than null when there are no players.
    nlohmann::json deaths = nlohmann::json::object();
    for (auto& [key, player] : players)
        deaths[key] = player;
    nlohmann::json summary { { "match", recording.matchId }, { "start", IsoTime(start) }, { "end", IsoTime(end) }, { "durationMs", end - start },
        { "livesLeft", lives }, { "zones", zones }, { "players", deaths } };
    return Platform::JsonWriter::Write(summary) + "\n";
}
}

std::optional<ExportFormat> ExportFormatNamed(std::string_view name)
{
    if (name == "gpx")
        return ExportFormat::Gpx;
    if (name == "kml")
        return ExportFormat::Kml;
    if (name == "geojson")
        return ExportFormat::GeoJson;
    if (name == "csv")
        return ExportFormat::Csv;
    if (name == "summary")
        return ExportFormat::Summary;
    return std::nullopt;
}

std::string Export(const Recording& recording, ExportFormat format)
{
    // There is no default case, so a compiler can warn about a format without one; the return
    // below serves a value outside the enumeration.
    switch (format) {
    case ExportFormat::Gpx:
        return Gpx(recording);
    case ExportFormat::Kml:
        return Kml(recording);
    case ExportFormat::GeoJson:
        return GeoJson(recording);
    case ExportFormat::Csv:
        return Csv(recording);
    case ExportFormat::Summary:
        return Summary(recording);
    }
    return {};
}

}
