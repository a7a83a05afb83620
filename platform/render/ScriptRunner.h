#pragma once
// Runs a scripted session through a Driver: one JSON command a line.
//
//   {"frames":N}                     N frames at the fixed step, as fast as possible
//   {"seconds":S}                    S seconds of the frame loop paced in real time
//   {"tap":"NAME"}  {"long_press":"NAME"}
//   {"tap_text":"text"}              taps the visible control whose label shows the text
//   {"tap_text":["NAME","text"]}     the same, only under NAME
//   {"drag":["NAME",[DX,DY],S]}      a finger from NAME's centre moved DX, DY pixels in
//                                    S seconds (pans a map, scrolls a list)
//   {"drag":["NAME",[DX,DY],S,{"hold":true,"from":[X,Y]}]}
//                                    held for a long press first (picks up a marker),
//                                    starting X, Y pixels off the centre
//   {"pinch":["NAME",SCALE,S]}       two fingers moved apart (SCALE above 1) or together
//   {"type":["NAME","text"]}         replaces a text field's text as typing would
//   {"key":"back"}                   also "tab", "shift+tab", "enter", "backspace", "delete",
//                                    "left", "right", "home", "end", "shift+left",
//                                    "shift+right", "select_all", "copy", "cut", "paste"
//   {"expect_text":["NAME","text"]}
//   {"wait_text":["NAME","text",SECONDS]}   real time, 10 seconds when not given
//   {"wait_object":"NAME"}           real time, 10 seconds
//   {"screenshot":"file.png"}
//
// NAME is a visible object's name or a path "A/B/C" whose names may each be at any
// depth below the one before; only what a person can see counts (nothing hidden,
// mid-fade or kept by the layer pool). Blank lines and lines whose first non-blank
// character is '#' are skipped. Every line runs even after a failure; each failing
// line is reported with what was found instead.
#include "platform/render/DriverResult.h"

#include <filesystem>
#include <functional>
#include <iosfwd>
#include <string>
#include <string_view>

namespace Platform {

class Driver;

class ScriptRunner {
public:
    explicit ScriptRunner(Driver& driver);

    // Where failures are reported, one line each (stderr by default).
    void SetReport(std::function<void(const std::string&)> report) { _report = std::move(report); }

    // Runs every line; returns how many failed.
    int Run(std::istream& script, std::string_view scriptName = "script");
    // False (reported) when the file cannot be read; otherwise as Run.
    int RunFile(const std::filesystem::path& file);
    // One command line.
    DriverResult RunLine(std::string_view line);

private:
    Driver& _driver;
    std::function<void(const std::string&)> _report;
};

}
