#pragma once
// Helpers for tests of the backend client library: temporary user folders, waiting
// for tasks and draining the main-thread queue until something happened, each with
// a watchdog so that a broken test fails instead of hanging.
#include "platform/backend/BackendApp.h"
#include "platform/core/MainThreadQueue.h"
#include "platform/core/Task.h"
#include "platform/json/Configuration.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace Platform::Testing {

using namespace std::chrono_literals;

// Drains the main queue until `condition` holds; false after `timeout`.
inline bool DrainUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout = 20s)
{
    auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        MainThreadQueue::Main().Drain();
        if (condition())
            return true;
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(1ms);
    }
}

// Drains for a while so that events that should not come get their chance.
inline void DrainFor(std::chrono::milliseconds duration)
{
    auto deadline = std::chrono::steady_clock::now() + duration;
    while (std::chrono::steady_clock::now() < deadline) {
        MainThreadQueue::Main().Drain();
        std::this_thread::sleep_for(1ms);
    }
    MainThreadQueue::Main().Drain();
}

// Waits for a task and drains the main queue meanwhile; fails the test on time-out.
template <class T>
bool Finish(const Task<T>& task, std::chrono::milliseconds timeout = 30s)
{
    bool ended = DrainUntil([&] { return task.IsCompleted(); }, timeout);
    EXPECT_TRUE(ended) << "The task did not end within the watchdog's time.";
    return ended;
}

template <class T>
void ExpectSucceeded(const Task<T>& task)
{
    if (!Finish(task))
        return;
    EXPECT_TRUE(task.IsCompletedSuccessfully()) << "faulted with " << task.Error().code << ": " << task.Error().message;
}

template <class T>
void ExpectFaulted(const Task<T>& task, const std::string& code)
{
    if (!Finish(task))
        return;
    ASSERT_TRUE(task.IsFaulted()) << "expected the code " << code;
    EXPECT_EQ(task.Error().code, code) << task.Error().message;
}

// Points the XDG folders at a fresh temporary folder for one test, and forgets every
// backend app and the cached configuration before and after it.
class TemporaryUserFolders {
public:
    TemporaryUserFolders()
    {
        auto base = std::filesystem::temp_directory_path() / ("quorvane-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
        std::filesystem::remove_all(base);
        std::filesystem::create_directories(base);
        _root = base;
        for (const char* name : { "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME" }) {
            const char* previous = std::getenv(name);
            _previous.emplace_back(name, previous ? std::optional<std::string>(previous) : std::nullopt);
        }
        ::setenv("XDG_CONFIG_HOME", (base / "config").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (base / "data").c_str(), 1);
        ::setenv("XDG_CACHE_HOME", (base / "cache").c_str(), 1);
        BackendApp::DestroyAll();
        Configuration::Reload();
        MainThreadQueue::Main().Drain();
    }

    ~TemporaryUserFolders()
    {
        BackendApp::DestroyAll();
        MainThreadQueue::Main().Drain();
        for (const auto& [name, value] : _previous) {
            if (value)
                ::setenv(name.c_str(), value->c_str(), 1);
            else
                ::unsetenv(name.c_str());
        }
        Configuration::Reload();
        std::error_code error;
        std::filesystem::remove_all(_root, error);
    }

    const std::filesystem::path& Root() const { return _root; }

private:
    static inline int counter = 0;
    std::filesystem::path _root;
    std::vector<std::pair<std::string, std::optional<std::string>>> _previous;
};

// Options for an app over an embedded store.
inline BackendOptions EmbeddedOptions(const std::string& location)
{
    BackendOptions options;
    options.projectId = "quorvane-test";
    options.databaseURL = "embedded:" + location;
    return options;
}

}
