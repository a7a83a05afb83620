#pragma once
// The server's ID tokens: JWTs signed HS256 with a random 256-bit key kept in the
// data folder (mode 0600). A token names its account (`sub`), its project (`aud`),
// this server (`iss`) and lives for an hour; checks allow 60 s of clock leeway.
// Anything else — another algorithm, "none", a bad signature, another audience or
// issuer — is refused as unparsable. Tokens are secrets: never logged.
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_set>

namespace Server {

class IdTokens {
public:
    static constexpr std::int64_t LifetimeSeconds = 3600;
    static constexpr std::int64_t LeewaySeconds = 60;
    static constexpr std::size_t MaxTokenBytes = 8192;
    using Key = std::array<unsigned char, 32>;

    // The key in `file`, made on first use; null with `error` set when it cannot be
    // read or made.
    static std::unique_ptr<IdTokens> Open(const std::filesystem::path& file, std::string projectId, std::string& error);
    IdTokens(Key key, std::string projectId);

    struct Claims {
        std::string userId;
        std::string email;
        std::int64_t issuedAt { 0 };
        std::int64_t expiresAt { 0 };
    };
    enum class Verdict { Valid,
        Malformed,
        Expired };
    struct Checked {
        Verdict verdict { Verdict::Malformed };
        Claims claims;
    };

    std::string Issue(const std::string& userId, const std::string& email, std::int64_t nowSeconds) const;
    // A token of a revoked account reads as expired: its client refreshes and learns
    // that the account is gone.
    Checked Verify(std::string_view token, std::int64_t nowSeconds) const;

    // Every token of a deleted account is refused from now on (ids are never reused).
    void Revoke(const std::string& userId);
    bool IsRevoked(const std::string& userId) const;

    const std::string& ProjectId() const { return _projectId; }
    std::string Issuer() const { return "quorvane-server/" + _projectId; }
    static std::int64_t NowSeconds();

    // Base64url without padding, as JWTs use it.
    static std::string Encode(std::string_view bytes);
    static bool Decode(std::string_view text, std::string& bytes);

private:
    std::string Sign(std::string_view signingInput) const;

    Key _key {};
    std::string _projectId;
    mutable std::mutex _revokedLock;
    std::unordered_set<std::string> _revoked;
    std::atomic<bool> _anyRevoked { false };
};

}
