/*
 * Checks that generated keys sort in the order they were made and carry their creation time. A key
 * has 20 characters: eight for the time in milliseconds and twelve that follow. The generator
 * remembers its last key, so each test starts a new one and the order of its Next calls matters.
 */
#include "platform/backend/PushKeyGenerator.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

using Platform::PushKeyGenerator;

TEST(PushKeyGenerator, TenThousandKeysInATightLoopIncreaseStrictly)
{
    PushKeyGenerator generator;
    std::set<std::string> seen;
    std::string previous;
    for (int i = 0; i < 10000; ++i) {
        auto key = generator.Next();
        ASSERT_EQ(key.size(), 20u);
        // The first pass compares with an empty string, which sorts before any key.
        ASSERT_GT(key, previous) << "key " << i << " does not sort after the one before it";
        ASSERT_TRUE(seen.insert(key).second) << "key " << i << " repeats";
        previous = key;
    }
}

TEST(PushKeyGenerator, EncodesTheTimeMostSignificantFirstWithTheAlphabet)
{
    PushKeyGenerator generator;
    // 64^2 + 2*64 + 3 milliseconds: digits 1, 2, 3 are "0", "1", "2" in the alphabet.
    auto key = generator.Next(64 * 64 + 2 * 64 + 3);
    // 4227 needs three base-64 digits, so the five leading ones are zero, written as '-'.
    EXPECT_EQ(key.substr(0, 8), "-----012");
    for (char c : key)
        EXPECT_NE(std::string(PushKeyGenerator::Alphabet).find(c), std::string::npos) << c;
}

TEST(PushKeyGenerator, SameMillisecondAddsOneToTheRandomPart)
{
    PushKeyGenerator generator;
    auto first = generator.Next(1000);
    auto second = generator.Next(1000);
    EXPECT_EQ(first.substr(0, 8), second.substr(0, 8));
    // The random part grows by exactly one in base 64 (last character least significant).
    std::string alphabet = PushKeyGenerator::Alphabet;
    auto value = [&](const std::string& key, int index) { return static_cast<int>(alphabet.find(key[index])); };
    int last = value(first, 19);
    if (last < 63) {
        EXPECT_EQ(value(second, 19), last + 1);
        EXPECT_EQ(first.substr(8, 11), second.substr(8, 11));
    } else {
        // A last digit of 63 wraps to 0 and carries to the left, so the characters before it
        // differ and are not compared here.
        EXPECT_EQ(value(second, 19), 0);
    }
}

TEST(PushKeyGenerator, AClockThatStepsBackStillGivesIncreasingKeys)
{
    PushKeyGenerator generator;
    auto later = generator.Next(5000);
    auto earlier = generator.Next(4000);
    EXPECT_GT(earlier, later);
}

TEST(PushKeyGenerator, TheTimeComesBackOutOfAKeyAndOtherTextsHaveNone)
{
    PushKeyGenerator generator;
    // The last entry is the largest time that fits: eight digits of six bits make 48 bits.
    const std::int64_t times[] = { 0, 1'700'000'123'456, (std::int64_t { 1 } << 48) - 1 };
    for (std::int64_t time : times)
        EXPECT_EQ(PushKeyGenerator::TimeOf(generator.Next(time)), time);
    // The fourth text has the right length but ends in '!', and the fifth is one character too
    // long.
    for (const char* text : { "", "admin", "-Nlive", "-PA875pjADrQzdzL55M!", "-PA875pjADrQzdzL55M7x" })
        EXPECT_FALSE(PushKeyGenerator::TimeOf(text)) << text;
}
