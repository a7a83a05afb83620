/*
 * Loads configurations from a shipped file and a user file and checks which value wins. The
 * fixture writes the shipped file for each test, and a test adds a user file when it needs one.
 * Problems are seen through a LogCapture, which has to exist before Load is called.
 */
#include "platform/json/Configuration.h"
#include "platform/core/Log.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

using Platform::Configuration;

namespace {
class ConfigurationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id keeps test processes that run at the same time out of each other's
        // folders.
        folder = std::filesystem::temp_directory_path() / ("quorvane-configuration-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
        // The temporary stream closes at the end of the statement, so the text is on disk before a
        // test loads it.
        std::ofstream(folder / "app.json") << R"({"projectId":"quorvane","apiEndpoint":"https://shipped","zoom":15,"flag":true,"nested":{"a":1}})";
    }
    void TearDown() override { std::filesystem::remove_all(folder); }

    std::filesystem::path folder;
};
}

TEST_F(ConfigurationTest, UserValuesOverrideShippedOnesKeyByKey)
{
    std::ofstream(folder / "user.json") << R"({"apiEndpoint":"https://mine","extra":"x"})";
    auto configuration = Configuration::Load(folder / "app.json", folder / "user.json");
    EXPECT_EQ(configuration.GetString("apiEndpoint"), "https://mine");
    EXPECT_EQ(configuration.GetString("projectId"), "quorvane");
    EXPECT_EQ(configuration.GetString("extra"), "x");
    EXPECT_EQ(configuration.GetInteger("zoom"), 15);
    EXPECT_EQ(configuration.GetBool("flag"), true);
    // Without a fallback, a value of another type gives no result at all instead of being
    // converted to text.
    EXPECT_FALSE(configuration.GetString("zoom")) << "a number is not a text";
    EXPECT_EQ(configuration.GetString("missing", "fallback"), "fallback");
}

TEST_F(ConfigurationTest, AMalformedUserFileIsLoggedAndIgnored)
{
    std::ofstream(folder / "user.json") << "{ broken";
    Platform::LogCapture capture;
    auto configuration = Configuration::Load(folder / "app.json", folder / "user.json");
    EXPECT_EQ(configuration.GetString("apiEndpoint"), "https://shipped");
    // Only the start of the message is compared, so the logger may add details after it.
    EXPECT_TRUE(capture.ContainsPrefix(Platform::LogLevel::Error, "The configuration file " + (folder / "user.json").string() + " is not a JSON object"));
}

TEST_F(ConfigurationTest, AnAbsentUserFileIsNoError)
{
    Platform::LogCapture capture;
    auto configuration = Configuration::Load(folder / "app.json", folder / "absent.json");
    EXPECT_EQ(configuration.GetString("projectId"), "quorvane");
    EXPECT_TRUE(capture.Lines().empty());
}

// This has a suite name of its own because GoogleTest does not allow TEST and TEST_F in the same
// suite. It checks that the keys are present, not what they hold.
TEST(ConfigurationShipped, TheShippedFileHoldsTheBackendOptions)
{
    auto configuration = Configuration::Load(Configuration::ShippedFile(), {});
    for (const char* key : { "projectId", "apiKey", "databaseURL", "authURL", "tokenURL", "apiEndpoint" })
        EXPECT_TRUE(configuration.Has(key)) << key;
}
