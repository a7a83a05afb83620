// The handler's operations on zones, zone templates, waypoints, user profiles and
// the map centre.
#include "backend/DatabaseContinuation.h"
#include "backend/FirebaseDatabaseHandler.h"
#include "backend/schema/DatabasePaths.h"
#include "backend/schema/DateTimeExtensions.h"
#include "backend/schema/MapCoordinates.h"
#include "backend/schema/RecordJson.h"
#include "platform/core/Log.h"
#include "platform/core/UpdateTrace.h"

namespace ZELK {

namespace {

// One entry per child that holds a record, in the snapshot's order; the map key is
// the id.
template <class Record>
Schema::RecordMap<Record> RecordsFromSnapshot(const Platform::DataSnapshot& snapshot)
{
    // The ids inside the records are not filled in here; a caller that needs one takes it from the
    // map key.
    Schema::RecordMap<Record> records;
    auto children = snapshot.Children();
    records.Reserve(children.size());
    for (const auto& child : children) {
        // A child that cannot be read as a record is left out instead of failing the whole read,
        // so the map may be smaller than the number of children reserved for.
        if (auto record = Schema::FromSnapshot<Record>(child))
            records.Append(child.Key(), std::move(*record));
    }
    return records;
}

// Gives an empty text when there is no record; both UpdateZone overloads rely on this to remove
// the node.
template <class Record>
std::string JsonTextOrNothing(const std::optional<Record>& record)
{
    return record ? Schema::ToJsonText(*record) : std::string();
}

}

void FirebaseDatabaseHandler::GetZonesOnce(
    const std::string& matchId, ResultCallback<Schema::RecordMap<Schema::Match::MatchZone>> onComplete, Callback onError)
{
    DatabaseContinuation::Read<Schema::RecordMap<Schema::Match::MatchZone>>(dbRef().Child(DatabasePaths::MatchZones(matchId)).GetValueAsync(),
        std::move(onComplete), std::move(onError), RecordsFromSnapshot<Schema::Match::MatchZone>);
}

// Only the name is set; the other fields are stored with the defaults of a new MatchZone. The
// pushed key is not handed back, so a caller that needs the new zone's id has to read the zones
// again or listen to the match.
void FirebaseDatabaseHandler::CreateZone(const std::string& matchId, const std::string& name, Callback onComplete, Callback onError)
{
    Schema::Match::MatchZone zone;
    zone.name = name;
    Platform::DatabaseReference reference = dbRef().Child(DatabasePaths::MatchZones(matchId)).Push();
    DatabaseContinuation::Write(reference.SetRawJsonValueAsync(Schema::ToJsonText(zone)), std::move(onComplete), std::move(onError));
}

// The whole node is replaced, including any capture state in it that is newer than the given
// record. For an edit that must leave that state alone, use UpdateZoneSettings.
void FirebaseDatabaseHandler::UpdateZone(const std::string& matchId, const std::string& zoneId,
    const std::optional<Schema::Match::MatchZone>& zone, Callback onComplete, Callback onError)
{
    std::string text = JsonTextOrNothing(zone);
    Platform::Log::Info(text);
    DatabaseContinuation::Write(dbRef().Child(DatabasePaths::MatchZone(matchId, zoneId)).SetRawJsonValueAsync(text), std::move(onComplete),
        std::move(onError));
}

void FirebaseDatabaseHandler::UpdateZoneSettings(const std::string& matchId, const std::string& zoneId,
    const Schema::Match::MatchZone& zone, Callback onComplete, Callback onError)
{
    // The node path ends in a slash so that each field name can be appended directly. Every entry
    // addresses one field, and fields not named here keep their stored value. A new editable field
    // therefore has to be added to this list, or its edits are not stored.
    std::string node = DatabasePaths::MatchZone(matchId, zoneId) + "/";
    Update({ { node + "name", Platform::DatabaseValue(zone.name) },
               { node + "longitude", Platform::DatabaseValue(zone.longitude) },
               { node + "latitude", Platform::DatabaseValue(zone.latitude) },
               { node + "type", Platform::DatabaseValue(static_cast<std::int32_t>(zone.type)) },
               { node + "captureTime", Platform::DatabaseValue(zone.captureTime) },
               { node + "radius", Platform::DatabaseValue(zone.radius) } },
        std::move(onComplete), std::move(onError));
}

// The overloads without a match id work on the templates' own node; changing a template here does
// not touch the zones of any match.
void FirebaseDatabaseHandler::GetZonesOnce(ResultCallback<Schema::RecordMap<Schema::Zone>> onComplete, Callback onError)
{
    DatabaseContinuation::Read<Schema::RecordMap<Schema::Zone>>(dbRef().Child(DatabasePaths::ZoneTemplates()).GetValueAsync(),
        std::move(onComplete), std::move(onError), RecordsFromSnapshot<Schema::Zone>);
}

void FirebaseDatabaseHandler::CreateZone(const std::string& name, Callback onComplete, Callback onError)
{
    Schema::Zone zone;
    zone.name = name;
    Platform::DatabaseReference reference = dbRef().Child(DatabasePaths::ZoneTemplates()).Push();
    DatabaseContinuation::Write(reference.SetRawJsonValueAsync(Schema::ToJsonText(zone)), std::move(onComplete), std::move(onError));
}

// As with match zones, the record replaces the whole node, so the caller passes a complete
// template and not just the changed fields.
void FirebaseDatabaseHandler::UpdateZone(const std::string& zoneId, const std::optional<Schema::Zone>& zone, Callback onComplete, Callback onError)
{
    std::string text = JsonTextOrNothing(zone);
    Platform::Log::Info(text);
    DatabaseContinuation::Write(
        dbRef().Child(DatabasePaths::ZoneTemplate(zoneId)).SetRawJsonValueAsync(text), std::move(onComplete), std::move(onError));
}

void FirebaseDatabaseHandler::CreateOrUpdateWaypoint(
    const std::string& matchId, Schema::Match::MatchWaypoint& waypoint, Callback onComplete, Callback onError)
{
    // The text is made before a new key is assigned, so a key given below is not part of the
    // stored text; it is found in the path.
    std::string text = Schema::ToJsonText(waypoint);
    // The id is set in the caller's record before the write ends. If the write fails, a second
    // call with the same record goes to the same path and does not create another waypoint.
    if (waypoint.id.empty())
        waypoint.id = dbRef().Child(DatabasePaths::Waypoints(matchId)).Push().Key();
    DatabaseContinuation::Write(dbRef().Child(DatabasePaths::Waypoint(matchId, waypoint.id)).SetRawJsonValueAsync(text),
        std::move(onComplete), std::move(onError));
}

void FirebaseDatabaseHandler::DeleteWaypoint(const std::string& matchId, const std::string& waypointId, Callback onComplete, Callback onError)
{
    DatabaseContinuation::Write(
        dbRef().Child(DatabasePaths::Waypoint(matchId, waypointId)).RemoveValueAsync(), std::move(onComplete), std::move(onError));
}

// A missing profile is a successful read: onComplete receives an empty optional, and onError is
// left for a failed task. Each call is reported to the update trace before the read starts.
void FirebaseDatabaseHandler::GetUserOnce(const std::string& userId, ResultCallback<std::optional<Schema::User>> onComplete, Callback onError)
{
    Platform::UpdateTrace::ProfileRead(userId);
    DatabaseContinuation::Read<std::optional<Schema::User>>(dbRef().Child(DatabasePaths::User(userId)).GetValueAsync(), std::move(onComplete),
        std::move(onError), [](const Platform::DataSnapshot& snapshot) { return Schema::FromSnapshot<Schema::User>(snapshot); });
}

void FirebaseDatabaseHandler::SetCurrentUser(std::optional<Schema::User> user)
{
    // The record is replaced before the event is raised, so subscribers that call currentUser see
    // the new one. Setting no user raises the event as well.
    _currentUser = std::move(user);
    onCurrentUserChange.Raise();
}

void FirebaseDatabaseHandler::RenameCurrentUser(const std::string& userId, const std::string& name, Callback onComplete, Callback onError)
{
    Platform::Ref<FirebaseDatabaseHandler> self(this);
    // Runs only after the write has succeeded, so a failed rename leaves the local record as it
    // was. The handler may be gone or the current user unset by then; in that case only the local
    // change and the event are skipped, and onComplete is still called.
    auto renamed = [self, name, onComplete = std::move(onComplete)] {
        if (self && self->_currentUser) {
            self->_currentUser->name = name;
            onCurrentUserChange.Raise();
        }
        SafeInvoke(onComplete);
    };
    // Writes the name field by its own path, so the rest of the profile stays as stored.
    Update({ { DatabasePaths::UserField(userId, "name"), Platform::DatabaseValue(name) } }, std::move(renamed), std::move(onError));
}

Schema::User FirebaseDatabaseHandler::CreateNewUser(const std::string& userId)
{
    Schema::User user;
    user.joinDate = DateTimeExtensions::NowUnixTimeSeconds();
    std::string text = Schema::ToJsonText(user);
    Platform::Log::Info(text);
    // The returned task is dropped, so the caller gets the record at once and is not told whether
    // it was stored.
    dbRef().Child(DatabasePaths::User(userId)).SetRawJsonValueAsync(text);
    return user;
}

void FirebaseDatabaseHandler::GetMapCenter(std::function<void(float longitude, float latitude)> onComplete, Callback onError)
{
    AsyncHelper::RunAsyncTask<Platform::DataSnapshot>(dbRef().Child(DatabasePaths::MapCenter()).GetValueAsync(),
        [onComplete = std::move(onComplete), onError = std::move(onError)](Platform::Task<Platform::DataSnapshot> task) {
            // A fault ends here with onError. A task that ended without a fault but also without
            // success, such as a cancelled one, goes on and reports the default centre.
            if (task.IsFaulted()) {
                Platform::Log::Error("Error");
                SafeInvoke(onError);
                return;
            }
            if (!onComplete)
                return;
            Schema::MapCoordinates centre;
            // Result is read only after success; otherwise, or when the node holds no coordinates,
            // the centre keeps its default values.
            if (task.IsCompletedSuccessfully())
                centre = Schema::FromSnapshot<Schema::MapCoordinates>(task.Result()).value_or(Schema::MapCoordinates {});
            onComplete(centre.longitude, centre.latitude);
        });
}

}
