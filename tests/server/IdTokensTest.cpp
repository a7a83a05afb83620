// ID tokens: what the server signs it accepts, and nothing else.
#include "server/identity/IdTokens.h"

#include <nlohmann/json.hpp>
#include <sodium.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace {
using Server::IdTokens;
// A fixed clock handed to Issue and Verify, so the results do not depend on when the tests run.
constexpr std::int64_t now = 1'800'000'000;

// One byte repeated over the whole key; different fills give different keys.
IdTokens::Key KeyOf(unsigned char fill)
{
    IdTokens::Key key;
    key.fill(fill);
    return key;
}

// A token with the given header and payload, signed with `key` (or unsigned).
std::string Token(const nlohmann::json& header, const nlohmann::json& payload, const IdTokens::Key* key)
{
    std::string input = IdTokens::Encode(header.dump()) + "." + IdTokens::Encode(payload.dump());
    // The trailing dot leaves an empty signature, so the token still has three parts.
    if (!key)
        return input + ".";
    unsigned char mac[crypto_auth_hmacsha256_BYTES];
    // The signature is HMAC-SHA256 over the encoded text whatever the header names. The cases with
    // another "alg" therefore carry a correct signature and can fail only for their header.
    crypto_auth_hmacsha256(mac, reinterpret_cast<const unsigned char*>(input.data()), input.size(), key->data());
    return input + "." + IdTokens::Encode(std::string_view(reinterpret_cast<const char*>(mac), sizeof mac));
}

// Claims as the server would accept them, valid for an hour from issuedAt; a case then spoils one
// of them.
nlohmann::json Claims(std::int64_t issuedAt, const char* audience = "quorvane")
{
    return { { "iss", "quorvane-server/quorvane" }, { "aud", audience }, { "sub", "u1" }, { "iat", issuedAt }, { "exp", issuedAt + 3600 } };
}

TEST(IdTokensTest, OnlyItsOwnUnexpiredHs256TokensForItsProjectAreValid)
{
    // sodium_init gives 0 the first time, 1 when it already ran and a negative number on failure.
    ASSERT_GE(sodium_init(), 0);
    auto key = KeyOf(7);
    auto otherKey = KeyOf(8);
    IdTokens tokens(key, "quorvane");
    nlohmann::json hs256 = { { "alg", "HS256" }, { "typ", "JWT" } };
    struct Case {
        const char* what;
        std::string token;
        IdTokens::Verdict verdict;
    };
    // A token issued 3630 s ago expired 30 s ago and still passes; one issued 3661 s ago expired
    // 61 s ago and does not. The token without a subject is otherwise current, so only the missing
    // claim can refuse it.
    const Case cases[] = {
        { "issued by the server", tokens.Issue("u1", "a@b.c", now), IdTokens::Verdict::Valid },
        { "expired within the leeway", tokens.Issue("u1", "a@b.c", now - 3600 - 30), IdTokens::Verdict::Valid },
        { "expired beyond the leeway", tokens.Issue("u1", "a@b.c", now - 3600 - 61), IdTokens::Verdict::Expired },
        { "signed with another key", Token(hs256, Claims(now), &otherKey), IdTokens::Verdict::Malformed },
        { "alg none, unsigned", Token({ { "alg", "none" } }, Claims(now), nullptr), IdTokens::Verdict::Malformed },
        { "alg none, signed with the key", Token({ { "alg", "none" } }, Claims(now), &key), IdTokens::Verdict::Malformed },
        { "another algorithm named", Token({ { "alg", "HS512" } }, Claims(now), &key), IdTokens::Verdict::Malformed },
        { "another audience", Token(hs256, Claims(now, "elsewhere"), &key), IdTokens::Verdict::Malformed },
        { "issued in the future", Token(hs256, Claims(now + 600), &key), IdTokens::Verdict::Malformed },
        { "no subject", Token(hs256, { { "iss", "quorvane-server/quorvane" }, { "aud", "quorvane" }, { "iat", now }, { "exp", now + 10 } }, &key), IdTokens::Verdict::Malformed },
        { "not a token", "abc", IdTokens::Verdict::Malformed },
        { "four parts", tokens.Issue("u1", "a@b.c", now) + ".x", IdTokens::Verdict::Malformed },
    };
    for (const auto& c : cases)
        EXPECT_EQ(tokens.Verify(c.token, now).verdict, c.verdict) << c.what;

    // A payload changed after signing: another account's id under the same signature.
    auto issued = tokens.Issue("u1", "a@b.c", now);
    // Keeps the header up to the first dot and the signature from the last one, and swaps only the
    // payload between them.
    auto dot = issued.find('.');
    auto claims = Claims(now);
    claims["sub"] = "admin";
    auto tampered = issued.substr(0, dot + 1) + IdTokens::Encode(claims.dump()) + issued.substr(issued.rfind('.'));
    EXPECT_EQ(tokens.Verify(tampered, now).verdict, IdTokens::Verdict::Malformed);
    // The untouched token still verifies, so it was the changed payload that failed above.
    EXPECT_EQ(tokens.Verify(issued, now).claims.userId, "u1");
}

TEST(IdTokensTest, TheKeyIsMadeOncePrivateAndKept)
{
    // The process id keeps runs side by side apart; removing the file first clears what an aborted
    // run may have left.
    auto file = std::filesystem::temp_directory_path() / ("quorvane-token-key-" + std::to_string(::getpid()));
    std::filesystem::remove(file);
    std::string error;
    auto first = IdTokens::Open(file, "quorvane", error);
    ASSERT_TRUE(first) << error;
    // The word struct is needed because the function of the same name hides the type.
    struct stat status { };
    ASSERT_EQ(::stat(file.c_str(), &status), 0);
    // The mask drops the file type bits, leaving the permissions: read and write for the owner,
    // nothing for others.
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    auto token = first->Issue("u1", "a@b.c", now);
    // Opens the same file again as a restart would. With a newly made key the signature of the
    // first token would not match.
    auto second = IdTokens::Open(file, "quorvane", error);
    ASSERT_TRUE(second) << error;
    EXPECT_EQ(second->Verify(token, now).verdict, IdTokens::Verdict::Valid) << "a restart keeps the tokens valid";

    ::chmod(file.c_str(), 0644);
    EXPECT_FALSE(IdTokens::Open(file, "quorvane", error)) << "a key others may read is refused";
    // The refusal has to tell the operator the command that mends it.
    EXPECT_NE(error.find("chmod 600"), std::string::npos) << error;
    std::filesystem::remove(file);
}

}
