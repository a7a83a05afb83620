/*
 * Plays sessions, written as one JSON command a line, against a small scene whose button changes a
 * status text. Run feeds a whole script and returns how many lines failed, while the text of each
 * failure lands in `reported`. RunLine takes a single command and hands its result straight back.
 * The runner works through the app's own driver, so later commands see what earlier ones did to
 * the scene.
 */
#include "platform/render/ScriptRunner.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/Text.h"
#include "platform/ui/TextField.h"
#include "support/HeadlessApp.h"

#include <gtest/gtest.h>

#include <sstream>

using namespace Platform;
using Platform::Testing::HeadlessApp;

namespace {

class ScriptRunnerTest : public ::testing::Test {
protected:
    ScriptRunnerTest()
    {
        auto* button = app.CreateAt("goButton", { 100, 100, 200, 60 });
        button->AddComponent<Image>();
        auto* label = app.CreateAt("Label", { 0, 0, 200, 60 }, button)->AddComponent<Text>();
        label->SetText("GO");
        // The label covers the whole button; taking no pointer hits, it lets a tap on its text
        // reach the button.
        label->raycastTarget = false;
        auto* status = app.CreateAt("statusText", { 100, 200, 400, 40 })->AddComponent<Text>();
        status->SetText("Idle");
        button->AddComponent<Button>()->onClick.AddListener([status] { status->SetText("Going"); });
        runner.SetReport([this](const std::string& line) { reported.push_back(line); });
    }

    // Returns the count of failed lines, 0 when all passed. The name given here heads each report,
    // as in "session:3:".
    int Run(const std::string& script)
    {
        std::istringstream stream(script);
        return runner.Run(stream, "session");
    }

    HeadlessApp app;
    // Built from app.driver, so it has to be declared after the app: members are constructed in
    // the order of their declaration.
    ScriptRunner runner { app.driver };
    std::vector<std::string> reported;
};

TEST_F(ScriptRunnerTest, PassingSessionReportsNothing)
{
    // The order matters: "Idle" holds only until the tap, which finds its target by the shown
    // text. Comment and blank lines are passed over without counting as failures.
    EXPECT_EQ(Run("# a comment, then a blank line\n"
                  "\n"
                  "{\"frames\":2}\n"
                  "{\"expect_text\":[\"statusText\",\"Idle\"]}\n"
                  "{\"tap_text\":\"GO\"}\n"
                  "{\"wait_text\":[\"statusText\",\"Going\",1]}\n"
                  "{\"drag\":[\"goButton\",[40,0],0.1]}\n"
                  "{\"drag\":[\"goButton\",[0,20],0.1,{\"hold\":true,\"from\":[-50,10]}]}\n"
                  "{\"pinch\":[\"goButton\",1.5,0.1]}\n"
                  "{\"wait_object\":\"goButton\"}\n"
                  "{\"key\":\"back\"}\n"
                  "{\"seconds\":0.05}\n"),
        0);
    // The message is evaluated only when the check fails, so front() is not called on an empty
    // list.
    EXPECT_TRUE(reported.empty()) << reported.front();
}

TEST_F(ScriptRunnerTest, EachFailingLineIsReportedWithWhatWasFoundAndTheRestStillRuns)
{
    EXPECT_EQ(Run("{\"expect_text\":[\"statusText\",\"Going\"]}\n"
                  "{\"tap\":\"goButton\"}\n"
                  "{\"wait_text\":[\"statusText\",\"Gone\",0.2]}\n"
                  "{\"expect_text\":[\"statusText\",\"Going\"]}\n"),
        2);
    // Stops the test here on a wrong count, before the elements are read.
    ASSERT_EQ(reported.size(), 2u);
    EXPECT_EQ(reported[0], "session:1: {\"expect_text\":[\"statusText\",\"Going\"]} failed: expected \"Going\", found \"Idle\"");
    EXPECT_EQ(reported[1],
        "session:3: {\"wait_text\":[\"statusText\",\"Gone\",0.2]} failed: \"statusText\" showing \"Gone\" did not happen within 0.2 s; "
        "found \"Going\"");
}

TEST_F(ScriptRunnerTest, MalformedLinesFail)
{
    struct Case {
        const char* line;
        const char* message;
    };
    // The rows cover text that is no JSON object, two commands in one object, unknown names, wrong
    // types, missing elements and values out of range, such as a pinch by zero.
    const Case cases[] = {
        { .line = "tap goButton", .message = "not a command" },
        { .line = "{\"tap\":\"goButton\",\"frames\":1}", .message = "not a command" },
        { .line = "{\"fly\":1}", .message = "unknown command \"fly\"" },
        { .line = "{\"frames\":-3}", .message = "\"frames\" expects a whole number of frames" },
        { .line = "{\"type\":[\"goButton\"]}", .message = "\"type\" expects [\"NAME\", \"text\"]" },
        { .line = "{\"key\":\"escape\"}", .message = "\"key\" expects \"back\", \"tab\"" },
        { .line = "{\"wait_text\":[\"statusText\",\"x\",\"soon\"]}", .message = "\"wait_text\" expects" },
        { .line = "{\"tap_text\":3}", .message = "\"tap_text\" expects" },
        { .line = "{\"drag\":[\"goButton\",[10],0.2]}", .message = "\"drag\" expects" },
        { .line = "{\"drag\":[\"goButton\",[10,1e9],0.2]}", .message = "\"drag\" expects" }, // far beyond any screen
        { .line = "{\"drag\":[\"goButton\",[10,0],0.2,{\"later\":true}]}", .message = "\"drag\" expects" },
        { .line = "{\"pinch\":[\"goButton\",0,0.2]}", .message = "\"pinch\" expects" },
        { .line = "{\"pinch\":[\"goButton\",2]}", .message = "\"pinch\" expects" },
    };
    for (const auto& c : cases) {
        auto result = runner.RunLine(c.line);
        EXPECT_FALSE(result) << c.line;
        // rfind from position 0 can match only at the start, so this tests for a prefix; the table
        // may hold just the beginning of a message.
        EXPECT_EQ(result.message.rfind(c.message, 0), 0u) << c.line << " gave: " << result.message;
    }
}

TEST_F(ScriptRunnerTest, KeysGoToTheFocusedField)
{
    auto* object = app.CreateAt("nameField", { 100, 300, 400, 60 });
    object->AddComponent<Image>();
    auto* field = object->AddComponent<TextField>();
    field->textComponent = app.CreateAt("Text", { 0, 0, 400, 60 }, object)->AddComponent<Text>();
    field->textComponent->raycastTarget = false;
    // Key commands name no field, so they rely on the focus that typing left. "Ada" is selected
    // and copied, End drops the selection, pasting gives "AdaAda", Shift+Left selects the last
    // letter and Backspace removes it: "AdaAd".
    EXPECT_EQ(Run("{\"type\":[\"nameField\",\"Ada\"]}\n"
                  "{\"key\":\"select_all\"}\n"
                  "{\"key\":\"copy\"}\n"
                  "{\"key\":\"end\"}\n"
                  "{\"key\":\"paste\"}\n"
                  "{\"key\":\"shift+left\"}\n"
                  "{\"key\":\"backspace\"}\n"
                  "{\"expect_text\":[\"nameField\",\"AdaAd\"]}\n"),
        0);
    EXPECT_TRUE(reported.empty()) << reported.front();
}

TEST_F(ScriptRunnerTest, ScreenshotCommandWritesTheFile)
{
    auto file = app.folders.Root() / "session.png";
    // The frame comes first so that there is a drawn picture to write.
    EXPECT_EQ(Run("{\"frames\":1}\n{\"screenshot\":\"" + file.string() + "\"}\n"), 0);
    EXPECT_TRUE(std::filesystem::exists(file));
}

}
