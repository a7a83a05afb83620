/*
 * Checks how a struct with a table of fields is written to JSON and read back. Writing goes
 * through the table in order; reading looks up the stored keys and either makes a new record or
 * overwrites an existing one. Input that is no object gives no record, while one bad value costs
 * only its own field. Warnings are part of the contract, so tests capture the log and compare its
 * text.
 */
#include "platform/json/RecordSerializer.h"

#include <gtest/gtest.h>

namespace Platform {
namespace {

// Stored as its number, so Blue is written as -1. The fixed 32-bit type also sets the range a
// stored value must fit.
enum class Colour : std::int32_t { Red = 0,
    Green = 1,
    Blue = -1 };

// One field of each stored type, a field that is not stored (`id`) and one that is
// declared between stored fields but left out of the table (`note`).
struct Sample {
    std::string id {};
    std::string label {};
    std::int32_t count { 0 };
    std::string note {};
    std::int64_t stamp { 0 };
    float ratio { 0 };
    bool active { false };
    Colour colour { Colour::Red };

    // The order here is the order of the keys in the text, and the first argument is the name that
    // warnings start with. A member missing from this table is neither written nor read.
    static constexpr auto JsonFields()
    {
        return RecordFields("Sample", QUORVANE_RECORD_FIELD(Sample, label), QUORVANE_RECORD_FIELD(Sample, count),
            QUORVANE_RECORD_FIELD(Sample, stamp), QUORVANE_RECORD_FIELD(Sample, ratio), QUORVANE_RECORD_FIELD(Sample, active),
            QUORVANE_RECORD_FIELD(Sample, colour));
    }

    // Compares `id` and `note` too, so a test notices when reading touches a member that is not
    // stored.
    friend bool operator==(const Sample&, const Sample&) = default;
};

Sample Filled()
{
    // Every member differs from its default, so a field that is lost or reset shows up in a
    // comparison. The quotes in the label need escaping, and 14.55f has no exact binary value.
    return Sample { .id = "k1", .label = "North \"gate\"", .count = -7, .note = "mine", .stamp = 1700000000123, .ratio = 14.55f, .active = true, .colour = Colour::Blue };
}

TEST(RecordSerializerTest, WritesStoredFieldsByNameInDeclarationOrder)
{
    EXPECT_EQ(RecordSerializer::ToJsonText(Filled()),
        R"({"label":"North \"gate\"","count":-7,"stamp":1700000000123,"ratio":14.55,"active":true,"colour":-1})");
    // Members that hold their defaults are written as well, not skipped.
    EXPECT_EQ(RecordSerializer::ToJsonText(Sample {}), R"({"label":"","count":0,"stamp":0,"ratio":0,"active":false,"colour":0})");

    Json value = RecordSerializer::ToJson(Filled());
    EXPECT_TRUE(value["count"].is_number_integer());
    EXPECT_TRUE(value["ratio"].is_number_float());
}

TEST(RecordSerializerTest, ReadsBackWhatItWrote)
{
    Sample original = Filled();
    auto back = RecordSerializer::FromJsonText<Sample>(RecordSerializer::ToJsonText(original));
    ASSERT_TRUE(back.has_value());
    // These two never reach the text, so the record read back has them empty.
    original.id.clear();
    original.note.clear();
    EXPECT_EQ(*back, original);
}

TEST(RecordSerializerTest, ReadingIgnoresUnknownAndNotStoredKeysInAnyOrder)
{
    // The keys come in another order than the table's. The keys `id` and `note` are treated like
    // the unknown `extra`, although the struct has members with those names.
    auto read = RecordSerializer::FromJson<Sample>(
        Json::parse(R"({"colour":1,"id":"other","note":"theirs","extra":{"a":1},"count":3,"label":"x"})"));
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(*read, (Sample { .label = "x", .count = 3, .colour = Colour::Green }));
}

TEST(RecordSerializerTest, MissingKeysGiveDefaultsForNewRecordsAndKeepValuesWhenOverwriting)
{
    auto fresh = RecordSerializer::FromJson<Sample>(Json::parse(R"({"count":4})"));
    ASSERT_TRUE(fresh.has_value());
    EXPECT_EQ(*fresh, (Sample { .count = 4 }));

    Sample existing = Filled();
    // A null counts as a missing key: the label stays as it was, no failure is reported, and the
    // count becomes 4.
    EXPECT_TRUE(RecordSerializer::Overwrite(existing, Json::parse(R"({"count":4,"label":null})")));
    Sample expected = Filled();
    expected.count = 4;
    EXPECT_EQ(existing, expected);
}

TEST(RecordSerializerTest, ANodeThatDoesNotExistGivesNoRecordAndChangesNothing)
{
    // A null value, an empty text and the text "null" all mean that there is no node. That is an
    // ordinary answer, so nothing may be logged, unlike the malformed input in the next test.
    LogCapture log;
    EXPECT_EQ(RecordSerializer::FromJson<Sample>(Json()), std::nullopt);
    EXPECT_EQ(RecordSerializer::FromJsonText<Sample>(""), std::nullopt);
    EXPECT_EQ(RecordSerializer::FromJsonText<Sample>("null"), std::nullopt);
    Sample existing = Filled();
    EXPECT_FALSE(RecordSerializer::Overwrite(existing, Json()));
    EXPECT_EQ(existing, Filled());
    EXPECT_TRUE(log.Lines().empty());
}

TEST(RecordSerializerTest, AValueThatIsNoObjectIsRefusedWithAWarning)
{
    LogCapture log;
    Sample existing = Filled();
    EXPECT_FALSE(RecordSerializer::Overwrite(existing, Json(5)));
    EXPECT_FALSE(RecordSerializer::Overwrite(existing, Json::array({ 1, 2 })));
    EXPECT_EQ(existing, Filled());
    EXPECT_EQ(RecordSerializer::FromJsonText<Sample>("{\"count\": "), std::nullopt);
    EXPECT_TRUE(log.Contains(LogLevel::Warning, "Sample: expected an object, found 5; nothing was read"));
    EXPECT_TRUE(log.Contains(LogLevel::Warning,
        "Sample: the text is not JSON (at byte 10: syntax error while parsing value - unexpected end of input; expected '[', '{', or a literal)"));
    // Deep text with a sibling after it is refused before anything is built.
    EXPECT_EQ(RecordSerializer::FromJsonText<Sample>("{\"a\":[" + std::string(20000, '[') + std::string(20000, ']') + "],\"b\":1}"), std::nullopt);
    // Bytes are counted from 0. The start {"a":[ takes 6 bytes and opens two levels, and thirty
    // more brackets fill the bytes 6 to 35 and reach level 32. The bracket at byte 36 would open
    // level 33, so parsing stops there.
    EXPECT_TRUE(log.Contains(LogLevel::Warning, "Sample: the text is not JSON (at byte 36: the value is nested deeper than 32 levels)"));
}

// A value of the wrong type or out of range leaves its field as it was and names the
// field in a warning; the other keys of the same node are still read (each node has
// one good key besides the wrong one).
TEST(RecordSerializerTest, AWrongValueKeepsItsFieldAndTheRestIsRead)
{
    struct Case {
        const char* node;
        const char* warning;
        // Makes the change the row's good key should cause, so that the expected record can be
        // built from Filled().
        void (*read)(Sample&);
    };
    // These lambdas capture nothing, which lets them convert to the plain function pointer in
    // Case.
    auto label = [](Sample& record) { record.label = "read"; };
    auto count = [](Sample& record) { record.count = 99; };
    // Several numbers lie just outside a range: -2147483649 is one below the 32-bit minimum and
    // 9223372036854775808 one above the 64-bit maximum. Cut to 32 bits, 4294967295 would turn into
    // -1, which is Blue, so the range has to be checked before the conversion.
    const Case cases[] = {
        { .node = R"({"count":"12","label":"read"})", .warning = "Sample.count: expected a 32-bit integer, found a text", .read = label },
        { .node = R"({"label":"read","count":3000000000})", .warning = "Sample.count: expected a 32-bit integer, found 3000000000", .read = label },
        { .node = R"({"count":-2147483649,"label":"read"})", .warning = "Sample.count: expected a 32-bit integer, found -2147483649", .read = label },
        { .node = R"({"count":2.5,"label":"read"})", .warning = "Sample.count: expected a 32-bit integer, found 2.5", .read = label },
        { .node = R"({"count":true,"label":"read"})", .warning = "Sample.count: expected a 32-bit integer, found true", .read = label },
        { .node = R"({"label":{"first":"a"},"count":99})", .warning = "Sample.label: expected a text, found an object", .read = count },
        { .node = R"({"label":17,"count":99})", .warning = "Sample.label: expected a text, found 17", .read = count },
        { .node = R"({"stamp":9223372036854775808,"count":99})", .warning = "Sample.stamp: expected a 64-bit integer, found 9223372036854775808", .read = count },
        { .node = R"({"stamp":[1],"count":99})", .warning = "Sample.stamp: expected a 64-bit integer, found an array", .read = count },
        { .node = R"({"ratio":1e39,"count":99})", .warning = "Sample.ratio: expected a single-precision number, found 1e+39", .read = count },
        { .node = R"({"ratio":"0.5","count":99})", .warning = "Sample.ratio: expected a single-precision number, found a text", .read = count },
        { .node = R"({"active":1,"count":99})", .warning = "Sample.active: expected true or false, found 1", .read = count },
        { .node = R"({"colour":4294967295,"count":99})", .warning = "Sample.colour: expected a 32-bit integer, found 4294967295", .read = count },
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.node);
        // A new capture for each row, so the count of one line below covers this row alone.
        LogCapture log;
        Sample record = Filled();
        // The result is true even though a field was refused, because the node itself was an
        // object and could be read.
        EXPECT_TRUE(RecordSerializer::Overwrite(record, Json::parse(row.node)));
        Sample expected = Filled();
        row.read(expected);
        EXPECT_EQ(record, expected);
        ASSERT_EQ(log.Lines().size(), 1u);
        EXPECT_EQ(log.Lines()[0].level, LogLevel::Warning);
        EXPECT_EQ(log.Lines()[0].text, std::string(row.warning) + "; the field keeps its value");
    }
}

// Integers may come from other writers as doubles without a fraction, and floats
// as integers.
TEST(RecordSerializerTest, AcceptsNumbersOfTheOtherKindWhenTheyFit)
{
    LogCapture log;
    // A double is taken as an integer when it has no fraction: 3.0 gives 3 and 1.7e12 gives
    // 1700000000000, whereas 2.5 is refused in the table above. The enum follows the same rule, so
    // -1.0 is Blue.
    auto read = RecordSerializer::FromJson<Sample>(Json::parse(R"({"count":3.0,"stamp":1.7e12,"ratio":2,"colour":-1.0})"));
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->count, 3);
    EXPECT_EQ(read->stamp, 1700000000000);
    EXPECT_EQ(read->ratio, 2.0f);
    EXPECT_EQ(read->colour, Colour::Blue);
    EXPECT_TRUE(log.Lines().empty());
}

TEST(RecordSerializerTest, ReadsTheFullRangeOfEachIntegerType)
{
    // The limits themselves are accepted. The largest stamp also shows that integers must not pass
    // through a double, which would round 9223372036854775807 up to a value that no longer fits.
    auto read = RecordSerializer::FromJson<Sample>(Json::parse(R"({"count":-2147483648,"stamp":9223372036854775807})"));
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->count, std::numeric_limits<std::int32_t>::min());
    EXPECT_EQ(read->stamp, std::numeric_limits<std::int64_t>::max());
    read = RecordSerializer::FromJson<Sample>(Json::parse(R"({"count":2147483647,"stamp":-9223372036854775808})"));
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->count, std::numeric_limits<std::int32_t>::max());
    EXPECT_EQ(read->stamp, std::numeric_limits<std::int64_t>::min());
}

}
}
