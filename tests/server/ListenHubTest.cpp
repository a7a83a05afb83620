// The realtime listens of the store, without sockets: what each write pushes to
// query listens, and whether a client that applies those pushes keeps exactly the
// window it asked for. The listens are at "games", where no write changes who
// may read, so the sessions need no sign-in.
#include "server/realtime/ListenHub.h"
#include "platform/backend/DatabasePath.h"
#include "platform/backend/embedded/MemoryTree.h"
#include "server/realtime/RealtimeSession.h"

#include <boost/asio/io_context.hpp>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <memory>
#include <random>
#include <vector>

namespace {
using Platform::DatabasePath;
using Platform::Json;
using Server::ListenHub;
using Server::ListenQuery;

// Parses each frame as it is sent and keeps them in order of arrival. Closing and resuming do
// nothing, as no socket stands behind the session.
class RecordingSink : public Server::FrameSink {
public:
    void SendFrame(std::shared_ptr<const std::string> frame) override { frames.push_back(Json::parse(*frame)); }
    void CloseSocket() override { }
    void ResumeReading() override { }
    std::vector<Json> frames;
};

// Sets `value` at a slash-separated path inside `copy` the way a client applies a push.
void SetInside(Json& copy, std::string_view relative, const Json& value)
{
    // The end of the recursion: the value replaces whatever stood here, even when it is null. The
    // caller one level up then drops the null entry.
    if (relative.empty()) {
        copy = value;
        return;
    }
    auto slash = relative.find('/');
    std::string key(relative.substr(0, slash));
    // Nothing below a leaf can be removed; the leaf stays.
    if (!copy.is_object() && value.is_null())
        return;
    // A value written below a leaf or a missing node turns that node into an object: null with
    // "m1/statusCode" = 2 becomes {"m1":{"statusCode":2}}.
    if (!copy.is_object())
        copy = Json::object();
    // Indexing adds a null entry for a missing key, which the check after this call removes again
    // if nothing was set in it.
    SetInside(copy[key], slash == std::string_view::npos ? std::string_view() : relative.substr(slash + 1), value);
    // Runs on the way back up, so removing a last child also removes the parents it leaves empty,
    // as the store has no empty nodes.
    if (copy[key].is_null() || (copy[key].is_object() && copy[key].empty()))
        copy.erase(key);
}

class ListenHubTest : public testing::Test {
protected:
    ListenHubTest()
    {
        for (int m = 0; m < 6; ++m)
            for (int u = 0; u < 4; ++u)
                tree.Replace("games/m" + std::to_string(m) + "/members/u" + std::to_string(u), Json { { "latitude", m + u * 0.5 }, { "team", 1 } });
        // The codes run 0, 1, 2, 0, 1, 2, so each is shared by two children and a limit of 3 by
        // statusCode has to cut between equals.
        for (int m = 0; m < 6; ++m)
            tree.Replace("games/m" + std::to_string(m) + "/statusCode", m % 3);
    }

    std::shared_ptr<Server::RealtimeSession> Listen(const char* query, std::int64_t tag)
    {
        auto parsedQuery = Json::parse(query);
        std::string error;
        auto parsed = ListenQuery::Parse(&parsedQuery, error);
        EXPECT_TRUE(parsed) << error;
        // All sessions share the one sink, so the frames of every listen end up in one list and
        // only their tag tells them apart.
        auto session = std::make_shared<Server::RealtimeSession>(Server::RealtimeSession::Services {}, sink, io.get_executor());
        hub.Add(tree, "games", *parsed, { session, tag, parsedQuery });
        queries.emplace_back(tag, *parsed);
        return session;
    }

    void Write(const std::string& path, const Json& value)
    {
        // The tree has to change first, since OnWrite is given the tree as it stands after the
        // write.
        tree.Replace(path, value);
        Platform::EmbeddedStore::WriteList writes { { path, value } };
        // OnWrite only prepares the pushes and may return nothing to call. They reach the sink
        // when the result is called, so the frames are there once Write returns.
        if (auto deliver = hub.OnWrite(tree, { false, path, writes }))
            deliver();
    }

    // Applies every push so far to the client's copies, one per tag.
    void ApplyPushes()
    {
        for (const auto& frame : sink->frames) {
            const auto& body = frame["d"]["b"];
            std::int64_t tag = body["t"];
            std::string path = body["p"].get<std::string>().substr(1);
            ASSERT_TRUE(DatabasePath::Contains("games", path)) << "tagged data outside the listen: " << frame.dump();
            // "games" is five characters, so a longer path continues after the slash at index 5:
            // "games/m2/name" gives "m2/name", and "games" itself gives the empty path, the whole
            // copy.
            auto relative = path.size() > 5 ? path.substr(6) : std::string();
            // A "d" push replaces what is at its path. Any other is applied as a merge, key by
            // key, leaving the children it doesn't name as they were.
            if (frame["d"]["a"] == "d")
                SetInside(copies[tag], relative, body["d"]);
            else
                for (auto it = body["d"].begin(); it != body["d"].end(); ++it)
                    SetInside(copies[tag], relative.empty() ? it.key() : relative + "/" + it.key(), it.value());
        }
        // Each push is applied once, and the next write's frames can be counted alone.
        sink->frames.clear();
    }

    void ExpectCopiesExact(const std::string& after)
    {
        ApplyPushes();
        for (const auto& [tag, query] : queries) {
            // Computed afresh from the tree, independently of the pushes. No window counts as
            // null, which is also what a copy starts as.
            auto window = query.Window(tree, "games");
            // Compared without regard to key order, as a client reads them.
            auto expected = nlohmann::json::parse((window ? *window : Json()).dump());
            EXPECT_EQ(nlohmann::json::parse(copies[tag].dump()), expected) << "query " << tag << " after " << after;
        }
    }

    // Only supplies the sessions' executor; the tests never run it.
    boost::asio::io_context io;
    std::shared_ptr<RecordingSink> sink = std::make_shared<RecordingSink>();
    Platform::MemoryTree tree;
    ListenHub hub;
    std::vector<std::pair<std::int64_t, ListenQuery>> queries;
    std::map<std::int64_t, Json> copies;
};

TEST_F(ListenHubTest, AWriteInsideAWindowChildPushesOnlyWhatWasWritten)
{
    std::vector<std::shared_ptr<Server::RealtimeSession>> sessions;
    // Limits 11 to 210 make every query different, yet all exceed the six children, so each window
    // holds the written one.
    for (int i = 1; i <= 200; ++i)
        sessions.push_back(Listen((R"({"i":"statusCode","l":)" + std::to_string(10 + i) + "}").c_str(), i));
    // Clears the first values, so that the 200 frames counted below come from the write alone.
    ApplyPushes();
    Write("games/m2/members/u1/latitude", 12.5);
    ASSERT_EQ(sink->frames.size(), 200u);
    for (const auto& frame : sink->frames) {
        EXPECT_EQ(frame["d"]["b"]["p"], "/games/m2/members/u1/latitude") << frame.dump();
        EXPECT_EQ(frame["d"]["b"]["d"], 12.5);
    }
    ExpectCopiesExact("a position write");
}

TEST_F(ListenHubTest, ClientsKeepTheirExactWindowsThroughEveryKindOfWrite)
{
    // On the starting tree the third query holds m1 and m4. The fifth starts at value 1 and key
    // "m3", so it leaves out m1 but holds m4, m2 and m5.
    const char* queryTexts[] = {
        R"({"i":"statusCode","l":2})",
        R"({"i":"statusCode","l":3,"vf":"r"})",
        R"({"i":"statusCode","sp":1,"ep":1})",
        R"({"i":".key","sp":"m2","l":2})",
        R"({"i":"statusCode","sp":1,"sn":"m3"})",
        R"({"l":4,"vf":"r"})",
    };
    std::int64_t tag = 0;
    std::vector<std::shared_ptr<Server::RealtimeSession>> sessions;
    for (const auto* text : queryTexts)
        sessions.push_back(Listen(text, ++tag));
    ExpectCopiesExact("the listens began");

    // The fixed seed gives the same writes on every run, so a failure can be repeated.
    std::mt19937 random(7);
    const Json values[] = { 0, 1, 2, 5, nullptr, "text", Json { { "x", 1 } } };
    for (int step = 0; step < 400; ++step) {
        // m6 and m7 are not in the starting tree, so writes also create children, and null removes
        // them.
        auto match = "games/m" + std::to_string(random() % 8);
        std::string path;
        switch (random() % 4) {
        case 0:
            path = match + "/statusCode";
            break;
        case 1:
            path = match + "/members/u" + std::to_string(random() % 5) + "/latitude";
            break;
        case 2:
            path = match;
            break;
        default:
            path = match + "/name";
            break;
        }
        auto value = values[random() % std::size(values)];
        // A whole match gets a statusCode from 0 to 2 instead of {"x":1}, so that the write can
        // move it into or out of the windows ordered by it.
        if (path == match && value.is_object())
            value = Json { { "statusCode", random() % 3 } };
        Write(path, value);
        // A listen that begins later starts from the tree as it is then.
        if (step % 40 == 0)
            sessions.push_back(Listen(queryTexts[(step / 40) % std::size(queryTexts)], ++tag));
        ExpectCopiesExact(path + " = " + value.dump());
        // Copies carry over from step to step, so one wrong copy would go on failing; the first
        // mismatch names the write that caused it.
        if (HasFailure())
            return;
    }
}

}
