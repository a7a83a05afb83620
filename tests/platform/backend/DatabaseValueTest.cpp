/*
 * Pins the JSON text a DatabaseValue gives for null, booleans, integers, floating-point numbers
 * and strings, and parses float texts back to show that no precision is lost.
 */
#include "platform/backend/DatabaseValue.h"

#include <gtest/gtest.h>

#include <limits>

using Platform::DatabaseValue;

TEST(DatabaseValue, WritesEachKindAsJson)
{
    // The value member is filled by implicit conversion, so the C++ type of each initializer
    // decides which kind is under test.
    struct Case {
        DatabaseValue value;
        const char* text;
    };
    const Case cases[] = {
        { .value = DatabaseValue::Null(), .text = "null" },
        { .value = true, .text = "true" },
        { .value = std::int32_t { -7 }, .text = "-7" },
        { .value = std::int64_t { 1700000000123 }, .text = "1700000000123" },
        { .value = 14.55f, .text = "14.55" }, // the float's own shortest text
        { .value = 0.1, .text = "0.1" },
        { .value = 1e21, .text = "1e+21" },
        { .value = std::numeric_limits<double>::quiet_NaN(), .text = "null" },
        { .value = "say \"hi\"\n", .text = R"("say \"hi\"\n")" },
        { .value = "", .text = R"("")" }, // text, never bool
        { .value = std::size_t { 42 }, .text = "42" }, // any other integer type
        { .value = 7LL, .text = "7" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.value.ToJsonText(), c.text);
}

TEST(DatabaseValue, FloatTextReadsBackAsTheSameFloat)
{
    // 3.4e38f lies just under the largest float, about 3.4028e38, so a text rounded up past that
    // limit would make std::stof throw.
    for (float value : { 14.55f, 47.3769f, 8.5417f, -122.41942f, 1e-7f, 3.4e38f }) {
        auto text = DatabaseValue(value).ToJsonText();
        EXPECT_EQ(std::stof(text), value) << text;
    }
}
