/*
 * Checks how the simulator's command line is parsed, from a list of arguments to an outcome, an
 * output text and the parsed values. A table appends extra arguments to a valid base and compares
 * the outcome and part of the text. Two further command lines then cover the parsed values and the
 * server address scheme.
 */
#include "sim/SimCommandLine.h"

#include <gtest/gtest.h>

namespace {
using ZELK::Sim::SimCommandLine;
using Outcome = Platform::CommandLine::Outcome;

TEST(SimCommandLineTest, OptionsAreCheckedAndExcludeEachOther)
{
    // Valid by itself, so an error in a case comes from its extra arguments. It already holds
    // --server and --match, which is why adding --data or --create is a conflict.
    const std::vector<std::string> base = { "--server", "http://127.0.0.1:8470", "--email", "a@b.c", "--match", "m1" };
    struct Case {
        std::vector<std::string> extra;
        Outcome outcome;
        const char* output { "" };
    };
    // Values are accepted both as --name=value and as a separate argument. For --players, 0 and
    // 20001 lie one step outside the range at either end.
    const Case cases[] = {
        { .extra = { "--players=300", "--rate", "2.5", "--seed", "9", "--duration=60" }, .outcome = Outcome::Run },
        { .extra = { "--version" }, .outcome = Outcome::Printed, .output = "quorvane-sim " },
        { .extra = { "--help" }, .outcome = Outcome::Printed, .output = "Exit codes: 0 " },
        { .extra = { "--players", "0" }, .outcome = Outcome::UsageError, .output = "--players expects a whole number from 1 to 20000" },
        { .extra = { "--players", "20001" }, .outcome = Outcome::UsageError, .output = "--players expects" },
        { .extra = { "--rate", "nan" }, .outcome = Outcome::UsageError, .output = "--rate expects" },
        { .extra = { "--rate", "51" }, .outcome = Outcome::UsageError, .output = "--rate expects" },
        { .extra = { "--seed", "-1" }, .outcome = Outcome::UsageError, .output = "--seed expects" },
        { .extra = { "--duration", "0" }, .outcome = Outcome::UsageError, .output = "--duration expects" },
        { .extra = { "--data", "store.sqlite" }, .outcome = Outcome::UsageError, .output = "either --server URL or --data FILE" },
        { .extra = { "--create", "Night" }, .outcome = Outcome::UsageError, .output = "either --match ID or --create NAME" },
    };
    for (const auto& c : cases) {
        auto arguments = base;
        arguments.insert(arguments.end(), c.extra.begin(), c.extra.end());
        auto options = SimCommandLine::Parse(arguments);
        EXPECT_EQ(options.outcome, c.outcome) << c.extra[0] << ": " << options.output;
        EXPECT_NE(options.output.find(c.output), std::string::npos) << options.output;
    }
    // Takes the other choice of both exclusive pairs, --data and --create, without the base.
    auto options = SimCommandLine::Parse({ "--data", "s.sqlite", "--email", "a@b.c", "--create", "Night", "--players", "300", "--rate=2.5", "--duration", "60" });
    // The numbers below mean something only after a successful parse, so the test stops here
    // otherwise.
    ASSERT_EQ(options.outcome, Outcome::Run) << options.output;
    EXPECT_EQ(options.players, 300u);
    EXPECT_EQ(options.rate, 2.5);
    EXPECT_EQ(options.durationSeconds, 60.0);
    auto wrongScheme = SimCommandLine::Parse({ "--server", "ftp://x", "--email", "a", "--match", "m" });
    EXPECT_NE(wrongScheme.output.find("http:// or https://"), std::string::npos) << wrongScheme.output;
}
}
