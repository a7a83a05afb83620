// Addresses and form bodies split into their decoded fields.
#include "server/http/RequestTarget.h"

#include <gtest/gtest.h>

namespace {
using Server::RequestTarget;

// The plus must turn into a space before the percent escapes are decoded. In "a%2B%2Bb+c" that
// gives "a++b c"; the other order would turn the encoded pluses into spaces as well. Names are
// decoded like values, so "a+name" is found as "a name".
TEST(RequestTargetTest, FormBodiesDecodeAPlusAsASpaceAndAnEncodedPlusAsAPlus)
{
    struct Case {
        const char* body;
        const char* field;
        const char* value;
    } cases[] = {
        { "grant_type=refresh_token&refresh_token=a+b", "refresh_token", "a b" },
        { "refresh_token=a%2Bb", "refresh_token", "a+b" },
        { "refresh_token=a%2B%2Bb+c", "refresh_token", "a++b c" },
        { "refresh_token=%2B", "refresh_token", "+" },
        { "a+name=x", "a name", "x" },
        { "refresh_token=a%20b", "refresh_token", "a b" },
        { "refresh_token=", "refresh_token", "" },
    };
    for (const auto& c : cases) {
        auto form = RequestTarget::ParseForm(c.body);
        ASSERT_TRUE(form) << c.body;
        const auto* value = form->Field(c.field);
        // Field returns a null pointer for an absent field. "refresh_token=" is present with an
        // empty value, so it must give a pointer to an empty text.
        ASSERT_NE(value, nullptr) << c.body;
        EXPECT_EQ(*value, c.value) << c.body;
    }
    // One bad escape fails the whole body, rather than leaving the field out or keeping the raw
    // text.
    EXPECT_FALSE(RequestTarget::ParseForm("refresh_token=%zz")) << "a broken escape";
    // In an address a plus stays a plus.
    EXPECT_EQ(*RequestTarget::Parse("/a.json?x=a+b")->Field("x"), "a+b");
}

}
