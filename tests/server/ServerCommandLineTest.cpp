/*
 * Checks how the server's arguments turn into settings or into a message for the user.
 * ServerCommandLine::Parse takes the arguments without the program name, fills a settings object
 * and an output text, and returns an Outcome that tells whether to run, stop after printing or
 * report a usage error. The first test compares outcome and text over a table of command lines;
 * the second follows one full command line into the settings fields.
 */
#include "server/ServerCommandLine.h"

#include <gtest/gtest.h>

namespace {
using Server::ServerCommandLine;
using Outcome = ServerCommandLine::Outcome;

TEST(ServerCommandLineTest, OptionsFillTheSettingsOrSayWhatIsWrong)
{
    struct Case {
        std::vector<std::string> arguments;
        Outcome outcome;
        const char* output { "" };
    };
    // Both spellings, "--name value" and "--name=value", are accepted and may be mixed. Port 0 is
    // valid, but 65536 is one past the largest port, and "8470" alone lacks an address.
    const Case cases[] = {
        { .arguments = { "--data", "d", "--listen", "[::1]:0", "--project=p", "--max-connections-per-address", "7" }, .outcome = Outcome::Run },
        { .arguments = { "--data=d", "--listen=10.0.0.1:8471", "--tls-cert", "c.pem", "--tls-key", "k.pem" }, .outcome = Outcome::Run },
        { .arguments = {}, .outcome = Outcome::UsageError, .output = "--data DIR is required" },
        { .arguments = { "--data", "" }, .outcome = Outcome::UsageError, .output = "--data needs a value" },
        { .arguments = { "--data", "d", "--listen", "8470" }, .outcome = Outcome::UsageError, .output = "--listen takes ADDR:PORT" },
        { .arguments = { "--data", "d", "--listen", "h:65536" }, .outcome = Outcome::UsageError, .output = "--listen takes ADDR:PORT" },
        { .arguments = { "--data", "d", "--max-connections-per-address", "0" }, .outcome = Outcome::UsageError, .output = "a whole number from 1" },
        { .arguments = { "--data", "d", "--allow-origin", "game.example" }, .outcome = Outcome::UsageError, .output = "takes an origin" },
        { .arguments = { "--version" }, .outcome = Outcome::Printed, .output = "quorvane-server " },
        { .arguments = { "--help" }, .outcome = Outcome::Printed, .output = "Exit codes: 0 stopped, 1 could not start, 2" },
    };
    for (const auto& c : cases) {
        // Parse writes into the settings, so each case starts with a new object and cannot inherit
        // values from the one before.
        Server::ServerSettings settings;
        std::string output;
        EXPECT_EQ(ServerCommandLine::Parse(c.arguments, settings, output), c.outcome) << output;
        // The Run cases leave the expected output empty, and an empty text is found in any string,
        // so for them only the outcome is checked.
        EXPECT_NE(output.find(c.output), std::string::npos) << output;
    }
}

TEST(ServerCommandLineTest, ValuesArriveWhereTheServerReadsThem)
{
    Server::ServerSettings settings;
    std::string output;
    ASSERT_EQ(ServerCommandLine::Parse({ "--data=d", "--listen", "[::1]:9000", "--project", "p", "--max-connections-per-address=7",
                                           "--max-loopback-connections", "9", "--allow-origin", "https://a.example", "--allow-origin=http://b.example:8080", "--no-anonymous" },
                  settings, output),
        Outcome::Run)
        << output;
    // Repeating --allow-origin adds to the list in the order given instead of replacing the
    // earlier origin.
    EXPECT_EQ(settings.allowedOrigins, (std::vector<std::string> { "https://a.example", "http://b.example:8080" }));
    EXPECT_FALSE(settings.allowAnonymous);
    EXPECT_EQ(settings.dataFolder, "d");
    // The brackets only separate the colons of an IPv6 address from the one before the port;
    // "[::1]:9000" arrives as "::1" and 9000.
    EXPECT_EQ(settings.address, "::1");
    EXPECT_EQ(settings.port, 9000);
    EXPECT_EQ(settings.projectId, "p");
    EXPECT_EQ(settings.maxConnectionsPerAddress, 7);
    EXPECT_EQ(settings.maxLoopbackConnections, 9);
}
}
