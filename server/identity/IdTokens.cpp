/*
 * Signs and checks the server's ID tokens and keeps the key they are signed with. Open makes or
 * loads the key; Issue joins encoded header and payload and appends Sign's result; Verify undoes
 * this, checking the signature before it parses anything. Revoked accounts are kept in memory
 * only, so whoever creates the object must name them again after a restart. The key does not
 * change after construction, and the revoked set has its own lock.
 */
#include "server/identity/IdTokens.h"
#include "platform/json/JsonWriter.h"
#include "platform/json/OutsideJson.h"

#include <nlohmann/json.hpp>
#include <sodium.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Server {
namespace {
constexpr int variant = sodium_base64_VARIANT_URLSAFE_NO_PADDING;

bool ReadExactly(int descriptor, unsigned char* into, std::size_t size)
{
    std::size_t done = 0;
    while (done < size) {
        // One read may return fewer bytes than asked, hence the loop; an end of file (0) or an
        // error (-1) gives up.
        auto got = ::read(descriptor, into + done, size - done);
        if (got <= 0)
            return false;
        done += static_cast<std::size_t>(got);
    }
    return true;
}
}

void IdTokens::Revoke(const std::string& userId)
{
    std::lock_guard lock(_revokedLock);
    _revoked.insert(userId);
    // The flag is raised after the insertion and is not lowered again, so a reader that sees it
    // takes the lock and finds the account.
    _anyRevoked.store(true, std::memory_order_release);
}

bool IdTokens::IsRevoked(const std::string& userId) const
{
    // While nothing has been revoked, which each Verify of a good token asks about, this spares
    // taking the lock.
    if (!_anyRevoked.load(std::memory_order_acquire))
        return false;
    std::lock_guard lock(_revokedLock);
    return _revoked.contains(userId);
}

std::int64_t IdTokens::NowSeconds()
{
    // Wall-clock time, since these seconds are written into tokens and compared again after a
    // restart, which a steady clock would not allow.
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

std::unique_ptr<IdTokens> IdTokens::Open(const std::filesystem::path& file, std::string projectId, std::string& error)
{
    // This must come before the random bytes and the HMAC calls. A repeated start returns 1, which
    // is no failure.
    if (sodium_init() < 0) {
        error = "the cryptography library could not start";
        return nullptr;
    }
    Key key {};
    // O_EXCL makes this succeed only when there was no file, so an existing key is never
    // overwritten. On failure, for whatever reason, the code goes on to open the file for reading,
    // and that attempt supplies the error message.
    int descriptor = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (descriptor >= 0) {
        randombytes_buf(key.data(), key.size());
        // The key is flushed to disk before a token is signed with it; losing it afterwards would
        // make the tokens already issued fail their check.
        bool written = ::write(descriptor, key.data(), key.size()) == static_cast<ssize_t>(key.size()) && ::fsync(descriptor) == 0;
        ::close(descriptor);
        // A partly written file is removed, since the next start would find it, see the wrong size
        // and refuse it.
        if (!written) {
            error = "the token key " + file.string() + " could not be written: " + std::strerror(errno);
            std::filesystem::remove(file);
            return nullptr;
        }
        return std::make_unique<IdTokens>(key, std::move(projectId));
    }
    // O_NOFOLLOW refuses a symbolic link as the last part of the path.
    descriptor = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (descriptor < 0) {
        error = "the token key " + file.string() + " cannot be opened: " + std::strerror(errno);
        return nullptr;
    }
    struct stat status { };
    // The checks are made on the open descriptor, so they concern the very file that is read. Mode
    // 0640 leaves 040 under the mask and is refused; 0600 and 0400 pass.
    bool private_ = ::fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode) && (status.st_mode & 077) == 0;
    // The size must be exactly 32: a longer file is refused too, not cut short.
    bool read = private_ && status.st_size == static_cast<off_t>(key.size()) && ReadExactly(descriptor, key.data(), key.size());
    ::close(descriptor);
    if (!private_) {
        error = "the token key " + file.string() + " may be read by other users; make it private (chmod 600) or remove it to make a new one";
        return nullptr;
    }
    if (!read) {
        error = "the token key " + file.string() + " is not a key of 32 bytes; remove it to make a new one";
        return nullptr;
    }
    return std::make_unique<IdTokens>(key, std::move(projectId));
}

IdTokens::IdTokens(Key key, std::string projectId)
    : _key(key)
    , _projectId(std::move(projectId))
{
}

std::string IdTokens::Encode(std::string_view bytes)
{
    // The computed length includes the closing NUL that libsodium writes, which the resize below
    // cuts off. A 32-byte signature takes 44 characters here and ends as 43.
    std::string text(sodium_base64_ENCODED_LEN(bytes.size(), variant), '\0');
    sodium_bin2base64(text.data(), text.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), variant);
    text.resize(std::strlen(text.c_str()));
    return text;
}

bool IdTokens::Decode(std::string_view text, std::string& bytes)
{
    // Decoded bytes are fewer than the characters they come from, so a buffer of the text's size
    // is enough. After a failure the buffer holds leftovers and must not be used.
    bytes.assign(text.size(), '\0');
    std::size_t length = 0;
    const char* end = nullptr;
    // Given an end pointer, libsodium reports success even when it stops early at a foreign
    // character, so the end is compared as well.
    if (sodium_base642bin(reinterpret_cast<unsigned char*>(bytes.data()), bytes.size(), text.data(), text.size(), nullptr, &length, &end, variant) != 0
        || end != text.data() + text.size())
        return false;
    bytes.resize(length);
    return true;
}

std::string IdTokens::Sign(std::string_view signingInput) const
{
    unsigned char mac[crypto_auth_hmacsha256_BYTES];
    crypto_auth_hmacsha256(mac, reinterpret_cast<const unsigned char*>(signingInput.data()), signingInput.size(), _key.data());
    return Encode(std::string_view(reinterpret_cast<const char*>(mac), sizeof mac));
}

std::string IdTokens::Issue(const std::string& userId, const std::string& email, std::int64_t nowSeconds) const
{
    nlohmann::json header = { { "alg", "HS256" }, { "typ", "JWT" } };
    nlohmann::json payload = {
        { "iss", Issuer() },
        { "aud", _projectId },
        { "sub", userId },
        { "user_id", userId },
        { "email", email },
        { "iat", nowSeconds },
        { "exp", nowSeconds + LifetimeSeconds },
    };
    // The signature covers the encoded text with its dot, not the JSON, so Verify can check the
    // very bytes it received without writing the JSON again.
    std::string signingInput = Encode(Platform::JsonWriter::Write(header)) + "." + Encode(Platform::JsonWriter::Write(payload));
    return signingInput + "." + Sign(signingInput);
}

IdTokens::Checked IdTokens::Verify(std::string_view token, std::int64_t nowSeconds) const
{
    // The result starts as malformed, and each early return leaves it so. Claims may already be
    // filled in by then, so callers must look at the verdict before they use them.
    Checked checked;
    if (token.empty() || token.size() > MaxTokenBytes)
        return checked;
    auto firstDot = token.find('.');
    auto secondDot = firstDot == std::string_view::npos ? firstDot : token.find('.', firstDot + 1);
    // Exactly two dots are accepted: fewer or more than three parts are refused.
    if (secondDot == std::string_view::npos || token.find('.', secondDot + 1) != std::string_view::npos)
        return checked;
    auto signingInput = token.substr(0, secondDot);
    std::string mac, headerText, payloadText;
    // The length is tested first because the verification reads a full 32 bytes from `mac`. It
    // compares in constant time, which an ordinary string comparison would not.
    if (!Decode(token.substr(secondDot + 1), mac) || mac.size() != crypto_auth_hmacsha256_BYTES
        || crypto_auth_hmacsha256_verify(reinterpret_cast<const unsigned char*>(mac.data()), reinterpret_cast<const unsigned char*>(signingInput.data()),
               signingInput.size(), _key.data())
            != 0)
        return checked;
    if (!Decode(token.substr(0, firstDot), headerText) || !Decode(token.substr(firstDot + 1, secondDot - firstDot - 1), payloadText))
        return checked;
    auto header = Platform::ParseOutsideJson(headerText).value;
    auto payload = Platform::ParseOutsideJson(payloadText).value;
    // The signature alone does not settle the algorithm: a header naming another one
    // is refused even when its bytes were signed with this key.
    if (!header.is_object() || header.value("alg", "") != "HS256" || !payload.is_object())
        return checked;
    auto text = [&](const char* name) { return payload.contains(name) && payload[name].is_string() ? payload[name].get<std::string>() : std::string(); };
    // A missing or non-integer time becomes -1. For `exp` that is refused below; a missing `iat`
    // passes, as -1 is not in the future.
    auto number = [&](const char* name) { return payload.contains(name) && payload[name].is_number_integer() ? payload[name].get<std::int64_t>() : std::int64_t { -1 }; };
    checked.claims = { text("sub"), text("email"), number("iat"), number("exp") };
    if (text("aud") != _projectId || text("iss") != Issuer() || checked.claims.userId.empty() || checked.claims.expiresAt < 0)
        return checked;
    if (checked.claims.issuedAt > nowSeconds + LeewaySeconds)
        return checked;
    // A token issued at 1000 expires at 4600 and is still valid at 4660, then expired at 4661.
    bool expired = checked.claims.expiresAt + LeewaySeconds < nowSeconds || IsRevoked(checked.claims.userId);
    checked.verdict = expired ? Verdict::Expired : Verdict::Valid;
    return checked;
}

}
