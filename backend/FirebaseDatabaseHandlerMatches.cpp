// The handler's operations on matches and their members.
#include "backend/DatabaseContinuation.h"
#include "backend/FirebaseDatabaseHandler.h"
#include "backend/JoinedMatchesRead.h"
#include "backend/schema/DatabasePaths.h"
#include "backend/schema/DateTimeExtensions.h"
#include "backend/schema/RecordJson.h"

#include <nlohmann/json.hpp>

namespace ZELK {

namespace {

using Platform::DatabaseValue;

// The node's key serves as both the map key and the record's id. A snapshot without children gives
// an empty map.
Schema::RecordMap<Schema::Match> MatchesFromSnapshot(const Platform::DataSnapshot& snapshot)
{
    Schema::RecordMap<Schema::Match> matches;
    auto children = snapshot.Children();
    matches.Reserve(children.size());
    for (const auto& child : children) {
        Schema::Match match;
        match.id = child.Key();
        match.OverwriteFromDataSnapshot(child);
        matches.Append(child.Key(), std::move(match));
    }
    return matches;
}

// Enums and counts are stored as 32-bit numbers. The status filter in GetOngoingMatchesOnce uses
// the same conversion as StartMatch and SetMatchStatus, so the compared and the written values
// have one form.
DatabaseValue Integer(auto value) { return DatabaseValue(static_cast<std::int32_t>(value)); }

}

void FirebaseDatabaseHandler::GetMatchOnce(const std::string& matchId, ResultCallback<Schema::Match> onComplete, Callback onError)
{
    // The converter runs after this method has returned, so it holds its own copy of matchId; a
    // reference to the parameter could dangle by then.
    DatabaseContinuation::Read<Schema::Match>(dbRef().Child(DatabasePaths::Match(matchId)).GetValueAsync(), std::move(onComplete),
        std::move(onError), [matchId](const Platform::DataSnapshot& snapshot) {
            Schema::Match match;
            match.id = matchId;
            match.OverwriteFromDataSnapshot(snapshot);
            return match;
        });
}

// Shared by the full and the filtered read, which differ only in the query they pass.
void FirebaseDatabaseHandler::ReadMatches(const Platform::Query& query, ResultCallback<Schema::RecordMap<Schema::Match>> onComplete, Callback onError)
{
    DatabaseContinuation::Read<Schema::RecordMap<Schema::Match>>(
        query.GetValueAsync(), std::move(onComplete), std::move(onError), MatchesFromSnapshot);
}

void FirebaseDatabaseHandler::GetMatchesOnce(ResultCallback<Schema::RecordMap<Schema::Match>> onComplete, Callback onError)
{
    ReadMatches(dbRef().Child(DatabasePaths::Matches()), std::move(onComplete), std::move(onError));
}

void FirebaseDatabaseHandler::GetOngoingMatchesOnce(ResultCallback<Schema::RecordMap<Schema::Match>> onComplete, Callback onError)
{
    // The filter is part of the query, so the other matches are not handed to MatchesFromSnapshot
    // at all.
    auto query = dbRef().Child(DatabasePaths::Matches()).OrderByChild("statusCode").EqualTo(Integer(Schema::MatchStatus::OnGoing));
    ReadMatches(query, std::move(onComplete), std::move(onError));
}

// Works in two stages: one read of the user's joined-match entries, of which only the keys are
// used, then one GetMatchOnce for each key. Entries m1 and m2 thus lead to three reads in all.
// JoinedMatchesRead gathers the results of the second stage.
void FirebaseDatabaseHandler::GetJoinedMatches(const std::string& userId, ResultCallback<Schema::RecordMap<Schema::Match>> onComplete, Callback onError)
{
    Platform::Ref<FirebaseDatabaseHandler> self(this);
    AsyncHelper::RunAsyncTask<Platform::DataSnapshot>(dbRef().Child(DatabasePaths::JoinedMatches(userId)).GetValueAsync(),
        [self, onComplete = std::move(onComplete), onError = std::move(onError)](Platform::Task<Platform::DataSnapshot> task) {
            // Only a failure of this first read reaches onError; a failure of a single match goes
            // to that read's onFailed.
            if (task.IsFaulted()) {
                SafeInvoke(onError);
                return;
            }
            // The second stage needs the handler for its reads. If it is gone by now, the
            // operation ends here without calling either callback.
            if (!onComplete || !self)
                return;
            std::vector<std::string> matchIds;
            // A cancelled task is neither faulted nor successful. It leaves the list empty and
            // continues as if the user had joined no match.
            if (task.IsCompletedSuccessfully()) {
                for (const auto& child : task.Result().Children())
                    matchIds.push_back(child.Key());
            }
            JoinedMatchesRead::Run(
                matchIds,
                [self](const std::string& matchId, std::function<void(Schema::Match)> onRead, std::function<void()> onFailed) {
                    // The handler can also disappear between the two stages. Reporting a failure
                    // gives the read an end, where a silent return would leave it open.
                    if (self)
                        self->GetMatchOnce(matchId, std::move(onRead), std::move(onFailed));
                    else
                        onFailed();
                },
                onComplete);
        });
}

void FirebaseDatabaseHandler::GetMatchName(const std::string& matchId, ResultCallback<std::string> onComplete, Callback onError)
{
    // Reads the one field, so the members, zones and waypoints of the match are not loaded just to
    // show its name.
    DatabaseContinuation::Read<std::string>(dbRef().Child(DatabasePaths::MatchField(matchId, "name")).GetValueAsync(), std::move(onComplete),
        std::move(onError), [](const Platform::DataSnapshot& snapshot) {
            const Platform::Json* value = snapshot.Value();
            if (!value)
                return std::string();
            // A name stored as something other than text is returned as its raw JSON: the number 7
            // gives the text 7 and not an error.
            return value->is_string() ? value->get<std::string>() : snapshot.GetRawJsonValue();
        });
}

Schema::Match FirebaseDatabaseHandler::CreateNewMatch(const std::string& name, Callback onComplete, Callback onError)
{
    Schema::Match match;
    match.name = name;
    Platform::DatabaseReference reference = dbRef().Child(DatabasePaths::Matches()).Push();
    // The whole record is stored, so every field except the name starts with the default of
    // Schema::Match. The key stays in the reference; a caller who needs it has to read the matches
    // again.
    DatabaseContinuation::Write(reference.SetRawJsonValueAsync(Schema::ToJsonText(match)), std::move(onComplete), std::move(onError));
    return match;
}

// The path ends at the single field, so the member's other fields stay as they are. SetTeam,
// SetDeaths and SetStatus work the same way.
void FirebaseDatabaseHandler::SetRole(const std::string& matchId, const std::string& userId, Schema::Role role, Callback onComplete, Callback onError)
{
    Update({ { DatabasePaths::MemberField(matchId, userId, "role"), Integer(role) } }, std::move(onComplete), std::move(onError));
}

void FirebaseDatabaseHandler::SetTeam(const std::string& matchId, const std::string& userId, Schema::Team team, Callback onComplete, Callback onError)
{
    Update({ { DatabasePaths::MemberField(matchId, userId, "team"), Integer(team) } }, std::move(onComplete), std::move(onError));
}

void FirebaseDatabaseHandler::SetDeaths(const std::string& matchId, const std::string& userId, std::int32_t deaths, Callback onComplete, Callback onError)
{
    Update({ { DatabasePaths::MemberField(matchId, userId, "deaths"), Integer(deaths) } }, std::move(onComplete), std::move(onError));
}

void FirebaseDatabaseHandler::SetStatus(const std::string& matchId, const std::string& userId, Schema::Status status, Callback onComplete, Callback onError)
{
    Update({ { DatabasePaths::MemberField(matchId, userId, "status"), Integer(status) } }, std::move(onComplete), std::move(onError));
}

void FirebaseDatabaseHandler::RemoveUserFromMatch(const std::string& matchId, const std::string& userId, Callback onComplete, Callback onError)
{
    // A null value in an update deletes the node at its path. Both entries go together because
    // GetJoinedMatches follows the user's entry: if that one stayed, it would go on reading a
    // match the user has left.
    Update({ { DatabasePaths::Member(matchId, userId), DatabaseValue::Null() }, { DatabasePaths::JoinedMatch(userId, matchId), DatabaseValue::Null() } },
        std::move(onComplete), std::move(onError));
}

void FirebaseDatabaseHandler::StartMatch(const std::string& matchId, std::int32_t startLives, Callback onComplete, Callback onError)
{
    // Status and lives travel in one update, so a listener does not see the match as ongoing with
    // the lives of an earlier round. With startLives 20, livesA and livesB both become 20; the
    // startingLives setting is not touched.
    Update({ { DatabasePaths::MatchField(matchId, "statusCode"), Integer(Schema::MatchStatus::OnGoing) },
               { DatabasePaths::MatchField(matchId, "livesA"), Integer(startLives) },
               { DatabasePaths::MatchField(matchId, "livesB"), Integer(startLives) } },
        std::move(onComplete), std::move(onError));
}

// Changes the status alone. Setting OnGoing here keeps the current lives, whereas StartMatch
// resets them.
void FirebaseDatabaseHandler::SetMatchStatus(const std::string& matchId, Schema::MatchStatus status, Callback onComplete, Callback onError)
{
    Update({ { DatabasePaths::MatchField(matchId, "statusCode"), Integer(status) } }, std::move(onComplete), std::move(onError));
}

void FirebaseDatabaseHandler::UpdateMatchSettings(const std::string& matchId, const Schema::Match& match, Callback onComplete, Callback onError)
{
    // Captures by reference, which holds because the lambda is used only while the list below is
    // built.
    auto field = [&](std::string_view key) { return DatabasePaths::MatchField(matchId, key); };
    // Status, lives and members are left out on purpose of the list: the passed record may be
    // older than the database, and writing them from it would undo changes made during play. The
    // map centre skips Integer, which would cut a latitude of 52.37 to 52.
    Update({ { field("name"), DatabaseValue(match.name) },
               { field("startingLives"), Integer(match.startingLives) },
               { field("maxHeals"), Integer(match.maxHeals) },
               { field("healDistance"), Integer(match.healDistance) },
               { field("healTime"), Integer(match.healTime) },
               { field("droneTime"), Integer(match.droneTime) },
               { field("mapCenterLat"), DatabaseValue(match.mapCenterLat) },
               { field("mapCenterLong"), DatabaseValue(match.mapCenterLong) },
               { field("captureLeadTime"), Integer(match.captureLeadTime) } },
        std::move(onComplete), std::move(onError));
}

namespace {

// Only appends and sends nothing, so that UpdateLocation can put the member's position into the
// same write as the profile's.
void AppendMemberPosition(Platform::DatabaseUpdate& updates, const std::string& userId, const std::string& matchId, float longitude, float latitude)
{
    updates.emplace_back(DatabasePaths::MemberField(matchId, userId, "longitude"), DatabaseValue(longitude));
    updates.emplace_back(DatabasePaths::MemberField(matchId, userId, "latitude"), DatabaseValue(latitude));
    // Passed without Integer, so the time is not narrowed to 32 bits here.
    updates.emplace_back(DatabasePaths::MemberField(matchId, userId, "lastUpdate"), DatabaseValue(DateTimeExtensions::NowUnixTimeSeconds()));
}

}

void FirebaseDatabaseHandler::UpdateLocationInMatch(const std::string& userId, const std::string& matchId, float longitude, float latitude)
{
    Platform::DatabaseUpdate updates;
    AppendMemberPosition(updates, userId, matchId, longitude, latitude);
    dbRef().UpdateChildrenAsync(std::move(updates));
}

void FirebaseDatabaseHandler::UpdateLocation(const std::string& userId, float longitude, float latitude, const std::string& matchId)
{
    // The profile's position is written in either case. An empty matchId sends these two paths;
    // with a match the three member paths join them, five in one update, so profile and member do
    // not drift apart.
    Platform::DatabaseUpdate updates {
        { DatabasePaths::UserField(userId, "longitude"), DatabaseValue(longitude) },
        { DatabasePaths::UserField(userId, "latitude"), DatabaseValue(latitude) },
    };
    if (!matchId.empty())
        AppendMemberPosition(updates, userId, matchId, longitude, latitude);
    dbRef().UpdateChildrenAsync(std::move(updates));
}

}
