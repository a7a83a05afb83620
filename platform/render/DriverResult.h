#pragma once
// What a test driver step ended with: success, or a failure that says what was
// expected and what was found instead.
#include <string>
#include <utility>

namespace Platform {

struct DriverResult {
    bool ok { true };
    std::string message;

    static DriverResult Success() { return {}; }
    static DriverResult Failure(std::string message) { return { false, std::move(message) }; }
    explicit operator bool() const { return ok; }
};

}
