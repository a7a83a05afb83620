#pragma once
// Drops the last references of large objects on a thread of its own, so that the
// thread handing them over (the main thread, after a frame's snapshot was read)
// does not pay for freeing them. The thread starts on first use and lives as long
// as the process; what is still queued at exit is never freed.
#include <memory>

namespace Platform {

class DeferredRelease {
public:
    static void Post(std::shared_ptr<const void> object);
};

}
