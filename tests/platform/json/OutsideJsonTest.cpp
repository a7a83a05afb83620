/*
 * Feeds text to ParseOutsideJson and checks both outcomes. A good text gives a value, which is
 * compared by writing it back with JsonWriter. A bad one gives a null value and an error with a
 * byte offset and a reason. Very large and very deep inputs are among the cases, and the limits on
 * depth and size are tried at their defaults and with values set by the caller.
 */
#include "platform/json/OutsideJson.h"

#include "platform/json/JsonWriter.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <string>

namespace Platform {
namespace {

// Wraps `inner` in `levels` arrays, so Nested(2, "1") gives [[1]]. `levels` must not be negative,
// because it becomes an unsigned string length.
std::string Nested(int levels, std::string_view inner = "")
{
    return std::string(levels, '[') + std::string(inner) + std::string(levels, ']');
}

TEST(OutsideJsonTest, ReadsValuesKeepingKeyOrder)
{
    struct Case {
        std::string text;
        const char* written;
    };
    const Case cases[] = {
        { .text = R"( {"zeta":1,"alpha":[true,null,-3,18446744073709551615,0.5],"mid":{"x":"Zoë 🙂"}} )",
            .written = R"({"zeta":1,"alpha":[true,null,-3,18446744073709551615,0.5],"mid":{"x":"Zoë 🙂"}})" },
        { .text = R"({"z":1,"a":2,"z":3})", .written = R"({"z":3,"a":2})" }, // a repeated key keeps its place, takes
                                                                             // the last value
        { .text = R"("\ud83d\ude42")", .written = "\"🙂\"" }, // an escaped surrogate pair
        { .text = "[]", .written = "[]" },
        { .text = "7", .written = "7" },
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.text);
        auto parsed = ParseOutsideJson(row.text);
        ASSERT_TRUE(parsed) << parsed.error->Describe();
        EXPECT_EQ(JsonWriter::Write(parsed.value), row.written);
    }
}

TEST(OutsideJsonTest, ManyKeysKeepTheirOrderAndRepeatsAreMerged)
{
    std::string text = "{";
    for (int i = 80000; i > 0; --i)
        text += "\"k" + std::to_string(i) + "\":" + std::to_string(i) + ",";
    // This key is already present, so it must replace the value of k5 in place and leave the count
    // at 80000.
    text += R"("k5":"again"})";
    auto parsed = ParseOutsideJson(text);
    ASSERT_TRUE(parsed) << parsed.error->Describe();
    // The cast to the underlying container gives access by position, where the object's own
    // operator[] would look up a key.
    const auto& entries = static_cast<const Json::object_t::Container&>(parsed.value.get_ref<const Json::object_t&>());
    ASSERT_EQ(entries.size(), 80000u);
    EXPECT_EQ(entries.front().first, "k80000");
    EXPECT_EQ(entries.back().first, "k1");
    // The keys run downwards from k80000 at index 0, so key kN stands at index 80000 - N, which is
    // 79995 for k5.
    EXPECT_EQ(entries[80000 - 5].first, "k5");
    EXPECT_EQ(entries[80000 - 5].second, "again");
}

TEST(OutsideJsonTest, RefusesBadTextSayingWhereAndWhy)
{
    struct Case {
        std::string text;
        std::size_t offset;
        const char* reason; // a part of the reason
    };
    // Offsets count bytes from 0. In the nesting cases the object is level 1 and the bracket at
    // byte 5 is level 2, so level 33 opens at 5 + 31 = 36. Without the object around it, level 33
    // opens at byte 32.
    const Case cases[] = {
        { .text = "", .offset = 0, .reason = "unexpected end of input; expected '[', '{', or a literal" },
        { .text = "  \n ", .offset = 4, .reason = "unexpected end of input" },
        { .text = "[1,]", .offset = 3, .reason = "unexpected ']'" },
        { .text = R"({"a" 1})", .offset = 5, .reason = "expected ':'" },
        { .text = R"({"a":1} x)", .offset = 8, .reason = "expected end of input" },
        { .text = "tru", .offset = 3, .reason = "invalid literal" },
        { .text = "\"Bad\xffName\"", .offset = 4, .reason = "ill-formed UTF-8 byte" },
        { .text = "\"\xC0\xAF\"", .offset = 1, .reason = "ill-formed UTF-8 byte" }, // overlong '/'
        { .text = R"(["\ud800"])", .offset = 8, .reason = "surrogate" }, // a lone surrogate escape
        { .text = "[1e999]", .offset = 5, .reason = "number overflow" },
        { .text = "{\"a\":" + Nested(33) + "}", .offset = 36, .reason = "nested deeper than 32 levels" },
        { .text = "{\"a\":[" + Nested(20000) + "],\"b\":1}", .offset = 36, .reason = "nested deeper than 32 levels" },
        { .text = Nested(100000), .offset = 32, .reason = "nested deeper than 32 levels" },
    };
    for (const auto& row : cases) {
        // The longest case has 200000 characters, so the trace shows just the start.
        SCOPED_TRACE(row.text.substr(0, 60));
        auto parsed = ParseOutsideJson(row.text);
        ASSERT_FALSE(parsed);
        EXPECT_TRUE(parsed.value.is_null());
        EXPECT_NE(parsed.error->reason.find(row.reason), std::string::npos) << parsed.error->reason;
        EXPECT_EQ(parsed.error->offset, row.offset) << parsed.error->reason;
        // The reason never quotes the input, which may be long or not UTF-8.
        EXPECT_EQ(parsed.error->reason.find("Bad"), std::string::npos);
        // Searching backwards from position 0 can match only at the start, so this tests for a
        // prefix.
        EXPECT_EQ(parsed.error->Describe().rfind("at byte " + std::to_string(parsed.error->offset) + ": ", 0), 0u);
    }
}

TEST(OutsideJsonTest, LimitsAreTheCallersToChoose)
{
    // The default limit is inclusive: 32 levels pass here, while the test above has 33 refused.
    EXPECT_TRUE(ParseOutsideJson(Nested(32)));
    EXPECT_TRUE(ParseOutsideJson(Nested(500), JsonLimits { .maxDepth = 500 }));
    EXPECT_FALSE(ParseOutsideJson(Nested(3), JsonLimits { .maxDepth = 2 }));
    // With its two quotes the text is 12 bytes long, which is over the limit of 8.
    auto tooLong = ParseOutsideJson(R"("0123456789")", JsonLimits { .maxBytes = 8 });
    ASSERT_FALSE(tooLong);
    EXPECT_EQ(tooLong.error->reason, "the text is longer than 8 bytes");
}

} // namespace
} // namespace Platform
