/*
 * Turns a JSON value into compact text by appending to a string the caller owns; what the string
 * already holds stays in front. The Write and Append overloads end in one template, AppendValue,
 * which walks containers with an explicit stack and hands every other value to AppendScalar.
 * Object keys and string values both go through AppendString, so they are escaped alike.
 */
#include "platform/json/JsonWriter.h"

#include "platform/core/Utf8.h"
#include "platform/json/FloatText.h"

#include <nlohmann/json.hpp>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <string_view>
#include <vector>

namespace Platform {

namespace {

void AppendUnicodeEscape(std::string& output, unsigned code)
{
    static constexpr char digits[] = "0123456789abcdef";
    output += "\\u00";
    output += digits[(code >> 4) & 0xF];
    output += digits[code & 0xF];
}

}

void JsonWriter::AppendString(std::string& output, std::string_view text)
{
    output += '"';
    std::size_t i = 0;
    while (i < text.size()) {
        auto c = static_cast<unsigned char>(text[i]);
        // A byte from 0x80 up belongs to a multi-byte sequence, which is copied whole when it
        // decodes. The loop continues from next in both cases, so it relies on Utf8::Next moving
        // next forward for an invalid sequence too.
        if (c >= 0x80) {
            std::size_t next = i;
            char32_t codePoint;
            if (Utf8::Next(text, next, codePoint))
                output.append(text.substr(i, next - i));
            else
                output += "\xEF\xBF\xBD";
            i = next;
            continue;
        }
        switch (c) {
        case '"':
            output += "\\\"";
            break;
        case '\\':
            output += "\\\\";
            break;
        case '\b':
            output += "\\b";
            break;
        case '\f':
            output += "\\f";
            break;
        case '\n':
            output += "\\n";
            break;
        case '\r':
            output += "\\r";
            break;
        case '\t':
            output += "\\t";
            break;
        default:
            // Control characters without a short escape of their own end up here; JSON does not
            // allow them raw inside a string.
            if (c < 0x20)
                AppendUnicodeEscape(output, c);
            else
                output += static_cast<char>(c);
        }
        ++i;
    }
    output += '"';
}

namespace {
template <class Number>
void AppendInteger(std::string& output, Number number)
{
    // The longest 64-bit integers, -9223372036854775808 and 18446744073709551615, take 20
    // characters.
    char buffer[24];
    auto end = std::to_chars(buffer, buffer + sizeof buffer, number).ptr;
    output.append(buffer, end);
}

template <class Value>
void AppendScalar(std::string& output, const Value& value)
{
    switch (value.type()) {
    case Value::value_t::string:
        JsonWriter::AppendString(output, value.template get_ref<const std::string&>());
        break;
    case Value::value_t::boolean:
        output += value.template get<bool>() ? "true" : "false";
        break;
    case Value::value_t::number_integer:
        AppendInteger(output, value.template get<std::int64_t>());
        break;
    case Value::value_t::number_unsigned:
        AppendInteger(output, value.template get<std::uint64_t>());
        break;
    case Value::value_t::number_float:
        FloatText::Append(output, value.template get<double>());
        break;
    // Null comes here, as does any kind that JSON text has no form for.
    default:
        output += "null";
        break;
    }
}

template <class Value>
void AppendValue(std::string& output, const Value& value)
{
    // Containers are walked with a stack of our own rather than by recursion, so no
    // value is too deep to write.
    struct Frame {
        // Points into the value being written, which must stay unchanged until the walk ends.
        const Value* container;
        typename Value::const_iterator next;
        bool first;
    };
    std::vector<Frame> open;
    // The value to write next, or null when the innermost open container should continue. For
    // [1,2] the turns write "[" and then 1, "," and 2, and finally "]".
    const Value* current = &value;
    while (true) {
        if (current) {
            if (current->is_object() || current->is_array()) {
                output += current->is_object() ? '{' : '[';
                open.push_back({ current, current->cbegin(), true });
            } else {
                AppendScalar(output, *current);
            }
            current = nullptr;
        }
        if (open.empty())
            return;
        // Fetched anew on each turn, because push_back above may move the frames and leave an
        // older reference dangling.
        auto& frame = open.back();
        if (frame.next == frame.container->cend()) {
            output += frame.container->is_object() ? '}' : ']';
            open.pop_back();
            continue;
        }
        // The comma goes before every entry but the first, so an empty container gives just its
        // two brackets.
        if (!frame.first)
            output += ',';
        frame.first = false;
        if (frame.container->is_object()) {
            JsonWriter::AppendString(output, frame.next.key());
            output += ':';
        }
        // The iterator advances before the child is written, so that when a nested container
        // closes, this frame resumes at the following entry.
        current = &*frame.next;
        ++frame.next;
    }
}
}

// Json and nlohmann::json are distinct types, so each gets its own instance of the template.
void JsonWriter::Append(std::string& output, const Json& value) { AppendValue(output, value); }
void JsonWriter::Append(std::string& output, const nlohmann::json& value) { AppendValue(output, value); }

std::string JsonWriter::Write(const Json& value)
{
    std::string output;
    Append(output, value);
    return output;
}

std::string JsonWriter::Write(const nlohmann::json& value)
{
    std::string output;
    Append(output, value);
    return output;
}

std::string JsonWriter::Quoted(std::string_view text)
{
    std::string output;
    AppendString(output, text);
    return output;
}
}
