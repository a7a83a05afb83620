/*
 * Checks the rules for database keys and paths: which keys are refused, how slashes and depth are
 * treated, and when one path holds another. KeyError and Normalize report a refusal by a non-empty
 * result, so an empty one means that the input was accepted.
 */
#include "platform/backend/DatabasePath.h"

#include <gtest/gtest.h>

using Platform::DatabasePath;

TEST(DatabasePath, KeyRules)
{
    struct Case {
        std::string key;
        bool valid;
    };
    const Case cases[] = {
        { .key = "-NabcDEF_123", .valid = true },
        { .key = "Zürich", .valid = true }, // UTF-8 is fine
        { .key = std::string(768, 'k'), .valid = true }, // the longest allowed
        { .key = std::string(769, 'k'), .valid = false },
        { .key = "", .valid = false },
        { .key = "a.b", .valid = false },
        { .key = "a$b", .valid = false },
        { .key = "a#b", .valid = false },
        { .key = "a[b", .valid = false },
        { .key = "a]b", .valid = false },
        { .key = "tab\there", .valid = false }, // control characters
        { .key = "del\x7f", .valid = false },
        { .key = "bad\xc3", .valid = false }, // cut UTF-8 sequence
        { .key = "\xc0\xaf", .valid = false }, // overlong form
    };
    for (const auto& c : cases)
        EXPECT_EQ(DatabasePath::KeyError(c.key).empty(), c.valid) << c.key;
}

TEST(DatabasePath, NormalizesSlashesAndLimitsDepth)
{
    std::string normalized;
    EXPECT_TRUE(DatabasePath::Normalize("/matches//m1/", normalized).empty());
    EXPECT_EQ(normalized, "matches/m1");

    std::string deep;
    // Builds 31 segments, each followed by a slash. The trailing slash adds no level, so appending
    // one more k makes 32.
    for (int i = 0; i < 31; ++i)
        deep += "k/";
    EXPECT_TRUE(DatabasePath::Normalize(deep, normalized).empty()) << "31 levels are allowed";
    EXPECT_FALSE(DatabasePath::Normalize(deep + "k", normalized).empty()) << "32 levels are not";
    EXPECT_FALSE(DatabasePath::Normalize("a/b.c", normalized).empty());
}

TEST(DatabasePath, ContainsAndOverlap)
{
    EXPECT_TRUE(DatabasePath::Contains("", "a/b"));
    EXPECT_TRUE(DatabasePath::Contains("a", "a/b"));
    EXPECT_TRUE(DatabasePath::Contains("a/b", "a/b"));
    // A shared beginning is not enough: a holds a/b but not ab, so the match has to end at a whole
    // segment.
    EXPECT_FALSE(DatabasePath::Contains("a", "ab"));
    EXPECT_FALSE(DatabasePath::Contains("a/b", "a"));
    // Contains is false for this pair in this order; Overlap also accepts the holder as the second
    // argument.
    EXPECT_TRUE(DatabasePath::Overlap("a/b", "a"));
}
