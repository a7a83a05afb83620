#pragma once
// The one command-line convention of every program here: long options given as
// "--name value" or "--name=value", --help and --version, usage errors in one style
// ("program: what is wrong" and where to read more, exit code 2), and the exit codes
// stated at the end of every --help. Every program takes --log FILE, which sends its
// log to FILE instead of standard error. Options are declared on App(), CLI11's parser.
#include <CLI/CLI.hpp>

#include <string>
#include <vector>

namespace Platform {

class CommandLine {
public:
    enum class Outcome { Run,
        Printed,
        UsageError };
    static constexpr int ExitUsage = 2;

    // `synopsis` follows "Usage: program " in the help; `exitCodes` lists the codes
    // other than 2, such as "0 stopped, 1 could not start".
    CommandLine(std::string program, std::string synopsis, std::string description, std::string exitCodes);

    CLI::App& App() { return _app; }
    // A subcommand with its own help; `synopsis` follows "Usage: program ".
    CLI::App* AddCommand(const std::string& name, const std::string& synopsis, const std::string& description);
    const std::string& Program() const { return _program; }

    // The arguments after the program's name. Printed: Output() is the help or the
    // version for standard output. UsageError: Output() is the message for standard error.
    Outcome Parse(const std::vector<std::string>& arguments);
    // A fault found after parsing (a missing option, options that exclude each other).
    Outcome Refuse(const std::string& message);
    const std::string& Output() const { return _output; }

    // The exit code an outcome ends the program with, when it ends it.
    static int ExitCode(Outcome outcome) { return outcome == Outcome::UsageError ? ExitUsage : 0; }
    static std::string Version();
    // A usage error in the one style; `command` names a subcommand whose help to point at.
    static std::string ErrorText(const std::string& program, const std::string& message, const std::string& command = {});
    // The usual ending of every help text.
    static std::string ExitCodesText(const std::string& exitCodes);

    // A check for an option's value: empty when `text` is acceptable, otherwise the reason.
    using Check = std::function<std::string(const std::string& text)>;
    // Values that must not be empty ("--data ''" is a slip, never a wish).
    static std::string NotEmpty(const std::string& text);

private:
    std::string _program;
    CLI::App _app;
    std::string _logFile;
    std::string _output;
};

}
