/*
 * Hands a web address to an external program and returns without waiting for it to finish. The
 * program name is shared by all threads, so it is read and written under one mutex.
 */
#include "platform/net/UrlOpener.h"

#include "platform/core/Log.h"
#include "platform/net/Url.h"

#include <cerrno>
#include <cstring>
#include <mutex>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>

extern char** environ;

namespace Platform {
namespace {
std::mutex programMutex;
std::string& ProgramSetting()
{
    static std::string program = "xdg-open";
    return program;
}
}

void UrlOpener::SetProgram(std::string program)
{
    std::lock_guard lock(programMutex);
    ProgramSetting() = std::move(program);
}

std::string UrlOpener::Program()
{
    // Returns a copy made under the lock, so a later SetProgram cannot change it during a launch.
    std::lock_guard lock(programMutex);
    return ProgramSetting();
}

bool UrlOpener::OpenUrl(std::string_view url)
{
    auto parsed = Url::Parse(url);
    if (!parsed || !parsed->IsWeb()) {
        Log::Warning("Not opening \"" + std::string(url) + "\": only http and https addresses can be opened.");
        return false;
    }

    std::string program = Program();
    // The argument array needs writable, zero-terminated strings. No shell is involved, so the
    // address arrives as one argument.
    std::string address(url);
    char* arguments[] = { program.data(), address.data(), nullptr };
    pid_t child = 0;
    // Searches PATH, and returns the error number instead of setting errno.
    int error = posix_spawnp(&child, program.c_str(), nullptr, nullptr, arguments, environ);
    if (error != 0) {
        Log::Error("Cannot start " + program + " to open " + address + ": " + std::strerror(error));
        return false;
    }
    // The opener exits soon after handing the address on; reaping it keeps it from
    // lingering as a zombie for the rest of the run.
    std::thread([child] {
        int status = 0;
        // A signal can interrupt the wait, so only EINTR repeats it.
        while (waitpid(child, &status, 0) < 0 && errno == EINTR) { }
    }).detach();
    return true;
}

}
