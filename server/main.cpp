// quorvane-server: see server/QuorvaneServer.h.
#include "platform/core/Log.h"
#include "server/QuorvaneServer.h"
#include "server/ServerCommandLine.h"

#include <csignal>
#include <iostream>
#include <pthread.h>
#include <sys/resource.h>

int main(int argc, char** argv)
{
    using Server::ServerCommandLine;
    Server::ServerSettings settings;
    std::string output;
    auto outcome = ServerCommandLine::Parse(std::vector<std::string>(argv + 1, argv + argc), settings, output);
    if (outcome != ServerCommandLine::Outcome::Run) {
        (outcome == ServerCommandLine::Outcome::Printed ? std::cout : std::cerr) << output;
        return Platform::CommandLine::ExitCode(outcome);
    }
    // The signals are taken by this thread alone, so every other thread started from
    // here on runs undisturbed.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    std::signal(SIGPIPE, SIG_IGN);
    // Every player's app holds a socket or two: a field of thousands needs more
    // descriptors than a desktop session's usual soft limit of 1,024.
    if (rlimit files {}; getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
        files.rlim_cur = files.rlim_max;
        setrlimit(RLIMIT_NOFILE, &files);
    }

    Server::QuorvaneServer server(settings);
    if (auto problem = server.Start(std::cout); !problem.empty()) {
        Platform::Log::Error("quorvane-server could not start: " + problem);
        return problem.starts_with("plain HTTP") ? ServerCommandLine::ExitUsage : ServerCommandLine::ExitFailed;
    }
    std::cout << "Listening at " << server.BaseUrl() << std::endl;
    int received = 0;
    sigwait(&signals, &received);
    Platform::Log::Info(std::string("quorvane-server received ") + (received == SIGINT ? "SIGINT" : "SIGTERM") + ".");
    server.Stop();
    return ServerCommandLine::ExitStopped;
}
