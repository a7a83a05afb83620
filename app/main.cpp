/*
 * Turns the command line into an exit status: 0 after the help text, 2 for an unusable command
 * line, otherwise what ConsoleApp::Run returns.
 */
#include "app/AppOptions.h"
#include "app/ConsoleApp.h"

#include <iostream>

int main(int argc, char** argv)
{
    auto options = ZELK::AppOptions::Parse(std::vector<std::string>(argv + 1, argv + argc));
    // Tested before the error, so --help followed by a bad option still shows the help.
    if (options.showHelp) {
        std::cout << ZELK::AppOptions::HelpText();
        return 0;
    }
    if (!options.error.empty()) {
        std::cerr << "quorvane: " << options.error << "\nRun quorvane --help to see the options.\n";
        return 2;
    }
    return ZELK::ConsoleApp(std::move(options)).Run();
}
