/*
 * Turns the argument list into one AppOptions value that main and ConsoleApp act on. Parse
 * declares the options on a CommandLine, whose callbacks write straight into the result, then
 * checks what a single option cannot: the number in --screenshot-after and its clash with
 * --script. The outcome and the text to print are copied last, so they reflect those later
 * refusals too. The two parsers at the top accept a text only when the whole of it is used up.
 */
#include "app/AppOptions.h"

#include "platform/core/Paths.h"
#include "platform/core/RunLogs.h"

#include <charconv>
#include <cmath>

namespace ZELK {
namespace {
// Succeeds only when the number ends exactly where the text does, so "2.5" passes while "2.5s" and
// an empty text fail. from_chars also reads "inf" and "nan", which is why the finite test is
// needed.
bool ParseNumber(const std::string& text, double& value)
{
    const char* end = text.data() + text.size();
    auto [stop, problem] = std::from_chars(text.data(), end, value);
    return problem == std::errc() && stop == end && std::isfinite(value);
}

// Splits at the first "x" and requires each side to be a complete integer: "1280x800" gives 1280
// and 800, while "1280x", "x800" and "1280x800x2" are refused. The size is written only on
// success, so a refused text leaves the caller's value alone.
bool ParseSize(const std::string& text, Platform::Vec2& size)
{
    auto separator = text.find('x');
    if (separator == std::string::npos)
        return false;
    int width = 0;
    int height = 0;
    const char* begin = text.data();
    auto first = std::from_chars(begin, begin + separator, width);
    auto second = std::from_chars(begin + separator + 1, begin + text.size(), height);
    if (first.ec != std::errc() || first.ptr != begin + separator || second.ec != std::errc() || second.ptr != begin + text.size())
        return false;
    // Both limits are inclusive, and the lower ones also turn away zero and negative numbers,
    // which from_chars reads without complaint.
    if (width < 160 || height < 100 || width > 16384 || height > 16384)
        return false;
    size = { static_cast<float>(width), static_cast<float>(height) };
    return true;
}

std::string Description()
{
    return "The administrators' console. Without options it opens its window.\n"
           "\n"
           "The first run on an empty embedded store creates an administrator and shows\n"
           "its e-mail and password once, on the terminal and on the start screen; more\n"
           "accounts come from quorvane-admin.\n"
           "\n"
           "The log goes to standard error (or to FILE with --log), and the last "
        + std::to_string(Platform::RunLogs::KeptRuns) + " runs' logs\nare kept in " + Platform::Paths::StateFolder().string() + " ($XDG_STATE_HOME/quorvane).";
}

const char* scriptHelp = "Run a scripted session: one JSON command a line,\n"
                         "{\"frames\":N} {\"seconds\":S} {\"tap\":\"NAME\"}\n"
                         "{\"long_press\":\"NAME\"} {\"tap_text\":\"text\"}\n"
                         "{\"drag\":[\"NAME\",[DX,DY],SECONDS]} {\"pinch\":[\"NAME\",SCALE,SECONDS]}\n"
                         "{\"type\":[\"NAME\",\"text\"]}\n"
                         "{\"key\":\"back\"} (or \"tab\", \"enter\", \"select_all\", \"paste\", ...)\n"
                         "{\"expect_text\":[\"NAME\",\"text\"]}\n"
                         "{\"wait_text\":[\"NAME\",\"text\",SECONDS]} {\"wait_object\":\"NAME\"}\n"
                         "{\"screenshot\":\"file.png\"}\n"
                         "NAME is a visible object's name or a path \"A/B/C\" whose\n"
                         "names may be at any depth below the one before. Each failing\n"
                         "line is printed with what was found; the exit status is 1\n"
                         "when any line failed.";
}

AppOptions AppOptions::Parse(const std::vector<std::string>& arguments)
{
    AppOptions options;
    Platform::CommandLine line("quorvane", "[options]", Description(), "0 closed normally, 1 a start, script or screenshot failed");
    auto& app = line.App();
    // The callback can ignore ParseSize's result because the check below has already refused a
    // text that does not parse.
    app.add_option_function<std::string>(
           "--window", [&options](const std::string& text) { ParseSize(text, options.windowSize); },
           "Open the window (or, with --headless, draw the picture)\n"
           "at this size (default 1280x800). Screens fill any shape:\n"
           "the shorter side is 800 layout pixels, portrait or not.")
        ->option_text("WIDTHxHEIGHT")
        ->check([](const std::string& text) {
            // A scratch value: the check only wants the verdict, and an empty string means the
            // text is accepted.
            Platform::Vec2 size;
            return ParseSize(text, size) ? "" : "expects WIDTHxHEIGHT, for example 1280x800 (at least 160x100), not \"" + text + "\"";
        });
    app.add_flag_callback(
        "--demo", [&options] { options.demo = true; },
        "Open a live demonstration match, played by simulated\nplayers, on a store in memory; nothing is kept.");
    app.add_flag_callback(
        "--headless", [&options] { options.mode = WindowMode::Headless; }, "Draw into memory instead of a window; no display needed.");
    app.add_option("--script", options.scriptFile, scriptHelp)->option_text("FILE")->check(Platform::CommandLine::NotEmpty);
    app.add_option("--trace-updates", options.traceFile,
           "Write a line per frame, marker move and profile read to\nFILE, stamped with the monotonic clock (for load runs).")
        ->option_text("FILE")
        ->check(Platform::CommandLine::NotEmpty);
    // Filled during line.Parse through a reference, so it has to outlive that call. It stays empty
    // when the option is absent, and otherwise holds the seconds followed by the file name.
    std::vector<std::string> screenshot;
    app.add_option("--screenshot-after", screenshot, "Run for SECONDS, save the picture as FILE (PNG), print\nits path and exit.")
        ->option_text("SECONDS FILE")
        ->expected(2);
    auto outcome = line.Parse(arguments);
    if (outcome == Platform::CommandLine::Outcome::Run && screenshot.size() == 2) {
        double seconds = 0;
        // Zero is allowed and still counts as a request for a screenshot, since later code tests
        // whether the optional holds a value, not what the value is.
        if (!ParseNumber(screenshot[0], seconds) || seconds < 0)
            outcome = line.Refuse("--screenshot-after expects a number of seconds, not \"" + screenshot[0] + "\"");
        options.screenshotAfterSeconds = seconds;
        options.screenshotFile = screenshot[1];
    }
    // Runs only while the outcome is still Run, so a bad number of seconds is reported by itself
    // and its message is not followed by a second refusal.
    if (outcome == Platform::CommandLine::Outcome::Run && !options.scriptFile.empty() && options.screenshotAfterSeconds)
        outcome = line.Refuse("--script and --screenshot-after cannot be used together; a script can take screenshots itself");
    options.outcome = outcome;
    options.output = line.Output();
    return options;
}

}
