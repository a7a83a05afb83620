/*
 * Turns a head count into signed-up members of a match, in batches whose requests start together
 * and are awaited before the next batch begins. SignUpBatch must run before JoinBatch, which reads
 * the user ids and apps just appended to the shared result, where players[i] and apps[i] belong
 * together. Roles go out in one final update through the services' app, once all players have
 * joined. A failed batch ends the run and returns what was gathered so far.
 */
#include "sim/SimRoster.h"

#include "backend/schema/DatabasePaths.h"
#include "backend/schema/RecordJson.h"
#include "backend/schema/User.h"
#include "platform/backend/Auth.h"
#include "platform/backend/Database.h"
#include "sim/SimAwait.h"

#include <sodium.h>

#include <algorithm>
#include <cstdio>

namespace ZELK::Sim {
namespace {
// Accounts are made a few at a time: the identity service hashes every password
// with a memory-hard function.
constexpr std::size_t batchSize = 8;

// Gives two hex digits per byte, high half first, so 4 bytes make an 8-character run tag and 12
// bytes a 24-character password. Needs the sodium_init that Join performs.
std::string RandomText(std::size_t bytes)
{
    std::vector<unsigned char> random(bytes);
    randombytes_buf(random.data(), random.size());
    static constexpr char hex[] = "0123456789abcdef";
    std::string text;
    for (unsigned char c : random) {
        text += hex[c >> 4];
        text += hex[c & 15];
    }
    return text;
}

std::string PlayerName(std::size_t index)
{
    char name[32];
    std::snprintf(name, sizeof name, "Player %02zu", index + 1);
    return name;
}
}

// Uses no random numbers, so a given index has the same part in every run. Index 17 is on team B
// at place 8 of its team and leads a squad; places 1, 5 and 9 are medics, and places that match no
// test stay Private.
SimPlayer SimRoster::Plan(std::size_t index)
{
    SimPlayer player;
    player.name = PlayerName(index);
    player.team = index % 2 == 0 ? Schema::Team::A : Schema::Team::B;
    std::size_t inTeam = index / 2;
    // Tested first because 0 is also a multiple of 8 and would otherwise become a squad leader.
    if (inTeam == 0)
        player.role = Schema::Role::Commander;
    else if (inTeam % 8 == 0)
        player.role = Schema::Role::SquadLeader;
    else if (inTeam % 4 == 1)
        player.role = Schema::Role::Medic;
    return player;
}

SimRosterResult SimRoster::Join(const Platform::BackendOptions& options, const std::string& matchId, std::size_t count,
    const std::shared_ptr<Platform::BackendApp>& services, std::int64_t now, std::string& error, std::ostream* progress)
{
    SimRosterResult result;
    // Returns 1 when the library was already started, so only a negative value is a failure.
    if (sodium_init() < 0) {
        error = "the random number source could not be started";
        return result;
    }
    // Shared by the app names and addresses of one run, which keeps "player1" of this run apart
    // from "player1" of another.
    std::string runTag = RandomText(4);
    for (std::size_t first = 0; first < count; first += batchSize) {
        std::size_t last = std::min(count, first + batchSize);
        if (!SignUpBatch(options, runTag, first, last, result, error) || !JoinBatch(matchId, first, last, now, result, error))
            return result;
        // Batches of 8 end exactly on multiples of 200; a batch size that does not divide 200
        // could pass over some of these lines.
        if (progress && (last % 200 == 0 || last == count))
            *progress << "quorvane-sim: " << last << " of " << count << " players joined" << std::endl;
    }
    AssignRoles(matchId, result, services, error);
    return result;
}

bool SimRoster::SignUpBatch(const Platform::BackendOptions& options, const std::string& runTag, std::size_t first, std::size_t last,
    SimRosterResult& result, std::string& error)
{
    Platform::BackendOptions playerOptions = options;
    playerOptions.signInPersistence = Platform::SignInPersistence::ProcessOnly;
    std::vector<Platform::Task<Platform::AuthUser>> signUps;
    for (std::size_t i = first; i < last; ++i) {
        auto app = Platform::BackendApp::Create(playerOptions, "sim-" + runTag + "-" + std::to_string(i));
        std::string email = "player" + std::to_string(i + 1) + "." + runTag + "@sim.quorvane.local";
        signUps.push_back(app->GetAuth().CreateUserWithEmailAndPasswordAsync(email, RandomText(12)));
        // The app is kept before its sign-up is known to have worked, so after a failure apps can
        // be longer than players.
        result.apps.push_back(std::move(app));
    }
    for (std::size_t i = first; i < last; ++i) {
        // signUps starts again at 0 in each batch while i counts over the whole roster: in the
        // second batch, player 8 is signUps[0].
        const auto& signUp = signUps[i - first];
        if (!Await(signUp, "signing up " + PlayerName(i), error))
            return false;
        SimPlayer player = Plan(i);
        player.userId = signUp.Result().userId;
        result.players.push_back(std::move(player));
    }
    return true;
}

bool SimRoster::JoinBatch(const std::string& matchId, std::size_t first, std::size_t last, std::int64_t now, SimRosterResult& result,
    std::string& error)
{
    std::vector<Platform::Task<>> writes;
    for (std::size_t i = first; i < last; ++i) {
        const SimPlayer& player = result.players[i];
        Platform::DatabaseReference root = result.apps[i]->GetDatabase().RootReference();
        Schema::User profile;
        profile.name = player.name;
        profile.type = Schema::UserType::User;
        profile.joinDate = now;
        writes.push_back(root.Child(DatabasePaths::User(player.userId)).SetRawJsonValueAsync(Schema::ToJsonText(profile)));
        auto field = [&](const char* name) { return DatabasePaths::MemberField(matchId, player.userId, name); };
        // Everyone joins as Private, even a planned commander; the planned role stays in SimPlayer
        // until AssignRoles writes it. The write goes through the player's own app.
        writes.push_back(root.UpdateChildrenAsync({
            { field("role"), Platform::DatabaseValue(static_cast<std::int32_t>(Schema::Role::Private)) },
            { field("team"), Platform::DatabaseValue(static_cast<std::int32_t>(player.team)) },
            { field("lastUpdate"), Platform::DatabaseValue(now) },
            { field("deaths"), Platform::DatabaseValue(std::int32_t { 0 }) },
            { field("status"), Platform::DatabaseValue(static_cast<std::int32_t>(Schema::Status::Alive)) },
            { DatabasePaths::JoinedMatch(player.userId, matchId), Platform::DatabaseValue(true) },
        }));
    }
    for (const auto& write : writes)
        if (!Await(write, "joining the match", error))
            return false;
    return true;
}

bool SimRoster::AssignRoles(const std::string& matchId, const SimRosterResult& result, const std::shared_ptr<Platform::BackendApp>& services,
    std::string& error)
{
    Platform::DatabaseUpdate roles;
    for (const auto& player : result.players)
        if (player.role != Schema::Role::Private)
            roles.emplace_back(DatabasePaths::MemberField(matchId, player.userId, "role"), Platform::DatabaseValue(static_cast<std::int32_t>(player.role)));
    // Place 0 of a team is a commander, so this happens only for an empty roster.
    if (roles.empty())
        return true;
    return Await(services->GetDatabase().RootReference().UpdateChildrenAsync(std::move(roles)), "handing out the roles", error);
}

}
