#pragma once
// What a database task faults with (as TaskError) and what a listener receives when
// its location can no longer be watched. Codes are the constants below; messages
// say what happened in a sentence.
#include <string>

namespace Platform {

struct DatabaseError {
    std::string code;
    std::string message;

    // Malformed JSON text.
    static constexpr const char* InvalidJson = "invalid-json";
    // A key or path that breaks the key, depth or character rules.
    static constexpr const char* InvalidPath = "invalid-path";
    // A multi-path update with overlapping paths, a value of an unsupported kind.
    static constexpr const char* InvalidData = "invalid-data";
    // A text over 10 MB, or a write over the store's size limit.
    static constexpr const char* ValueTooLarge = "value-too-large";
    // A query built against its rules (two orders, equalTo with startAt, …).
    static constexpr const char* InvalidQuery = "invalid-query";
    static constexpr const char* PermissionDenied = "permission-denied";
    // The store could not be opened (held by another process, corrupt, unreadable).
    static constexpr const char* StoreUnavailable = "store-unavailable";
    // No answer from a remote database.
    static constexpr const char* NetworkError = "network-error";
    // The database was shut down while the work was waiting.
    static constexpr const char* Disconnected = "disconnected";
    static constexpr const char* InternalError = "internal-error";
};

}
