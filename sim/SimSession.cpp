/*
 * Builds a session in a fixed order, because each step feeds the next: the administrator's app
 * creates or loads the match, the match id lets the players join, and the joined players go into
 * the rules. The apps then move into the Simulation, which keeps them for its ticks. Each checked
 * failure returns null before a session object exists, so the caller gets a complete session or
 * none.
 */
#include "sim/SimSession.h"

#include "sim/SimAwait.h"
#include "sim/SimMatchSetup.h"
#include "sim/SimRoster.h"

#include "platform/backend/Auth.h"
#include "platform/backend/Database.h"

#include <atomic>
#include <chrono>
#include <cmath>

namespace ZELK::Sim {
namespace {
std::shared_ptr<Platform::BackendApp> SignInServices(const SimSessionOptions& options, std::string& error)
{
    // Gives each app its own name, sim-services-1, then sim-services-2; atomic so that two threads
    // cannot draw the same number.
    static std::atomic<int> sessions { 0 };
    Platform::BackendOptions backend = options.backend;
    // Changed on a copy, so the options that the players join with later keep their own setting.
    backend.signInPersistence = Platform::SignInPersistence::ProcessOnly;
    auto app = Platform::BackendApp::Create(backend, "sim-services-" + std::to_string(++sessions));
    auto signIn = app->GetAuth().SignInWithEmailAndPasswordAsync(options.adminEmail, options.adminPassword);
    if (!Await(signIn, "signing in as " + options.adminEmail, error))
        return nullptr;
    return app;
}
}

std::unique_ptr<SimSession> SimSession::Open(const SimSessionOptions& options, double now, std::string& error, std::ostream* progress)
{
    // Added to `now` below: opening at 1000 with 90 seconds of sign-ups starts the rules at 1090.
    auto opening = std::chrono::steady_clock::now();
    auto services = SignInServices(options, error);
    if (!services)
        return nullptr;
    auto seconds = static_cast<std::int64_t>(std::floor(now));
    Platform::DatabaseReference root = services->GetDatabase().RootReference();
    SimMatchPlan plan = options.matchId.empty() ? SimMatchSetup::CreateMatch(root, options.createName, options.latitude, options.longitude, seconds, error)
                                                : SimMatchSetup::LoadMatch(root, options.matchId, error);
    if (plan.match.id.empty())
        return nullptr;
    if (progress)
        *progress << "quorvane-sim: playing match " << plan.match.id << " with " << plan.zones.size() << " zones" << std::endl;
    // Only the text in `error` tells a failed join, so it must be empty on entry.
    SimRosterResult roster = SimRoster::Join(options.backend, plan.match.id, options.players, services, seconds, error, progress);
    if (!error.empty())
        return nullptr;
    std::unique_ptr<SimSession> session(new SimSession());
    session->_matchId = plan.match.id;
    SimRules rules(plan.match, plan.zones, std::move(roster.players), options.settings, options.seed);
    // The players start their beats once they have all joined, which may take
    // minutes for thousands of sign-ups.
    rules.Start(now + std::chrono::duration<double>(std::chrono::steady_clock::now() - opening).count());
    // Actions pick their app by index, so the apps must stand in the same order as the players.
    session->_simulation = std::make_unique<Simulation>(std::move(services), std::move(roster.apps), std::move(rules));
    return session;
}

}
