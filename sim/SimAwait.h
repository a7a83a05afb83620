#pragma once
// Waiting for a task from a thread without a frame loop (the simulator's own
// thread or its command line), with a deadline and the error in words.
#include "platform/core/Task.h"

#include <chrono>
#include <string>

namespace ZELK::Sim {

template <class T>
bool Await(const Platform::Task<T>& task, const std::string& what, std::string& error, std::chrono::milliseconds timeout = std::chrono::seconds(60))
{
    if (!task.Wait(timeout)) {
        error = what + " took longer than " + std::to_string(timeout.count() / 1000) + " seconds";
        return false;
    }
    if (!task.IsCompletedSuccessfully()) {
        error = what + " failed: " + task.Error().message;
        return false;
    }
    return true;
}

}
