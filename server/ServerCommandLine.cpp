/*
 * Turns the program's arguments into ServerSettings in one pass from left to right, filling the
 * settings as it goes and stopping at the first argument it cannot accept. The listening address
 * has its own reader, which splits host from port. The required option is checked after the last
 * argument, so options may come in any order.
 */
#include "server/ServerCommandLine.h"

#include <charconv>

namespace Server {
namespace {
bool ReadListen(const std::string& text, ServerSettings& settings)
{
    // The last colon starts the port, so "[::1]:8470" splits into "[::1]" and "8470".
    auto colon = text.rfind(':');
    if (colon == std::string::npos || colon == 0)
        return false;
    std::string host = text.substr(0, colon);
    // `host` has at least one character here, so front() and back() are valid. "[::1]" becomes
    // "::1", and "[]" becomes empty, which the check below refuses.
    if (host.front() == '[' && host.back() == ']')
        host = host.substr(1, host.size() - 2);
    unsigned port = 0;
    auto portText = std::string_view(text).substr(colon + 1);
    auto [end, error] = std::from_chars(portText.data(), portText.data() + portText.size(), port);
    // from_chars stops at the first character that is not a digit, so `end` must reach the end of
    // the text: "80x" is refused, as are an empty port and 65536. Port 0 passes.
    if (error != std::errc() || end != portText.data() + portText.size() || port > 65535 || host.empty())
        return false;
    // Stored only after the checks, so a refused text leaves both settings as they were.
    settings.address = host;
    settings.port = static_cast<unsigned short>(port);
    return true;
}
}

std::string ServerCommandLine::Help()
{
    return "Usage: quorvane-server --data DIR [--listen ADDR:PORT] [--tls-cert FILE --tls-key FILE] [--project ID]\n"
           "                       [--max-connections-per-address N]\n"
           "\n"
           "Serves the store in DIR (made on the first start, which prints a first\n"
           "administrator's e-mail and password once) over the backend's REST protocol:\n"
           "the realtime tree at /<path>.json with event streams, and the identity service\n"
           "at /v1/accounts:<method> and /v1/token; and over the SDKs' realtime protocol\n"
           "(WebSocket at /.ws on the same port), so the players' apps can point their SDK\n"
           "at this server as at an emulator.\n"
           "\n"
           "  --data DIR            the data folder: store.sqlite and the token key\n"
           "  --listen ADDR:PORT    where to listen (default 127.0.0.1:8470; port 0 picks one)\n"
           "  --tls-cert FILE       PEM certificate chain; with --tls-key serves HTTPS, which\n"
           "  --tls-key FILE        any address other than a loopback one needs\n"
           "  --project ID          the project the ID tokens are for (default quorvane)\n"
           "  --max-connections-per-address N\n"
           "                        open connections allowed from one address of another\n"
           "                        machine (default 512; this machine's own are not limited)\n"
           "  --help                this text\n"
           "\n"
           "Stops on SIGINT or SIGTERM. Exit codes: 0 stopped, 1 could not start, 2 bad\n"
           "command line.\n";
}

ServerCommandLine::Outcome ServerCommandLine::Parse(const std::vector<std::string>& arguments, ServerSettings& settings, std::string& error)
{
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const auto& argument = arguments[i];
        // Help ends the pass at once, even without --data, but an error in an earlier argument
        // comes first.
        if (argument == "--help" || argument == "-h")
            return Outcome::Help;
        // A name added here needs its own branch below, since the last branch takes whatever is
        // left to be --listen.
        bool takesValue = argument == "--data" || argument == "--listen" || argument == "--tls-cert" || argument == "--tls-key" || argument == "--project"
            || argument == "--max-connections-per-address";
        if (!takesValue) {
            error = "unknown argument " + argument;
            return Outcome::UsageError;
        }
        // The next argument is the value even when it looks like an option: "--data --help" names
        // a folder "--help".
        if (i + 1 >= arguments.size() || arguments[i + 1].empty()) {
            error = argument + " needs a value";
            return Outcome::UsageError;
        }
        // The increment steps over the value, so the loop does not read it as an option. A
        // repeated option overwrites the earlier one.
        const auto& value = arguments[++i];
        if (argument == "--data")
            settings.dataFolder = value;
        else if (argument == "--tls-cert")
            settings.tlsCertificateFile = value;
        else if (argument == "--tls-key")
            settings.tlsKeyFile = value;
        else if (argument == "--project")
            settings.projectId = value;
        else if (argument == "--max-connections-per-address") {
            int count = 0;
            auto [end, problem] = std::from_chars(value.data(), value.data() + value.size(), count);
            // "0" and "-5" parse as an int, so the lower bound is what refuses them.
            if (problem != std::errc() || end != value.data() + value.size() || count < 1) {
                error = "--max-connections-per-address takes a whole number from 1";
                return Outcome::UsageError;
            }
            settings.maxConnectionsPerAddress = count;
        } else if (!ReadListen(value, settings)) {
            error = "--listen takes ADDR:PORT, such as 127.0.0.1:8470";
            return Outcome::UsageError;
        }
    }
    if (settings.dataFolder.empty()) {
        error = "--data DIR is required";
        return Outcome::UsageError;
    }
    return Outcome::Run;
}

}
