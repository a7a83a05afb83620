#pragma once
// The backend client library: backend apps, the identity service and the realtime
// JSON tree, over one of two transports (the in-process embedded store, or REST
// with server-sent events), chosen by the app's database address.
//
// Rules:
// - Everything is asynchronous. Operations return a Platform::Task that completes on
//   the library's own threads; the main thread polls it (AsyncHelper) and never
//   waits on it.
// - Listener events and the auth state-changed event are delivered on the main
//   thread through MainThreadQueue::Main(); the frame loop drains it. Handlers are
//   shared pointers so that the same handler can be removed again by identity.
// - Failures are values: TaskError { code, message } for tasks, DatabaseError for
//   listeners. Nothing in the library throws to its caller.
//
// Use:
//
//     auto app = Platform::BackendApp::Create(Platform::BackendApp::DefaultInstance()->Options(), "Quorvane");
//     Platform::Auth& auth = app->GetAuth();
//     auth.AddStateChangedListener([](Platform::Auth& sender) { ... sender.CurrentUser() ... });
//     Platform::Task<Platform::AuthUser> signIn = auth.SignInWithCredentialAsync(
//         Platform::EmailCredential::Create(email, password));
//
//     Platform::DatabaseReference root = app->GetDatabase().RootReference();
//     Platform::DatabaseReference zone = root.Child("matches").Child(matchId).Child("zones").Push();
//     Platform::Task<> write = zone.SetRawJsonValueAsync(zoneJson);
//     root.UpdateChildrenAsync({ { "matches/" + matchId + "/statusCode", 1 },
//                                { "matches/" + matchId + "/livesA", startLives } });
//
//     auto handler = Platform::MakeValueChangedHandler([](const Platform::ValueChangedEvent& event) {
//         if (event.HasError()) { ... event.error->message ... return; }
//         ... event.snapshot ...
//     });
//     root.Child("matches/" + matchId).AddValueListener(handler);
//     root.Child("matches/" + matchId).RemoveValueListener(handler);
//
//     root.Child(channel).OrderByKey().LimitToLast(10).AddChildAddedListener(onAdded);
//     root.Child(channel).OrderByKey().EndAt(oldestKey).LimitToLast(limit + 1).GetValueAsync();
//     root.Child("matches").OrderByChild("statusCode").EqualTo(1).GetValueAsync();
#include "platform/backend/Auth.h"
#include "platform/backend/AuthErrors.h"
#include "platform/backend/AuthUser.h"
#include "platform/backend/BackendApp.h"
#include "platform/backend/BackendOptions.h"
#include "platform/backend/ChildAddedEvent.h"
#include "platform/backend/DataSnapshot.h"
#include "platform/backend/Database.h"
#include "platform/backend/DatabaseError.h"
#include "platform/backend/DatabaseReference.h"
#include "platform/backend/DatabaseValue.h"
#include "platform/backend/EmailCredential.h"
#include "platform/backend/ListenerRegistration.h"
#include "platform/backend/Query.h"
#include "platform/backend/ValueChangedEvent.h"
