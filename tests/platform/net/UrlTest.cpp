#include "platform/net/Url.h"

#include <gtest/gtest.h>

using Platform::Url;

TEST(UrlTest, EncodeComponentKeepsOnlyUnreservedCharacters)
{
    struct Case {
        const char* text;
        const char* encoded;
    };
    const Case cases[] = {
        { .text = "", .encoded = "" },
        { .text = "AZaz09-._~", .encoded = "AZaz09-._~" },
        // Space is %20, never "+", so the value reads back the same on any server.
        { .text = "10 Downing Street", .encoded = "10%20Downing%20Street" },
        { .text = "a+b=c&d", .encoded = "a%2Bb%3Dc%26d" },
        { .text = "/?#[]@!$'()*,;:", .encoded = "%2F%3F%23%5B%5D%40%21%24%27%28%29%2A%2C%3B%3A" },
        { .text = "100%", .encoded = "100%25" },
        // UTF-8 bytes are encoded one by one, in upper-case hexadecimal.
        { .text = "Straße", .encoded = "Stra%C3%9Fe" },
        { .text = "東京", .encoded = "%E6%9D%B1%E4%BA%AC" },
        { .text = "line\nbreak\t", .encoded = "line%0Abreak%09" },
    };
    for (const auto& row : cases) {
        EXPECT_EQ(Url::EncodeComponent(row.text), row.encoded) << row.text;
        EXPECT_EQ(Url::DecodeComponent(row.encoded), row.text) << row.encoded;
    }
    EXPECT_EQ(Url::EncodeComponent(std::string_view("a\0b", 3)), "a%00b");
}

TEST(UrlTest, DecodeComponentRefusesBrokenEscapes)
{
    for (const char* broken : { "%", "%4", "abc%", "%G0", "%0g", "%%41" })
        EXPECT_FALSE(Url::DecodeComponent(broken).has_value()) << broken;
    EXPECT_EQ(Url::DecodeComponent("%41%62+c"), "Ab+c");
}

TEST(UrlTest, BuildQueryEncodesNamesAndValues)
{
    EXPECT_EQ(Url::BuildQuery({}), "");
    EXPECT_EQ(Url::BuildQuery({ { "q", "Main St & 5th" }, { "format", "json" }, { "a b", "" } }),
        "q=Main%20St%20%26%205th&format=json&a%20b=");
}

TEST(UrlTest, ParseSplitsAddresses)
{
    struct Case {
        const char* text;
        const char* scheme;
        const char* host;
        int port;
        const char* path;
        const char* query;
        const char* fragment;
    };
    const Case cases[] = {
        { "https://tile.example.org/5/10/12.png", "https", "tile.example.org", 0, "/5/10/12.png", "", "" },
        { "HTTP://Example.COM:8080", "http", "example.com", 8080, "", "", "" },
        { "http://127.0.0.1:1/search?q=a%20b&format=json#top", "http", "127.0.0.1", 1, "/search", "q=a%20b&format=json", "top" },
        { "http://[::1]:9000/x", "http", "[::1]", 9000, "/x", "", "" },
        { "https://user:secret@host/p?", "https", "host", 0, "/p", "", "" },
        { "mailto:someone@example.org", "mailto", "", 0, "someone@example.org", "", "" },
    };
    for (const auto& row : cases) {
        auto url = Url::Parse(row.text);
        ASSERT_TRUE(url.has_value()) << row.text;
        EXPECT_EQ(url->scheme, row.scheme) << row.text;
        EXPECT_EQ(url->host, row.host) << row.text;
        EXPECT_EQ(url->port, row.port) << row.text;
        EXPECT_EQ(url->path, row.path) << row.text;
        EXPECT_EQ(url->query, row.query) << row.text;
        EXPECT_EQ(url->fragment, row.fragment) << row.text;
    }
    EXPECT_EQ(Url::Parse("https://user:secret@host/p")->userInfo, "user:secret");
    EXPECT_EQ(Url::Parse("https://host/p")->EffectivePort(), 443);
    EXPECT_EQ(Url::Parse("http://host:81/p?a=1#f")->ToString(), "http://host:81/p?a=1#f");
}

TEST(UrlTest, ParseRefusesWhatIsNotAnAbsoluteAddress)
{
    const char* refused[] = {
        "",
        "example.org/path",
        "/relative",
        "://no-scheme",
        "1http://digit-first",
        "http://",
        "https:///no-host",
        "http://host:0/",
        "http://host:65536/",
        "http://host:12ab/",
        "http://host/with space",
        "http://host/\nInjected: header",
        "http://host/tab\t",
        "http://[::1/",
    };
    for (const char* text : refused)
        EXPECT_FALSE(Url::Parse(text).has_value()) << text;
}

TEST(UrlTest, NormalizeEncodesOnlyWhatAnAddressMayNotHold)
{
    struct Case {
        const char* text;
        const char* normalized;
    } cases[] = {
        // Already valid, escapes included: unchanged.
        { "https://play.example/matchqr/-Nk1?n=Spring%20Cup%20%26%20Co&t=1", "https://play.example/matchqr/-Nk1?n=Spring%20Cup%20%26%20Co&t=1" },
        { "http://host:8080/a/b;c?x=[1]&y=$#frag", "http://host:8080/a/b;c?x=[1]&y=$#frag" },
        // Spaces, quotes, angle brackets, controls and non-ASCII bytes.
        { "https://h/a b\"<>\n", "https://h/a%20b%22%3C%3E%0A" },
        { "https://h/K\xC3\xBC", "https://h/K%C3%BC" },
    };
    for (const auto& row : cases)
        EXPECT_EQ(Platform::Url::Normalize(row.text), row.normalized) << row.text;
    EXPECT_TRUE(Url::Parse(Platform::Url::Normalize("https://h/a b?q=\x01")).has_value()) << "a normalized address parses";
}
