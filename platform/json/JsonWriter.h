#pragma once
// Writes a JSON value as compact text, with every non-integer number in its
// shortest form.
//
// nlohmann's own dump prints some doubles with more digits than they need
// (-0.0057291687 as -0.0057291687000000004), which would put the binary expansion
// of floats into the tree. This writer prints numbers with std::to_chars, so a
// float stored through FloatText::ToJsonNumber comes out as its shortest text; a
// double with no fraction is written like an integer ("5", not "5.0"). Strings are
// written as UTF-8 with the escapes JSON needs; an invalid UTF-8 sequence becomes
// U+FFFD instead of failing. Non-finite numbers are written as null. It never throws
// and never recurses, however deep the value.
//
// Every JSON text the system sends or stores is written here, never with the
// library's dump(): the ordered values of the tree (Json) and the plain ones the
// server builds its answers from alike.
#include "platform/json/Json.h"

#include <string>
#include <string_view>

namespace Platform {

class JsonWriter {
public:
    static std::string Write(const Json& value);
    static std::string Write(const nlohmann::json& value);
    static void Append(std::string& output, const Json& value);
    static void Append(std::string& output, const nlohmann::json& value);
    // A string as a JSON string, quotes and escapes included.
    static void AppendString(std::string& output, std::string_view text);
    static std::string Quoted(std::string_view text);
};

}
