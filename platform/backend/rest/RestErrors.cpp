/*
 * Chooses an error code and message for an answer that was not a success. Tree answers are judged
 * by their status and, for a 400, by words in the error text. Identity answers are judged by the
 * service's message alone, whatever the status. Text taken from an answer goes through Cleaned
 * before it lands in a message, and nothing is kept between calls.
 */
#include "platform/backend/rest/RestErrors.h"

#include "platform/backend/AuthErrors.h"
#include "platform/backend/DatabaseError.h"
#include "platform/backend/rest/RestAddress.h"
#include "platform/backend/rest/RestJson.h"

#include <nlohmann/json.hpp>

namespace Platform {
namespace {
constexpr std::size_t maxMessageBytes = 300;
constexpr std::string_view invalidJsonText = "Invalid data; couldn't parse JSON object, array, or value.";

// The text of a tree error body, {"error": "<text>"}; empty when there is none.
std::string DatabaseErrorText(const HttpResponse& response)
{
    auto body = RestJson::Parse(response.body);
    if (!body || !body->is_object())
        return {};
    auto found = body->find("error");
    if (found == body->end() || !found->is_string())
        return {};
    return RestErrors::Cleaned(found->get_ref<const std::string&>());
}

const char* DatabaseCode(int status, std::string_view text)
{
    switch (status) {
    case 400:
        if (text.starts_with(invalidJsonText))
            return DatabaseError::InvalidJson;
        // The first match wins, so the order matters: a text with both "query" and "key" in it
        // becomes InvalidQuery, not InvalidPath. The search is case-sensitive.
        if (text.find("orderBy") != std::string_view::npos || text.find("query") != std::string_view::npos)
            return DatabaseError::InvalidQuery;
        if (text.find("key") != std::string_view::npos || text.find("path") != std::string_view::npos)
            return DatabaseError::InvalidPath;
        return DatabaseError::InvalidData;
    case 401:
    case 403:
        return DatabaseError::PermissionDenied;
    case 404:
        return DatabaseError::StoreUnavailable;
    case 413:
        return DatabaseError::ValueTooLarge;
    // Reported like a server that could not be reached; other 5xx answers, such as 500, fall to
    // InternalError.
    case 503:
        return DatabaseError::NetworkError;
    default:
        return DatabaseError::InternalError;
    }
}
}

std::string RestErrors::Cleaned(std::string_view text)
{
    std::string cleaned;
    for (char c : text.substr(0, maxMessageBytes)) {
        // With a signed char, bytes from 0x80 up would compare as negative and be blanked as
        // control characters; the cast keeps UTF-8 intact.
        auto byte = static_cast<unsigned char>(c);
        cleaned += byte < 0x20 || byte == 0x7f ? ' ' : c;
    }
    // A cut inside a multi-byte character would leave invalid UTF-8 behind.
    while (!cleaned.empty() && (static_cast<unsigned char>(cleaned.back()) & 0xC0) == 0x80)
        cleaned.pop_back();
    // The loop took the continuation bytes; their lead byte goes here. A cut that leaves E2 82
    // loses 82 above and E2 now.
    if (!cleaned.empty() && static_cast<unsigned char>(cleaned.back()) >= 0xC0)
        cleaned.pop_back();
    return RestAddress::Redacted(cleaned);
}

TaskError RestErrors::Database(const HttpResponse& response)
{
    auto text = DatabaseErrorText(response);
    // Also covers a body that is not JSON. The fallback matches none of the words DatabaseCode
    // looks for, so a bare 400 becomes InvalidData.
    if (text.empty())
        text = "The database answered with status " + std::to_string(response.status) + ".";
    // Braced initialisers run left to right, so the code is chosen before the text is moved away.
    return { DatabaseCode(response.status, text), std::move(text) };
}

TaskError RestErrors::DatabaseUnreachable(const TaskError& transportError)
{
    return { DatabaseError::NetworkError, "The database could not be reached: " + Cleaned(transportError.message) };
}

bool RestErrors::IsExpiredToken(const HttpResponse& response)
{
    return response.status == 401 && DatabaseErrorText(response) == "Auth token is expired";
}

TaskError RestErrors::Identity(const HttpResponse& response)
{
    std::string code = AuthErrors::InternalError;
    if (auto body = RestJson::Parse(response.body); body && body->is_object()) {
        auto error = body->find("error");
        if (error != body->end() && error->is_object()) {
            auto message = error->find("message");
            if (message != error->end() && message->is_string())
                code = Cleaned(AuthErrors::CodeFromServiceMessage(message->get_ref<const std::string&>()));
        }
    }
    if (code.empty())
        code = AuthErrors::InternalError;
    return { code, AuthErrors::MessageFor(code) };
}

TaskError RestErrors::IdentityUnreachable() { return { AuthErrors::NetworkError, AuthErrors::MessageFor(AuthErrors::NetworkError) }; }

}
