#pragma once
// Records every running match from the store's writes: each member's position
// and state, each zone's capture, the teams' lives, the chat and the match's
// status, from the moment its statusCode turns 1 until it turns 2. It runs on the
// store's thread as part of the write observer and only compares the few nodes a
// write touched with what it last saw; the changes go to the timeline file's own
// thread once the write has committed. Removing a match removes its recording.
#include "platform/backend/embedded/EmbeddedStore.h"
#include "record/TimelineFile.h"

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace Platform {
struct TreeNode;
}

namespace Record {

class MatchRecorder {
public:
    explicit MatchRecorder(std::shared_ptr<TimelineFile> file);

    // Starts (or goes on with) the recordings of the matches running in `tree`,
    // and removes those of matches no longer there. Call it on the store's thread
    // before the first write is observed.
    void Resume(const Platform::MemoryTree& tree);
    // The write observer's part: what to run once the write has committed.
    std::function<void()> OnWrite(const Platform::MemoryTree& tree, const Platform::EmbeddedStore::AppliedWrite& write);

    // Attaches a recorder to a store that has no other write observer (a console
    // on its own store); the recorder lives as long as the store keeps it.
    static void AttachTo(Platform::EmbeddedStore& store, std::shared_ptr<MatchRecorder> recorder);

private:
    struct MemberState {
        std::int64_t latitude { 0 };
        std::int64_t longitude { 0 };
        std::int64_t status { -1 };
        std::int64_t deaths { -1 };
        std::int64_t team { -1 };
        std::int64_t role { -1 };
    };
    struct ZoneState {
        std::int64_t team { 0 };
        std::int64_t previousTeam { 0 };
    };
    struct Running {
        std::int64_t status { -1 };
        std::int64_t livesA { -1 };
        std::int64_t livesB { -1 };
        std::unordered_map<std::string, MemberState> members;
        std::unordered_map<std::string, ZoneState> zones;
    };
    // What one write touched of one match.
    struct Touched {
        bool whole { false };
        bool scalars { false };
        bool allMembers { false };
        bool allZones { false };
        std::set<std::string> members;
        std::set<std::string> zones;
    };
    struct Batch;

    void Examine(const Platform::MemoryTree& tree, const std::string& matchId, const Touched& touched, Batch& batch);
    void CompareMember(const Platform::MemoryTree& tree, Running& running, const std::string& matchId, const std::string& userId,
        const Platform::TreeNode* node, Batch& batch);
    void CompareZone(Running& running, const std::string& matchId, const std::string& zoneId, const Platform::TreeNode* node, Batch& batch);
    void RecordChat(const std::string& channel, const Platform::Json& message, Batch& batch);

    std::shared_ptr<TimelineFile> _file;
    std::unordered_map<std::string, Running> _running;
    std::set<std::string> _recorded;
};

}
