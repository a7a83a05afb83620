/*
 * Checks how AppOptions::Parse sorts argument lists into run, printed and usage-error outcomes. A
 * table covers the outcomes with a fragment of the expected output, and one complete headless
 * command line then has its parsed fields compared.
 */
#include "app/AppOptions.h"

#include <gtest/gtest.h>

namespace {
using ZELK::AppOptions;
using Outcome = Platform::CommandLine::Outcome;

TEST(AppOptionsTest, OptionsAreCheckedAndExcludeEachOther)
{
    struct Case {
        std::vector<std::string> arguments;
        Outcome outcome;
        const char* output { "" };
    };
    // Both spellings of a value occur, "--window=800x1280" and "--window 800x". The size 159x100
    // is well formed yet refused, so the numbers are checked as well as the form.
    const Case cases[] = {
        { .arguments = { "--headless", "--window=800x1280", "--demo" }, .outcome = Outcome::Run },
        { .arguments = { "--version" }, .outcome = Outcome::Printed, .output = "quorvane " },
        { .arguments = { "--help" }, .outcome = Outcome::Printed, .output = "Exit codes: 0 " },
        { .arguments = { "--window", "159x100" }, .outcome = Outcome::UsageError, .output = "--window expects WIDTHxHEIGHT" },
        { .arguments = { "--window", "800x" }, .outcome = Outcome::UsageError, .output = "--window expects WIDTHxHEIGHT" },
        { .arguments = { "--screenshot-after", "soon", "a.png" }, .outcome = Outcome::UsageError, .output = "expects a number of seconds" },
        { .arguments = { "--screenshot-after", "1" }, .outcome = Outcome::UsageError, .output = "--screenshot-after" },
        { .arguments = { "--script", "s.jsonl", "--screenshot-after", "1", "a.png" }, .outcome = Outcome::UsageError, .output = "cannot be used together" },
        { .arguments = { "--fullscreen" }, .outcome = Outcome::UsageError, .output = "not expected: --fullscreen" },
    };
    for (const auto& c : cases) {
        auto options = AppOptions::Parse(c.arguments);
        EXPECT_EQ(options.outcome, c.outcome) << c.arguments[0] << ": " << options.output;
        // The fragment may stand anywhere in the output, so the surrounding wording can change
        // without breaking a row.
        EXPECT_NE(options.output.find(c.output), std::string::npos) << options.output;
    }
    auto options = AppOptions::Parse({ "--headless", "--window", "720x1280", "--screenshot-after", "0.5", "shot.png" });
    // Stops here on a failed parse, since the fields below would then say nothing.
    ASSERT_EQ(options.outcome, Outcome::Run) << options.output;
    EXPECT_EQ(options.mode, ZELK::WindowMode::Headless);
    EXPECT_EQ(options.windowSize.x, 720);
    EXPECT_EQ(options.windowSize.y, 1280);
    // 0.5 has an exact binary form, so plain equality holds.
    EXPECT_EQ(options.screenshotAfterSeconds, 0.5);
    EXPECT_EQ(options.screenshotFile, "shot.png");
}
}
