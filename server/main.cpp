// quorvane-server: see server/QuorvaneServer.h.
#include "platform/core/Log.h"
#include "server/QuorvaneServer.h"
#include "server/ServerCommandLine.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <iostream>
#include <pthread.h>
#include <sstream>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// A server without a terminal (a service, whose output goes to the journal) keeps the
// first administrator's password in a file only its own user can read, and logs only
// where that file is.
void KeepFirstRunCredentials(const std::filesystem::path& dataFolder, const std::string& announcement)
{
    auto file = dataFolder / Server::QuorvaneServer::FirstRunCredentialsFileName;
    int descriptor = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    bool written = descriptor >= 0 && ::fchmod(descriptor, 0600) == 0
        && ::write(descriptor, announcement.data(), announcement.size()) == static_cast<ssize_t>(announcement.size());
    int problem = errno;
    if (descriptor >= 0)
        ::close(descriptor);
    if (written)
        Platform::Log::Warning("The first administrator's e-mail and password are in " + file.string()
            + " (readable by this user only); delete the file once they are written down.");
    else
        Platform::Log::Error("The first administrator's password could not be kept in " + file.string() + ": " + std::strerror(problem)
            + ". Set a new one with quorvane-admin set-password --email admin@quorvane.local while the server is stopped.");
}
}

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
    bool terminal = ::isatty(STDOUT_FILENO);
    std::ostringstream firstRun;
    auto problem = server.Start(terminal ? static_cast<std::ostream&>(std::cout) : firstRun);
    // Kept even when the start fails later on: the account exists now.
    if (!firstRun.str().empty())
        KeepFirstRunCredentials(settings.dataFolder, firstRun.str());
    if (!problem.empty()) {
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
