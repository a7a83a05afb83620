/*
 * Judges a sign-in attempt from two tallies of earlier failures, one keyed by address and e-mail,
 * one by e-mail alone. Before only reads them, so the caller must report each outcome through
 * Failed or Succeeded for later verdicts to change. One mutex guards both maps; the private
 * helpers take no lock and rely on the public methods holding it.
 */
#include "server/identity/SignInGuard.h"

#include <algorithm>
#include <cctype>

namespace Server {
namespace {
// Beyond this many tracked pairs, forgotten ones are swept out before another is added.
constexpr std::size_t sweepAbove = 10000;
}

std::string SignInGuard::EmailKey(const std::string& email)
{
    std::string key = email;
    for (auto& c : key)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return key;
}

std::chrono::milliseconds SignInGuard::DelayFor(int failures) const
{
    if (failures < _policy.slowAfter)
        return std::chrono::milliseconds(0);
    // With the default policy the third failure gives 250 ms, the fourth 500 ms, and the tenth
    // reaches the 2 s cap.
    return std::min(_policy.delayStep * (failures - _policy.slowAfter + 1), _policy.maximumDelay);
}

// The window runs from the first failure, not the latest, so the whole count lapses at once.
int SignInGuard::Recent(const Failures& failures, Clock::time_point now) const { return now - failures.first < _policy.failureWindow ? failures.count : 0; }

void SignInGuard::Count(Failures& failures, Clock::time_point now, std::chrono::milliseconds window)
{
    // A new entry has count 0 and a default time that could fall inside the window, hence the
    // separate test.
    if (failures.count == 0 || now - failures.first >= window) {
        failures.count = 0;
        failures.first = now;
    }
    ++failures.count;
}

SignInGuard::Verdict SignInGuard::Before(const std::string& address, const std::string& email, Clock::time_point now)
{
    std::lock_guard lock(_mutex);
    auto key = EmailKey(email);
    int pairFailures = 0, accountFailures = 0;
    if (auto found = _byAddress.find({ address, key }); found != _byAddress.end()) {
        if (found->second.lockedUntil > now)
            return { true, {} };
        pairFailures = Recent(found->second, now);
    }
    if (auto found = _byAccount.find(key); found != _byAccount.end())
        accountFailures = Recent(found->second, now);
    // The account's count from all addresses only ever slows down.
    return { false, std::max(DelayFor(pairFailures), DelayFor(accountFailures)) };
}

void SignInGuard::Failed(const std::string& address, const std::string& email, Clock::time_point now)
{
    std::lock_guard lock(_mutex);
    // Sweeping comes before the reference below is taken, since erasing its entry would leave it
    // dangling.
    if (_byAddress.size() > sweepAbove || _byAccount.size() > sweepAbove)
        Forget(now);
    auto key = EmailKey(email);
    auto& pair = _byAddress[{ address, key }];
    Count(pair, now, _policy.failureWindow);
    if (pair.count >= _policy.refuseAfter)
        pair.lockedUntil = now + _policy.lockout;
    Count(_byAccount[key], now, _policy.failureWindow);
}

void SignInGuard::Succeeded(const std::string& address, const std::string& email)
{
    std::lock_guard lock(_mutex);
    // The account's tally stays, so its slow-down outlasts a success until the window ends.
    _byAddress.erase({ address, EmailKey(email) });
}

void SignInGuard::Forget(Clock::time_point now)
{
    // A locked pair is kept even when its count has lapsed; erasing it would end the refusal
    // early.
    std::erase_if(_byAddress, [&](const auto& entry) { return entry.second.lockedUntil <= now && Recent(entry.second, now) == 0; });
    std::erase_if(_byAccount, [&](const auto& entry) { return Recent(entry.second, now) == 0; });
}

}
