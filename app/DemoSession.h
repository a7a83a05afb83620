#pragma once
// The console's demonstration (`quorvane --demo`): a fresh store in memory, a
// demonstration administrator whose e-mail and password are printed, a started
// match of 24 players in two teams played by the simulator on a thread of its own,
// and the console signed in as that administrator. DemoMatchOpener then opens the
// match's control centre once the match list is on screen.
//
// Nothing is kept: the store and every sign-in end with the process, so the
// user's own store and saved sign-in are never touched.
#include "sim/SimSession.h"

#include <atomic>
#include <memory>
#include <ostream>
#include <string>
#include <thread>

namespace ZELK {

namespace Schema {
class Match;
}

class DemoSession {
public:
    static constexpr const char* email = "demo@quorvane.local";
    static constexpr const char* matchName = "Demonstration match";
    static constexpr std::size_t players = 24;

    DemoSession() = default;
    ~DemoSession() { Stop(); }
    DemoSession(const DemoSession&) = delete;
    DemoSession& operator=(const DemoSession&) = delete;

    // Must run before anything else asks for the default backend app. False (with
    // the reason on `errors`) when the demonstration could not be set up.
    bool Start(std::ostream& output, std::ostream& errors);
    // Ends the simulator's thread; the console's own apps stay.
    void Stop();

    const std::string& MatchId() const { return _session->MatchId(); }
    std::shared_ptr<Schema::Match> Match() const { return _match; }

private:
    bool CreateAdministrator(std::string& password, std::string& error);
    bool SignInConsole(const std::string& password, std::string& error);
    void Play();

    std::unique_ptr<Sim::SimSession> _session;
    std::shared_ptr<Schema::Match> _match;
    std::atomic<bool> _stop { false };
    std::thread _player;
};

}
