// The limit tests trust the protocol client to split long messages as the SDKs do;
// a count off by one there would pass a broken server or fail a sound one.
#include "support/RealtimeTestClient.h"

#include <gtest/gtest.h>

namespace {
using RealtimeTesting::SplitMessage;

// A std::string counts bytes, so Repeat("é", 5) holds ten bytes but five letters; the cases below
// use it to tell a count of letters from a count of bytes.
std::string Repeat(std::string_view text, std::size_t times)
{
    std::string out;
    for (std::size_t i = 0; i < times; ++i)
        out += text;
    return out;
}

TEST(RealtimeTestClientTest, SplitsLongMessagesIntoACountAndPiecesOfAtMostThePieceLength)
{
    // Lengths count UTF-16 units. In "abc😀d" the piece length 4 would fall inside the emoji, which
    // takes two units, so the first piece closes early at "abc" and "😀d" (three units) follows.
    // The leading "2" counts the pieces and not itself.
    struct Case {
        const char* what;
        std::string message;
        std::size_t pieceLength;
        std::vector<std::string> frames;
    } cases[] = {
        { .what = "short: one frame", .message = "abc", .pieceLength = 4, .frames = { "abc" } },
        { .what = "exactly one piece: not split", .message = "abcd", .pieceLength = 4, .frames = { "abcd" } },
        { .what = "one over: a count and two pieces", .message = "abcde", .pieceLength = 4, .frames = { "2", "abcd", "e" } },
        { .what = "two-byte letters count once", .message = Repeat("é", 5), .pieceLength = 4, .frames = { "2", Repeat("é", 4), "é" } },
        { .what = "a code point beyond the basic plane counts twice and stays whole", .message = "abc😀d", .pieceLength = 4, .frames = { "2", "abc", "😀d" } },
        { .what = "empty", .message = "", .pieceLength = 4, .frames = { "" } },
    };
    for (const auto& test : cases)
        EXPECT_EQ(SplitMessage(test.message, test.pieceLength), test.frames) << test.what;
}

TEST(RealtimeTestClientTest, SplitsAtTheSdkPieceLength)
{
    // 3 * 16384 + 1 characters make three full pieces and one of a single character, so with the
    // count in front there are five frames. Leaving out the piece length tests the default.
    auto frames = SplitMessage(std::string(3 * 16384 + 1, 'x'));
    // Asserted rather than expected, because the lines below index up to frames[4].
    ASSERT_EQ(frames.size(), 5u);
    EXPECT_EQ(frames[0], "4");
    EXPECT_EQ(frames[1].size(), 16384u);
    EXPECT_EQ(frames[4], "x");
}

}
