/*
 * Runs match recording end to end: JSON written to an embedded store in a temporary folder passes
 * through the recorder, lands in a timeline file and is read back from there. The fixture holds
 * the store and the file, and Open attaches a new recorder to them, so closing and opening again
 * within one test acts as a restart on the same data. StartMatch gives most tests a running match
 * with one member and one zone. Results are read from the file's path and not from the open
 * object, which is why Recorded flushes first.
 */
#include "record/MatchRecorder.h"
#include "platform/backend/embedded/EmbeddedStore.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

using namespace Record;
using namespace std::chrono_literals;

namespace {
class MatchRecorderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id separates test processes that run at the same time, and the counter
        // separates the tests within one process. A folder left behind under the same name is
        // removed before use.
        static int count = 0;
        folder = std::filesystem::temp_directory_path() / ("quorvane-record-" + std::to_string(::getpid()) + "-" + std::to_string(count++));
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        Open();
    }
    void TearDown() override
    {
        Close();
        std::filesystem::remove_all(folder);
    }

    // Can be called again after Close and then finds the data of the same folder. A failed
    // assertion in here ends only this function, not the test that called it.
    void Open()
    {
        std::string storeFile = (folder / "store.sqlite").string();
        timelineFile = TimelineFile::BesideStore(storeFile);
        store = Platform::EmbeddedStore::Open(storeFile);
        ASSERT_TRUE(store->WhenOpen().Wait(20s));
        std::string error;
        file = std::make_shared<TimelineFile>(timelineFile, error);
        ASSERT_EQ(error, "");
        MatchRecorder::AttachTo(*store, std::make_shared<MatchRecorder>(file));
    }
    // The write observer is taken off before the store and the file are let go, so no write is
    // observed during the shutdown. Calling it without an open store does nothing.
    void Close()
    {
        if (!store)
            return;
        store->SetWriteObserver({});
        store.reset();
        file.reset();
    }

    // Merges the given fields into what is stored and keeps the others; a key may itself be a
    // path, such as "zones/z1/team". Put replaces the whole value instead, and "null" removes it.
    void Write(const std::string& path, const std::string& json)
    {
        auto task = store->UpdateJson(path, json);
        ASSERT_TRUE(task.Wait(20s));
        ASSERT_TRUE(task.IsCompletedSuccessfully()) << task.Error().message;
    }
    void Put(const std::string& path, const std::string& json)
    {
        auto task = store->Set(path, json);
        ASSERT_TRUE(task.Wait(20s));
        ASSERT_TRUE(task.IsCompletedSuccessfully()) << task.Error().message;
    }

    // Gives an empty result when the file holds no recording of the match, which several tests
    // rely on.
    std::optional<Recording> Recorded(const std::string& matchId)
    {
        file->Flush();
        std::string error;
        auto recording = TimelineFile::ReadAll(timelineFile, matchId, error);
        EXPECT_EQ(error, "");
        return recording;
    }

    // The events as "kind subject a b", in order.
    static std::vector<std::string> Lines(const Recording& recording)
    {
        // An event without a subject leaves two spaces in a row, as in "lives  5 5", and text is
        // appended only when there is some.
        std::vector<std::string> lines;
        for (auto& event : recording.events)
            lines.push_back(std::string(EventKindName(event.kind)) + " " + event.subject + " " + std::to_string(event.a) + " " + std::to_string(event.b)
                + (event.text.empty() ? "" : " " + event.text));
        return lines;
    }

    // The match is stored with status 0 and then moved to 1, since it is the start that begins a
    // recording. The member record holds no name; "Ada" comes from the user's profile.
    void StartMatch()
    {
        Put("users/u1", R"({"name":"Ada"})");
        Put("matches/m1", R"({"name":"Nord","statusCode":0,"livesA":5,"livesB":5,
            "members":{"u1":{"team":1,"role":0,"latitude":46.5,"longitude":6.25,"status":0,"deaths":0}},
            "zones":{"z1":{"name":"Bridge","latitude":46.51,"longitude":6.26,"radius":30,"team":0,"previousTeam":0}}})");
        Write("matches/m1", R"({"statusCode":1})");
    }

    std::filesystem::path folder;
    std::string timelineFile;
    std::shared_ptr<Platform::EmbeddedStore> store;
    std::shared_ptr<TimelineFile> file;
};

TEST_F(MatchRecorderTest, RecordsOnlyChangesFromStartToEnd)
{
    StartMatch();
    Write("matches/m1/members/u1", R"({"latitude":46.5001,"longitude":6.25,"lastUpdate":5})");
    // Only the time moved: nothing to record.
    Write("matches/m1/members/u1", R"({"lastUpdate":6})");
    Write("matches/m1/members/u1", R"({"status":1,"deaths":1})");
    // One write changes two things and gives two events, the lives and the capture.
    Write("matches/m1", R"({"livesA":4,"zones/z1/team":-1})");
    Put("messages/m1_A/k1", R"({"name":"Ada","userId":"u1","message":"at the bridge"})");
    Write("matches/m1", R"({"statusCode":2})");
    // After the end nothing more is recorded.
    Write("matches/m1/members/u1", R"({"latitude":47,"longitude":7})");

    auto recording = Recorded("m1");
    ASSERT_TRUE(recording);
    // The first six lines are the state at the start, closed by the status event. Coordinates are
    // whole numbers, degrees times ten million, so 46.5001 becomes 465001000.
    EXPECT_EQ(Lines(*recording), (std::vector<std::string> { "lives  5 5", "team u1 1 0", "position u1 465000000 62500000", "state u1 0 0", "capture z1 0 0", "status  1 0", "position u1 465001000 62500000", "state u1 1 1", "lives  4 5", "capture z1 -1 0", "chat u1 1 0 at the bridge", "status  2 0" }));
    ASSERT_EQ(recording->subjects.size(), 2u);
    EXPECT_EQ(recording->subjects[0].name, "Ada");
    EXPECT_EQ(recording->subjects[1].name, "Bridge");
    EXPECT_EQ(recording->subjects[1].kind, SubjectKind::Zone);
    EXPECT_DOUBLE_EQ(recording->subjects[1].radius, 30);
    for (std::size_t i = 1; i < recording->events.size(); ++i)
        EXPECT_LE(recording->events[i - 1].time, recording->events[i].time);
}

TEST_F(MatchRecorderTest, MatchesNotStartedAreNotRecorded)
{
    Put("matches/m2", R"({"statusCode":0,"members":{"u1":{"latitude":1,"longitude":1}}})");
    Write("matches/m2/members/u1", R"({"latitude":2})");
    Put("messages/m2_A/k1", R"({"name":"Ada","userId":"u1","message":"hello"})");
    EXPECT_FALSE(Recorded("m2"));
}

TEST_F(MatchRecorderTest, RemovingTheMatchRemovesItsRecording)
{
    StartMatch();
    Write("matches/m1", R"({"statusCode":2})");
    ASSERT_TRUE(Recorded("m1"));
    Put("matches/m1", "null");
    EXPECT_FALSE(Recorded("m1"));

    // Also when the whole list of matches is replaced, after a restart.
    StartMatch();
    ASSERT_TRUE(Recorded("m1"));
    Close();
    Open();
    // The new list of matches does not mention m1, and that counts as its removal although m1
    // itself is never written to. The recorder attached after the restart did not see the match
    // start.
    Put("matches", R"({"other":{"statusCode":0}})");
    EXPECT_FALSE(Recorded("m1"));
}

TEST_F(MatchRecorderTest, GoesOnAfterARestart)
{
    StartMatch();
    Close();
    Open();
    // Only the latitude is written, yet the expected event also has longitude 62500000, so the new
    // recorder has to know the member's stored position.
    Write("matches/m1/members/u1", R"({"latitude":46.6})");
    auto recording = Recorded("m1");
    ASSERT_TRUE(recording);
    ASSERT_GE(recording->events.size(), 2u);
    EXPECT_EQ(Lines(*recording).back(), "position u1 466000000 62500000");
    // One subject per member across both runs.
    EXPECT_EQ(recording->subjects.size(), 2u);
}

TEST_F(MatchRecorderTest, PagesCoverTheRangeOnce)
{
    StartMatch();
    for (int i = 1; i <= 25; ++i)
        Write("matches/m1/members/u1", R"({"latitude":)" + std::to_string(46.5 + i * 0.001) + "}");
    file->Flush();
    std::string error;
    std::vector<std::int64_t> seen;
    std::optional<std::int64_t> after = 0;
    // Each page returns the sequence to go on after, and no value once the end is reached. The 31
    // events need at least four pages of ten.
    while (after) {
        auto page = TimelineFile::Read(timelineFile, "m1", 0, INT64_MAX, *after, 10, error);
        ASSERT_EQ(error, "");
        ASSERT_LE(page.events.size(), 10u);
        for (auto& event : page.events)
            seen.push_back(event.sequence);
        after = page.next;
    }
    // Six events from the start and 25 moves make 31.
    EXPECT_EQ(seen.size(), 31u);
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    // In a sorted list duplicates are neighbours, so finding no equal pair proves that no event
    // came twice.
    EXPECT_EQ(std::adjacent_find(seen.begin(), seen.end()), seen.end());
    // The range ends at 1000, long before the recorded times. The match is still reported as
    // found, which tells an empty range from an unknown match.
    auto none = TimelineFile::Read(timelineFile, "m1", 0, 1000, 0, 10, error);
    EXPECT_TRUE(none.found);
    EXPECT_TRUE(none.events.empty());
}
}
