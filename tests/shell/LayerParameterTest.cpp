/*
 * Checks how a LayerParameter is built and read. It is built either from a flat list of
 * alternating keys and values or from a shared dictionary, which it adopts without copying. The
 * tests then query it by key, and a missing key or a value of another type comes back as an empty
 * result or a null pointer. The exceptions expected here come from construction, when the list is
 * malformed.
 */
#include "shell/LayerParameter.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>

using ZELK::LayerArguments;
using ZELK::LayerParameter;

namespace {

struct Record {
    std::string name;
};

TEST(LayerParameterTest, EmptyListGivesAnEmptyPayload)
{
    LayerParameter args(LayerArguments {});
    EXPECT_TRUE(args.Payload().empty());
    for (const char* key : { "Update", "Close", "", "Restart" }) {
        EXPECT_FALSE(args.Contains(key)) << key;
        EXPECT_FALSE(args[key].has_value()) << key;
        EXPECT_EQ(args.Find<bool>(key), nullptr) << key;
    }
}

TEST(LayerParameterTest, NullValueIsPresentAndReadsAsNothing)
{
    // A null value keeps its key, so a bare key can serve as a flag: Contains is the reader that
    // sees it, while the index operator, Find and Text all report nothing.
    LayerParameter args({ "Restart", nullptr });
    EXPECT_TRUE(args.Contains("Restart"));
    EXPECT_FALSE(args[("Restart")].has_value());
    EXPECT_EQ(args.Find<std::string>("Restart"), nullptr);
    EXPECT_EQ(args.Text("Restart"), std::nullopt);
    EXPECT_FALSE(args.Contains("restart")) << "keys are compared exactly";
}

TEST(LayerParameterTest, BadListsThrowTheProgrammingError)
{
    try {
        // FAIL returns from the test, so the message is compared only when the constructor throws.
        LayerParameter args({ "Match", nullptr, "MatchID" });
        FAIL() << "a list of three elements was accepted";
    } catch (const std::invalid_argument& error) {
        EXPECT_STREQ(error.what(), "LayerParameter constructor must have even number of arguments.");
    }
    EXPECT_THROW(LayerParameter({ "Update", true, "Update", false }), std::invalid_argument) << "a repeated key is refused";
}

TEST(LayerParameterTest, ReadersGetTheTypeTheyAskForOrNothing)
{
    auto match = std::make_shared<Record>(Record { "Night game" });
    // One list mixes the storage forms: Match holds a shared pointer and Zone a plain value. Find
    // reaches the Record in both, Shared only in the first. Title shows that keys and texts need
    // not be literals.
    LayerParameter args({ "MatchID", "-Nx12", "Update", true, "Match", match, "Zone", Record { "Hill" }, "Count", 3,
        std::string("Title"), std::string_view("QR") });

    ASSERT_NE(args.Find<std::string>("MatchID"), nullptr);
    EXPECT_EQ(*args.Find<std::string>("MatchID"), "-Nx12") << "a literal is kept as a std::string";
    EXPECT_EQ(args.Get<bool>("Update"), true);
    EXPECT_EQ(args.Get<bool>("MatchID"), std::nullopt) << "a text is not a bool";
    EXPECT_EQ(args.Find<Record>("Match"), match.get()) << "a shared record is found as the same object";
    EXPECT_EQ(args.Shared<Record>("Match"), match);
    EXPECT_EQ(args.Find<Record>("Zone")->name, "Hill");
    EXPECT_EQ(args.Shared<Record>("Zone"), nullptr) << "a record stored by value is not shared";
    EXPECT_EQ(args.Find<std::string>("Match"), nullptr);
    EXPECT_EQ(args.Text("MatchID"), "-Nx12");
    EXPECT_EQ(args.Text("Count"), "3") << "ids are read through their text form";
    EXPECT_EQ(args.Text("Match"), std::nullopt) << "a record has no text form";
    EXPECT_EQ(args.Text("Title"), "QR");
}

TEST(LayerParameterTest, DictionaryBecomesThePayloadItself)
{
    auto dictionary = std::make_shared<LayerParameter::Dictionary>();
    (*dictionary)["Update"] = true;
    LayerParameter args(dictionary);
    EXPECT_EQ(&args.Payload(), dictionary.get());
    (*dictionary)["Close"] = true;
    EXPECT_TRUE(args.Contains("Close")) << "no copy was taken";
}

}
