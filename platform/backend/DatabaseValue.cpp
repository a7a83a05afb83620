#include "platform/backend/DatabaseValue.h"

#include "platform/json/Json.h"

#include <nlohmann/json.hpp>

#include <charconv>
#include <cmath>

namespace Platform {
namespace {
template<class Float>
std::string ShortestText(Float value)
{
    // JSON has no infinities or NaN; they are written as null, as the hosted
    // service stores them.
    if (!std::isfinite(value))
        return "null";
    char buffer[64];
    auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    if (error != std::errc())
        return "null";
    return std::string(buffer, end);
}
}

std::string DatabaseValue::ToJsonText() const
{
    struct Visitor {
        std::string operator()(std::monostate) const { return "null"; }
        std::string operator()(bool value) const { return value ? "true" : "false"; }
        std::string operator()(std::int32_t value) const { return std::to_string(value); }
        std::string operator()(std::int64_t value) const { return std::to_string(value); }
        std::string operator()(float value) const { return ShortestText(value); }
        std::string operator()(double value) const { return ShortestText(value); }
        std::string operator()(const std::string& value) const { return Json(value).dump(-1, ' ', false, nlohmann::detail::error_handler_t::replace); }
        std::string operator()(ServerIncrement value) const { return R"({".sv":{"increment":)" + std::to_string(value.by) + "}}"; }
    };
    return std::visit(Visitor {}, _value);
}

}
