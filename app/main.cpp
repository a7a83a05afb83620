/*
 * Parses the arguments, skipping the program's name, and either prints the parser's text and exits
 * or runs the console. Logging starts after that choice, so asking for help starts no run log.
 */
#include "app/AppOptions.h"
#include "app/ConsoleApp.h"
#include "platform/core/Paths.h"
#include "platform/core/RunLogs.h"

#include <iostream>

int main(int argc, char** argv)
{
    auto options = ZELK::AppOptions::Parse(std::vector<std::string>(argv + 1, argv + argc));
    if (options.outcome != Platform::CommandLine::Outcome::Run) {
        (options.outcome == Platform::CommandLine::Outcome::Printed ? std::cout : std::cerr) << options.output;
        return Platform::CommandLine::ExitCode(options.outcome);
    }
    Platform::RunLogs::Start(Platform::Paths::StateFolder(), "quorvane");
    return ZELK::ConsoleApp(std::move(options)).Run();
}
