/*
 * Runs AdminTool on the arguments after the program name, with the standard streams.
 */
#include "tools/AdminTool.h"

#include <iostream>

int main(int argc, char** argv)
{
    std::vector<std::string> arguments(argv + 1, argv + argc);
    ZELK::AdminTool tool(std::cin, std::cout, std::cerr);
    return tool.Run(std::move(arguments));
}
