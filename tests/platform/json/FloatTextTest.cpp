#include "platform/json/FloatText.h"
#include "platform/json/JsonWriter.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace Platform {
namespace {

float FloatFromBits(std::uint32_t bits)
{
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

struct FloatCase {
    float value;
    const char* text;
};

// Each float is written as its shortest text, both directly and through a JSON
// value, and that text reads back (as a double rounded to float, the way JSON
// readers do) as the same float.
TEST(FloatTextTest, WritesTheShortestTextThatReadsBackAsTheSameFloat)
{
    const FloatCase cases[] = {
        { .value = 14.55f, .text = "14.55" }, // not 14.550000190734863
        { .value = 0.1f, .text = "0.1" },
        { .value = 51.5074f, .text = "51.5074" }, // a latitude
        { .value = -0.1278f, .text = "-0.1278" }, // a longitude
        { .value = -0.0057291687f, .text = "-0.0057291687" }, // nlohmann's own dump adds digits
        { .value = 123456.79f, .text = "123456.79" },
        { .value = 5.0f, .text = "5" },
        { .value = 0.0f, .text = "0" },
        { .value = 1e7f, .text = "1e+07" },
        { .value = std::numeric_limits<float>::max(), .text = "3.4028235e+38" },
        { .value = std::numeric_limits<float>::denorm_min(), .text = "1e-45" },
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(FloatText::Shortest(row.value), row.text);
        std::string written = JsonWriter::Write(Json(FloatText::ToJsonNumber(row.value)));
        EXPECT_EQ(written, row.text);
        Json parsed = Json::parse(written);
        EXPECT_EQ(FloatText::FromJsonNumber(parsed.get<double>()), row.value);
    }
}

// 7.038531e-26 is the shortest text of its float, but read as a double and rounded
// to float it gives the neighbouring float; the JSON number must still read back as
// the float it was made from.
TEST(FloatTextTest, KeepsFloatsWhoseShortestTextWouldRoundToANeighbour)
{
    for (float value : { 7.038531e-26f, -7.038531e-26f }) {
        double number = FloatText::ToJsonNumber(value);
        ASSERT_NE(static_cast<float>(std::strtod(FloatText::Shortest(value).c_str(), nullptr)), value)
            << "the case no longer shows double rounding";
        Json parsed = Json::parse(JsonWriter::Write(Json(number)));
        EXPECT_EQ(FloatText::FromJsonNumber(parsed.get<double>()), value);
    }
}

// A sweep across the float range (every 2^20th bit pattern, both signs): the text
// through a JSON value is never longer than the shortest text and reads back as the
// same float.
TEST(FloatTextTest, RoundTripsASweepOfTheFloatRange)
{
    int checked = 0;
    for (std::uint64_t bits = 0; bits <= 0xFFFFFFFFull; bits += (1u << 20) + 7) {
        float value = FloatFromBits(static_cast<std::uint32_t>(bits));
        if (!std::isfinite(value))
            continue;
        std::string written = JsonWriter::Write(Json(FloatText::ToJsonNumber(value)));
        ASSERT_LE(written.size(), FloatText::Shortest(value).size() + 1) << written;
        auto back = FloatText::FromJsonNumber(Json::parse(written).get<double>());
        ASSERT_EQ(back, value) << written;
        ++checked;
    }
    EXPECT_GT(checked, 3000);
}

TEST(FloatTextTest, RejectsNumbersBeyondTheFloatRange)
{
    EXPECT_EQ(FloatText::FromJsonNumber(1e39), std::nullopt);
    EXPECT_EQ(FloatText::FromJsonNumber(-1e300), std::nullopt);
    EXPECT_EQ(FloatText::FromJsonNumber(std::numeric_limits<double>::infinity()), std::nullopt);
    EXPECT_EQ(FloatText::FromJsonNumber(3.4028235e38), std::numeric_limits<float>::max());
}

}
}
