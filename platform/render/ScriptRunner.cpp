/*
 * Turns lines of JSON into calls on a Driver and counts the lines that fail. RunFile opens a file
 * and hands its stream to Run, which skips blank and '#' lines, passes the rest to RunLine and
 * sends each failure to _report. RunLine matches the object's single key against the known
 * commands, checks the argument's shape and only then calls the driver, so a malformed command has
 * no effect on the running program. The helpers before the class do that checking: the Read
 * functions return false for a wrong type or range, and Usage turns this into a message showing
 * the expected form.
 */
#include "platform/render/ScriptRunner.h"

#include "platform/json/OutsideJson.h"
#include "platform/render/Driver.h"

#include <nlohmann/json.hpp>

#include <fstream>
#include <iostream>

namespace Platform {
namespace {
// Used by wait_text when no third element is given, and by wait_object, which has no way to set
// its own time.
constexpr double defaultWaitSeconds = 10;
// A guard against scripts that would run for ever by mistake.
constexpr double longestRun = 3600;
constexpr std::int64_t mostFrames = 10'000'000;
// Gestures beyond these are mistakes, not gestures.
constexpr float farthestDrag = 100'000;
constexpr float largestPinch = 100;

bool IsText(const Json& value) { return value.is_string(); }

// Checks the size before the elements, because indexing a constant Json array past its end is
// undefined.
bool IsTextPair(const Json& value)
{
    return value.is_array() && value.size() == 2 && value[0].is_string() && value[1].is_string();
}

// Builds the failure for an argument of the wrong shape. The command name and shape are joined
// into one line, for example: "tap" expects an object name or path.
DriverResult Usage(std::string_view command, std::string_view shape)
{
    return DriverResult::Failure("\"" + std::string(command) + "\" expects " + std::string(shape));
}

// Takes whole and fractional numbers from 0 to longestRun, both ends included. The output may
// already hold the refused value when this returns false, so callers must not use it then.
bool ReadSeconds(const Json& value, double& seconds)
{
    if (!value.is_number())
        return false;
    seconds = value.get<double>();
    return seconds >= 0 && seconds <= longestRun;
}

// A number within ±limit (finite by that).
bool ReadNumber(const Json& value, float limit, float& number)
{
    if (!value.is_number())
        return false;
    double read = value.get<double>();
    // Tested as a double before the cast, since converting a double outside the range of float is
    // undefined. The negated form also refuses a value that compares false with everything.
    if (!(read >= -limit && read <= limit))
        return false;
    number = static_cast<float>(read);
    return true;
}

// Reads [X, Y] with each part within farthestDrag either way. If only the second part is bad,
// distance.x has already been changed, so the result counts only on true.
bool ReadDistance(const Json& value, Vec2& distance)
{
    return value.is_array() && value.size() == 2 && ReadNumber(value[0], farthestDrag, distance.x) && ReadNumber(value[1], farthestDrag, distance.y);
}

// The optional fourth element of a drag: {"hold":true,"from":[X,Y]}.
bool ReadDragStyle(const Json& value, DragStyle& style)
{
    // Both keys are optional: an empty object is accepted and leaves the style at its defaults.
    if (!value.is_object())
        return false;
    // An unknown key, or a known key with a value of the wrong type, fails the whole drag, so a
    // misspelt option is reported instead of being ignored. A "hold" that is not a boolean falls
    // through to the second test and fails there.
    for (const auto& [key, option] : value.items()) {
        if (key == "hold" && option.is_boolean())
            style.start = option.get<bool>() ? DragStart::AfterLongPress : DragStart::AtOnce;
        else if (key != "from" || !ReadDistance(option, style.from))
            return false;
    }
    return true;
}

// The script gives the name first, while the driver takes the text first: ["Menu", "Play"] becomes
// TapText("Play", "Menu").
DriverResult RunTapText(Driver& driver, const Json& argument)
{
    if (IsText(argument))
        return driver.TapText(argument.get<std::string>());
    if (IsTextPair(argument))
        return driver.TapText(argument[1].get<std::string>(), argument[0].get<std::string>());
    return Usage("tap_text", "\"text\" or [\"NAME\", \"text\"]");
}

DriverResult RunDrag(Driver& driver, const Json& argument)
{
    Vec2 distance;
    double seconds = 0;
    DragStyle style;
    // The order of the tests matters: the array and its size are confirmed before any element is
    // read, and the fourth element is read only when there are four. A time of 0 seconds is
    // allowed.
    bool shaped = argument.is_array() && (argument.size() == 3 || argument.size() == 4) && argument[0].is_string()
        && ReadDistance(argument[1], distance) && ReadSeconds(argument[2], seconds) && (argument.size() == 3 || ReadDragStyle(argument[3], style));
    if (!shaped)
        return Usage("drag", "[\"NAME\", [DX, DY], SECONDS] or [\"NAME\", [DX, DY], SECONDS, {\"hold\": true, \"from\": [X, Y]}]");
    return driver.Drag(argument[0].get<std::string>(), distance, seconds, style);
}

// The keys a script may press, by the names it uses.
struct NamedKey {
    std::string_view name;
    Key key;
    KeyModifier modifier { KeyModifier::None };
};
// Shifted keys are entries of their own because names are compared whole; "shift+home" is not
// listed and is therefore refused. A key added here also belongs in the usage text of RunKey.
constexpr NamedKey namedKeys[] = {
    { "tab", Key::Tab },
    { "shift+tab", Key::Tab, KeyModifier::Shift },
    { "enter", Key::Enter },
    { "backspace", Key::Backspace },
    { "delete", Key::Delete },
    { "left", Key::Left },
    { "right", Key::Right },
    { "home", Key::Home },
    { "end", Key::End },
    { "shift+left", Key::Left, KeyModifier::Shift },
    { "shift+right", Key::Right, KeyModifier::Shift },
    { "select_all", Key::SelectAll },
    { "copy", Key::Copy },
    { "cut", Key::Cut },
    { "paste", Key::Paste },
};

// Looks the name up in namedKeys and presses the key with its modifier. An argument that is not
// text and a name that is not found both end at the same usage message.
DriverResult RunKey(Driver& driver, const Json& argument)
{
    if (IsText(argument)) {
        const auto& name = argument.get_ref<const std::string&>();
        // The back key is not in the table because it has its own driver call and no Key value
        // here.
        if (name == "back") {
            driver.PressBack();
            return DriverResult::Success();
        }
        for (const auto& named : namedKeys)
            if (named.name == name) {
                driver.PressKey(named.key, named.modifier);
                return DriverResult::Success();
            }
    }
    return Usage("key", "\"back\", \"tab\", \"shift+tab\", \"enter\", \"backspace\", \"delete\", \"left\", \"right\", \"home\", "
                        "\"end\", \"shift+left\", \"shift+right\", \"select_all\", \"copy\", \"cut\" or \"paste\"");
}

DriverResult RunPinch(Driver& driver, const Json& argument)
{
    float scale = 0;
    double seconds = 0;
    // ReadNumber allows the range from -100 to 100, so the separate test for a scale above 0
    // narrows it to what a pinch can mean: 0.5 and 2 pass, 0 and -1 do not.
    bool shaped = argument.is_array() && argument.size() == 3 && argument[0].is_string() && ReadNumber(argument[1], largestPinch, scale)
        && scale > 0 && ReadSeconds(argument[2], seconds);
    if (!shaped)
        return Usage("pinch", "[\"NAME\", SCALE, SECONDS] with a SCALE above 0");
    return driver.Pinch(argument[0].get<std::string>(), scale, seconds);
}
}

ScriptRunner::ScriptRunner(Driver& driver)
    : _driver(driver)
    , _report([](const std::string& line) { std::cerr << line << '\n'; })
{
}

// A file that cannot be opened returns 1, the same as one failed line. A result of 0 therefore
// means that the file was opened and no line failed; an empty script also gives 0.
int ScriptRunner::RunFile(const std::filesystem::path& file)
{
    std::ifstream stream(file);
    if (!stream) {
        _report(file.string() + ": cannot read the script");
        return 1;
    }
    return Run(stream, file.string());
}

int ScriptRunner::Run(std::istream& script, std::string_view scriptName)
{
    int failures = 0;
    int number = 0;
    std::string line;
    while (std::getline(script, line)) {
        // Counted before blank and comment lines are skipped, so the reported number is the line's
        // place in the file.
        ++number;
        // The carriage return is among the skipped characters so that a blank line in a file with
        // Windows line ends still counts as blank.
        auto first = line.find_first_not_of(" \t\r");
        if (first == std::string::npos || line[first] == '#')
            continue;
        DriverResult result = RunLine(line);
        if (!result) {
            ++failures;
            // Cannot be npos, since a non-blank character was found above. With two leading spaces
            // and a trailing carriage return, the report shows just the command between them.
            auto last = line.find_last_not_of(" \t\r");
            _report(std::string(scriptName) + ":" + std::to_string(number) + ": " + line.substr(first, last - first + 1)
                + " failed: " + result.message);
        }
    }
    return failures;
}

DriverResult ScriptRunner::RunLine(std::string_view line)
{
    auto parsed = ParseOutsideJson(line);
    const Json& command = parsed.value;
    // The single-key rule must hold before begin() is read below: an empty object has no entry,
    // and with two commands in one object their order would be unclear.
    if (!parsed || !command.is_object() || command.size() != 1)
        return DriverResult::Failure("not a command: expected one JSON object with one key, such as {\"tap\":\"startButton\"}");
    auto entry = command.begin();
    const std::string& name = entry.key();
    const Json& argument = entry.value();
    if (name == "frames") {
        // Checked as a 64-bit number first, so that the conversion to int below cannot overflow:
        // 3000000000 is refused here. A fraction such as 2.5 fails the integer test, and 0 frames
        // is allowed.
        if (!argument.is_number_integer() || argument.get<std::int64_t>() < 0 || argument.get<std::int64_t>() > mostFrames)
            return Usage(name, "a whole number of frames");
        _driver.RunFrames(argument.get<int>());
        return DriverResult::Success();
    }
    if (name == "seconds") {
        double seconds = 0;
        if (!ReadSeconds(argument, seconds))
            return Usage(name, "a number of seconds");
        _driver.RunRealTime(seconds);
        return DriverResult::Success();
    }
    if (name == "tap")
        return IsText(argument) ? _driver.Tap(argument.get<std::string>()) : Usage(name, "an object name or path");
    if (name == "tap_text")
        return RunTapText(_driver, argument);
    if (name == "drag")
        return RunDrag(_driver, argument);
    if (name == "pinch")
        return RunPinch(_driver, argument);
    if (name == "long_press")
        return IsText(argument) ? _driver.LongPress(argument.get<std::string>()) : Usage(name, "an object name or path");
    if (name == "type") {
        if (!IsTextPair(argument))
            return Usage(name, "[\"NAME\", \"text\"]");
        return _driver.Type(argument[0].get<std::string>(), argument[1].get<std::string>());
    }
    if (name == "key")
        return RunKey(_driver, argument);
    if (name == "expect_text") {
        if (!IsTextPair(argument))
            return Usage(name, "[\"NAME\", \"text\"]");
        return _driver.ExpectText(argument[0].get<std::string>(), argument[1].get<std::string>());
    }
    if (name == "wait_text") {
        // Stays at the default for two elements and is overwritten by ReadSeconds for three, which
        // also limits the wait to longestRun.
        double seconds = defaultWaitSeconds;
        bool shaped = argument.is_array() && (argument.size() == 2 || argument.size() == 3) && argument[0].is_string() && argument[1].is_string()
            && (argument.size() == 2 || ReadSeconds(argument[2], seconds));
        if (!shaped)
            return Usage(name, "[\"NAME\", \"text\"] or [\"NAME\", \"text\", SECONDS]");
        return _driver.WaitText(argument[0].get<std::string>(), argument[1].get<std::string>(), seconds, Pace::RealTime);
    }
    if (name == "wait_object")
        return IsText(argument) ? _driver.WaitObject(argument.get<std::string>(), defaultWaitSeconds, Pace::RealTime)
                                : Usage(name, "an object name or path");
    // An empty file name is refused here, before the driver is asked to write anything.
    if (name == "screenshot")
        return IsText(argument) && !argument.get<std::string>().empty() ? _driver.Screenshot(argument.get<std::string>())
                                                                        : Usage(name, "a file name");
    return DriverResult::Failure("unknown command \"" + name + "\"");
}

}
