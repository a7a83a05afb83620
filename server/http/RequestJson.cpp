/*
 * Parses client JSON under limits of depth and size, moving the result into the caller's value
 * only on success, so a failed read leaves that value as it was.
 */
#include "server/http/RequestJson.h"

#include "platform/json/OutsideJson.h"
#include "server/ServerLimits.h"

namespace Server {

bool RequestJson::Read(std::string_view text, Platform::Json& value)
{
    auto parsed = Platform::ParseOutsideJson(text, { MaxNesting, ServerLimits::MaxBodyBytes });
    if (!parsed)
        return false;
    value = std::move(parsed.value);
    return true;
}

bool RequestJson::ReadMessage(std::string_view text, Platform::Json& value)
{
    // The limit is 32 + 4 = 36 levels, leaving the enclosed value its full 32.
    auto parsed = Platform::ParseOutsideJson(text, { MaxNesting + 4, ServerLimits::MaxBodyBytes });
    if (!parsed)
        return false;
    value = std::move(parsed.value);
    return true;
}

}
