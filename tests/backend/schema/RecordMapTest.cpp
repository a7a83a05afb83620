/*
 * Checks a map of string keys that keeps insertion order. Setting a known key changes its value
 * where it stands, and removing a key leaves the order of the others alone.
 */
#include "backend/schema/RecordMap.h"

#include <gtest/gtest.h>

namespace ZELK::Schema {
namespace {

std::vector<std::string> KeysOf(const RecordMap<int>& map)
{
    std::vector<std::string> keys;
    for (const auto& [key, value] : map)
        keys.push_back(key);
    return keys;
}

TEST(RecordMapTest, KeepsInsertionOrderAndReplacesInPlace)
{
    RecordMap<int> map;
    map.Set("zed", 1);
    map.Set("amy", 2);
    map.Append("kim", 3);
    // Setting zed again must give zed, amy, kim and not move it to the end.
    map.Set("zed", 10);
    EXPECT_EQ(KeysOf(map), (std::vector<std::string> { "zed", "amy", "kim" }));
    ASSERT_NE(map.Find("zed"), nullptr);
    EXPECT_EQ(*map.Find("zed"), 10);
    EXPECT_EQ(map.Find("bob"), nullptr);

    EXPECT_TRUE(map.Remove("amy"));
    EXPECT_FALSE(map.Remove("amy"));
    EXPECT_EQ(KeysOf(map), (std::vector<std::string> { "zed", "kim" }));
    EXPECT_FALSE(map.Contains("amy"));

    map.Clear();
    EXPECT_TRUE(map.Empty());
}

}
}
