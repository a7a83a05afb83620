// The handler's connection to the tree and the live match service.
#include "backend/FirebaseDatabaseHandler.h"

#include "backend/DatabaseContinuation.h"
#include "backend/FirebaseConstants.h"
#include "backend/schema/DatabasePaths.h"
#include "platform/backend/BackendApp.h"
#include "platform/backend/Database.h"
#include "platform/core/Log.h"

namespace ZELK {

// The record exists from the start, so StartService has one to hand to GetMatch and screens can
// take their reference before any service runs.
FirebaseDatabaseHandler::FirebaseDatabaseHandler()
    : currentMatch(std::make_shared<Schema::Match>())
{
}

void FirebaseDatabaseHandler::OnFirstFrame()
{
    Platform::Log::Info("Initializing Firebase Database");
    DefaultInstance = Platform::BackendApp::DefaultInstance();
}

void FirebaseDatabaseHandler::OnDestroyed()
{
    // Once the handler is gone nobody could remove the service's listener any more.
    if (MatchUpdateUnsubscribe)
        MatchUpdateUnsubscribe();
}

Platform::DatabaseReference FirebaseDatabaseHandler::dbRef()
{
    // The first call may also create the app through FirebaseConstants; later calls copy the
    // stored reference.
    if (!_dbRef)
        _dbRef = FirebaseConstants::app()->GetDatabase().RootReference();
    return *_dbRef;
}

void FirebaseDatabaseHandler::Update(Platform::DatabaseUpdate updates, Callback onComplete, Callback onError)
{
    DatabaseContinuation::Write(dbRef().UpdateChildrenAsync(std::move(updates)), std::move(onComplete), std::move(onError));
}

void FirebaseDatabaseHandler::StartService(const std::string& matchId)
{
    Platform::Log::Info("starting service for " + matchId);
    currentMatchId = matchId;
    // A change may be delivered after the handler is gone, so the listener tests this reference
    // before it touches the handler.
    Platform::Ref<FirebaseDatabaseHandler> self(this);
    // Passing currentMatch makes GetMatch fill that very object. With a null record it would make
    // a new one, and the references held by screens would stop following the match.
    MatchUpdateUnsubscribe = GetMatch(
        matchId,
        [self](const std::shared_ptr<Schema::Match>& match) {
            if (self)
                self->OnMatchUpdate(match);
        },
        currentMatch);
}

void FirebaseDatabaseHandler::StopService()
{
    Platform::Log::Info("stopping service for " + currentMatchId);
    if (MatchUpdateUnsubscribe)
        MatchUpdateUnsubscribe();
}

void FirebaseDatabaseHandler::OnMatchUpdate(const std::shared_ptr<Schema::Match>& match)
{
    // GetMatch hands back the record it was given, so during the service this assigns the object
    // that is already there.
    currentMatch = match;
    if (!onMatchUpdate.Empty())
        onMatchUpdate.Raise(*match);
}

FirebaseDatabaseHandler::Unsubscribe FirebaseDatabaseHandler::GetMatch(
    const std::string& matchId, MatchCallback onValueChanged, std::shared_ptr<Schema::Match> match)
{
    Platform::DatabaseReference reference = dbRef().Child(DatabasePaths::Match(matchId));
    // The pointer sits in a shared slot because the listener's captures are const: a record made
    // on the first event has to be stored outside the lambda for the next event to find it.
    auto record = std::make_shared<std::shared_ptr<Schema::Match>>(std::move(match));
    auto handler = Platform::MakeValueChangedHandler(
        [record, matchId, onValueChanged = std::move(onValueChanged)](const Platform::ValueChangedEvent& event) {
            // On an error the record keeps its last values and the caller is not told; only the
            // log shows it.
            if (event.HasError()) {
                Platform::Log::Error(event.error->message);
                return;
            }
            // Without a callback the record is not updated either.
            if (!onValueChanged)
                return;
            if (!*record)
                *record = std::make_shared<Schema::Match>();
            (*record)->id = matchId;
            (*record)->OverwriteFromDataSnapshot(event.snapshot);
            onValueChanged(*record);
        });
    reference.AddValueListener(handler);
    // Holds the same handler object that was added, because removal has to name that one and not
    // an equal copy.
    return [reference, handler] { reference.RemoveValueListener(handler); };
}

}
