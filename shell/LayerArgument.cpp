/*
 * Gives an argument's value a text form by trying one held type after another, ending with an
 * empty text when none fits.
 */
#include "shell/LayerArgument.h"

#include <cstdint>

namespace ZELK {

namespace {

template <class T>
bool TryNumber(const std::any& value, std::string& text)
{
    if (const T* number = std::any_cast<T>(&value)) {
        text = std::to_string(*number);
        return true;
    }
    return false;
}

}

std::string LayerArgument::TextOf(const std::any& value)
{
    if (const auto* text = std::any_cast<std::string>(&value))
        return *text;
    if (const auto* flag = std::any_cast<bool>(&value))
        return *flag ? "true" : "false";
    std::string text;
    // any_cast matches the exact type and never converts, so a short finds no match here and gives
    // an empty text. to_string writes floating values with six decimals: 0.5 becomes 0.500000.
    if (TryNumber<int>(value, text) || TryNumber<long>(value, text) || TryNumber<long long>(value, text)
        || TryNumber<unsigned>(value, text) || TryNumber<unsigned long>(value, text)
        || TryNumber<unsigned long long>(value, text) || TryNumber<float>(value, text)
        || TryNumber<double>(value, text))
        return text;
    if (const auto* character = std::any_cast<char>(&value))
        return std::string(1, *character);
    return {};
}

}
