#pragma once
// Hands a web address to the system's handler (the user's browser).
//
// Only http and https addresses are opened. The opener program is started directly
// with the address as its one argument, never through a shell, so no character in
// the address can run a command. OpenUrl returns once the program has started; it
// does not wait for the browser.
#include <string>
#include <string_view>

namespace Platform {

class UrlOpener {
public:
    // False when the address is refused or the opener could not be started (logged).
    static bool OpenUrl(std::string_view url);

    // The program started with the address; "xdg-open" (found on PATH) by default.
    // Tests point it at a recorder.
    static void SetProgram(std::string program);
    static std::string Program();
};

}
