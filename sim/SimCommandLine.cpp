/*
 * Turns the simulator's arguments into a SimCommandLine, in two stages. While the library parses,
 * a validator on each numeric option judges that text alone, then Misfit looks at how the options
 * combine. Validators and Misfit share one convention: an empty string accepts, and other text is
 * the complaint to show. Parse binds the options straight to the fields of its result and finishes
 * by copying the outcome and the text to print, so a caller has to look at the outcome before
 * using the other fields.
 */
#include "sim/SimCommandLine.h"

#include <charconv>
#include <cmath>

namespace ZELK::Sim {
namespace {
// Accepts the text only when the number uses it up entirely, so "12x", " 12" and "" all fail, as
// does a value too large for the type. from_chars ignores the locale and takes no leading plus
// sign.
template <class Number>
bool ParseNumber(const std::string& text, Number& value)
{
    const char* end = text.data() + text.size();
    auto [stop, problem] = std::from_chars(text.data(), end, value);
    return problem == std::errc() && stop == end;
}

// Bounds that keep one process within what a machine can play.
constexpr std::size_t mostPlayers = 20000;
// RateProblem's message spells this figure out, so the two have to change together.
constexpr double highestRate = 50;

// An unsigned type refuses a minus sign, so "-5" is turned away as text that is no number. "0"
// parses but falls below the lower bound.
std::string PlayersProblem(const std::string& text)
{
    std::size_t players = 0;
    if (ParseNumber(text, players) && players >= 1 && players <= mostPlayers)
        return {};
    return "expects a whole number from 1 to " + std::to_string(mostPlayers) + ", not \"" + text + "\"";
}

std::string RateProblem(const std::string& text)
{
    double rate = 0;
    // from_chars reads "inf" and "nan" as valid doubles, hence the test for a finite value besides
    // the range.
    if (ParseNumber(text, rate) && std::isfinite(rate) && rate > 0 && rate <= highestRate)
        return {};
    return "expects updates per second per player, above 0 and at most 50, not \"" + text + "\"";
}

std::string SeedProblem(const std::string& text)
{
    std::uint64_t seed = 0;
    // The whole 64-bit range is accepted, 0 included, so there is no bound to test beyond what
    // parsing does.
    return ParseNumber(text, seed) ? "" : "expects a whole number, not \"" + text + "\"";
}

std::string DurationProblem(const std::string& text)
{
    double seconds = 0;
    // There is no upper limit, but infinity is refused: a run without an end is asked for by
    // leaving the option out.
    if (ParseNumber(text, seconds) && std::isfinite(seconds) && seconds > 0)
        return {};
    return "expects a number of seconds above 0, not \"" + text + "\"";
}

const char* description = "Plays the players' side of a match: player accounts join it, move, get wounded,\n"
                          "healed and killed, capture zones, chat in their team and read their\n"
                          "notifications, while the game's services keep lives, captures and drones as the\n"
                          "administrator E. The administrator's password is read from standard input.\n"
                          "A progress line once a second: players online, writes per second, errors.";

// Checks what a validator for a single option cannot see. The first problem found is the one
// reported, so the order here decides which message a user with several mistakes reads first.
std::string Misfit(const SimCommandLine& options)
{
    // Equal emptiness means that both were given or neither was. With no --server and no --data
    // this compares true with true and refuses; with one of them it compares false with true and
    // passes.
    if (options.serverUrl.empty() == options.dataFile.empty())
        return "Give either --server URL or --data FILE";
    if (!options.serverUrl.empty() && !options.serverUrl.starts_with("http://") && !options.serverUrl.starts_with("https://"))
        return "--server expects an http:// or https:// address, not \"" + options.serverUrl + "\"";
    if (options.email.empty())
        return "--email is needed: the game's services sign in as that administrator";
    if (options.matchId.empty() == options.createName.empty())
        return "Give either --match ID or --create NAME";
    return {};
}
}

SimCommandLine SimCommandLine::Parse(const std::vector<std::string>& arguments)
{
    // The options below are bound to fields of this object and filled in during line.Parse, so it
    // has to exist before them and stay in place until parsing is over.
    SimCommandLine options;
    Platform::CommandLine line("quorvane-sim",
        "(--server URL | --data FILE) --email E (--match ID | --create NAME)\n"
        "                    [--players N] [--rate HZ] [--burst] [--seed S] [--duration SECONDS]",
        description, "0 stopped with no errors, 1 a write failed or the session could not start");
    auto& app = line.App();
    app.add_option("--server", options.serverUrl, "A running quorvane-server (or another backend) to play on.")->option_text("URL");
    app.add_option("--data", options.dataFile, "An embedded store file instead (the console must be closed).")->option_text("FILE");
    app.add_option("--ca-file", options.caFile, "CA certificates to trust for an https:// server.")->option_text("FILE");
    app.add_option("--email", options.email, "The administrator the game's services sign in as.")->option_text("E");
    app.add_option("--match", options.matchId, "Play this match.")->option_text("ID");
    app.add_option("--create", options.createName, "Create a started match of that name, with zones and waypoints.")->option_text("NAME");
    app.add_option("--players", options.players, "Players to sign up and join (default 20).")->option_text("N")->check(PlayersProblem);
    app.add_option("--rate", options.rate, "Position reports per player per second (default 1).")->option_text("HZ")->check(RateProblem);
    app.add_flag("--burst", options.burst, "Every player reports in the same instant, as after a Wi-Fi\noutage (the worst case); by default each keeps its own beat.");
    app.add_option("--seed", options.seed, "The same seed plays the same match (default 1).")->option_text("S")->check(SeedProblem);
    app.add_option("--duration", options.durationSeconds, "Stop after this long; otherwise run until Ctrl-C.")
        ->option_text("SECONDS")
        ->check(DurationProblem);
    options.outcome = line.Parse(arguments);
    // The combination is judged only when the line would otherwise run. A request for help, which
    // names neither a server nor a match, thus keeps its own outcome instead of being refused.
    if (options.outcome == Platform::CommandLine::Outcome::Run)
        if (auto misfit = Misfit(options); !misfit.empty())
            options.outcome = line.Refuse(misfit);
    // Read after the possible Refuse, so that the text belongs to the final outcome.
    options.output = line.Output();
    return options;
}

}
