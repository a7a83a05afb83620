/*
 * Records a small fixed match into a timeline file and checks what quorvane-admin makes of it when
 * it exports, prints or deletes the recording. Each test starts in a fresh folder with the same
 * twelve events, so the expected counts and times follow from the list in Record. The tool runs
 * through a shell, and outside readers judge its files: ogrinfo for the map formats and Python's
 * csv module for CSV. Both programs must be installed for the tests to pass.
 */
#include "record/TimelineFile.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <unistd.h>

using namespace Record;

namespace {
// The base of the recorded times, in milliseconds since the epoch; the events below give their
// offset from it.
constexpr std::int64_t start = 1'800'000'000'000;

class TimelineCommandsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The counter gives each test of this process its own folder, and the process id keeps
        // parallel test programs apart. A leftover folder from an earlier process with the same id
        // is cleared first.
        static int count = 0;
        folder = std::filesystem::temp_directory_path() / ("quorvane-timeline-" + std::to_string(::getpid()) + "-" + std::to_string(count++));
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        // Only a path: the fixture never creates the store itself, just the timeline file whose
        // place is derived from it.
        store = (folder / "store.sqlite").string();
        Record();
    }
    void TearDown() override { std::filesystem::remove_all(folder); }

    // Two players (one moves three times, one once), one zone taken by A after
    // being captured, a death, and the match's start and end.
    void Record()
    {
        std::string error;
        TimelineFile file(TimelineFile::BesideStore(store), error);
        ASSERT_EQ(error, "");
        // The names hold a comma, quotes and angle brackets, so a format that escapes them badly
        // fails when its output is read back.
        auto member = [](const char* key, const char* name) { return Subject { SubjectKind::Member, key, name, 0, 0, 0 }; };
        Subject zone { SubjectKind::Zone, "z1", "Bridge", ToFixed(46.51), ToFixed(6.26), 30 };
        // Details go with the first event of a player or zone; its later events name it by key
        // alone.
        auto event = [](std::int64_t at, EventKind kind, std::string subject, std::int64_t a, std::int64_t b, std::optional<Subject> details = {}) {
            return PendingEvent { "m1", TimelineEvent { 0, start + at, kind, std::move(subject), a, b, {} }, std::move(details) };
        };
        // In a capture event the first number is the new state and the second the one before. Zone
        // z1 goes from 0 to -1 (being captured) at 2 s and to 1 (held by A) at 3 s.
        file.Append({
            event(0, EventKind::Lives, "", 5, 5),
            event(0, EventKind::Position, "u1", ToFixed(46.5), ToFixed(6.25), member("u1", "Ada, the \"Swift\"")),
            event(0, EventKind::Position, "u2", ToFixed(46.4), ToFixed(6.2), member("u2", "Bo <B>")),
            event(0, EventKind::Capture, "z1", 0, 0, zone),
            event(0, EventKind::Status, "", 1, 0),
            event(1000, EventKind::Position, "u1", ToFixed(46.501), ToFixed(6.25)),
            event(2000, EventKind::Capture, "z1", -1, 0),
            event(3000, EventKind::Capture, "z1", 1, -1),
            event(4000, EventKind::Position, "u1", ToFixed(46.502), ToFixed(6.251)),
            event(5000, EventKind::State, "u2", 1, 1),
            event(5000, EventKind::Lives, "", 5, 4),
            event(10000, EventKind::Status, "", 2, 0),
        });
        // The tool reads the file from another process, so the events must be written out before a
        // command runs.
        file.Flush();
    }

    // Runs a command line; its standard output.
    std::string Shell(const std::string& command, int expectedExit = 0)
    {
        // Standard error goes to a file of its own, so that warnings cannot end up in text that is
        // parsed. It is shown only when the exit code is not the expected one.
        auto out = folder / "out.txt";
        int status = std::system((command + " > '" + out.string() + "' 2> '" + (folder / "err.txt").string() + "'").c_str());
        EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, expectedExit) << command << "\n"
                                                                              << Slurp(folder / "err.txt");
        return Slurp(out);
    }
    std::string Admin(const std::string& arguments, int expectedExit = 0)
    {
        return Shell(std::string(QUORVANE_ADMIN_EXECUTABLE) + " --data '" + store + "' " + arguments, expectedExit);
    }
    static std::string Slurp(const std::filesystem::path& path)
    {
        std::ifstream stream(path);
        return std::string((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
    }

    std::filesystem::path folder;
    std::string store;
};

TEST_F(TimelineCommandsTest, ExportsOpenInGdalWithTheRightFeatureCounts)
{
    // Checked first, so that a missing program is reported by name and not as wrong counts.
    ASSERT_EQ(std::system("command -v ogrinfo > /dev/null"), 0) << "ogrinfo (gdal-bin) is needed";
    struct Case {
        std::string format;
        std::string extension;
        std::map<std::string, int> layers;
    };
    // The four positions become 4 GPX track points in 2 tracks, one for each player, and the zone
    // is 1 waypoint. GeoJSON has a single layer, whose 3 features match 2 players and 1 zone.
    for (auto& [format, extension, layers] : std::vector<Case> {
             { "gpx", "gpx", { { "waypoints", 1 }, { "tracks", 2 }, { "track_points", 4 } } },
             { "kml", "kml", { { "Players", 2 }, { "Zones", 1 } } },
             { "geojson", "geojson", { { "m1", 3 } } },
         }) {
        auto file = (folder / ("m1." + extension)).string();
        Admin("export m1 --format " + format + " --output '" + file + "'");
        auto summary = Shell("ogrinfo -ro -al -so '" + file + "'");
        std::map<std::string, int> counted;
        // The lazy middle part stops at the first count after a layer's name, which pairs each
        // name with its own count. [\s\S] is used because a dot does not match line breaks.
        std::regex layer("Layer name: (\\S+)\\n[\\s\\S]*?Feature Count: (\\d+)");
        for (std::sregex_iterator it(summary.begin(), summary.end(), layer), end; it != end; ++it)
            counted[(*it)[1]] = std::stoi((*it)[2]);
        // Looking up a layer that ogrinfo did not list gives 0, so a missing layer fails the
        // comparison as well.
        for (auto& [name, count] : layers)
            EXPECT_EQ(counted[name], count) << format << " layer " << name << "\n"
                                            << summary;
    }
}

TEST_F(TimelineCommandsTest, CsvHasARowPerPositionAndCaptureChange)
{
    auto file = (folder / "m1.csv").string();
    Admin("export m1 --format csv --output '" + file + "'");
    auto rows = Shell("python3 -c \"import csv,sys,json; print(json.dumps(list(csv.reader(open(sys.argv[1], newline='')))))\" '" + file + "'");
    auto table = nlohmann::json::parse(rows);
    // One header row, four positions and three captures: the opening state at 0 s and the changes
    // at 2 s and 3 s.
    ASSERT_EQ(table.size(), 1u + 4 + 3);
    EXPECT_EQ(table[0][2], "kind");
    EXPECT_EQ(table[1][4], "Ada, the \"Swift\"");
    EXPECT_EQ(table[1][5], "46.5");
    // Rows keep the recorded order: the first positions of u1 and u2 are rows 1 and 2, so the
    // zone's opening state is row 3.
    EXPECT_EQ(table[3][2], "capture");
    for (auto& row : table)
        EXPECT_EQ(row.size(), 9u);
}

TEST_F(TimelineCommandsTest, SummaryTellsLivesZonesAndDeaths)
{
    auto summary = nlohmann::json::parse(Admin("export m1 --format summary"));
    // The lives event at 5 s takes B from 5 to 4, while A keeps its 5.
    EXPECT_EQ(summary["livesLeft"], (nlohmann::json { { "A", 5 }, { "B", 4 } }));
    EXPECT_EQ(summary["durationMs"], 10000);
    auto& zone = summary["zones"][0];
    EXPECT_EQ(zone["heldAtEndBy"], "A");
    // Held from the capture at 3 s to the end at 10 s; being captured is not held.
    EXPECT_EQ(zone["heldMsA"], 7000);
    EXPECT_EQ(zone["heldMsB"], 0);
    EXPECT_EQ(summary["players"]["u2"]["deaths"], 1);
    EXPECT_FALSE(summary.contains("winner"));
}

TEST_F(TimelineCommandsTest, TimelinePrintsDeletesAndRefuses)
{
    // Both limits are inclusive, so the events at 1, 2, 3 and 4 s are kept.
    auto timeline = nlohmann::json::parse(Admin("timeline m1 --from " + std::to_string(start + 1000) + " --to " + std::to_string(start + 4000)));
    EXPECT_EQ(timeline["events"].size(), 4u);
    // Subjects are not cut by the time range: the zone's details came with an event at 0 s and are
    // still there.
    EXPECT_EQ(timeline["subjects"]["z1"]["radius"], 30);

    Admin("export m1 --format shapefile", 2);
    Admin("export other --format gpx", 1);
    // Once the recording is removed, both reading it and removing it again must fail with 1; exit
    // code 2 is kept for misuse.
    Admin("timeline m1 --delete");
    Admin("timeline m1", 1);
    Admin("timeline m1 --delete", 1);
}
}
