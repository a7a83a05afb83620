#pragma once
// The common base of the console's components that are not plain views.
#include "platform/scene/Component.h"

#include <utility>

namespace ZELK {

class BaseBehaviour : public Platform::Component {
protected:
    // Calls the callback when there is one; an absent callback is skipped.
    template <class Callback, class... Args>
    static void SafeInvoke(const Callback& callback, Args&&... args)
    {
        if (callback)
            callback(std::forward<Args>(args)...);
    }
};

}
