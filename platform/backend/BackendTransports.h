#pragma once
// The transports an app's options lead to, chosen by the database address:
// "embedded:<file>" / "embedded::memory:" for the in-process store, "http(s)://"
// for REST (the identity calls then go to authURL and tokenURL, or to the database
// address when those are empty). When the address cannot be served, both transports fault every call
// with `error` (the embedded store reports its own open failures the same way).
#include "platform/backend/AuthTransport.h"
#include "platform/backend/BackendOptions.h"
#include "platform/backend/DatabaseTransport.h"

#include <memory>
#include <optional>

namespace Platform {

struct BackendTransports {
    std::shared_ptr<AuthTransport> auth;
    std::shared_ptr<DatabaseTransport> database;

    static BackendTransports Create(const BackendOptions& options);
    // Transports that fault every call with this error.
    static BackendTransports Failed(TaskError error);
};

}
