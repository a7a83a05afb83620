/*
 * Builds the option table, runs it over the arguments and leaves the results in ServerSettings.
 * Most options are bound straight to a settings field, so what the caller put there stands when
 * the option is absent. --listen, --data and --no-anonymous go through locals because they need
 * splitting, a check after parsing, or inverting. The checks attached to the options run during
 * parsing and answer with an empty text to accept or a complaint to refuse.
 */
#include "server/ServerCommandLine.h"

#include "server/http/CrossOrigin.h"

#include <charconv>

namespace Server {
namespace {
bool ReadListen(const std::string& text, ServerSettings& settings)
{
    // The last colon is the separator because an IPv6 address has colons of its own: "[::1]:8470"
    // gives host ::1 and port 8470, the brackets being dropped below.
    auto colon = text.rfind(':');
    if (colon == std::string::npos || colon == 0)
        return false;
    std::string host = text.substr(0, colon);
    if (host.front() == '[' && host.back() == ']')
        host = host.substr(1, host.size() - 2);
    unsigned port = 0;
    auto portText = std::string_view(text).substr(colon + 1);
    auto [end, error] = std::from_chars(portText.data(), portText.data() + portText.size(), port);
    // from_chars stops at the first character that is no digit, so the end is compared to refuse
    // "8470x". An empty port is an error, "[]:80" fails on its empty host, and port 0 passes.
    if (error != std::errc() || end != portText.data() + portText.size() || port > 65535 || host.empty())
        return false;
    // Nothing is written until the whole text has passed, so a refused value leaves the settings
    // as they were.
    settings.address = host;
    settings.port = static_cast<unsigned short>(port);
    return true;
}

// Refuses 0, "12x" and numbers too large for an int. ConnectionSlots takes 0 as no limit, which
// these options therefore cannot ask for.
std::string ConnectionCountProblem(const std::string& text)
{
    int count = 0;
    auto [end, problem] = std::from_chars(text.data(), text.data() + text.size(), count);
    return problem != std::errc() || end != text.data() + text.size() || count < 1 ? "takes a whole number from 1" : "";
}

const char* description = "Serves the store in DIR (made on the first start, which prints a first\n"
                          "administrator's e-mail and password once) over the backend's REST protocol:\n"
                          "the realtime tree at /<path>.json with event streams, and the identity service\n"
                          "at /v1/accounts:<method> and /v1/token; and over the SDKs' realtime protocol\n"
                          "(WebSocket at /.ws on the same port), so the players' apps can point their SDK\n"
                          "at this server as at an emulator. Stops on SIGINT or SIGTERM.";
}

ServerCommandLine::Outcome ServerCommandLine::Parse(const std::vector<std::string>& arguments, ServerSettings& settings, std::string& output)
{
    Platform::CommandLine line("quorvane-server",
        "--data DIR [--listen ADDR:PORT] [--tls-cert FILE --tls-key FILE] [--project ID]\n"
        "                       [--max-connections-per-address N] [--max-loopback-connections N]\n"
        "                       [--tiles DIR-or-MBTILES] [--allow-origin ORIGIN]... [--no-anonymous]",
        description, "0 stopped, 1 could not start");
    auto& app = line.App();
    // This keeps only the raw text; the address and port reach the settings through the option's
    // check, which calls ReadListen.
    std::string listen;
    std::string dataFolder;
    app.add_option("--data", dataFolder, "The data folder: store.sqlite and the token key.")->option_text("DIR")->check(Platform::CommandLine::NotEmpty);
    app.add_option("--listen", listen, "Where to listen (default 127.0.0.1:8470; port 0 picks one).")
        ->option_text("ADDR:PORT")
        ->check([&settings](const std::string& text) { return ReadListen(text, settings) ? "" : "takes ADDR:PORT, such as 127.0.0.1:8470"; });
    app.add_option("--tls-cert", settings.tlsCertificateFile, "PEM certificate chain; with --tls-key serves HTTPS, which\nany address other than a loopback one needs.")
        ->option_text("FILE")
        ->check(Platform::CommandLine::NotEmpty);
    app.add_option("--tls-key", settings.tlsKeyFile, "The certificate's PEM private key.")->option_text("FILE")->check(Platform::CommandLine::NotEmpty);
    app.add_option("--project", settings.projectId, "The project the ID tokens are for (default quorvane).")->option_text("ID")->check(Platform::CommandLine::NotEmpty);
    app.add_option("--tiles", settings.tiles, "Serves the map tiles of a tile folder (z/x/y.png) or an\nMBTiles file at /tiles/{z}/{x}/{y}.png.")
        ->option_text("DIR-or-MBTILES")
        ->check(CLI::ExistingPath);
    app.add_option("--max-connections-per-address", settings.maxConnectionsPerAddress,
           "Open connections allowed from one address of another\nmachine (default 512).")
        ->option_text("N")
        ->check(ConnectionCountProblem);
    app.add_option("--max-loopback-connections", settings.maxLoopbackConnections,
           "Open connections allowed from one of this machine's own\naddresses, such as a simulator's players (default 16384).")
        ->option_text("N")
        ->check(ConnectionCountProblem);
    app.add_option("--allow-origin", settings.allowedOrigins,
           "A web origin (scheme://host[:port]) whose pages may call the server;\ngive it once per origin. Without it pages of any origin may.")
        ->option_text("ORIGIN")
        ->check([](const std::string& text) { return CrossOrigin::CanonicalOrigin(text).empty() ? "takes an origin such as https://game.example" : ""; });
    // Like the locals above, this must live until Parse has run, as the parser holds a reference
    // to it.
    bool noAnonymous = false;
    app.add_flag("--no-anonymous", noAnonymous, "Refuse anonymous sign-ups (the SDKs' signInAnonymously).");
    auto outcome = line.Parse(arguments);
    settings.allowAnonymous = !noAnonymous;
    // Without --data a folder the caller already set is kept, and it satisfies the check below.
    if (!dataFolder.empty())
        settings.dataFolder = dataFolder;
    // Checked only when the outcome is Run, so asking for help or the version needs no folder.
    if (outcome == Outcome::Run && settings.dataFolder.empty())
        outcome = line.Refuse("--data DIR is required");
    output = line.Output();
    return outcome;
}

}
