/*
 * Builds the demonstration in a fixed order, then keeps it moving from a second thread. Start
 * opens the shared store in memory, creates the administrator through a temporary app, opens the
 * simulator's session with the same account, reads the match and signs the console in. Only then
 * does the thread start, running Play until Stop sets the shared flag and joins it. The apps meet
 * in one store because each is given the options from DemoOptions.
 */
#include "app/DemoSession.h"

#include "backend/FirebaseConstants.h"
#include "backend/FirstRunAdministrator.h"
#include "backend/schema/DatabasePaths.h"
#include "backend/schema/DateTimeExtensions.h"
#include "backend/schema/Match.h"
#include "backend/schema/RecordJson.h"
#include "backend/schema/User.h"
#include "platform/backend/Auth.h"
#include "platform/backend/BackendApp.h"
#include "platform/backend/Database.h"
#include "sim/SimAwait.h"

#include <chrono>

namespace ZELK {
namespace {
// Wall-clock seconds since the epoch with the fraction kept, so that ticks 50 ms apart get
// different times.
double Now() { return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count(); }

Platform::BackendOptions DemoOptions()
{
    Platform::BackendOptions options;
    options.databaseURL = "embedded::memory:";
    options.signInPersistence = Platform::SignInPersistence::ProcessOnly;
    return options;
}
}

bool DemoSession::Start(std::ostream& output, std::ostream& errors)
{
    // The store in memory lives as long as an app uses it: the default app opens it
    // now and keeps it for the whole run.
    Platform::BackendApp::Create(DemoOptions())->GetDatabase();
    std::string password;
    std::string error;
    if (!CreateAdministrator(password, error)) {
        errors << "quorvane: the demonstration could not be set up: " << error << "\n";
        return false;
    }
    Sim::SimSessionOptions options;
    options.backend = DemoOptions();
    options.adminEmail = email;
    options.adminPassword = password;
    options.createName = matchName;
    options.players = players;
    // Livelier than a real match, and already under way, so that something
    // happens within seconds.
    options.settings.start = Sim::SimStart::Spread;
    // The rates are per hour: 90 averages one every 40 seconds, and 40 one every 90 seconds.
    options.settings.runShare = 0.45;
    options.settings.playAreaRadius = 180;
    options.settings.woundsPerHour = 90;
    options.settings.chatPerHour = 60;
    options.settings.dronesPerHour = 40;
    // A few phones lose their signal for a while, so that the map shows old positions.
    options.settings.signalLossesPerHour = 4;
    options.settings.minSignalLossSeconds = 45;
    // A lost signal therefore lasts between 45 seconds and nine minutes.
    options.settings.maxSignalLossSeconds = 540;
    _session = Sim::SimSession::Open(options, Now(), error);
    if (!_session) {
        errors << "quorvane: the demonstration could not be set up: " << error << "\n";
        return false;
    }
    auto read = Platform::BackendApp::DefaultInstance()->GetDatabase().GetReference(DatabasePaths::Match(_session->MatchId())).GetValueAsync();
    // The steps are chained so that the first failure leaves its reason in error; the sign-in is
    // not tried when the read failed.
    if (!Sim::Await(read, "reading the demonstration match", error) || !SignInConsole(password, error)) {
        errors << "quorvane: the demonstration could not be set up: " << error << "\n";
        return false;
    }
    _match = std::make_shared<Schema::Match>();
    _match->id = _session->MatchId();
    _match->OverwriteFromDataSnapshot(read.Result());
    output << "Demonstration: a match of " << players << " simulated players on a store in memory (nothing is kept).\n"
           << "  signed in as " << email << ", password " << password << "\n"
           << std::flush;
    // Started last, when _session and _match are set and no failure can follow. A Start that
    // returns false leaves no thread for Stop to join.
    _player = std::thread([this] { Play(); });
    return true;
}

bool DemoSession::CreateAdministrator(std::string& password, std::string& error)
{
    password = FirstRunAdministrator::RandomPassword();
    if (password.empty()) {
        error = "no random password could be made";
        return false;
    }
    // A separate named app does the setup, leaving the default app for SignInConsole. Destroying
    // it later does not lose the account, because the default app already holds the store open.
    auto setup = Platform::BackendApp::Create(DemoOptions(), "demo-setup");
    auto created = setup->GetAuth().CreateUserWithEmailAndPasswordAsync(email, password);
    if (!Sim::Await(created, "creating the demonstration administrator", error))
        return false;
    Schema::User profile;
    profile.name = "Demo Administrator";
    profile.type = Schema::UserType::Admin;
    profile.joinDate = DateTimeExtensions::NowUnixTimeSeconds();
    auto written = setup->GetDatabase().GetReference(DatabasePaths::User(created.Result().userId)).SetRawJsonValueAsync(Schema::ToJsonText(profile));
    // The result is kept instead of returned at once, so that the setup app is destroyed whether
    // or not the profile was written.
    bool done = Sim::Await(written, "writing the administrator's profile", error);
    setup->Destroy();
    return done;
}

bool DemoSession::SignInConsole(const std::string& password, std::string& error)
{
    auto signIn = FirebaseConstants::app()->GetAuth().SignInWithEmailAndPasswordAsync(email, password);
    return Sim::Await(signIn, "signing the console in", error);
}

// Body of the simulator's thread. Each tick is given the current time, not a fixed step, so a slow
// tick does not make the match fall behind the clock. Finish is called here too, after the last
// tick, which keeps both calls on one thread.
void DemoSession::Play()
{
    while (!_stop.load()) {
        _session->Sim().Tick(Now());
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    _session->Sim().Finish(std::chrono::seconds(5));
}

void DemoSession::Stop()
{
    // The flag must be set before the join, or Play would never leave its loop. The wait covers
    // the current tick, its sleep and Finish. A second call, such as the destructor's after
    // ConsoleApp's, finds nothing to join.
    _stop = true;
    if (_player.joinable())
        _player.join();
}

}
