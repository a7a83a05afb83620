/*
 * Appends a JSON value to a string as compact text. Append walks containers with its own stack and
 * hands each leaf to AppendScalar, which picks the string or number writer. Object keys go through
 * AppendString as well, so they are escaped like string values. Text already in the output is
 * kept.
 */
#include "platform/json/JsonWriter.h"

#include "platform/core/Utf8.h"

#include <nlohmann/json.hpp>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <string_view>
#include <vector>

namespace Platform {

namespace {

// Takes codes below 0x100 only, since the upper two hex digits are fixed at 00: 0x1f becomes 001f
// after the backslash and u.
void AppendUnicodeEscape(std::string& output, unsigned code)
{
    static constexpr char digits[] = "0123456789abcdef";
    output += "\\u00";
    output += digits[(code >> 4) & 0xF];
    output += digits[code & 0xF];
}

void AppendString(std::string& output, std::string_view text)
{
    output += '"';
    std::size_t i = 0;
    while (i < text.size()) {
        auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x80) {
            std::size_t next = i;
            char32_t codePoint;
            // Decoding serves only as a check, and valid bytes are copied unchanged. A failed call
            // still moves `next` by one byte, so the loop advances; a cut-off E2 82 at the end
            // gives two replacement characters.
            if (Utf8::Next(text, next, codePoint))
                output.append(text.substr(i, next - i));
            else
                output += "\xEF\xBF\xBD";
            i = next;
            continue;
        }
        switch (c) {
        case '"': output += "\\\""; break;
        case '\\': output += "\\\\"; break;
        case '\b': output += "\\b"; break;
        case '\f': output += "\\f"; break;
        case '\n': output += "\\n"; break;
        case '\r': output += "\\r"; break;
        case '\t': output += "\\t"; break;
        default:
            if (c < 0x20)
                AppendUnicodeEscape(output, c);
            else
                output += static_cast<char>(c);
        }
        ++i;
    }
    output += '"';
}

template<class Number>
void AppendNumber(std::string& output, Number number)
{
    // Large enough that to_chars cannot run out of room: the longest shortest-form double takes 24
    // characters and a 64-bit integer 20.
    char buffer[40];
    auto end = std::to_chars(buffer, buffer + sizeof buffer, number).ptr;
    output.append(buffer, end);
}

void AppendScalar(std::string& output, const Json& value)
{
    switch (value.type()) {
    case Json::value_t::string:
        AppendString(output, value.get_ref<const std::string&>());
        break;
    case Json::value_t::boolean:
        output += value.get<bool>() ? "true" : "false";
        break;
    case Json::value_t::number_integer:
        AppendNumber(output, value.get<std::int64_t>());
        break;
    case Json::value_t::number_unsigned:
        AppendNumber(output, value.get<std::uint64_t>());
        break;
    case Json::value_t::number_float: {
        double number = value.get<double>();
        if (std::isfinite(number))
            AppendNumber(output, number);
        else
            output += "null";
        break;
    }
    // Covers null itself, and also the binary and discarded types, which have no JSON text form.
    default:
        output += "null";
        break;
    }
}

}

void JsonWriter::Append(std::string& output, const Json& value)
{
    // Containers are walked with a stack of our own rather than by recursion, so no
    // value is too deep to write.
    struct Frame {
        const Json* container;
        std::size_t next;
    };
    std::vector<Frame> open;
    const Json* current = &value;
    while (true) {
        // A set `current` is a value still to be written; a null one means that the innermost open
        // container continues. `{"a":[1]}` opens the object, writes the key, opens the array,
        // writes 1, then closes both from the top of the stack.
        if (current) {
            if (current->is_object() || current->is_array()) {
                output += current->is_object() ? '{' : '[';
                open.push_back({ current, 0 });
            } else {
                AppendScalar(output, *current);
            }
            current = nullptr;
        }
        // A root that is a scalar ends here at once, and a container root after its frame is
        // popped.
        if (open.empty())
            return;
        auto& frame = open.back();
        const Json& container = *frame.container;
        if (frame.next == container.size()) {
            output += container.is_object() ? '}' : ']';
            open.pop_back();
            continue;
        }
        if (frame.next > 0)
            output += ',';
        if (container.is_object()) {
            // Indexing an ordered object looks up a key, so the cast to its underlying vector is
            // what allows access by position.
            const auto& entries = static_cast<const Json::object_t::Container&>(container.get_ref<const Json::object_t&>());
            const auto& [key, item] = entries[frame.next];
            AppendString(output, key);
            output += ':';
            current = &item;
        } else {
            current = &container.get_ref<const Json::array_t&>()[frame.next];
        }
        // Advanced before the child is opened, because the next push_back may reallocate the stack
        // and leave `frame` dangling.
        ++frame.next;
    }
}

std::string JsonWriter::Write(const Json& value)
{
    std::string output;
    Append(output, value);
    return output;
}

}
