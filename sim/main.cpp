/*
 * Runs a simulated match session from the command line until a signal arrives or the requested
 * duration passes. The arguments and a password from standard input become session options; the
 * opened session is then ticked on the main thread, with a progress line about once a second. The
 * exit status of a run is 1 when the session could not open, an error was counted or writes were
 * left unfinished. The session has to close before the backend apps are destroyed, and the main
 * queue is drained last.
 */
#include "sim/SimCommandLine.h"
#include "sim/SimSession.h"

#include "platform/backend/BackendApp.h"
#include "platform/core/MainThreadQueue.h"

#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <iostream>
#include <thread>

namespace {
// Set by the signal handler and polled once per pass of the loop in Play; a handler may store to
// this type.
volatile std::sig_atomic_t stopRequested = 0;

void RequestStop(int) { stopRequested = 1; }

// The password from standard input, without echo when it is a terminal.
std::string ReadPassword()
{
    // Piped input gets neither prompt nor terminal changes; its first line is the password.
    bool terminal = ::isatty(STDIN_FILENO);
    termios saved {};
    if (terminal) {
        std::cerr << "Password for the administrator: " << std::flush;
        ::tcgetattr(STDIN_FILENO, &saved);
        termios quiet = saved;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        ::tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
    }
    std::string password;
    std::getline(std::cin, password);
    if (terminal) {
        ::tcsetattr(STDIN_FILENO, TCSANOW, &saved);
        std::cerr << "\n";
    }
    return password;
}

// Wall-clock seconds since 1970 with a fraction, for the simulation; the loop times itself with
// steady_clock, which clock adjustments do not move.
double Now() { return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count(); }

void PrintProgress(const ZELK::Sim::SimStats& stats, std::int64_t writesPerSecond)
{
    std::cout << "players online " << stats.playersOnline << ", writes/s " << writesPerSecond << ", errors " << stats.Errors();
    if (!stats.lastError.empty())
        std::cout << " (last: " << stats.lastError << ")";
    std::cout << std::endl;
}

int Play(ZELK::Sim::SimSession& session, const ZELK::Sim::SimCommandLine& options)
{
    using namespace std::chrono;
    auto& simulation = session.Sim();
    auto started = steady_clock::now();
    auto nextLine = started + seconds(1);
    std::int64_t writesAtLastLine = 0;
    while (!stopRequested) {
        // Without a duration only a signal ends the loop.
        if (options.durationSeconds && duration<double>(steady_clock::now() - started).count() >= *options.durationSeconds)
            break;
        simulation.Tick(Now());
        // Nothing here listens on the main queue, but the client library posts its
        // state-changed events there; they must not pile up.
        Platform::MainThreadQueue::Main().Drain();
        if (steady_clock::now() >= nextLine) {
            const auto& stats = simulation.Stats();
            // The rate is the growth since the last line: 130 writes done after 100 prints 30.
            PrintProgress(stats, stats.writesDone - writesAtLastLine);
            writesAtLastLine = stats.writesDone;
            // Stepping from the planned time rather than from now keeps late passes from adding up
            // to a drift.
            nextLine += seconds(1);
        }
        std::this_thread::sleep_for(milliseconds(20));
    }
    bool finished = simulation.Finish(seconds(10));
    const auto& stats = simulation.Stats();
    std::cout << "quorvane-sim: stopped after " << stats.writesDone << " writes, " << stats.Errors() << " errors, "
              << stats.messagesSent << " chat messages, " << stats.notificationsSeen << " notifications read" << std::endl;
    if (!finished)
        std::cerr << "quorvane-sim: " << stats.inFlight << " writes were still running when it stopped.\n";
    return stats.Errors() > 0 || !finished ? 1 : 0;
}
}

int main(int argc, char** argv)
{
    auto options = ZELK::Sim::SimCommandLine::Parse(std::vector<std::string>(argv + 1, argv + argc));
    if (options.outcome != Platform::CommandLine::Outcome::Run) {
        (options.outcome == Platform::CommandLine::Outcome::Printed ? std::cout : std::cerr) << options.output;
        return Platform::CommandLine::ExitCode(options.outcome);
    }
    ZELK::Sim::SimSessionOptions session;
    // Without a server URL the data file is opened by the embedded backend: "sim.db" becomes
    // "embedded:sim.db".
    session.backend.databaseURL = options.serverUrl.empty() ? "embedded:" + options.dataFile : options.serverUrl;
    session.backend.caFile = options.caFile;
    session.adminEmail = options.email;
    session.adminPassword = ReadPassword();
    session.matchId = options.matchId;
    session.createName = options.createName;
    session.players = options.players;
    session.seed = options.seed;
    session.settings.positionRate = options.rate;
    session.settings.schedule = options.burst ? ZELK::Sim::SimSchedule::Burst : ZELK::Sim::SimSchedule::Staggered;

    // Installed after the password prompt, so Ctrl+C there still ends the process. A signal during
    // Open only sets the flag, and Play then goes straight to Finish.
    std::signal(SIGINT, RequestStop);
    std::signal(SIGTERM, RequestStop);
    std::string error;
    auto opened = ZELK::Sim::SimSession::Open(session, Now(), error, &std::cout);
    int status = 1;
    if (opened)
        status = Play(*opened, options);
    else
        std::cerr << "quorvane-sim: " << error << "\n";
    opened.reset();
    Platform::BackendApp::DestroyAll();
    Platform::MainThreadQueue::Main().Drain();
    return status;
}
