/*
 * Turns the argument list into options in two stages: a loop reads each option with its value,
 * then checks that involve several options run once all are known. Problems are kept as text in
 * `error` rather than thrown, and the first one ends the loop. A repeated option overwrites its
 * earlier value.
 */
#include "sim/SimCommandLine.h"

#include <charconv>
#include <cmath>

namespace ZELK::Sim {
namespace {
// Succeeds only if the whole text is a number that fits the type. "12x" fails because parsing
// stops before the end, and empty text fails outright. For an unsigned type "-5" fails too, since
// from_chars takes no minus sign there.
template<class Number>
bool ParseNumber(const std::string& text, Number& value)
{
    const char* end = text.data() + text.size();
    auto [stop, problem] = std::from_chars(text.data(), end, value);
    return problem == std::errc() && stop == end;
}

// Bounds that keep one process within what a machine can play.
constexpr std::size_t mostPlayers = 20000;
// The error text for --rate in Parse spells this limit out as 50, so the two must change together.
constexpr double highestRate = 50;
}

SimCommandLine SimCommandLine::Parse(const std::vector<std::string>& arguments)
{
    SimCommandLine options;
    // Keeps the first message, so a later failure cannot hide the original cause.
    auto fail = [&options](std::string message) {
        if (options.error.empty())
            options.error = std::move(message);
    };
    for (std::size_t i = 0; i < arguments.size() && options.error.empty(); ++i) {
        const std::string& argument = arguments[i];
        // Tested before the value check because help takes no value. Parsing goes on afterwards,
        // so a bad option later in the line still sets the error.
        if (argument == "--help" || argument == "-h") {
            options.showHelp = true;
            continue;
        }
        // The name has not been matched yet, so a final word starting with "--" is reported as
        // lacking a value and any other word as unknown.
        if (i + 1 >= arguments.size()) {
            fail(argument.starts_with("--") ? argument + " needs a value" : "Unknown option \"" + argument + "\"");
            break;
        }
        // Steps over the value so that the loop's own increment lands on the next option:
        // "--players 5 --rate 2" is handled at i = 0 and i = 2.
        const std::string& value = arguments[++i];
        if (argument == "--server") {
            options.serverUrl = value;
        } else if (argument == "--data") {
            options.dataFile = value;
        } else if (argument == "--ca-file") {
            options.caFile = value;
        } else if (argument == "--email") {
            options.email = value;
        } else if (argument == "--match") {
            options.matchId = value;
        } else if (argument == "--create") {
            options.createName = value;
        } else if (argument == "--players") {
            if (!ParseNumber(value, options.players) || options.players < 1 || options.players > mostPlayers)
                fail("--players expects a whole number from 1 to " + std::to_string(mostPlayers) + ", not \"" + value + "\"");
        } else if (argument == "--rate") {
            // from_chars accepts "nan" and "inf" for a double. NaN would slip through both range
            // comparisons, as each is false for it, so the finite test is needed.
            if (!ParseNumber(value, options.rate) || !std::isfinite(options.rate) || options.rate <= 0 || options.rate > highestRate)
                fail("--rate expects updates per second per player, above 0 and at most 50, not \"" + value + "\"");
        } else if (argument == "--seed") {
            if (!ParseNumber(value, options.seed))
                fail("--seed expects a whole number, not \"" + value + "\"");
        } else if (argument == "--duration") {
            // Parsed into a local because the option is an optional, where no value means no time
            // limit.
            double seconds = 0;
            if (!ParseNumber(value, seconds) || !std::isfinite(seconds) || seconds <= 0)
                fail("--duration expects a number of seconds above 0, not \"" + value + "\"");
            options.durationSeconds = seconds;
        } else {
            fail("Unknown option \"" + argument + "\"");
        }
    }
    // A request for help skips the checks below, so "--help" alone is not refused for lacking a
    // server or an e-mail.
    if (options.showHelp || !options.error.empty())
        return options;
    // The two empty() results are equal when both options are given or neither is, so one
    // comparison demands exactly one of them. The --match and --create check works the same way.
    if (options.serverUrl.empty() == options.dataFile.empty())
        fail("Give either --server URL or --data FILE");
    else if (!options.serverUrl.empty() && !options.serverUrl.starts_with("http://") && !options.serverUrl.starts_with("https://"))
        fail("--server expects an http:// or https:// address, not \"" + options.serverUrl + "\"");
    else if (options.email.empty())
        fail("--email is needed: the game's services sign in as that administrator");
    else if (options.matchId.empty() == options.createName.empty())
        fail("Give either --match ID or --create NAME");
    return options;
}

// The defaults in this text are written by hand and have to follow the initialisers in the header:
// 20 players, rate 1 and seed 1.
std::string SimCommandLine::HelpText()
{
    return "Usage: quorvane-sim (--server URL | --data FILE) --email E (--match ID | --create NAME)\n"
           "                    [--players N] [--rate HZ] [--seed S] [--duration SECONDS]\n"
           "\n"
           "Plays the players' side of a match: player accounts join it, move, get wounded,\n"
           "healed and killed, capture zones, chat in their team and read their\n"
           "notifications, while the game's services keep lives, captures and drones as the\n"
           "administrator E. The administrator's password is read from standard input.\n"
           "\n"
           "Options:\n"
           "  --server URL       A running quorvane-server (or another backend) to play on.\n"
           "  --data FILE        An embedded store file instead (the console must be closed).\n"
           "  --ca-file FILE     CA certificates to trust for an https:// server.\n"
           "  --email E          The administrator the game's services sign in as.\n"
           "  --match ID         Play this match.\n"
           "  --create NAME      Create a started match of that name, with zones and waypoints.\n"
           "  --players N        Players to sign up and join (default 20).\n"
           "  --rate HZ          Position reports per player per second (default 1).\n"
           "  --seed S           The same seed plays the same match (default 1).\n"
           "  --duration SECONDS Stop after this long; otherwise run until Ctrl-C.\n"
           "\n"
           "A progress line once a second: players online, writes per second, errors.\n";
}

}
