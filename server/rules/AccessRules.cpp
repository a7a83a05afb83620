/*
 * Decides whether a user may read a path or apply a list of writes to the database tree. An
 * administrator passes at once. For anyone else a write list is capped in size, each write is
 * mapped to a unit that player may touch, and each unit is judged once by comparing the tree
 * before the list with the tree after all of it, so one refused unit refuses the whole list. Reads
 * are judged on the path and the current tree. A last check tells from the paths alone whether a
 * list may alter the values that administrator and chat rights rest on.
 */
#include "server/rules/AccessRules.h"

#include "platform/backend/DatabasePath.h"
#include "platform/backend/embedded/MemoryTree.h"
#include "platform/json/JsonWriter.h"
#include "server/rules/TreeOverlay.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <set>
#include <string>
#include <vector>

namespace Server {
namespace {
using Platform::DatabasePath;
using Platform::Json;

constexpr int administratorType = 1;
constexpr int runningMatch = 1;
// 2^53 - 1: up to here a double holds each whole number exactly, so range checks made in doubles
// lose nothing.
constexpr double largestSafeInteger = 9007199254740991.0;
// Sizes of JSON text a player's write may reach.
constexpr std::size_t maxPlayerWrite = 64 * 1024;
constexpr std::size_t maxMemberNode = 2 * 1024;
constexpr std::size_t maxProfileNode = 16 * 1024;
constexpr std::size_t maxMessageNode = 4 * 1024;
constexpr std::size_t maxJoinedEntry = 256;
constexpr std::size_t maxNameCharacters = 100;
constexpr std::size_t maxMessageCharacters = 2000;

// Numbers compare by value whatever their JSON type, so a stored 1.0 matches 1, while the text "1"
// and true do not.
bool IsNumber(const Json& value, int number) { return value.is_number() && value == Json(number); }

bool IsAbsentOrZero(const Json& value) { return value.is_null() || IsNumber(value, 0); }

// A missing field and a value that is not an object both read as null, so callers need no separate
// check. The result refers into the object passed in, which must stay alive while it is used.
const Json& Field(const Json& object, const char* name)
{
    static const Json absent;
    if (!object.is_object())
        return absent;
    auto found = object.find(name);
    return found == object.end() ? absent : *found;
}

std::size_t TextSize(const Json& value) { return Platform::JsonWriter::Write(value).size(); }

// A float counts as an integer when it has no fraction: 3.0 passes, 3.5 and infinities do not.
// Both bounds are included.
bool IsIntegerWithin(const Json& value, double lowest, double highest)
{
    if (value.is_number_integer() || value.is_number_unsigned()) {
        double number = value.get<double>();
        return number >= lowest && number <= highest;
    }
    if (!value.is_number_float())
        return false;
    double number = value.get<double>();
    return std::isfinite(number) && number == std::floor(number) && number >= lowest && number <= highest;
}

bool IsNumberWithin(const Json& value, double lowest, double highest)
{
    return value.is_number() && std::isfinite(value.get<double>()) && value.get<double>() >= lowest && value.get<double>() <= highest;
}

bool IsTextOfAtMost(const Json& value, std::size_t characters)
{
    if (!value.is_string())
        return false;
    std::size_t count = 0;
    // Counts UTF-8 characters rather than bytes by skipping continuation bytes (10xxxxxx), so "é"
    // takes two bytes but counts once.
    for (unsigned char c : value.get_ref<const std::string&>())
        count += (c & 0xC0) != 0x80;
    return count <= characters;
}

// What a value a player writes may be, by its key inside a node; keys not listed
// may hold anything within the node's size.
using ValueRule = bool (*)(const Json&);
struct FieldRule {
    const char* key;
    ValueRule allowed;
};
bool Longitude(const Json& value) { return IsNumberWithin(value, -180, 180); }
bool Latitude(const Json& value) { return IsNumberWithin(value, -90, 90); }
bool UnixTime(const Json& value) { return IsIntegerWithin(value, 0, largestSafeInteger); }
// The range covers signed as well as unsigned 32-bit values.
bool Status(const Json& value) { return IsIntegerWithin(value, -2147483648.0, 4294967295.0); }
bool Name(const Json& value) { return IsTextOfAtMost(value, maxNameCharacters); }
bool Count(const Json& value) { return IsIntegerWithin(value, 0, largestSafeInteger); }
bool MessageText(const Json& value) { return IsTextOfAtMost(value, maxMessageCharacters); }
bool Team(const Json& value) { return IsIntegerWithin(value, -largestSafeInteger, largestSafeInteger); }

constexpr FieldRule memberFields[] = { { "longitude", Longitude }, { "latitude", Latitude }, { "lastUpdate", UnixTime }, { "status", Status },
    { "name", Name } };
constexpr FieldRule profileFields[] = { { "name", Name }, { "joinDate", Count }, { "wins", Count }, { "losses", Count }, { "longitude", Longitude },
    { "latitude", Latitude } };
constexpr FieldRule messageFields[] = { { "message", MessageText }, { "name", Name }, { "team", Team } };

// Whether the node as the write leaves it holds valid values where the write
// changed it, and fits its size.
template <std::size_t N>
bool ValuesAllowed(const Json& before, const Json& after, const FieldRule (&rules)[N], std::size_t maxSize)
{
    // A removal has no values to check; whether it is permitted is for the calling rule to decide.
    if (after.is_null())
        return true;
    // The size is that of the whole node after the write, so a small change can still be refused
    // when the rest already fills the limit.
    if (!after.is_object() || TextSize(after) > maxSize)
        return false;
    for (const auto& rule : rules) {
        auto found = after.find(rule.key);
        if (found == after.end())
            continue;
        // A value that was there before and stays the same is not judged again: a node with a
        // 120-character name can still get a new longitude. With no node before, each listed field
        // present is checked.
        bool unchanged = before.is_object() && before.contains(rule.key) && before[rule.key] == *found;
        if (!unchanged && !rule.allowed(*found))
            return false;
    }
    return true;
}

std::string Join(std::initializer_list<std::string_view> segments)
{
    std::string path;
    for (auto segment : segments) {
        if (!path.empty())
            path += '/';
        path += segment;
    }
    return path;
}

// The team a chat channel belongs to ("m1_A" → 1, "m1_B" → 2), or 0.
int ChannelTeam(std::string_view channel, std::string_view& matchId)
{
    // Needs at least one character before the "_" and the team letter. The match id is a view into
    // the channel text and is also set for a name such as "m1_C", which returns 0, so look at the
    // result before using it.
    if (channel.size() < 3 || channel[channel.size() - 2] != '_')
        return 0;
    matchId = channel.substr(0, channel.size() - 2);
    return channel.back() == 'A' ? 1 : channel.back() == 'B' ? 2
                                                             : 0;
}

// The smallest location a player's write is judged at.
enum class UnitKind { Profile,
    Member,
    JoinedMatch,
    Message };
struct Unit {
    UnitKind kind;
    std::string matchId;
    std::string path;
    // Ordering by path alone makes a set merge writes to the same unit: "users/u1/name" and
    // "users/u1/wins" become one "users/u1", judged once.
    bool operator<(const Unit& other) const { return path < other.path; }
};

// Cuts a written path down to its unit: for user u1, "matches/m1/members/u1/latitude" gives the
// member unit "matches/m1/members/u1" of match m1. Paths above a unit, such as "users" or
// "matches/m1", and paths under another user's key return false, which makes MayWrite refuse the
// list.
bool UnitOf(std::string_view written, std::string_view userId, Unit& unit)
{
    auto s = DatabasePath::Segments(written);
    if (s.size() >= 2 && s[0] == "users" && s[1] == userId) {
        unit = { UnitKind::Profile, {}, Join({ s[0], s[1] }) };
        return true;
    }
    if (s.size() >= 4 && s[0] == "matches" && s[2] == "members" && s[3] == userId) {
        unit = { UnitKind::Member, std::string(s[1]), Join({ s[0], s[1], s[2], s[3] }) };
        return true;
    }
    if (s.size() >= 3 && s[0] == "joinedMatches" && s[1] == userId) {
        unit = { UnitKind::JoinedMatch, std::string(s[2]), Join({ s[0], s[1], s[2] }) };
        return true;
    }
    std::string_view matchId;
    if (s.size() >= 3 && s[0] == "messages" && ChannelTeam(s[1], matchId) != 0) {
        unit = { UnitKind::Message, std::string(matchId), Join({ s[0], s[1], s[2] }) };
        return true;
    }
    return false;
}

// Membership is stored in two places, and these two paths let the rule for one side look at the
// other.
std::string MemberPath(const std::string& matchId, std::string_view userId) { return Join({ "matches", matchId, "members", userId }); }
std::string JoinedPath(const std::string& matchId, std::string_view userId) { return Join({ "joinedMatches", userId, matchId }); }

bool ProfileAllowed(const TreeOverlay& overlay, const Unit& unit)
{
    auto before = overlay.Before(unit.path);
    auto after = overlay.After(unit.path);
    if (!ValuesAllowed(before, after, profileFields, maxProfileNode))
        return false;
    // Keeps players from choosing their own type: a new profile may leave it out or set 0, and
    // later it must stay as it was. Removing a profile that has a type is refused too, because the
    // field would then read as null.
    auto typeAfter = Field(after, "type");
    if (before.is_null())
        return IsAbsentOrZero(typeAfter);
    return typeAfter == Field(before, "type");
}

bool MemberAllowed(const TreeOverlay& overlay, const Unit& unit, std::string_view userId)
{
    auto before = overlay.Before(unit.path);
    auto after = overlay.After(unit.path);
    // Removing a member that was never there changes nothing.
    if (before.is_null() && after.is_null())
        return true;
    if (!ValuesAllowed(before, after, memberFields, maxMemberNode))
        return false;
    if (before.is_null()) {
        // Joining: an existing match, a team, no role or deaths of its own choosing,
        // and the joined-matches entry in the same write.
        const auto& team = Field(after, "team");
        // The match must be looked up in the state before the list, since writing a member under
        // "matches/m1" would itself make that node exist afterwards. The joined entry is looked up
        // afterwards, so it can come from the same list.
        return overlay.ExistedBefore("matches/" + unit.matchId) && after.is_object() && (IsNumber(team, 1) || IsNumber(team, 2))
            && IsAbsentOrZero(Field(after, "role")) && IsAbsentOrZero(Field(after, "deaths"))
            && !overlay.After(JoinedPath(unit.matchId, userId)).is_null();
    }
    // While the match runs its members stay in it (leaving and joining again would
    // switch teams and show the other team's chat); the administrator removes them.
    if (after.is_null())
        return overlay.After(JoinedPath(unit.matchId, userId)).is_null() && !IsNumber(overlay.Before("matches/" + unit.matchId + "/statusCode"), runningMatch);
    // The only fields a player may change once joined. A name is accepted on joining but fixed
    // from then on, as are team, role and deaths.
    static const std::set<std::string> playerFields { "longitude", "latitude", "lastUpdate", "status" };
    // Going through both sides catches a field that was removed as well as one that was added; the
    // missing side reads as null and so differs.
    for (const auto* side : { &before, &after })
        for (auto it = side->begin(); it != side->end(); ++it)
            if (!playerFields.contains(it.key()) && Field(before, it.key().c_str()) != Field(after, it.key().c_str()))
                return false;
    return true;
}

// Counterpart of MemberAllowed: each looks at the other's location after the whole list, so a
// player with neither record must create both together, and one with both must remove both
// together.
bool JoinedMatchAllowed(const TreeOverlay& overlay, const Unit& unit, std::string_view userId)
{
    auto before = overlay.Before(unit.path);
    auto after = overlay.After(unit.path);
    // Writing the same value again, or removing an entry that is not there, is no change.
    if (before == after)
        return true;
    if (!after.is_null() && TextSize(after) > maxJoinedEntry)
        return false;
    auto member = overlay.After(MemberPath(unit.matchId, userId));
    if (before.is_null())
        return !member.is_null() && overlay.ExistedBefore("matches/" + unit.matchId);
    if (after.is_null())
        return member.is_null();
    // An existing entry can be removed but not given another value.
    return false;
}

bool MessageAllowed(const TreeOverlay& overlay, const Unit& unit, std::string_view userId)
{
    // Messages can only be added: one that existed before the list can be neither edited nor
    // removed by a player.
    if (overlay.ExistedBefore(unit.path))
        return false;
    auto after = overlay.After(unit.path);
    if (after.is_null())
        return true;
    // Passing null as the earlier state has each listed field in the message checked.
    if (!ValuesAllowed(Json(), after, messageFields, maxMessageNode))
        return false;
    std::string_view matchId;
    int team = ChannelTeam(DatabasePath::Segments(unit.path)[1], matchId);
    const auto& author = Field(after, "userId");
    // The author must be the writer, and the writer's team must match the channel: posting to
    // "m1_A" needs team 1 in match m1. The team is read after the list, so joining and posting can
    // share one list.
    return author.is_string() && author.get_ref<const std::string&>() == userId && IsNumber(overlay.After(MemberPath(unit.matchId, userId) + "/team"), team);
}

// Whether `path` overlaps a location of `pattern`, where "*" stands for any key.
bool OverlapsPattern(std::string_view path, std::initializer_list<std::string_view> pattern)
{
    auto segments = DatabasePath::Segments(path);
    auto it = pattern.begin();
    for (std::size_t i = 0; i < segments.size() && it != pattern.end(); ++i, ++it)
        if (*it != "*" && *it != segments[i])
            return false;
    return true;
}
}

bool AccessRules::IsAdministrator(const Platform::MemoryTree& tree, std::string_view userId)
{
    // The id becomes a segment of the path looked up below, so an empty id or one that KeyError
    // objects to is turned away first.
    if (userId.empty() || !DatabasePath::KeyError(userId).empty())
        return false;
    const auto* type = tree.Find(Join({ "users", userId, "type" }));
    return type && type->IsLeaf() && IsNumber(type->leaf, administratorType);
}

bool AccessRules::MayRead(const Platform::MemoryTree& tree, std::string_view userId, std::string_view path)
{
    if (IsAdministrator(tree, userId))
        return true;
    auto s = DatabasePath::Segments(path);
    // The root contains all the data, including other players' chats, so only an administrator may
    // read it.
    if (s.empty())
        return false;
    if (s[0] == "matches" || s[0] == "users" || s[0] == "zones" || s[0] == "mapCenter")
        return true;
    // The parent alone is refused, since it would show the entries of other users; the path must
    // reach the user's own key.
    if (s[0] == "joinedMatches")
        return s.size() >= 2 && s[1] == userId;
    if (s[0] == "notifs")
        return s.size() >= 3 && s[2] == userId;
    std::string_view matchId;
    if (s[0] == "messages" && s.size() >= 2) {
        int team = ChannelTeam(s[1], matchId);
        const auto* memberTeam = tree.Find(Join({ "matches", matchId, "members", userId, "team" }));
        // Reading "messages/m1_B" needs a stored team of 2 in match m1. The test against 0 refuses
        // names that are not team channels, even for a member whose stored team is 0.
        return team != 0 && memberTeam && memberTeam->IsLeaf() && IsNumber(memberTeam->leaf, team);
    }
    return false;
}

bool AccessRules::MayWrite(const Platform::MemoryTree& tree, std::string_view userId, const Platform::EmbeddedStore::WriteList& writes)
{
    if (IsAdministrator(tree, userId))
        return true;
    std::size_t size = 0;
    // Adds up path lengths and JSON text over the whole list, so splitting a large write into many
    // small ones does not get past the limit.
    for (const auto& write : writes)
        if ((size += write.first.size() + TextSize(write.second)) > maxPlayerWrite)
            return false;
    std::set<Unit> units;
    for (const auto& write : writes) {
        Unit unit;
        // One write outside the player's units refuses the list before any unit is judged.
        if (!UnitOf(write.first, userId, unit))
            return false;
        units.insert(std::move(unit));
    }
    // Built from the whole list rather than write by write, so rules that depend on each other, as
    // in joining a match, see the same final state in whatever order the writes came.
    TreeOverlay overlay(tree, writes);
    for (const auto& unit : units) {
        bool allowed = false;
        switch (unit.kind) {
        case UnitKind::Profile:
            allowed = ProfileAllowed(overlay, unit);
            break;
        case UnitKind::Member:
            allowed = MemberAllowed(overlay, unit, userId);
            break;
        case UnitKind::JoinedMatch:
            allowed = JoinedMatchAllowed(overlay, unit, userId);
            break;
        case UnitKind::Message:
            allowed = MessageAllowed(overlay, unit, userId);
            break;
        }
        if (!allowed)
            return false;
    }
    return true;
}

// Looks at paths and not at values, so it also answers true when a write leaves the type or team
// as it was. Writing a whole member, "matches/m1/members/u1", counts because the team lies inside
// it.
bool AccessRules::MayChangeReadRights(const Platform::EmbeddedStore::WriteList& writes)
{
    for (const auto& write : writes)
        if (OverlapsPattern(write.first, { "users", "*", "type" }) || OverlapsPattern(write.first, { "matches", "*", "members", "*", "team" }))
            return true;
    return false;
}

}
