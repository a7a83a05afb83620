/*
 * Turns writes to the store's tree into timeline events by comparing the tree with the state last
 * seen. OnWrite sorts the written paths into a Touched per match, Examine compares the touched
 * parts through CompareMember and CompareZone, and the differences gather in a Batch that reaches
 * the file when the returned function runs. Resume takes the same path with everything marked as
 * touched, but hands the batch to the file at once. _running holds the last seen state of the
 * matches being recorded, while _recorded holds the ids that have a recording, finished ones
 * included.
 */
#include "record/MatchRecorder.h"

#include "backend/schema/MatchStatus.h"
#include "backend/schema/Team.h"
#include "platform/backend/embedded/MemoryTree.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <ranges>

namespace Record {
namespace {
using ZELK::Schema::MatchStatus;
constexpr auto running = static_cast<std::int64_t>(MatchStatus::OnGoing);
constexpr auto completed = static_cast<std::int64_t>(MatchStatus::Completed);

std::int64_t Now()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// A null node gives null, so lookups can be chained through nodes that may be missing, such as a
// match without members.
const Platform::TreeNode* Child(const Platform::TreeNode* node, std::string_view key)
{
    if (!node)
        return nullptr;
    auto found = node->children.find(key);
    return found == node->children.end() ? nullptr : found->second.get();
}

double NumberAt(const Platform::TreeNode* node, std::string_view key, double otherwise = 0)
{
    auto* child = Child(node, key);
    return child && child->leaf.is_number() ? child->leaf.get<double>() : otherwise;
}

std::int64_t IntegerAt(const Platform::TreeNode* node, std::string_view key, std::int64_t otherwise = 0)
{
    return static_cast<std::int64_t>(NumberAt(node, key, static_cast<double>(otherwise)));
}

std::string TextAt(const Platform::TreeNode* node, std::string_view key)
{
    auto* child = Child(node, key);
    return child && child->leaf.is_string() ? child->leaf.get<std::string>() : std::string {};
}

// Empty parts are dropped, so "/matches//m1/" gives "matches" and "m1". The views point into path,
// which must outlive them.
std::vector<std::string_view> Segments(std::string_view path)
{
    std::vector<std::string_view> segments;
    for (auto part : path | std::views::split('/'))
        if (!part.empty())
            segments.emplace_back(part.begin(), part.end());
    return segments;
}
}

// What one call of OnWrite or Resume collects. Its time is taken once, so the events of one write
// share the same timestamp.
struct MatchRecorder::Batch {
    std::int64_t time { Now() };
    std::vector<PendingEvent> events;
    std::vector<std::string> removals;

    void Add(const std::string& matchId, EventKind kind, std::string subject, std::int64_t a, std::int64_t b, std::optional<Subject> details = {},
        std::string text = {})
    {
        events.push_back({ matchId, TimelineEvent { 0, time, kind, std::move(subject), a, b, std::move(text) }, std::move(details) });
    }
};

MatchRecorder::MatchRecorder(std::shared_ptr<TimelineFile> file)
    : _file(std::move(file))
{
    for (auto& matchId : _file->RecordedMatches())
        _recorded.insert(matchId);
}

void MatchRecorder::AttachTo(Platform::EmbeddedStore& store, std::shared_ptr<MatchRecorder> recorder)
{
    store.SetWriteObserver([recorder](const Platform::MemoryTree& tree, const Platform::EmbeddedStore::AppliedWrite& write) {
        return recorder->OnWrite(tree, write);
    });
    store.Inspect([recorder](const Platform::MemoryTree* tree, const Platform::TaskError*) {
        if (tree)
            recorder->Resume(*tree);
    });
}

void MatchRecorder::Resume(const Platform::MemoryTree& tree)
{
    Batch batch;
    // A copy, because Examine inserts into and erases from _recorded during the loop below.
    // Recorded matches are included so that the ones gone from the tree lose their recording;
    // finished ones still there are left alone.
    std::set<std::string> matches = _recorded;
    if (auto* node = tree.Find("matches"))
        for (auto& [matchId, child] : node->children)
            if (IntegerAt(child.get(), "statusCode") == running)
                matches.insert(matchId);
    Touched everything;
    everything.whole = true;
    for (auto& matchId : matches)
        Examine(tree, matchId, everything, batch);
    _file->Append(std::move(batch.events));
    for (auto& matchId : batch.removals)
        _file->Remove(matchId);
}

std::function<void()> MatchRecorder::OnWrite(const Platform::MemoryTree& tree, const Platform::EmbeddedStore::AppliedWrite& write)
{
    Batch batch;
    std::map<std::string, Touched> touched;
    bool everyMatch = false;
    for (auto& [location, value] : write.writes) {
        auto segments = Segments(location);
        if (segments.empty() || (segments[0] == "matches" && segments.size() == 1)) {
            everyMatch = true;
            continue;
        }
        // Chat is recorded here, before Examine runs, so it is checked against the matches running
        // before this write. A message sent in the write that ends a match is still recorded; one
        // in the write that starts it is not.
        if (segments[0] == "messages" && segments.size() == 3 && value.is_object()) {
            RecordChat(std::string(segments[1]), value, batch);
            continue;
        }
        if (segments[0] != "matches")
            continue;
        // "matches" alone was handled above, so a second segment exists here. A write to
        // "matches/m1/members/u7/latitude" marks just member u7 of m1, and one to
        // "matches/m1/livesA" marks the scalars.
        auto& match = touched[std::string(segments[1])];
        if (segments.size() == 2)
            match.whole = true;
        else if (segments[2] == "members")
            segments.size() == 3 ? void(match.allMembers = true) : void(match.members.emplace(segments[3]));
        else if (segments[2] == "zones")
            segments.size() == 3 ? void(match.allZones = true) : void(match.zones.emplace(segments[3]));
        else
            match.scalars = true;
    }
    if (everyMatch) {
        // Recorded ids are added as well, since a match deleted by this write is no longer in the
        // tree.
        for (auto& matchId : _recorded)
            touched[matchId].whole = true;
        if (auto* node = tree.Find("matches"))
            for (auto& [matchId, child] : node->children)
                touched[matchId].whole = true;
    }
    for (auto& [matchId, what] : touched)
        Examine(tree, matchId, what, batch);
    if (batch.events.empty() && batch.removals.empty())
        return {};
    return [file = _file, events = std::move(batch.events), removals = std::move(batch.removals)]() mutable {
        file->Append(std::move(events));
        for (auto& matchId : removals)
            file->Remove(matchId);
    };
}

void MatchRecorder::Examine(const Platform::MemoryTree& tree, const std::string& matchId, const Touched& touched, Batch& batch)
{
    auto* match = tree.Find("matches/" + matchId);
    auto found = _running.find(matchId);
    // A finished match is no longer in _running but is still in _recorded, so deleting it later
    // removes its recording too.
    if (!match) {
        if (found != _running.end())
            _running.erase(found);
        if (_recorded.erase(matchId))
            batch.removals.push_back(matchId);
        return;
    }
    auto status = IntegerAt(match, "statusCode", -1);
    bool starting = found == _running.end();
    if (starting) {
        // Matches that have not started, or have finished, stop here. One whose status turns back
        // to running gets a fresh state under the same id.
        if (status != running)
            return;
        found = _running.emplace(matchId, Running {}).first;
        _recorded.insert(matchId);
    }
    auto& state = found->second;
    bool everything = starting || touched.whole;
    if (everything || touched.scalars) {
        auto livesA = IntegerAt(match, "livesA"), livesB = IntegerAt(match, "livesB");
        if (livesA != state.livesA || livesB != state.livesB)
            batch.Add(matchId, EventKind::Lives, {}, livesA, livesB);
        state.livesA = livesA;
        state.livesB = livesB;
    }
    auto* members = Child(match, "members");
    if (everything || touched.allMembers) {
        if (members)
            for (auto& [userId, node] : members->children)
                CompareMember(tree, state, matchId, userId, node.get(), batch);
        // Members that are in the state but no longer in the tree have left. erase returns the
        // next iterator, which keeps the loop valid.
        for (auto it = state.members.begin(); it != state.members.end();)
            if (!Child(members, it->first)) {
                batch.Add(matchId, EventKind::Left, it->first, 0, 0);
                it = state.members.erase(it);
            } else
                ++it;
    } else
        for (auto& userId : touched.members)
            CompareMember(tree, state, matchId, userId, Child(members, userId), batch);
    auto* zones = Child(match, "zones");
    if (everything || touched.allZones) {
        if (zones)
            for (auto& [zoneId, node] : zones->children)
                CompareZone(state, matchId, zoneId, node.get(), batch);
    } else
        for (auto& zoneId : touched.zones)
            CompareZone(state, matchId, zoneId, Child(zones, zoneId), batch);
    // The status goes last, so that the state of the match's last moment is
    // recorded before the recording ends.
    if (status != state.status)
        batch.Add(matchId, EventKind::Status, {}, status, 0);
    state.status = status;
    // Must come last, since state refers into the erased entry. Statuses other than completed keep
    // the match in _running.
    if (status == completed)
        _running.erase(matchId);
}

void MatchRecorder::CompareMember(const Platform::MemoryTree& tree, Running& running, const std::string& matchId, const std::string& userId,
    const Platform::TreeNode* node, Batch& batch)
{
    auto found = running.members.find(userId);
    if (!node) {
        if (found != running.members.end()) {
            batch.Add(matchId, EventKind::Left, userId, 0, 0);
            running.members.erase(found);
        }
        return;
    }
    // Filled when the member is first seen. A new member starts from codes of -1 and a position of
    // 0, so its team and state are recorded even when missing (read as 0), while a position of 0,
    // 0 raises no event.
    std::optional<Subject> details;
    if (found == running.members.end()) {
        found = running.members.emplace(userId, MemberState {}).first;
        auto* profile = tree.Find("users/" + userId);
        details = Subject { SubjectKind::Member, userId, TextAt(profile, "name") };
    }
    auto& member = found->second;
    MemberState now { ToFixed(NumberAt(node, "latitude")), ToFixed(NumberAt(node, "longitude")), IntegerAt(node, "status"), IntegerAt(node, "deaths"),
        IntegerAt(node, "team"), IntegerAt(node, "role") };
    // exchange empties details, so they go with the first event of a new member and the later ones
    // carry none.
    auto add = [&](EventKind kind, std::int64_t a, std::int64_t b) { batch.Add(matchId, kind, userId, a, b, std::exchange(details, std::nullopt)); };
    if (now.team != member.team || now.role != member.role)
        add(EventKind::Team, now.team, now.role);
    if (now.latitude != member.latitude || now.longitude != member.longitude)
        add(EventKind::Position, now.latitude, now.longitude);
    if (now.status != member.status || now.deaths != member.deaths)
        add(EventKind::State, now.status, now.deaths);
    member = now;
}

void MatchRecorder::CompareZone(Running& running, const std::string& matchId, const std::string& zoneId, const Platform::TreeNode* node, Batch& batch)
{
    if (!node)
        return;
    auto found = running.zones.find(zoneId);
    std::optional<Subject> details;
    if (found == running.zones.end()) {
        // An impossible capture code, so that the zone's first state is recorded.
        found = running.zones.emplace(zoneId, ZoneState { INT64_MIN, INT64_MIN }).first;
        // Position and radius are read when the zone is first seen; later writes compare just the
        // two team codes, so moving a zone records nothing.
        details = Subject { SubjectKind::Zone, zoneId, TextAt(node, "name"), ToFixed(NumberAt(node, "latitude")), ToFixed(NumberAt(node, "longitude")),
            NumberAt(node, "radius") };
    }
    ZoneState now { IntegerAt(node, "team"), IntegerAt(node, "previousTeam") };
    if (now.team != found->second.team || now.previousTeam != found->second.previousTeam)
        batch.Add(matchId, EventKind::Capture, zoneId, now.team, now.previousTeam, std::move(details));
    found->second = now;
}

// channel is either a match id or a match id followed by "_" and a team's name. A message to the
// whole match gets team 0.
void MatchRecorder::RecordChat(const std::string& channel, const Platform::Json& message, Batch& batch)
{
    std::string matchId = channel;
    std::int64_t team = 0;
    for (auto side : { ZELK::Schema::Team::A, ZELK::Schema::Team::B }) {
        auto suffix = "_" + std::string(ZELK::Schema::ToString(side));
        // The shortened id must be a running match, so an id that itself ends in such a suffix is
        // not cut by mistake.
        if (channel.ends_with(suffix) && _running.contains(channel.substr(0, channel.size() - suffix.size()))) {
            matchId = channel.substr(0, channel.size() - suffix.size());
            team = static_cast<std::int64_t>(side);
        }
    }
    if (!_running.contains(matchId))
        return;
    auto text = [&](const char* key) {
        auto found = message.find(key);
        return found != message.end() && found->is_string() ? found->get<std::string>() : std::string {};
    };
    auto userId = text("userId");
    if (userId.empty())
        return;
    // The name comes from the message itself, so the sender has details even when the match has no
    // such member.
    batch.Add(matchId, EventKind::Chat, userId, team, 0, Subject { SubjectKind::Member, userId, text("name") }, text("message"));
}

}
