#include "app/AppOptions.h"

#include <charconv>
#include <cmath>

namespace ZELK {
namespace {
bool ParseNumber(const std::string& text, double& value)
{
    const char* end = text.data() + text.size();
    auto [stop, problem] = std::from_chars(text.data(), end, value);
    return problem == std::errc() && stop == end && std::isfinite(value);
}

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
    if (width < 160 || height < 100 || width > 16384 || height > 16384)
        return false;
    size = { static_cast<float>(width), static_cast<float>(height) };
    return true;
}
}

AppOptions AppOptions::Parse(const std::vector<std::string>& arguments)
{
    AppOptions options;
    auto fail = [&options](std::string message) {
        if (options.error.empty())
            options.error = std::move(message);
    };
    for (std::size_t i = 0; i < arguments.size() && options.error.empty(); ++i) {
        const std::string& argument = arguments[i];
        auto needs = [&](std::size_t count) {
            if (i + count < arguments.size())
                return true;
            fail(argument + " needs " + (count == 1 ? "a value" : std::to_string(count) + " values"));
            return false;
        };
        if (argument == "--help" || argument == "-h") {
            options.showHelp = true;
        } else if (argument == "--demo") {
            options.demo = true;
        } else if (argument == "--headless") {
            options.mode = WindowMode::Headless;
        } else if (argument == "--window") {
            if (needs(1) && !ParseSize(arguments[++i], options.windowSize))
                fail("--window expects WIDTHxHEIGHT, for example 1280x800 (at least 160x100), not \"" + arguments[i] + "\"");
        } else if (argument == "--script") {
            if (needs(1))
                options.scriptFile = arguments[++i];
        } else if (argument == "--trace-updates") {
            if (needs(1))
                options.traceFile = arguments[++i];
        } else if (argument == "--screenshot-after") {
            if (!needs(2))
                continue;
            double seconds = 0;
            if (!ParseNumber(arguments[i + 1], seconds) || seconds < 0)
                fail("--screenshot-after expects a number of seconds, not \"" + arguments[i + 1] + "\"");
            options.screenshotAfterSeconds = seconds;
            options.screenshotFile = arguments[i + 2];
            i += 2;
        } else {
            fail("Unknown option \"" + argument + "\"");
        }
    }
    if (options.error.empty() && !options.scriptFile.empty() && options.screenshotAfterSeconds)
        fail("--script and --screenshot-after cannot be used together; a script can take screenshots itself");
    return options;
}

std::string AppOptions::HelpText()
{
    return "Usage: quorvane [options]\n"
           "\n"
           "The administrators' console. Without options it opens its window.\n"
           "\n"
           "The first run on an empty embedded store creates an administrator and prints\n"
           "its e-mail and password once; more accounts come from quorvane-admin.\n"
           "\n"
           "Options:\n"
           "  --help                          Show this text and exit.\n"
           "  --window WIDTHxHEIGHT           Open the window (or, with --headless, draw the picture)\n"
           "                                  at this size (default 1280x800). Screens fill any shape:\n"
           "                                  the shorter side is 800 layout pixels, portrait or not.\n"
           "  --demo                          Open a live demonstration match, played by simulated\n"
           "                                  players, on a store in memory; nothing is kept.\n"
           "  --headless                      Draw into memory instead of a window; no display needed.\n"
           "  --script FILE                   Run a scripted session: one JSON command a line,\n"
           "                                  {\"frames\":N} {\"seconds\":S} {\"tap\":\"NAME\"}\n"
           "                                  {\"long_press\":\"NAME\"} {\"tap_text\":\"text\"}\n"
           "                                  {\"drag\":[\"NAME\",[DX,DY],SECONDS]} {\"pinch\":[\"NAME\",SCALE,SECONDS]}\n"
           "                                  {\"type\":[\"NAME\",\"text\"]}\n"
           "                                  {\"key\":\"back\"} (or \"tab\", \"enter\", \"select_all\", \"paste\", ...)\n"
           "                                  {\"expect_text\":[\"NAME\",\"text\"]}\n"
           "                                  {\"wait_text\":[\"NAME\",\"text\",SECONDS]} {\"wait_object\":\"NAME\"}\n"
           "                                  {\"screenshot\":\"file.png\"}\n"
           "                                  NAME is a visible object's name or a path \"A/B/C\" whose\n"
           "                                  names may be at any depth below the one before. Each failing\n"
           "                                  line is printed with what was found; the exit status is 1\n"
           "                                  when any line failed.\n"
           "  --screenshot-after SECONDS FILE Run for SECONDS, save the picture as FILE (PNG), print\n"
           "                                  its path and exit.\n"
           "  --trace-updates FILE            Write a line per frame, marker move and profile read to\n"
           "                                  FILE, stamped with the monotonic clock (for load runs).\n";
}

}
