// The long-polling transport at "/.lp" as the SDKs speak it: a start, messages in
// numbered base64 pieces that may arrive out of order, answers in numbered packets
// of the poll the server holds.
#include "ServerTestSupport.h"

#include <gtest/gtest.h>
#include <sodium.h>

#include <future>
#include <regex>

namespace {
using namespace ServerTesting;

// The SDKs' web-safe base64, padded with ".".
std::string Encode(const std::string& text)
{
    // The length includes libsodium's closing NUL, which the resize below cuts off.
    std::string encoded(sodium_base64_encoded_len(text.size(), sodium_base64_VARIANT_URLSAFE), '\0');
    sodium_bin2base64(encoded.data(), encoded.size(), reinterpret_cast<const unsigned char*>(text.data()), text.size(), sodium_base64_VARIANT_URLSAFE);
    encoded.resize(encoded.size() - 1);
    // "=" separates names from values in a query string. A single "a" encodes to "YQ==" and is
    // sent as "YQ..".
    for (auto& c : encoded)
        if (c == '=')
            c = '.';
    return encoded;
}

class LongPollTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto start = Send(server.BaseUrl(), "GET", "/.lp?start=t&ser=81&cb=7&v=5&p=app&ns=quorvane");
        ASSERT_EQ(start.status, 200) << start.body;
        EXPECT_EQ(start.Header("Content-Type"), "application/javascript; charset=utf-8");
        std::smatch parts;
        // The callback number 7 returns in both function names. The greeting is packet 0, so the
        // first answer to a message is packet 1.
        ASSERT_TRUE(std::regex_match(start.body, parts,
            std::regex(R"re(parent\.pLPCommand7\("start","([0-9a-f]+)","([0-9a-f]+)"\);parent\.pRTLPCB7\(0,\[(\{"t":"c","d":\{"t":"h".*\})\]\);)re")))
            << start.body;
        id = parts[1];
        password = parts[2];
    }

    std::future<Reply> Poll(const std::string& pieces, const std::string& pw = {})
    {
        // An empty `pw` stands for the session's own password.
        auto target = "/.lp?id=" + id + "&pw=" + (pw.empty() ? password : pw) + "&ser=9&ns=quorvane" + pieces;
        // The server may hold a poll until a later one arrives, so each runs on its own thread.
        // The target and URL are captured by value, and get() waits for the reply.
        return std::async(std::launch::async, [url = server.BaseUrl(), target] { return Send(url, "GET", target); });
    }

    ServerFixture server;
    std::string id;
    std::string password;
};

TEST_F(LongPollTest, AMessageSplitOverPollsThatArriveOutOfOrderIsAnsweredInTheHeldPoll)
{
    auto message = Encode(R"({"t":"d","d":{"r":1,"a":"s","b":{"c":{"sdk.js.12-0-0":1}}}})");
    // The cut is made in the encoded text, so neither half needs to be valid base64 by itself.
    auto half = message.size() / 2;
    auto later = Poll("&seg0=1&ts0=2&d0=" + message.substr(half));
    // Gives the second half time to reach the server first; without the pause the two threads
    // could arrive in either order.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    auto first = Poll("&seg0=0&ts0=2&d0=" + message.substr(0, half));
    auto released = later.get();
    EXPECT_EQ(released.status, 200);
    EXPECT_EQ(released.body, "") << "a newer poll releases the held one";
    auto answered = first.get();
    EXPECT_EQ(answered.status, 200);
    EXPECT_EQ(answered.body, R"(parent.pRTLPCB7(1,[{"t":"d","d":{"r":1,"b":{"s":"ok","d":{}}}}]);)");
    EXPECT_EQ(answered.Header("Cache-Control"), "no-store");
}

TEST_F(LongPollTest, StrangersAndBrokenPiecesAreRefused)
{
    // As long as the real password, so only its content is wrong.
    EXPECT_EQ(Poll("", std::string(password.size(), '0')).get().status, 404) << "a wrong password";
    EXPECT_EQ(Send(server.BaseUrl(), "GET", "/.lp?start=t&ser=1&cb=alert(1)&v=5").status, 400) << "a callback that is not a number";
    EXPECT_EQ(Send(server.BaseUrl(), "GET", "/.lp?dframe=t&id=" + id + "&pw=" + password).Header("Content-Type"), "text/html; charset=utf-8");
    // Pieces that are not base64: the session ends and says so.
    auto broken = Poll("&seg0=0&ts0=1&d0=%21%21%21").get();
    EXPECT_EQ(broken.body, R"(parent.pLPCommand7("close",0);)");
    // Uses the same id and password that were accepted just before, so the 404 shows that the
    // session itself has ended.
    EXPECT_EQ(Poll("").get().status, 404) << "the session is gone";
}

}
