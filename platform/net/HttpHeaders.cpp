/*
 * Looks header fields up by a linear scan in the order they were added, so of several fields with
 * one name Find returns the first.
 */
#include "platform/net/HttpHeaders.h"

namespace Platform {
namespace {
// Folds ASCII letters only, independent of the locale; other bytes must match exactly.
char Lower(char character) { return character >= 'A' && character <= 'Z' ? static_cast<char>(character - 'A' + 'a') : character; }
}

bool HttpHeaders::NamesEqual(std::string_view left, std::string_view right)
{
    if (left.size() != right.size())
        return false;
    for (std::size_t i = 0; i < left.size(); ++i)
        if (Lower(left[i]) != Lower(right[i]))
            return false;
    return true;
}

std::optional<std::string_view> HttpHeaders::Find(std::string_view name) const
{
    for (const auto& [fieldName, value] : _fields)
        if (NamesEqual(fieldName, name))
            return std::string_view(value);
    return std::nullopt;
}

}
