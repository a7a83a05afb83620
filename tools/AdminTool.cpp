/*
 * Implements the quorvane-admin command line: it parses the arguments, runs one command and
 * returns a code for done, failed or misused. Run fills an Options record that the command methods
 * read. It sends tiles off first, rewrites add-service into add-account, and with --server hands
 * the work to RemoteAdmin; otherwise the command works on local files. A local store command
 * checks its arguments, opens the store, waits for each task with Await and reports an error
 * through Fail. The timeline and export commands read the recording file beside the store and
 * leave the store itself closed.
 */
#include "tools/AdminTool.h"

#include "backend/schema/RecordJson.h"
#include "backend/schema/User.h"
#include "tools/RemoteAdmin.h"
#include "tools/TileCommands.h"

#include "platform/backend/AuthErrors.h"
#include "platform/backend/BackendApp.h"
#include "platform/backend/DatabasePath.h"
#include "platform/backend/embedded/EmbeddedAccounts.h"
#include "platform/backend/embedded/EmbeddedStore.h"
#include "platform/core/CommandLine.h"
#include "platform/core/Log.h"
#include "platform/core/Paths.h"
#include "platform/json/Configuration.h"
#include "platform/json/JsonWriter.h"
#include "record/TimelineExport.h"
#include "record/TimelineJson.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sodium.h>
#include <termios.h>
#include <unistd.h>

namespace ZELK {
namespace {
using Platform::Json;

// The limit for a single wait and not for a whole command: a local add-account waits for the
// opening, the new account and its profile in turn, up to two minutes each.
constexpr auto timeout = std::chrono::minutes(2);

// A row of the table that feeds both the parser and the help texts.
struct CommandHelp {
    const char* name;
    const char* synopsis;
    const char* text;
};

// Run registers a subcommand for each row, but options and dispatch are set there by name. A row
// added here without a branch in Run would end up in Outbox.
const CommandHelp commands[] = {
    { "get", "get PATH", "Prints the JSON at PATH (\"/\" for the root); null when there is nothing." },
    { "put", "put PATH JSON [--force]",
        "Replaces the node at PATH with JSON. An empty text or null removes it. Replacing the\n"
        "whole store takes the path / and --force." },
    { "update", "update JSON",
        "Applies a multi-path update at the root: JSON is an object of slash-separated paths\n"
        "and values, all written at once or none (null removes). Paths must not overlap." },
    { "delete", "delete PATH [--force]", "Removes the node at PATH. Erasing the whole store takes the path / and --force." },
    { "add-account", "add-account --email E --name N [--admin]",
        "Creates an account with the password read from standard input (one line), and its\n"
        "profile users/{id} with the display name N, type 1 with --admin (0 otherwise) and\n"
        "joinDate now." },
    { "add-service", "add-service --name N",
        "Creates an administrator account for a game service (the one that turns positions\n"
        "into captures, heals and lives): e-mail N@service.quorvane.local, a random password\n"
        "printed once, and a profile of type 1 named N. The service signs in with them and\n"
        "refreshes its ID token (the README shows it with the admin SDK). N: lower-case\n"
        "letters, digits and '-'." },
    { "grant-admin", "grant-admin --email E",
        "Lets the account with the e-mail E into the console: its profile users/{id} gets\n"
        "type 1 (administrator). An account without a profile (one made by signing up) gets\n"
        "a new profile with its display name and joinDate now." },
    { "set-password", "set-password --email E",
        "Gives the account with the e-mail E the password read from standard input (one\n"
        "line, not echoed on a terminal) and ends its sessions. For stores that send no mail." },
    { "list-accounts", "list-accounts", "Lists the accounts: id, e-mail, display name, profile type, creation time." },
    { "outbox", "outbox",
        "Lists the password-reset requests that wait to be handled (no mail is sent offline),\n"
        "each with its reset code while the code is good (an hour): a players' app that asks\n"
        "for the code sets a new password with it (accounts:resetPassword)." },
    { "tiles", "tiles fetch (--match ID | --bbox S,W,N,E) [--zoom 13-19] | tiles export --out FILE",
        "fetch saves every map tile of a match's area (its map centre and zones, with a margin of\n"
        "300 m) or of a box, at the zooms given, from the console's tile source into the\n"
        "console's offline map, for a field without internet. Only a tile source whose\n"
        "configuration sets \"mapTileBulkDownload\": true allows it (public servers forbid bulk\n"
        "downloads); two requests at a time; a stopped fetch goes on where it was when run again.\n"
        "export writes the saved tiles as one MBTiles file for quorvane-server --tiles." },
    { "timeline", "timeline MATCH [--from MS] [--to MS] [--delete]",
        "Prints the recorded timeline of the match MATCH as JSON, from the timeline file beside\n"
        "the store (it can be read while the server runs); --from and --to keep the events\n"
        "between two times (ms since the epoch). --delete removes the recording instead." },
    { "export", "export MATCH --format gpx|kml|geojson|csv|summary [--output FILE]",
        "Writes the recorded timeline of the match MATCH as GPX, KML, GeoJSON, CSV or a JSON\n"
        "summary of how it ended, to standard output or FILE." },
};

// Gives null for a name that is not in the table. The pointer refers to static data and stays
// valid.
const CommandHelp* FindCommand(const std::string& name)
{
    for (const auto& command : commands)
        if (name == command.name)
            return &command;
    return nullptr;
}

// Takes milliseconds since the epoch and prints UTC. The integer division drops the fraction, so
// 1500 gives 1970-01-01T00:00:01Z.
std::string IsoTime(std::int64_t milliseconds)
{
    std::time_t seconds = static_cast<std::time_t>(milliseconds / 1000);
    std::tm utc {};
    gmtime_r(&seconds, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}

// The console's own store: the configured embedded file, or the default one.
std::string DefaultStoreFile()
{
    // An address such as embedded:/srv/a.sqlite gives the file /srv/a.sqlite. An in-memory store
    // has no file to open from here, and an address with another scheme names no store file, so
    // both fall back to the default one.
    auto address = Platform::BackendApp::ConfiguredOptions().databaseURL;
    constexpr std::string_view scheme = "embedded:";
    if (address.starts_with(scheme) && !address.substr(scheme.size()).starts_with(":memory:"))
        return address.substr(scheme.size());
    return (Platform::Paths::DataFolder() / "store.sqlite").string();
}

// Blocks until the task ends or the limit passes. On false, error holds the reason; on true it is
// left as it was, so one variable can serve a row of calls. A timeout only ends the waiting:
// nothing here cancels the task, so a write may still take effect afterwards.
template <class T>
bool Await(const Platform::Task<T>& task, Platform::TaskError& error)
{
    if (!task.Wait(timeout)) {
        error = { "timeout", "The store did not answer in time." };
        return false;
    }
    if (task.IsCompletedSuccessfully())
        return true;
    error = task.Error();
    return false;
}

// Keeps the typed password off the screen while it is read from a terminal.
class HiddenInput {
public:
    // Stays inactive when standard input is a pipe or a file, or when the terminal's settings
    // cannot be read. Then nothing has to be restored, and ReadPassword prints no prompt.
    HiddenInput()
    {
        if (!::isatty(STDIN_FILENO) || ::tcgetattr(STDIN_FILENO, &_saved) != 0)
            return;
        // The change is made on a copy, so that _saved keeps the settings the destructor puts
        // back.
        termios quiet = _saved;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        // TCSAFLUSH discards typed input that was not read yet, so keys pressed too early do not
        // become part of the password.
        _active = ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet) == 0;
    }
    ~HiddenInput()
    {
        if (_active)
            ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &_saved);
    }
    bool Active() const { return _active; }

private:
    termios _saved {};
    bool _active { false };
};
}

// What one command line asked for. Run fills it, and the local commands count on Run having put in
// the default store file and settled which e-mail is meant before they are called.
struct AdminTool::Options {
    std::string command;
    // The arguments after the command, in order. Surplus ones are kept too, so that each command
    // can refuse a wrong count.
    std::vector<std::string> positional;
    // Stays empty until a local command needs a file. RunOnServer depends on this to tell a given
    // --data from the default.
    std::string dataFile;
    std::string server;
    std::string caFile;
    // An --email before the command; with --server it names the administrator.
    std::string emailBeforeCommand;
    std::string email;
    std::string name;
    bool admin { false };
    bool force { false };
    TileCommandOptions tiles;
    bool deleteRecording { false };
    // The default limits lie far beyond any real time in milliseconds, so without --from and --to
    // no event is left out.
    std::int64_t from { INT64_MIN / 2 };
    std::int64_t to { INT64_MAX / 2 };
    std::string format;
    std::string outputFile;
    // A password made here (add-service) instead of one read from standard input.
    std::string madePassword;
};

AdminTool::AdminTool(std::istream& input, std::ostream& output, std::ostream& errors)
    : _input(input)
    , _output(output)
    , _errors(errors)
{
}

namespace {
// Put together at run time because it names the default store, which depends on the configuration
// and on the data folder.
std::string ToolDescription()
{
    return "Reads and edits an embedded store file. --data FILE names the store; the default\n"
           "is the console's own store ("
        + DefaultStoreFile()
        + ").\n"
          "Only one program can hold a store at a time: stop the console first.\n\n"
          "With --server, the commands get, put, update, delete, add-account, grant-admin and\n"
          "set-password go through a running quorvane-server instead, signed in as the\n"
          "administrator E, whose password is the first line of standard input (add-account\n"
          "and set-password read the other account's password from the second). --ca-file\n"
          "trusts the server's own certificate.\n\n"
          "\"quorvane-admin COMMAND --help\" describes a command.";
}

constexpr const char* program = "quorvane-admin";
}

// Prints the message and returns the failure code, so that a caller can report and leave in one
// statement.
int AdminTool::Fail(const std::string& message)
{
    _errors << program << ": " << message << "\n";
    return Failure;
}

// The command is passed on only when the table knows it; for an unknown or empty name the error
// text gets an empty one.
int AdminTool::Misuse(const std::string& message, const std::string& command)
{
    _errors << Platform::CommandLine::ErrorText(program, message, FindCommand(command) ? command : std::string());
    return UsageError;
}

int AdminTool::Run(std::vector<std::string> arguments)
{
    Options options;
    Platform::CommandLine line(program,
        "[--data FILE] COMMAND [ARGUMENTS]\n"
        "       quorvane-admin --server URL [--ca-file FILE] --email E COMMAND [ARGUMENTS]",
        ToolDescription(), "0 done, 1 the store refused or failed the operation");
    auto& app = line.App();
    // Options of the tool may come after the command as well.
    app.fallthrough();
    app.add_option("--data", options.dataFile, "The embedded store file to work on.")->option_text("FILE");
    app.add_option("--server", options.server, "A running quorvane-server to work through instead.")->option_text("URL");
    app.add_option("--ca-file", options.caFile, "CA certificates to trust for an https:// server.")->option_text("FILE");
    app.add_option("--email", options.emailBeforeCommand, "With --server: the administrator to sign in as.")->option_text("E");
    // Catches a first word that is no command, so that it gets its own message further down. The
    // empty group hides this option from the help, as it does for the arguments of the commands.
    std::string unknownCommand;
    app.add_option("command", unknownCommand)->group("");
    // A value that happens to be a command's name ("put /a get") stays a value.
    app.require_subcommand(0, 1);
    // A command takes at most two arguments. They are single values, so that a JSON
    // array is never split as CLI11's "[a,b]" list; the rest are only counted.
    std::string first;
    std::string second;
    std::vector<std::string> rest;
    // All commands write into the same three argument variables. That works because at most one
    // command is accepted in a run.
    for (const auto& entry : commands) {
        auto* command = line.AddCommand(entry.name, std::string("[--data FILE] ") + entry.synopsis, entry.text);
        command->add_option("first", first)->group("");
        command->add_option("second", second)->group("");
        command->add_option("rest", rest)->group("");
        // Parsing runs this callback for the command that was given. The name is copied into it,
        // while options is held by reference and must outlive the parsing.
        command->callback([&options, name = std::string(entry.name)] { options.command = name; });
        std::string_view name = entry.name;
        // This is a second --email, apart from the tool's own. In "--email A set-password --email
        // B" the first fills emailBeforeCommand with A and the second fills email with B.
        if (name == "add-account" || name == "grant-admin" || name == "set-password")
            command->add_option("--email", options.email, "The account's e-mail.")->option_text("E");
        if (name == "add-account") {
            command->add_option("--name", options.name, "The profile's display name.")->option_text("N");
            command->add_flag("--admin", options.admin, "Make it an administrator.");
        }
        if (name == "add-service")
            command->add_option("--name", options.name, "The service's name.")->option_text("N");
        if (name == "put" || name == "delete")
            command->add_flag("--force", options.force, "Allowed to act on the whole store.");
        if (name == "tiles") {
            command->add_option("--match", options.tiles.matchId, "fetch: the match whose area to save.")->option_text("ID");
            command->add_option("--bbox", options.tiles.box, "fetch: the box to save, in degrees.")->option_text("S,W,N,E");
            command->add_option("--zoom", options.tiles.zooms, "fetch: the zooms to save (default 13-19).")->option_text("FROM-TO");
            command->add_option("--out", options.tiles.out, "export: the MBTiles file to write.")->option_text("FILE");
        }
        if (name == "timeline") {
            command->add_flag("--delete", options.deleteRecording, "Remove the recording.");
            command->add_option("--from", options.from, "Only events at or after this time.")->option_text("MS");
            command->add_option("--to", options.to, "Only events at or before this time.")->option_text("MS");
        }
        if (name == "export") {
            command->add_option("--format", options.format, "gpx, kml, geojson, csv or summary.")->option_text("F")->required();
            command->add_option("--output", options.outputFile, "The file to write instead of standard output.")->option_text("FILE");
        }
    }
    // Handled before parsing, since help is not in the table. "help put" prints the help of put,
    // and an unknown name after help falls back to the help of the whole tool.
    if (!arguments.empty() && arguments[0] == "help") {
        auto* described = arguments.size() > 1 && FindCommand(arguments[1]) ? app.get_subcommand(arguments[1]) : &app;
        _output << described->help();
        return Success;
    }
    auto outcome = line.Parse(arguments);
    if (outcome == Platform::CommandLine::Outcome::Printed) {
        _output << line.Output();
        return Success;
    }
    if (outcome == Platform::CommandLine::Outcome::UsageError) {
        _errors << line.Output();
        return UsageError;
    }
    // The count tells an empty argument from a missing one. For put PATH "" it gives two
    // arguments, and the empty text removes the node; a test for an empty string would lose the
    // second one and report misuse.
    if (!app.get_subcommands().empty()) {
        auto* command = app.get_subcommands().front();
        if (command->get_option("first")->count() > 0)
            options.positional.push_back(first);
        if (command->get_option("second")->count() > 0)
            options.positional.push_back(second);
        options.positional.insert(options.positional.end(), rest.begin(), rest.end());
    }
    if (!unknownCommand.empty())
        return Misuse("unknown command \"" + unknownCommand + "\".", {});
    if (options.command.empty())
        return Misuse("no command given.", {});
    // Leaves before the steps below because tiles treats --server and the default store in its own
    // way.
    if (options.command == "tiles")
        return Tiles(options);
    // Has to come before the choice between server and local store: it turns the command into
    // add-account, which both of them know.
    if (options.command == "add-service" && !MakeService(options))
        return Misuse("add-service needs --name of lower-case letters, digits and '-', such as captures.", "add-service");
    // Has to come before the defaults are filled in, because a default data file would look like a
    // given --data and be refused together with --server.
    if (!options.server.empty())
        return RunOnServer(options);
    // Without a server there is no administrator to sign in, so an --email before the command
    // means the account. One given after the command wins.
    if (options.email.empty())
        options.email = options.emailBeforeCommand;
    if (options.dataFile.empty())
        options.dataFile = DefaultStoreFile();

    // Library log lines (store errors) are reported once, as the tool's own message.
    Platform::LogCapture quiet;
    const auto& command = options.command;
    if (command == "get")
        return Get(options);
    if (command == "put")
        return Put(options);
    if (command == "update")
        return Update(options);
    if (command == "delete")
        return Delete(options);
    if (command == "add-account")
        return AddAccount(options);
    if (command == "grant-admin")
        return GrantAdmin(options);
    if (command == "set-password")
        return SetPassword(options);
    if (command == "list-accounts")
        return ListAccounts(options);
    if (command == "timeline")
        return Timeline(options);
    if (command == "export")
        return ExportRecording(options);
    // Every other command in the table has been dealt with above, so only outbox is left.
    return Outbox(options);
}

// Turns the options into a request for RemoteAdmin. Counts and missing options are checked before
// a password is read, so a mistyped command is refused without waiting for input.
int AdminTool::RunOnServer(Options& options)
{
    if (!options.dataFile.empty())
        return Misuse("--server and --data name two different stores; give one.", options.command);
    bool accountCommand = options.command == "add-account" || options.command == "grant-admin" || options.command == "set-password";
    RemoteAdminRequest request;
    request.serverUrl = options.server;
    request.caFile = options.caFile;
    // An account command never lends its own --email to the sign-in. With just "set-password
    // --email E" the administrator stays empty, and the command is refused below instead of
    // signing in as E.
    request.administratorEmail = options.emailBeforeCommand.empty() && !accountCommand ? options.email : options.emailBeforeCommand;
    request.command = options.command;
    request.positional = options.positional;
    request.email = accountCommand ? options.email : std::string();
    request.name = options.name;
    request.admin = options.admin;
    if (request.administratorEmail.empty())
        return Misuse("--server needs the administrator's --email before the command.", options.command);
    // put takes a path and a value, the account commands take no arguments and the others one. A
    // command that RemoteAdmin does not serve skips the count and is left for RemoteAdmin to
    // answer.
    std::size_t arguments = options.command == "put" ? 2 : accountCommand ? 0
                                                                          : 1;
    if (RemoteAdmin::Serves(options.command) && options.positional.size() != arguments)
        return Misuse(options.command + " was given " + std::to_string(options.positional.size()) + " argument(s).", options.command);
    if (options.command == "add-account") {
        if (request.email.empty() || request.name.empty())
            return Misuse("add-account needs --email and --name after the command.", "add-account");
        // Checked here so that a malformed address is refused before passwords are asked for.
        if (auto problem = Platform::EmbeddedAccounts::EmailProblem(request.email); !problem.empty())
            return Fail(Platform::AuthErrors::MessageFor(problem));
    }
    if ((options.command == "grant-admin" || options.command == "set-password") && request.email.empty())
        return Misuse(options.command + " needs --email after the command.", options.command);
    // The order of the lines is fixed: the administrator's password first, then the other
    // account's. For add-service the second one was made by the tool, so only one line is read.
    request.administratorPassword = ReadPassword();
    if (options.command == "add-account" || options.command == "set-password") {
        request.password = options.madePassword.empty() ? ReadPassword() : options.madePassword;
        if (auto problem = Platform::EmbeddedAccounts::PasswordProblem(request.password); !problem.empty())
            return Fail(Platform::AuthErrors::MessageFor(problem) + " The " + (options.command == "add-account" ? "new account's" : "new")
                + " password is the second line of standard input.");
    }
    RemoteAdmin remote(_output, _errors);
    auto status = remote.Run(request);
    // Shown only after success, because until then there is no account that the password would
    // open.
    if (status == Success && !options.madePassword.empty())
        PrintServiceCredential(options);
    return status;
}

// Rewrites add-service as an add-account for an administrator, so that neither the local nor the
// remote path needs code of its own for services. When it returns false the options are unchanged.
bool AdminTool::MakeService(Options& options)
{
    const auto& name = options.name;
    // The name becomes the first part of an e-mail address. "heal-2" passes; "-heal", "Heal" and
    // an empty name do not. The test for emptiness must stay ahead of front(), which needs at
    // least one character.
    bool valid = !name.empty() && name.size() <= 64 && name.front() != '-'
        && std::all_of(name.begin(), name.end(), [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'; });
    if (!valid || !options.positional.empty())
        return false;
    options.command = "add-account";
    options.email = name + "@service.quorvane.local";
    options.admin = true;
    // 192 random bits, as text that survives a shell and an environment variable.
    unsigned char bytes[24];
    randombytes_buf(bytes, sizeof bytes);
    // 24 bytes become 32 characters without padding. The macro also counts the closing zero, so
    // the buffer has 33.
    char text[sodium_base64_ENCODED_LEN(sizeof bytes, sodium_base64_VARIANT_URLSAFE_NO_PADDING)];
    sodium_bin2base64(text, sizeof text, bytes, sizeof bytes, sodium_base64_VARIANT_URLSAFE_NO_PADDING);
    options.madePassword = text;
    return true;
}

// Called only when the tool made the password itself; one read from standard input is not printed.
void AdminTool::PrintServiceCredential(const Options& options)
{
    _output << "The service signs in with (shown only now; keep it with the service):\n"
            << "  e-mail:   " << options.email << "\n"
            << "  password: " << options.madePassword << "\n";
}

namespace {
// Opens the store, or explains why not.
std::shared_ptr<Platform::EmbeddedStore> OpenStore(const std::string& file, Platform::TaskError& error)
{
    // Opening is a task of its own, so the store is handed out only once WhenOpen has succeeded. A
    // null result means that error holds the reason.
    auto store = Platform::EmbeddedStore::Open(file);
    if (!Await(store->WhenOpen(), error))
        return nullptr;
    return store;
}

// A path as it is quoted in a message: long ones are cut.
std::string Quoted(const std::string& path)
{
    // Counted in bytes. The ellipsis shows that something was cut, and the limit keeps a very long
    // argument from burying the message around it.
    constexpr std::size_t longest = 200;
    return "\"" + (path.size() > longest ? path.substr(0, longest) + "…" : path) + "\"";
}

// Normalizes a PATH argument; says why it is refused, or nothing when it is not.
std::string PathRefusal(const std::string& argument, std::string& normalized)
{
    // An empty result means the path is accepted; the callers use normalized only in that case.
    auto problem = Platform::DatabasePath::Normalize(argument, normalized);
    return problem.empty() ? problem : "the path " + Quoted(argument) + " is refused: " + problem;
}

// A write or removal of the whole store must say so: the path "/" itself, and --force.
// An empty path or one of only slashes is a typo more often than not.
std::string RootRefusal(const std::string& argument, const std::string& normalized, bool force, const char* verb)
{
    // An empty normalized path is the root, and any other path passes at once. The argument as
    // typed is checked too: "/" passes with --force and is refused without it, while an empty
    // argument is refused even with --force.
    if (!normalized.empty())
        return {};
    if (argument != "/")
        return "the path " + Quoted(argument) + " names the root; to " + verb + " the whole store, give the path / and --force.";
    if (!force)
        return std::string("the path / is the whole store; add --force to ") + verb + " it.";
    return {};
}
}

int AdminTool::Tiles(Options& options)
{
    if (options.positional.size() != 1 || (options.positional[0] != "fetch" && options.positional[0] != "export"))
        return Misuse("tiles takes fetch or export.", "tiles");
    options.tiles.action = options.positional[0];
    // Only --match needs the store: the match is read here and handed on as JSON. The store
    // pointer and the log capture end with this block, before the possibly long fetch begins.
    if (!options.tiles.matchId.empty()) {
        if (!options.server.empty())
            return Misuse("tiles fetch --match reads the match from a store file; with --server give --bbox.", "tiles");
        // Run sends tiles here before it fills in the default file, so that is done again for this
        // command.
        if (options.dataFile.empty())
            options.dataFile = DefaultStoreFile();
        Platform::LogCapture quiet;
        Platform::TaskError error;
        auto store = OpenStore(options.dataFile, error);
        if (!store)
            return Fail(error.message);
        std::string path;
        if (auto refusal = PathRefusal("/matches/" + options.tiles.matchId, path); !refusal.empty())
            return Fail(refusal);
        auto task = store->Get(path, {});
        if (!Await(task, error))
            return Fail(error.message);
        if (!task.Result().Exists())
            return Fail("there is no match " + options.tiles.matchId + ".");
        options.tiles.match = Json::parse(task.Result().GetRawJsonValue(), nullptr, false);
    }
    TileCommands tiles(_output, _errors);
    return tiles.Run(options.tiles, Platform::Configuration::Current().Values());
}

int AdminTool::Get(const Options& options)
{
    if (options.positional.size() != 1)
        return Misuse("get takes one PATH.", "get");
    std::string path;
    if (auto refusal = PathRefusal(options.positional[0], path); !refusal.empty())
        return Fail(refusal);
    Platform::TaskError error;
    auto store = OpenStore(options.dataFile, error);
    if (!store)
        return Fail(error.message);
    auto task = store->Get(path, {});
    if (!Await(task, error))
        return Fail(error.message);
    // A node that does not exist prints as null and still counts as success, so the exit code does
    // not tell whether something was there.
    _output << (task.Result().Exists() ? task.Result().GetRawJsonValue() : "null") << "\n";
    return Success;
}

int AdminTool::Put(const Options& options)
{
    if (options.positional.size() != 2)
        return Misuse("put takes a PATH and a JSON value.", "put");
    std::string path;
    if (auto refusal = PathRefusal(options.positional[0], path); !refusal.empty())
        return Fail(refusal);
    // Decided before the store is opened, so a refused command leaves the file alone.
    if (auto refusal = RootRefusal(options.positional[0], path, options.force, "replace"); !refusal.empty())
        return Fail(refusal + " Nothing was written.");
    Platform::TaskError error;
    auto store = OpenStore(options.dataFile, error);
    if (!store)
        return Fail(error.message);
    // The JSON text goes to the store as it was typed. Bad JSON therefore comes back as the task's
    // error and not as misuse.
    if (!Await(store->Set(path, options.positional[1]), error))
        return Fail(error.message + " Nothing was written.");
    return Success;
}

int AdminTool::Update(const Options& options)
{
    if (options.positional.size() != 1)
        return Misuse("update takes one JSON object.", "update");
    Platform::TaskError error;
    auto store = OpenStore(options.dataFile, error);
    if (!store)
        return Fail(error.message);
    // The empty path stands for the root, so the keys of the object are full paths:
    // {"a/b":1,"c":2} sets two nodes in one write.
    if (!Await(store->UpdateJson({}, options.positional[0]), error))
        return Fail(error.message + " Nothing was written.");
    return Success;
}

int AdminTool::Delete(const Options& options)
{
    if (options.positional.size() != 1)
        return Misuse("delete takes one PATH.", "delete");
    std::string path;
    if (auto refusal = PathRefusal(options.positional[0], path); !refusal.empty())
        return Fail(refusal);
    if (auto refusal = RootRefusal(options.positional[0], path, options.force, "erase"); !refusal.empty())
        return Fail(refusal + " Nothing was removed.");
    Platform::TaskError error;
    auto store = OpenStore(options.dataFile, error);
    if (!store)
        return Fail(error.message);
    // An empty value removes the node. This method does not look first whether there is anything
    // at the path.
    if (!Await(store->Set(path, {}), error))
        return Fail(error.message);
    return Success;
}

// Takes one line from the input, so two calls in a row give the first and the second line. Input
// that has ended gives an empty password.
std::string AdminTool::ReadPassword()
{
    // Must live until the line has been read; its destructor turns the echo back on when the
    // method returns.
    HiddenInput hidden;
    if (hidden.Active())
        _errors << "Password: " << std::flush;
    std::string password;
    std::getline(_input, password);
    // The Enter key was not echoed either, so the line break is written here. Like the prompt it
    // goes to the error stream, which keeps both out of output that a script reads.
    if (hidden.Active())
        _errors << "\n";
    // A line from a file with Windows line endings still carries its carriage return, which would
    // otherwise count as part of the password.
    if (!password.empty() && password.back() == '\r')
        password.pop_back();
    return password;
}

int AdminTool::AddAccount(const Options& options)
{
    if (!options.positional.empty())
        return Misuse("add-account takes only options.", "add-account");
    if (options.email.empty() || options.name.empty())
        return Misuse("add-account needs --email and --name.", "add-account");
    // E-mail, name and password are all checked before the store is opened, so a refused value
    // leaves no half-made account behind.
    if (auto problem = Platform::EmbeddedAccounts::EmailProblem(options.email); !problem.empty())
        return Fail(Platform::AuthErrors::MessageFor(problem));
    if (auto problem = Platform::EmbeddedAccounts::DisplayNameProblem(options.name); !problem.empty())
        return Fail(Platform::AuthErrors::MessageFor(problem) + " Nothing was created.");
    // A password made by MakeService is used as it is, and standard input is then not read at all.
    auto password = options.madePassword.empty() ? ReadPassword() : options.madePassword;
    if (auto problem = Platform::EmbeddedAccounts::PasswordProblem(password); !problem.empty())
        return Fail(Platform::AuthErrors::MessageFor(problem) + " The password is read from standard input.");

    Platform::TaskError error;
    auto store = OpenStore(options.dataFile, error);
    if (!store)
        return Fail(error.message);
    Platform::EmbeddedAccounts accounts(store);
    auto created = accounts.CreateAccount(options.email, std::move(password), options.name);
    if (!Await(created, error))
        return Fail(error.message);
    const auto& user = created.Result();

    // The account and its profile are two separate writes. When the second fails the account
    // stays, so the message says so and names its id.
    if (!Await(store->Set("users/" + user.userId, Schema::ToJsonText(Schema::User::New(options.name, options.admin ? Schema::UserType::Admin : Schema::UserType::User))), error))
        return Fail("the account " + user.userId + " was created, but its profile could not be written: " + error.message);
    _output << "Created " << (options.admin ? "administrator" : "user") << " account " << user.userId << " for " << user.email << ".\n";
    if (!options.madePassword.empty())
        PrintServiceCredential(options);
    return Success;
}

// Returns Success with accountId set, or the exit code of a message that is already printed, which
// callers pass on unchanged. An unknown e-mail gets a message of its own; other errors keep the
// text they came with.
int AdminTool::FindByEmail(const Options& options, const std::shared_ptr<Platform::EmbeddedStore>& store, std::string& accountId)
{
    Platform::EmbeddedAccounts accounts(store);
    auto found = accounts.FindAccountByEmail(options.email);
    Platform::TaskError error;
    if (Await(found, error)) {
        accountId = found.Result().id;
        return Success;
    }
    if (error.code == Platform::AuthErrors::UserNotFound)
        return Fail("there is no account with the e-mail " + options.email + ".");
    return Fail(error.message);
}

int AdminTool::GrantAdmin(const Options& options)
{
    if (!options.positional.empty())
        return Misuse("grant-admin takes only --email.", "grant-admin");
    if (options.email.empty())
        return Misuse("grant-admin needs --email.", "grant-admin");
    Platform::TaskError error;
    auto store = OpenStore(options.dataFile, error);
    if (!store)
        return Fail(error.message);
    std::string id;
    if (int found = FindByEmail(options, store, id); found != Success)
        return found;
    auto profile = store->Get("users/" + id, {});
    if (!Await(profile, error))
        return Fail(error.message);
    // Null when the account has no profile. A value that is not an object is treated the same way
    // and replaced by a new profile.
    const Json* existing = profile.Result().Exists() ? profile.Result().Value() : nullptr;
    if (existing && existing->is_object()) {
        // Only the type is written, by its full path, so the name, the wins and the other fields
        // of the profile stay as they are.
        if (!Await(store->UpdateJson({}, Platform::JsonWriter::Write(Json { { "users/" + id + "/type", 1 } })), error))
            return Fail(error.message + " Nothing was written.");
    } else {
        Platform::EmbeddedAccounts accounts(store);
        auto account = accounts.FindAccount(id);
        if (!Await(account, error))
            return Fail(error.message);
        // An account without a display name gets the e-mail, as typed on the command line, for its
        // profile's name.
        auto name = account.Result().displayName.empty() ? options.email : account.Result().displayName;
        if (!Await(store->Set("users/" + id, Schema::ToJsonText(Schema::User::New(name, Schema::UserType::Admin))), error))
            return Fail(error.message + " Nothing was written.");
    }
    _output << "Granted administrator access to " << options.email << " (" << id << ").\n";
    return Success;
}

int AdminTool::SetPassword(const Options& options)
{
    if (!options.positional.empty())
        return Misuse("set-password takes only --email.", "set-password");
    if (options.email.empty())
        return Misuse("set-password needs --email.", "set-password");
    // Read before the store is opened, because only one program can hold a store and it should not
    // be held while someone types.
    auto password = ReadPassword();
    if (auto problem = Platform::EmbeddedAccounts::PasswordProblem(password); !problem.empty())
        return Fail(Platform::AuthErrors::MessageFor(problem) + " The password is read from standard input.");
    Platform::TaskError error;
    auto store = OpenStore(options.dataFile, error);
    if (!store)
        return Fail(error.message);
    std::string id;
    if (int found = FindByEmail(options, store, id); found != Success)
        return found;
    Platform::EmbeddedAccounts accounts(store);
    // The message below counts on this call to end the account's sessions too; no other step here
    // does it.
    if (!Await(accounts.SetPassword(id, std::move(password)), error))
        return Fail(error.message);
    _output << "Changed the password of " << options.email << " (" << id << "); its sessions have ended.\n";
    return Success;
}

int AdminTool::ListAccounts(const Options& options)
{
    if (!options.positional.empty())
        return Misuse("list-accounts takes no arguments.", "list-accounts");
    Platform::TaskError error;
    auto store = OpenStore(options.dataFile, error);
    if (!store)
        return Fail(error.message);
    Platform::EmbeddedAccounts accounts(store);
    auto listed = accounts.ListAccounts();
    if (!Await(listed, error))
        return Fail(error.message);
    // Reads all the profiles once and looks each account up in the result, instead of asking the
    // store again for every account.
    auto users = store->Get("users", {});
    if (!Await(users, error))
        return Fail(error.message);
    for (const auto& account : listed.Result()) {
        auto type = users.Result().Child(account.id + "/type");
        // A profile that lacks a type shows as no-profile too. The number is compared as a double,
        // so 1 and 1.0 both mean admin, while the text "1" means user. is_number has to come
        // first, since get<double> throws on a text.
        std::string kind = !type.Exists() ? "no-profile" : type.Value()->is_number() && type.Value()->get<double>() == 1 ? "admin"
                                                                                                                         : "user";
        // Five columns separated by tabs, with a sixth only for a disabled account.
        _output << account.id << "\t" << account.email << "\t" << account.displayName << "\t" << kind << "\t" << IsoTime(account.createdAt)
                << (account.disabled ? "\tdisabled" : "") << "\n";
    }
    return Success;
}

int AdminTool::Outbox(const Options& options)
{
    if (!options.positional.empty())
        return Misuse("outbox takes no arguments.", "outbox");
    Platform::TaskError error;
    auto store = OpenStore(options.dataFile, error);
    if (!store)
        return Fail(error.message);
    Platform::EmbeddedAccounts accounts(store);
    auto entries = accounts.Outbox();
    if (!Await(entries, error))
        return Fail(error.message);
    // The code adds a fourth column only when the entry still carries one; otherwise the line has
    // three.
    for (const auto& entry : entries.Result())
        _output << IsoTime(entry.createdAt) << "\t" << entry.kind << "\t" << entry.email << (entry.code.empty() ? "" : "\t" + entry.code) << "\n";
    return Success;
}

}

namespace ZELK {

// Gives the recording, or nothing after a message has been printed, with status set to the exit
// code to return. Timeline and ExportRecording share it and look at status only when there is no
// recording.
std::optional<Record::Recording> AdminTool::ReadRecording(const Options& options, int& status)
{
    status = Success;
    if (options.positional.size() != 1) {
        status = Misuse(options.command + " needs one MATCH.", options.command);
        return std::nullopt;
    }
    // Only the path of the store is used and the store stays closed, so this also works while a
    // server holds it.
    auto file = Record::TimelineFile::BesideStore(options.dataFile);
    std::string error;
    std::optional<Record::Recording> recording;
    // Without a file both the recording and the error stay empty, which gives the same message as
    // a file that does not hold this match.
    if (std::filesystem::exists(file))
        recording = Record::TimelineFile::ReadAll(file, options.positional[0], error);
    if (!error.empty())
        status = Fail(error + ".");
    else if (!recording)
        status = Fail("the match " + options.positional[0] + " has no recording beside " + options.dataFile + ".");
    return recording;
}

int AdminTool::Timeline(const Options& options)
{
    // Removing takes the whole recording; --from and --to have no effect on it.
    if (options.deleteRecording) {
        if (options.positional.size() != 1)
            return Misuse("timeline needs one MATCH.", "timeline");
        auto file = Record::TimelineFile::BesideStore(options.dataFile);
        std::string error;
        // An empty error means that there was nothing to remove, be it the file or the match. A
        // filled one tells why the removal failed.
        if (!std::filesystem::exists(file) || !Record::TimelineFile::RemoveNow(file, options.positional[0], error))
            return Fail(error.empty() ? "the match " + options.positional[0] + " has no recording." : error + ".");
        _output << "Removed the recording of " << options.positional[0] << ".\n";
        return Success;
    }
    int status = Success;
    auto recording = ReadRecording(options, status);
    if (!recording)
        return status;
    Record::TimelineFile::Page page;
    page.found = true;
    // All the subjects are kept, even those without an event in the time range. Subjects and
    // events are moved out, so of the recording only the match id is used after this.
    page.subjects = std::move(recording->subjects);
    for (auto& event : recording->events)
        if (event.time >= options.from && event.time <= options.to)
            page.events.push_back(std::move(event));
    // With the replace handler, bytes that are not valid UTF-8 are written as a replacement
    // character; by default dump would throw on them.
    _output << Record::PageToJson(recording->matchId, page).dump(1, ' ', false, nlohmann::json::error_handler_t::replace) << "\n";
    return Success;
}

int AdminTool::ExportRecording(const Options& options)
{
    // Checked before the recording is looked for, so an unknown format is always misuse, even for
    // a match without a recording.
    auto format = Record::ExportFormatNamed(options.format);
    if (!format)
        return Misuse("--format is one of gpx, kml, geojson, csv, summary.", "export");
    int status = Success;
    auto recording = ReadRecording(options, status);
    if (!recording)
        return status;
    // The whole text is made before the output file is opened. A match without a recording has
    // already returned by then, so an existing file is not emptied for it.
    auto text = Record::Export(*recording, *format);
    if (options.outputFile.empty()) {
        _output << text;
        return Success;
    }
    std::ofstream file(options.outputFile, std::ios::binary | std::ios::trunc);
    // The flush is part of the check because the text may still sit in a buffer, and a full disk
    // shows only when it is written out.
    if (!(file << text) || !file.flush())
        return Fail("cannot write " + options.outputFile + ".");
    return Success;
}

}
