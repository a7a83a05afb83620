/*
 * Feeds put and patch events, written as JSON text, to a StreamedCopy and checks the value it
 * holds, the paths it reports as changed and the text it returns, which is empty on success. The
 * copy carries its state from one event to the next, so the order of calls within a test matters.
 * The last test reads that state through Window, where the order of the children counts as well.
 */
#include "platform/backend/rest/StreamedCopy.h"

#include <gtest/gtest.h>

using namespace Platform;

namespace {

Json Parse(std::string_view text) { return Json::parse(text); }

std::string Put(StreamedCopy& copy, std::string_view event)
{
    std::vector<std::string> changed;
    return copy.ApplyPut(Parse(event), changed);
}

std::string Patch(StreamedCopy& copy, std::string_view event)
{
    std::vector<std::string> changed;
    return copy.ApplyPatch(Parse(event), changed);
}

TEST(StreamedCopyTest, PutsAndPatchesKeepTheCopyExactAndNameWhatTheyChanged)
{
    // An entry of `changed` is a path below the copy's location, without a leading slash; the
    // empty text stands for the location itself. An empty list means the event was accepted but
    // altered nothing.
    struct Step {
        const char* event;
        const char* data;
        const char* expected;
        std::vector<std::string> changed;
    };
    const Step steps[] = {
        { "put", R"({"path":"/","data":{"a":{"x":1},"b":2}})", R"({"a":{"x":1},"b":2})", { "" } },
        { "put", R"({"path":"/a/y","data":"text"})", R"({"a":{"x":1,"y":"text"},"b":2})", { "a/y" } },
        // The same value again changes nothing.
        { "put", R"({"path":"/a/y","data":"text"})", R"({"a":{"x":1,"y":"text"},"b":2})", {} },
        // Writing below a scalar turns it into an object.
        { "put", R"({"path":"/b/c/d","data":true})", R"({"a":{"x":1,"y":"text"},"b":{"c":{"d":true}}})", { "b/c/d" } },
        // A removal takes the nodes it leaves empty with it.
        { "put", R"({"path":"/b/c/d","data":null})", R"({"a":{"x":1,"y":"text"}})", { "b/c/d" } },
        { "patch", R"({"path":"/a","data":{"x":null,"z/deep":[5,6],"e":{}}})", R"({"a":{"y":"text","z":{"deep":{"0":5,"1":6}}}})",
            { "a/x", "a/z/deep" } },
        { "patch", R"({"path":"/","data":{"a/y":null,"a/z":null}})", "null", { "a/y", "a/z" } },
        { "put", R"({"path":"/","data":7})", "7", { "" } },
        { "put", R"({"path":"/","data":null})", "null", { "" } },
        { "put", R"({"path":"/nothing/here","data":null})", "null", {} },
    };
    // One copy goes through all the steps, so a row starts from the value the row before it left.
    // In the patch on /a, x is removed, [5,6] becomes an object with the keys 0 and 1, and the
    // empty object e writes nothing, so it appears neither in the value nor among the changes.
    StreamedCopy copy("matches/m1", {});
    for (const auto& step : steps) {
        std::vector<std::string> changed;
        auto problem = std::string(step.event) == "put" ? copy.ApplyPut(Parse(step.data), changed) : copy.ApplyPatch(Parse(step.data), changed);
        EXPECT_EQ(problem, "") << step.event << " " << step.data;
        EXPECT_EQ(copy.Value(), Parse(step.expected)) << step.event << " " << step.data;
        EXPECT_EQ(changed, step.changed) << step.event << " " << step.data;
    }
}

TEST(StreamedCopyTest, AConnectionsFirstPutBelowTheLocationStillReplacesEverything)
{
    StreamedCopy copy("matches/m1", {});
    ASSERT_EQ(Put(copy, R"({"path":"/","data":{"a":1,"b":2}})"), "");
    std::vector<std::string> changed;
    // With this scope the old value goes first: {"a":1,"b":2} ends as {"b":3}, and the changes
    // name the location before b.
    ASSERT_EQ(copy.ApplyPut(Parse(R"({"path":"/b","data":3})"), changed, StreamedCopy::PutScope::Everything), "");
    EXPECT_EQ(copy.Value(), Parse(R"({"b":3})"));
    EXPECT_EQ(changed, (std::vector<std::string> { "", "b" }));
    // The missing data has to be noticed before the old value is cleared.
    EXPECT_NE(copy.ApplyPut(Parse(R"({"path":"/b"})"), changed, StreamedCopy::PutScope::Everything), "");
    EXPECT_EQ(copy.Value(), Parse(R"({"b":3})")) << "a refused first put leaves the copy as it was";
}

TEST(StreamedCopyTest, MalformedEventsChangeNothing)
{
    // The last path is thirty plain names long, so it is the depth that is refused there.
    const char* refused[] = {
        R"([1])",
        R"({"data":1})",
        R"({"path":5,"data":1})",
        R"({"path":"/a"})",
        R"({"path":"/a.b","data":1})",
        R"({"path":"/a","data":{"bad$key":1}})",
        R"({"path":"/a/b/c/d/e/f/g/h/i/j/k/l/m/n/o/p/q/r/s/t/u/v/w/x/y/z/1/2/3/4","data":1})",
    };
    StreamedCopy copy("users/u1", {});
    ASSERT_EQ(Put(copy, R"({"path":"/","data":{"a":1}})"), "");
    for (const char* event : refused) {
        EXPECT_NE(Put(copy, event), "") << event;
        EXPECT_NE(Patch(copy, event), "") << event;
    }
    // The key b would be accepted alone; c# is refused, so the whole patch must be checked before
    // b is written.
    EXPECT_NE(Patch(copy, R"({"path":"/","data":{"b":1,"c#":2}})"), "");
    EXPECT_NE(Patch(copy, R"({"path":"/","data":5})"), "") << "a patch needs an object";
    EXPECT_EQ(copy.Value(), Parse(R"({"a":1})")) << "a refused patch applies none of its children";
}

TEST(StreamedCopyTest, TheWindowListsChildrenInTheQueryOrder)
{
    QueryParams byChild;
    byChild.order = QueryOrder::ByChild;
    byChild.orderChild = "s";
    StreamedCopy copy("matches", {});
    StreamedCopy ordered("matches", byChild);
    const char* matches = R"({"path":"/","data":{"m2":{"s":1},"m10":{"s":0},"m1":{"s":2}}})";
    ASSERT_EQ(Put(copy, matches), "");
    ASSERT_EQ(Put(ordered, matches), "");
    auto byKey = copy.Window()->Build();
    ASSERT_TRUE(byKey);
    // Keys compare as text here, which puts m10 before m2. The dumps are compared because they
    // show the order.
    EXPECT_EQ(byKey->dump(), R"({"m1":{"s":2},"m10":{"s":0},"m2":{"s":1}})");
    EXPECT_EQ(ordered.Window()->Build()->dump(), R"({"m10":{"s":0},"m2":{"s":1},"m1":{"s":2}})");

    // Children that arrive later take their place by key, at every level.
    ASSERT_EQ(Patch(copy, R"({"path":"/","data":{"m15":{"s":3},"m0":{"s":4},"m10/z":1,"m10/a":2,"10":5,"3":6}})"), "");
    // Keys that are whole numbers come first, by value (3 before 10); the others follow as text,
    // m15 between m10 and m2.
    EXPECT_EQ(copy.Window()->Build()->dump(), R"({"3":6,"10":5,"m0":{"s":4},"m1":{"s":2},"m10":{"a":2,"s":0,"z":1},"m15":{"s":3},"m2":{"s":1}})");
    ASSERT_EQ(Put(copy, R"({"path":"/","data":null})"), "");
    EXPECT_EQ(copy.Window()->Build(), nullptr);
}

}
