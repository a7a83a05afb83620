/*
 * Checks UTF-8 decoding, encoding, clean-up and movement through a text by whole characters.
 * Positions are byte offsets throughout, while counts are in code points. The first test sends
 * valid characters through Next and back through Append, and the second walks over a text that
 * mixes characters of one, two and four bytes.
 */
#include "platform/core/Utf8.h"

#include <gtest/gtest.h>

namespace {
using Platform::Utf8;

TEST(Utf8Test, DecodesValidSequencesAndRefusesEveryKindOfInvalidOne)
{
    struct Case {
        std::string text;
        bool valid;
        const char* sanitized;
        char32_t first { 0 }; // the first code point, when valid
    };
    // Some texts are joined from two literals because a hex escape takes every hex digit that
    // follows: "\x80b" would be read as one escape. Invalid bytes are dropped without a
    // replacement, so "a", 80, "b" becomes "ab".
    const Case cases[] = {
        { .text = "", .valid = true, .sanitized = "" },
        { .text = "A", .valid = true, .sanitized = "A", .first = U'A' },
        { .text = "\xC3\xA9", .valid = true, .sanitized = "\xC3\xA9", .first = U'\u00E9' },
        { .text = "\xE2\x82\xAC", .valid = true, .sanitized = "\xE2\x82\xAC", .first = U'\u20AC' },
        { .text = "\xF0\x9F\x8E\xAF", .valid = true, .sanitized = "\xF0\x9F\x8E\xAF", .first = U'\U0001F3AF' },
        { .text = "\xF4\x8F\xBF\xBF", .valid = true, .sanitized = "\xF4\x8F\xBF\xBF", .first = U'\U0010FFFF' },
        { .text = std::string("a\x80") + "b", .valid = false, .sanitized = "ab" }, // a stray continuation byte
        { .text = "\xC0\xAF", .valid = false, .sanitized = "" }, // an overlong '/'
        { .text = "\xE0\x80\xAF", .valid = false, .sanitized = "" }, // overlong in three bytes
        { .text = "\xED\xA0\x80", .valid = false, .sanitized = "" }, // a surrogate
        { .text = "\xF4\x90\x80\x80", .valid = false, .sanitized = "" }, // past U+10FFFF
        { .text = "ok\xE2\x82", .valid = false, .sanitized = "ok" }, // cut off at the end
        { .text = std::string("\xC3") + "A", .valid = false, .sanitized = "A" }, // a lead byte without its continuation
        { .text = "\xFF", .valid = false, .sanitized = "" },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Utf8::IsValid(c.text), c.valid) << c.sanitized;
        EXPECT_EQ(Utf8::Sanitize(c.text), c.sanitized);
        // Each valid text here that is not empty holds exactly one character, which is why one
        // call of Next must reach the end and Append must give the whole text back. For E2 82 AC
        // that character is U+20AC.
        if (c.valid && !c.text.empty()) {
            std::size_t position = 0;
            char32_t codePoint = 0;
            EXPECT_TRUE(Utf8::Next(c.text, position, codePoint));
            EXPECT_EQ(codePoint, c.first);
            EXPECT_EQ(position, c.text.size());
            std::string encoded;
            Utf8::Append(encoded, codePoint);
            EXPECT_EQ(encoded, c.text) << "encoding gives the bytes back";
        }
    }
}

TEST(Utf8Test, MovesByWholeCharacters)
{
    // The characters start at the bytes 0, 1, 3 and 7, and the text is 8 bytes long. Moves past
    // either end stay at 0 or at the size, as does the offset of a character that does not exist.
    const std::string text = std::string("a\xC3\xA9\xF0\x9F\x8E\xAF") + "b"; // a, é, 🎯, b
    EXPECT_EQ(Utf8::CountCodePoints(text), 4u);
    EXPECT_EQ(Utf8::Following(text, 1), 3u);
    EXPECT_EQ(Utf8::Following(text, 3), 7u);
    EXPECT_EQ(Utf8::Previous(text, 7), 3u);
    EXPECT_EQ(Utf8::Previous(text, 0), 0u);
    EXPECT_EQ(Utf8::Following(text, text.size()), text.size());
    EXPECT_EQ(Utf8::OffsetOf(text, 2), 3u);
    EXPECT_EQ(Utf8::OffsetOf(text, 99), text.size());
}
}
