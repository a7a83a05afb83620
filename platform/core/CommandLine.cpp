/*
 * Wraps a CLI11 parser so that programs share one help layout and one style of usage error. The
 * constructor installs the common options and the formatter, AddCommand gives a subcommand its own
 * usage line, and Parse turns CLI11's exceptions into an Outcome. The text to show is left in
 * _output; nothing here prints or exits, so the caller does both.
 */
#include "platform/core/CommandLine.h"

#include "platform/core/Log.h"

#include <algorithm>

namespace Platform {
namespace {
// CLI11's layout with the usage line first, the description after it and the
// synopsis written by hand (it says which options belong together).
class HelpLayout : public CLI::Formatter {
public:
    explicit HelpLayout(std::string usage)
        : _usage(std::move(usage))
    {
        column_width(32);
    }

    std::string make_help(const CLI::App* app, std::string name, CLI::AppFormatMode mode) const override
    {
        // CLI11 uses this mode when a subcommand is listed inside its parent's help, where a
        // second usage line and footer would be out of place.
        if (mode == CLI::AppFormatMode::Sub)
            return make_expanded(app);
        std::string text = "Usage: " + _usage + "\n";
        if (!app->get_description().empty())
            text += "\n" + app->get_description() + "\n";
        text += make_positionals(app) + make_groups(app, mode) + make_subcommands(app, mode);
        // Sections may be empty or end in several newlines; trimming leaves exactly one blank line
        // before the footer.
        while (text.ends_with("\n"))
            text.pop_back();
        return text + "\n\n" + make_footer(app) + "\n";
    }

private:
    std::string _usage;
};
}

// The initialiser of _app reads _program, so _program must stay declared before _app.
CommandLine::CommandLine(std::string program, std::string synopsis, std::string description, std::string exitCodes)
    : _program(std::move(program))
    , _app(std::move(description), _program)
{
    _app.formatter(std::make_shared<HelpLayout>(_program + " " + synopsis));
    _app.set_help_flag("-h,--help", "Show this text and exit.");
    _app.set_version_flag("--version", _program + " " + Version(), "Show the version and exit.");
    _app.add_option("--log", _logFile, "Write the log to FILE (appended) instead of standard error.")->option_text("FILE")->check(NotEmpty);
    _app.footer(ExitCodesText(exitCodes));
}

std::string CommandLine::Version()
{
    return QUORVANE_VERSION;
}

std::string CommandLine::ExitCodesText(const std::string& exitCodes)
{
    return "Exit codes: " + exitCodes + ", " + std::to_string(ExitUsage) + " a wrong command line.";
}

std::string CommandLine::NotEmpty(const std::string& text)
{
    return text.empty() ? "needs a value" : std::string();
}

CommandLine::Outcome CommandLine::Parse(const std::vector<std::string>& arguments)
{
    // CLI11 takes the arguments last first.
    std::vector<std::string> reversed(arguments.rbegin(), arguments.rend());
    // The help, version and validation exceptions all derive from CLI::ParseError, so its handler
    // has to come last.
    try {
        _app.parse(reversed);
    } catch (const CLI::CallForHelp&) {
        // CLI11 hands this on to a subcommand that was parsed, so its help is shown rather than
        // the program's.
        _output = _app.help();
        return Outcome::Printed;
    } catch (const CLI::CallForVersion& version) {
        _output = std::string(version.what()) + "\n";
        return Outcome::Printed;
    } catch (const CLI::ValidationError& error) {
        // "--listen: takes ADDR:PORT" reads better as a sentence.
        std::string message = error.what();
        // Only the first colon goes, and only behind an option name: the example becomes "--listen
        // takes ADDR:PORT", with the colon inside ADDR:PORT kept.
        if (auto colon = message.find(": "); colon != std::string::npos && message.starts_with("--"))
            message.erase(colon, 1);
        return Refuse(message);
    } catch (const CLI::ParseError& error) {
        return Refuse(error.what());
    }
    // The log moves only after the whole line parsed; a file that cannot be opened counts as a
    // usage error.
    if (!_logFile.empty())
        if (auto problem = Log::ToFile(_logFile); !problem.empty())
            return Refuse(problem);
    return Outcome::Run;
}

CLI::App* CommandLine::AddCommand(const std::string& name, const std::string& synopsis, const std::string& description)
{
    auto* command = _app.add_subcommand(name, description);
    command->formatter(std::make_shared<HelpLayout>(_program + " " + synopsis));
    return command;
}

CommandLine::Outcome CommandLine::Refuse(const std::string& message)
{
    _output = ErrorText(_program, message);
    return Outcome::UsageError;
}

std::string CommandLine::ErrorText(const std::string& program, const std::string& message, const std::string& command)
{
    auto help = command.empty() ? program + " --help" : program + " " + command + " --help";
    return program + ": " + message + "\nRun \"" + help + "\" for the options.\n";
}

}
