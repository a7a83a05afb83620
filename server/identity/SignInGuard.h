#pragma once
// Slows down password guessing without letting anyone lock an account out.
//
// Failures are counted for each address and account together, and for each account
// from every address. An address that keeps failing for one account is slowed down
// and then refused with TOO_MANY_ATTEMPTS_TRY_LATER for a while; failures for an
// account from many addresses only slow that account down and never refuse it, so
// the well-known first administrator still signs in from its own address while
// someone else guesses. A slow-down is a delay the caller waits out on a timer
// before the password is checked. Kept in memory: a restart forgets the counts.
#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <utility>

namespace Server {

class SignInGuard {
public:
    using Clock = std::chrono::steady_clock;
    struct Policy {
        // Failures before each further attempt waits, and the wait they add.
        int slowAfter { 3 };
        std::chrono::milliseconds delayStep { 250 };
        std::chrono::milliseconds maximumDelay { std::chrono::seconds(2) };
        // Failures of one address for one account that refuse it, and for how long.
        int refuseAfter { 10 };
        std::chrono::milliseconds lockout { std::chrono::minutes(15) };
        // Failures older than this are forgotten.
        std::chrono::milliseconds failureWindow { std::chrono::minutes(15) };
    };
    struct Verdict {
        bool refused { false };
        std::chrono::milliseconds delay { 0 };
    };

    SignInGuard() = default;
    explicit SignInGuard(Policy policy)
        : _policy(policy)
    {
    }

    // E-mails are compared without regard to case, as this key compares them.
    static std::string EmailKey(const std::string& email);
    Verdict Before(const std::string& address, const std::string& email, Clock::time_point now = Clock::now());
    void Failed(const std::string& address, const std::string& email, Clock::time_point now = Clock::now());
    void Succeeded(const std::string& address, const std::string& email);

private:
    struct Failures {
        int count { 0 };
        Clock::time_point first {};
        Clock::time_point lockedUntil {};
    };
    using PairKey = std::pair<std::string, std::string>;
    std::chrono::milliseconds DelayFor(int failures) const;
    int Recent(const Failures& failures, Clock::time_point now) const;
    static void Count(Failures& failures, Clock::time_point now, std::chrono::milliseconds window);
    void Forget(Clock::time_point now);

    const Policy _policy;
    std::mutex _mutex;
    std::map<PairKey, Failures> _byAddress;
    std::map<std::string, Failures> _byAccount;
};

}
