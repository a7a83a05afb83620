/*
 * Feeds event-stream text to EventStreamParser and compares the events that come out. The first
 * test cuts each text into chunks of several sizes through FeedInPieces, so a line end, a field
 * name or a blank line can fall across two calls to Feed. The second gives the parser a small
 * limit and shows that a failure lasts until Reset.
 */
#include "platform/backend/rest/EventStreamParser.h"

#include <gtest/gtest.h>

using namespace Platform;

namespace {

// Uses a fresh parser for each call and collects across its chunks. The last chunk may be shorter,
// since substr stops at the end of the text. The piece must be above zero, or the loop would not
// advance.
std::vector<ServerEvent> FeedInPieces(std::string_view text, std::size_t piece)
{
    EventStreamParser parser;
    std::vector<ServerEvent> events;
    for (std::size_t i = 0; i < text.size(); i += piece)
        EXPECT_TRUE(parser.Feed(text.substr(i, piece), events));
    return events;
}

TEST(EventStreamParserTest, EventsComeOutWholeHoweverTheChunksAreCut)
{
    struct Case {
        const char* what;
        std::string_view text;
        std::vector<ServerEvent> expected;
    };
    const Case cases[] = {
        { .what = "line feeds",
            .text = "event: put\ndata: {\"path\":\"/\",\"data\":1}\n\nevent: keep-alive\ndata: null\n\n",
            .expected = { { "put", R"({"path":"/","data":1})" }, { "keep-alive", "null" } } },
        { .what = "CR LF and lone CR line ends", .text = "event: patch\r\ndata: 1\r\rdata: 2\r\n\r\n", .expected = { { "patch", "1" }, { "message", "2" } } },
        { .what = "data lines joined, comments and other fields skipped",
            .text = ": hello\nid: 7\nretry: 10\nevent:cancel\ndata:a\ndata: b\n\n",
            .expected = { { "cancel", "a\nb" } } },
        { .what = "an event without data is not dispatched", .text = "event: put\n\nevent: put\ndata\n\n", .expected = { { "put", "" } } },
        { .what = "an unfinished event waits", .text = "event: put\ndata: 1\n", .expected = {} },
    };
    for (const auto& entry : cases) {
        for (std::size_t piece : { std::size_t { 1 }, std::size_t { 2 }, std::size_t { 3 }, entry.text.size() }) {
            if (piece == 0)
                continue;
            EXPECT_EQ(FeedInPieces(entry.text, piece), entry.expected) << entry.what << ", chunks of " << piece;
        }
    }
}

TEST(EventStreamParserTest, AnEventPastTheLimitFailsTheStreamUntilReset)
{
    // "data: " and ten digits make exactly 16 characters, which still pass. The six letters fed
    // next belong to the same line and take it over the limit.
    EventStreamParser parser(16);
    std::vector<ServerEvent> events;
    EXPECT_TRUE(parser.Feed("data: 0123456789", events));
    EXPECT_FALSE(parser.Feed("abcdef\n", events)) << "a line that never ends cannot fill memory";
    EXPECT_FALSE(parser.Feed("\n", events));
    EXPECT_FALSE(parser.Feed("data: x\ndata: 0123456789\n", events)) << "joined data lines count too";
    parser.Reset();
    EXPECT_TRUE(parser.Feed("data: x\n\n", events));
    EXPECT_EQ(events, (std::vector<ServerEvent> { { "message", "x" } }));
}

}
