#pragma once
// Reading and writing the numbers of the match forms: whole numbers as 32-bit
// integers and coordinates as the shortest text that reads back as the same float,
// so a position written into a label and read back is the position it came from.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ZELK {

class NumberText {
public:
    // The whole text, spaces around it allowed; none for anything else.
    static std::optional<std::int32_t> ParseInteger(std::string_view text);
    static std::optional<float> ParseFloat(std::string_view text);
    static std::string Float(float value);
    static std::string_view Trim(std::string_view text);
};

}
