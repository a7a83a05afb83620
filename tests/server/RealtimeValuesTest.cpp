// The value rules of the realtime protocol that need no connection: the SDKs'
// value hash (the fingerprints below were sent by the JavaScript SDK 12.19.0 with
// its transactions on these values), query windows and server values.
#include "platform/backend/embedded/MemoryTree.h"
#include "server/ServerValues.h"
#include "server/realtime/ListenQuery.h"
#include "server/realtime/SdkHash.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {
using Platform::Json;

// Malformed JSON text throws here, so a broken case ends the test instead of comparing against an
// empty tree.
Platform::MemoryTree TreeWith(std::string_view path, const char* jsonText)
{
    Platform::MemoryTree tree;
    tree.Replace(path, Json::parse(jsonText));
    return tree;
}

// Each value is hashed twice, once as a node of a tree and once as plain JSON. Both overloads of
// Of must give the SDK's fingerprint, or a transaction's outcome would depend on which form the
// server happened to hold.
TEST(SdkHashTest, MatchesTheFingerprintsTheSdkSendsWithItsTransactions)
{
    struct Case {
        const char* value;
        const char* hash;
    };
    const Case cases[] = {
        { "1", "YPVfR2bXt/lcDjiQZ8pOkAd3qkQ=" },
        { "-2.5", "eBj7htp2uFU6m+ykmQDcicyETbY=" },
        { "0.1", "wtQjBi5TBE+ZcdekL6INiSeCSQI=" },
        { "1e21", "rZwDOBGJ9Z0+flzyrCWzeSigSyE=" },
        { "\"text\"", "x7g2SlseqW4tQc4+nDsWMcKEh5c=" },
        { "\"\"", "Ki0Xy0V6morg0TO3Sxi/jwugYDQ=" },
        { "true", "E5z61QM0lN/U2WsOnusszCTkR8M=" },
        { "false", "aSSNoqcS4oQwJ2xxH20rvpp3zP0=" },
        { R"({"a":1,"b":"x"})", "jRI9dwRS9sb4SWm8uuoN7+xBk4g=" },
        // Integer-like keys, leading zeros and "-1" included, go first by number.
        { R"({"a":{"b":{"c":false}},"007":3,"-1":5,"10":1,"9":2,"7":4})", "eIvRqwLgdGPFB/ROvk1wjXbZciA=" },
        // Texts compare as UTF-16: the emoji's surrogates sort before U+FFFD.
        { "{\"\xEF\xBF\xBD\":2,\"\xC3\xA9\":3,\"\xF0\x9F\x98\x80\":1}", "PlutrPZf2sWNNXaQVF4pmIHtNGM=" },
        { R"({"n":1798167801262})", "y/sda3UuwTe4IyGFKw6jhSrBwx4=" },
    };
    for (const auto& c : cases) {
        auto tree = TreeWith("v", c.value);
        EXPECT_EQ(Server::SdkHash::Of(tree.Find("v")), c.hash) << c.value;
        EXPECT_EQ(Server::SdkHash::Of(Json::parse(c.value)), c.hash) << c.value;
    }
    // A missing node and a JSON null both hash to the empty text, so "nothing stored" has a single
    // fingerprint.
    EXPECT_EQ(Server::SdkHash::Of(nullptr), "");
    EXPECT_EQ(Server::SdkHash::Of(Json(nullptr)), "");
}

// Folds the three outcomes of a query into one text that a table can hold: "refused: " with the
// parser's message, "null" when the window has nothing to show, or the keys joined by commas in
// the order the window iterates them. A null query stands for a listen without parameters.
std::string WindowKeys(const Platform::MemoryTree& tree, const char* query)
{
    std::string error;
    // Parse takes a pointer, so the parsed JSON needs a name and a lifetime of its own; with no
    // query it stays null and nullptr is passed instead.
    Json parsedQuery = query ? Json::parse(query) : Json();
    auto parsed = Server::ListenQuery::Parse(query ? &parsedQuery : nullptr, error);
    if (!parsed)
        return "refused: " + error;
    auto window = parsed->Window(tree, "scores");
    if (!window)
        return "null";
    std::string keys;
    for (auto it = window->begin(); it != window->end(); ++it)
        keys += (keys.empty() ? "" : ",") + it.key();
    return keys;
}

TEST(ListenQueryTest, CutsTheWindowsTheSdkAsksFor)
{
    // Ordered by "s" these children run e (no "s"), 10 (0), b (1), 9 (2), a (3), c (3), d ("x"):
    // missing values first, then numbers, then texts, with equal values ordered by key. The
    // expected windows below are cut from this sequence.
    auto tree = TreeWith("scores", R"({"a":{"s":3},"b":{"s":1},"c":{"s":3},"d":{"s":"x"},"e":{"t":1},"9":{"s":2},"10":{"s":0}})");
    struct Case {
        const char* query;
        const char* keys;
    };
    // The window is cut in query order but listed in key order. With "l" 3 and "vf" "l" the first
    // three by "s" are e, 10 and b, which are printed as "10,b,e". Ordering by ".value" compares
    // whole objects, which count as equal here, so the key decides and 9 comes first.
    const Case cases[] = {
        { nullptr, "9,10,a,b,c,d,e" },
        { R"({"i":"s","l":2,"vf":"r"})", "c,d" },
        { R"({"i":"s","l":3,"vf":"l"})", "10,b,e" },
        { R"({"i":"s","sp":1,"ep":3})", "9,a,b,c" },
        // A key name makes the bound exact among equal values; "sin" false leaves it out.
        { R"({"i":"s","sp":3,"sn":"b","sin":true})", "c,d" },
        { R"({"i":"s","sp":3,"sn":"a","sin":false})", "c,d" },
        { R"({"i":"s","sp":3,"sn":"[MAX_NAME]","sin":false})", "d" },
        { R"({"i":"s","ep":3,"en":"[MIN_NAME]","ein":false})", "9,10,b,e" },
        { R"({"i":".key","sp":"10","ep":"b"})", "10,a,b" },
        { R"({"i":".key","l":2,"vf":"l"})", "9,10" },
        { R"({"i":".key","sp":"z"})", "null" },
        { R"({"i":".value","l":1,"vf":"l"})", "9" },
        { R"({"l":2,"vf":"r"})", "d,e" },
        { R"({"i":".key","sp":1})", "refused: A query ordered by key has keys as its bounds." },
        { R"({"i":"s","l":0})", "refused: The query limit must be a whole number from 1." },
        { R"({"i":"s","sp":{"a":1}})", "refused: The query bound \"sp\" must be a scalar." },
        { R"({"i":"a/../b"})", "refused: The query index is not a child path." },
    };
    for (const auto& c : cases)
        EXPECT_EQ(WindowKeys(tree, c.query), c.keys) << (c.query ? c.query : "default");
}

TEST(ListenQueryTest, OrdersKeysAsTheSdkDoes)
{
    // "007" is the number 7 to the SDK, so it comes before "8"; the emoji's UTF-16
    // surrogates come before U+FFFD.
    auto tree = TreeWith("scores", "{\"8\":1,\"007\":1,\"a\":1,\"\xEF\xBF\xBD\":1,\"\xF0\x9F\x98\x80\":1}");
    // The two limits look at opposite ends of one order: 007, 8, a, the emoji, U+FFFD. The first
    // key is therefore "007" and the last is U+FFFD, where an order by code point would put the
    // emoji last.
    EXPECT_EQ(WindowKeys(tree, R"({"i":".key","l":1,"vf":"l"})"), "007");
    EXPECT_EQ(WindowKeys(tree, R"({"l":1,"vf":"r"})"), "\xEF\xBF\xBD");
    // "7" and "007" are the same number but different keys, so a range from "7" to "7" does not
    // take in "007". Spelled "007", the bound includes it.
    EXPECT_EQ(WindowKeys(tree, R"({"i":".key","sp":"7","ep":"7"})"), "null");
    EXPECT_EQ(WindowKeys(tree, R"({"i":".key","sp":"007","ep":"8"})"), "007,8");
}

// The identity must follow from what a query asks and not from how its members are ordered.
// Turning "vf" from "r" to "l" selects the other end of the order, so that query must not share
// the identity.
TEST(ListenQueryTest, SameShapesShareAnIdentity)
{
    std::string error;
    Json first = Json::parse(R"({"i":"s","l":2,"vf":"r"})"), reordered = Json::parse(R"({"vf":"r","l":2,"i":"s"})"),
         other = Json::parse(R"({"i":"s","l":2,"vf":"l"})");
    auto a = Server::ListenQuery::Parse(&first, error);
    auto b = Server::ListenQuery::Parse(&reordered, error);
    auto c = Server::ListenQuery::Parse(&other, error);
    // Checked before the results are dereferenced below.
    ASSERT_TRUE(a && b && c);
    EXPECT_EQ(a->Identity(), b->Identity());
    EXPECT_NE(a->Identity(), c->Identity());
}

TEST(ServerValuesTest, FillsInTimestampsAndIncrementsAgainstTheStoredValue)
{
    // 9007199254740990 lies two below 2^53, the point from which doubles no longer hold each whole
    // number. Adding 10 crosses it, so that result is compared as a double.
    auto tree = TreeWith("m", R"({"count":5,"big":9007199254740990,"text":"x","half":0.5})");
    Json set = Json::parse(R"({"at":{".sv":"timestamp"},"count":{".sv":{"increment":2}},"fresh":{".sv":{"increment":3}}})");
    // ResolveSet rewrites the value in place and returns something that tests false on success.
    // "count" becomes 5 + 2 = 7, "fresh" has nothing stored and becomes 3, and "at" takes the time
    // passed in, which keeps the result fixed.
    ASSERT_FALSE(Server::ServerValues::ResolveSet(tree, "m", set, 1234));
    EXPECT_EQ(set, Json::parse(R"({"at":1234,"count":7,"fresh":3})"));

    // In an update the keys may be paths: "a/b" is resolved and stays under that key. An increment
    // on the stored text "x" ignores it and yields 1, while 0.5 + 1 stays a fraction.
    Json update = Json::parse(R"({"big":{".sv":{"increment":10}},"text":{".sv":{"increment":1}},"half":{".sv":{"increment":1}},"a/b":{".sv":"timestamp"}})");
    ASSERT_FALSE(Server::ServerValues::ResolveUpdate(tree, "m", update, 99));
    EXPECT_DOUBLE_EQ(update["big"].get<double>(), 9007199254741000.0);
    EXPECT_EQ(update["text"], 1);
    EXPECT_DOUBLE_EQ(update["half"].get<double>(), 1.5);
    EXPECT_EQ(update["a/b"], 99);

    // An unknown operation, an increment given as text and an unknown name are each refused. The
    // target "m/count" holds a number, so the refusal comes from the value's form and not from
    // what is stored.
    for (const char* unknown : { R"({".sv":"now"})", R"({".sv":{"increment":"1"}})", R"({".sv":{"multiply":2}})" }) {
        Json value = Json::parse(unknown);
        EXPECT_TRUE(Server::ServerValues::ResolveSet(tree, "m/count", value, 1)) << unknown;
    }
}

}
