/*
 * Runs a tiny command-line program through CommandLine and checks the outcome, the printed text
 * and the option values. Parse turns arguments into an Outcome and leaves any text in Output, and
 * ExitCode maps that outcome to the number a process ends with. Refuse gives a program's own
 * complaints the same form as a parsing error.
 */
#include "platform/core/CommandLine.h"

#include <gtest/gtest.h>

namespace {
using Platform::CommandLine;
using Outcome = CommandLine::Outcome;

// A program with one value and one flag, as small as the conventions can be shown on.
struct Program {
    CommandLine line { "demo", "[--name N] [--loud]", "Greets.", "0 greeted, 1 nobody to greet" };
    std::string name;
    bool loud { false };

    // The options are bound to the members by reference, and parsing writes straight into them, so
    // a Program must stay where it was built while its line is in use.
    Program()
    {
        line.App().add_option("--name", name, "Who.")->option_text("N")->check(CommandLine::NotEmpty);
        line.App().add_flag("--loud", loud, "Shout.");
    }
};

TEST(CommandLineTest, EveryProgramSharesTheConventions)
{
    struct Case {
        std::vector<std::string> arguments;
        Outcome outcome;
        const char* output; // a part of what is printed
        // Rows that leave this out expect the bound value to be still empty after parsing.
        const char* name { "" };
    };
    // An empty `output` is found in any text, so the rows that run make no claim about what is
    // printed. The help row shows that the exit code 2 is added to the codes the program listed
    // itself.
    const Case cases[] = {
        { .arguments = { "--name", "Ada" }, .outcome = Outcome::Run, .output = "", .name = "Ada" },
        { .arguments = { "--name=Ada", "--loud" }, .outcome = Outcome::Run, .output = "", .name = "Ada" },
        { .arguments = { "--version" }, .outcome = Outcome::Printed, .output = "demo 0." },
        { .arguments = { "--help" }, .outcome = Outcome::Printed, .output = "Exit codes: 0 greeted, 1 nobody to greet, 2 a wrong command line." },
        { .arguments = { "-h" }, .outcome = Outcome::Printed, .output = "Usage: demo [--name N] [--loud]\n\nGreets." },
        { .arguments = { "--nobody" }, .outcome = Outcome::UsageError, .output = "demo: The following argument was not expected: --nobody\nRun \"demo --help\"" },
        { .arguments = { "--name" }, .outcome = Outcome::UsageError, .output = "demo: --name: 1 required" },
        // A check's reason reads as a sentence after the option's name.
        { .arguments = { "--name", "" }, .outcome = Outcome::UsageError, .output = "demo: --name needs a value\n" },
    };
    for (const auto& c : cases) {
        // A new program for each row keeps values parsed by one row out of the next.
        Program program;
        auto outcome = program.line.Parse(c.arguments);
        EXPECT_EQ(outcome, c.outcome) << c.arguments[0];
        EXPECT_NE(program.line.Output().find(c.output), std::string::npos) << program.line.Output();
        EXPECT_EQ(program.name, c.name) << c.arguments[0];
    }
}

TEST(CommandLineTest, AUsageErrorEndsWithTwoAndTheRestWithZero)
{
    EXPECT_EQ(CommandLine::ExitCode(Outcome::UsageError), 2);
    EXPECT_EQ(CommandLine::ExitCode(Outcome::Printed), 0);
    Program program;
    EXPECT_EQ(program.line.Refuse("--name and --loud disagree"), Outcome::UsageError);
    EXPECT_EQ(program.line.Output(), "demo: --name and --loud disagree\nRun \"demo --help\" for the options.\n");
}
}
