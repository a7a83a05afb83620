/*
 * Checks the exact text JsonWriter produces, since two texts can differ and still parse to equal
 * values. Json objects keep the order in which keys were added, while a plain nlohmann value sorts
 * them, and the writer follows whichever order it is given. The cases cover escapes, bytes that
 * are not UTF-8, numbers JSON cannot express and very deep nesting.
 */
#include "platform/json/JsonWriter.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <limits>

namespace Platform {
namespace {

TEST(JsonWriterTest, WritesCompactTextInInsertionOrder)
{
    Json value = Json::object();
    value["zeta"] = 1;
    // The long number is the largest unsigned 64-bit value; passing it through a double or a
    // signed integer would change it.
    value["alpha"] = Json::array({ true, false, nullptr, -3, 18446744073709551615ull, 0.5 });
    value["mid"] = Json::object({ { "x", "y" } });
    EXPECT_EQ(JsonWriter::Write(value), R"({"zeta":1,"alpha":[true,false,null,-3,18446744073709551615,0.5],"mid":{"x":"y"}})");
    EXPECT_EQ(JsonWriter::Write(Json::object()), "{}");
}

TEST(JsonWriterTest, EscapesStringsAndReplacesInvalidUtf8)
{
    struct Case {
        std::string text;
        const char* written;
    };
    // The bytes EF BF BD are U+FFFD, the replacement character. The overlong pair gives two of
    // them and the three surrogate bytes give three. The length 4 keeps the zero byte, which would
    // otherwise end the text.
    const Case cases[] = {
        { .text = "quote \" backslash \\", .written = R"("quote \" backslash \\")" },
        { .text = "line\nfeed\ttab\r\b\f", .written = R"("line\nfeed\ttab\r\b\f")" },
        { .text = std::string("nul\0", 4) + "\x1F", .written = R"("nul\u0000\u001f")" },
        { .text = "Zoë 🙂 /", .written = "\"Zoë 🙂 /\"" }, // UTF-8 and '/' stay as they are
        { .text = "bad \xC3 end", .written = "\"bad \xEF\xBF\xBD end\"" }, // cut-off sequence
        { .text = "\xC0\xAF", .written = "\"\xEF\xBF\xBD\xEF\xBF\xBD\"" }, // overlong '/'
        { .text = "\xED\xA0\x80", .written = "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\"" }, // surrogate
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.written);
        std::string written = JsonWriter::Write(Json(row.text));
        EXPECT_EQ(written, row.written);
        EXPECT_FALSE(Json::parse(written, nullptr, false).is_discarded());
    }
}

TEST(JsonWriterTest, WritesNonFiniteNumbersAsNull)
{
    EXPECT_EQ(JsonWriter::Write(Json(std::numeric_limits<double>::infinity())), "null");
    EXPECT_EQ(JsonWriter::Write(Json(std::numeric_limits<double>::quiet_NaN())), "null");
}

TEST(JsonWriterTest, WritesValuesOfAnyDepth)
{
    // Deeper than any stack would take by recursion: {"a":[{"a":[…]}]}.
    constexpr int levels = 100000;
    Json value = Json::object();
    Json* innermost = &value;
    std::string expected;
    // Each round adds an object and an array, so the value is 200000 containers deep. The pointer
    // stays valid because a container is not touched again once its child has been added.
    for (int i = 0; i < levels; ++i) {
        innermost = &(*innermost)["a"];
        *innermost = Json::array({ Json::object() });
        innermost = &innermost->back();
        expected += "{\"a\":[";
    }
    expected += "{}";
    for (int i = 0; i < levels; ++i)
        expected += "]}";
    EXPECT_EQ(JsonWriter::Write(value), expected);
}

}
}

// The server's answers are built as plain (sorted) values; they are written the same way.
TEST(JsonWriterTest, WritesPlainValuesWithTheShortestNumbers)
{
    // The keys arrive as lat, e, a and are written as a, e, lat, because this type sorts them.
    auto plain = nlohmann::json::parse(R"({"lat":-0.0057291687,"e":[1.5,"\u0001",null],"a":{"b":true}})");
    EXPECT_EQ(Platform::JsonWriter::Write(plain), R"({"a":{"b":true},"e":[1.5,"\u0001",null],"lat":-0.0057291687})");
    EXPECT_EQ(Platform::JsonWriter::Quoted("a\"b\xff"), "\"a\\\"b\xEF\xBF\xBD\"");
}
