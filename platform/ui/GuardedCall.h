#pragma once
// Runs a callback of scene code (an input handler, a tween's setter, an end
// listener) so that whatever it throws is logged and goes no further than the call:
// exceptions never leave a frame. `caller` names who threw in the line logged for
// something that is not a std::exception.
#include "platform/core/Log.h"

#include <exception>
#include <string>
#include <string_view>
#include <utility>

namespace Platform {

template <class Call>
void GuardedCall(Call&& call, std::string_view caller)
{
    try {
        std::forward<Call>(call)();
    } catch (const std::exception& error) {
        Log::Exception(error);
    } catch (...) {
        Log::Exception(std::string(caller) + " threw something that is not an exception.");
    }
}

}
