// The shipped popup over a screen: the three shapes of content, required input,
// stacked popups closing together, reuse of pooled instances, the spinner and the
// native box, and how it looks.
#include "ShellTestSupport.h"

#include "platform/core/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/NativeTextEntry.h"
#include "shell/PopupContent.h"
#include "shell/PopupOverlayController.h"

#include <algorithm>
#include <functional>

using namespace ShellTesting;
using ZELK::PopupContent;
using ZELK::PopupOverlayController;

namespace {

// Two popup instances let one popup open above another, as the stacked tests need. Tests that open
// popups one after the other get a used instance back.
const char* popupSets = R"([ { "name": "Test", "layers": [
    { "name": "Layers/Form" }, { "name": "Layers/PopupOverlay", "count": 2 } ] } ])";

// A screen that looks like one of the console's lists, to see the popup over it.
const char* formLayout = R"({ "name": "Form", "rect": { "fill": true },
  "components": [ { "type": "TestScreen", "label": "Form" }, { "type": "Image", "color": "#EEF1F5" } ],
  "children": [
    { "name": "Title", "template": "Widgets/Title", "rect": { "anchor": [0, 0], "pivot": [0, 0], "position": [48, 40], "size": [600, 44] },
      "overrides": { "": { "Text": { "text": "MATCHES" } } } },
    { "name": "Row1", "rect": { "anchorMin": [0, 0], "anchorMax": [1, 0], "pivot": [0.5, 0], "position": [0, 112], "size": [-96, 88] },
      "components": [ { "type": "Image", "color": "#FFFFFF" } ],
      "children": [ { "name": "Name", "template": "Widgets/Label", "rect": { "anchorMin": [0, 0], "anchorMax": [1, 1], "size": [-48, -24] },
        "overrides": { "": { "Text": { "text": "Saturday forest game", "verticalAlignment": "Middle" } } } } ] },
    { "name": "Row2", "rect": { "anchorMin": [0, 0], "anchorMax": [1, 0], "pivot": [0.5, 0], "position": [0, 212], "size": [-96, 88] },
      "components": [ { "type": "Image", "color": "#FFFFFF" } ],
      "children": [ { "name": "Name", "template": "Widgets/Label", "rect": { "anchorMin": [0, 0], "anchorMax": [1, 1], "size": [-48, -24] },
        "overrides": { "": { "Text": { "text": "Night capture", "verticalAlignment": "Middle" } } } } ] },
    { "name": "createMatch", "template": "Widgets/PrimaryButton",
      "rect": { "anchor": [1, 1], "pivot": [1, 1], "position": [-48, -40], "size": [280, 64] },
      "overrides": { "Label": { "Text": { "text": "CREATE MATCH" } } } } ] })";

// The absent value leaves out the text field, and no secondary button is asked for. Without an
// action the primary button just closes the popup.
PopupContent Message(std::string title, std::string description, PopupContent::PrimaryAction action = nullptr)
{
    return PopupContent(std::move(title), std::move(description), std::nullopt, false, "", Platform::ContentType::Standard, "OK",
        std::move(action), "", nullptr);
}

// The value decides the shape: no value hides the field, while a value, even a blank one, shows it
// with that text. An answer is required here, so the primary button depends on the field holding
// text.
PopupContent Question(std::optional<std::string> value, PopupContent::PrimaryAction action)
{
    return PopupContent("CREATE ZONE", "Enter zone name:", std::move(value), true, "Zone name", Platform::ContentType::Standard,
        "CREATE", std::move(action), "CANCEL", nullptr);
}

// Every test starts with the form settled at the bottom of the stack. Popups open over it, and the
// bag of the form's last resume shows what a closing popup passed down.
class PopupOverlayTest : public ShellTest {
protected:
    PopupOverlayTest()
    {
        Write("Layers/Form", formLayout);
        MakeStack(popupSets, { "Test" });
        stack->PushLayer("Layers/Form", {});
        // Waits out the form's 0.5 second fade, so that no screen animation is running when a
        // popup opens.
        Seconds(0.6);
        form = As<TestScreen>(stack->GetCurrentLayer());
        // Removes Form.start, so the entries that tests read or count come from their own popups.
        Journal().clear();
    }

    // Pushes the popup and lets its opening run.
    PopupOverlayController* Open(PopupContent content)
    {
        // The popup takes its whole setup from the Content entry of the start bag, so the content
        // has to be complete before the push.
        stack->PushLayer(ZELK::AppLayerManager::popupPath, { "Content", std::move(content) });
        auto* popup = As<PopupOverlayController>(stack->GetCurrentLayer());
        // Long enough for the opening animation, after which the field has the focus and the
        // driver can tap and type.
        Seconds(0.3);
        return popup;
    }
    // Runs simulated frames for up to two seconds, since Close hides the popup only after its
    // closing animation. Shown is false for null, so a null popup counts as closed at once.
    bool Closed(PopupOverlayController* popup)
    {
        return RunUntil([&] { return !Shown(popup); }, "the popup closes", 2);
    }
    // The named part must be visible and carry a Button, because the result of Find is used
    // without a check.
    bool Interactable(const char* name) { return app.driver.Find(name)->GetComponent<Platform::Button>()->IsInteractable(); }

    // Points to the pooled instance on the stack and does not own it.
    TestScreen* form { nullptr };
};

TEST_F(PopupOverlayTest, AMessageHasOneButtonThatClosesWithAnEmptyBag)
{
    auto* popup = Open(Message("ERROR SAVING ZONE", "Please try again."));
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(app.driver.ReadText("titleText"), "ERROR SAVING ZONE");
    EXPECT_EQ(app.driver.ReadText("descriptionText"), "Please try again.");
    EXPECT_EQ(app.driver.ReadText("primaryButton"), "OK");
    EXPECT_EQ(app.driver.Find("inputField"), nullptr);
    EXPECT_EQ(app.driver.Find("secondaryButton"), nullptr);
    ASSERT_TRUE(app.driver.Tap("primaryButton"));
    ASSERT_TRUE(Closed(popup));
    // The form resumes last, once the popup has left the stack. Its bag is empty because closing
    // by the default action passes nothing on.
    EXPECT_EQ(Journal().back(), "Form.resume");
    EXPECT_TRUE(form->recording.lastResume->Empty());
}

TEST_F(PopupOverlayTest, ARequiredAnswerEnablesThePrimaryButtonOnlyWhileTheFieldHoldsText)
{
    std::vector<std::string> answers;
    // The action reads the field through the popup it is handed, which shows that the popup passes
    // itself to the action with the typed text still in place.
    auto* popup = Open(Question("", [&](PopupOverlayController& shown) { answers.push_back(shown.inputField()->GetText()); }));
    EXPECT_EQ(app.driver.ReadText("inputField"), "");
    EXPECT_EQ(popup->inputField()->placeholder->GetText(), "Zone name");
    EXPECT_FALSE(Interactable("primaryButton"));
    // The tap itself succeeds, since the button is visible and can be hit. What a disabled button
    // withholds is the action, so answers stays empty.
    ASSERT_TRUE(app.driver.Tap("primaryButton"));
    EXPECT_TRUE(answers.empty());

    // Typing through the driver replaces the whole text of the field, which is why the blank
    // string further down clears it.
    ASSERT_TRUE(app.driver.Type("inputField", "Hill 3"));
    EXPECT_TRUE(Interactable("primaryButton"));
    ASSERT_TRUE(app.driver.Tap("primaryButton"));
    EXPECT_EQ(answers, (std::vector<std::string> { "Hill 3" }));
    // One second is far longer than the closing animation, so a popup that had begun to close
    // would be gone by now. Closing is up to the action, which may still have work to wait for.
    Seconds(1);
    EXPECT_EQ(stack->GetCurrentLayer(), popup) << "an action does not close the popup by itself";

    ASSERT_TRUE(app.driver.Type("inputField", ""));
    EXPECT_FALSE(Interactable("primaryButton")) << "clearing the text disables it again";
    // Calls the popup directly instead of tapping, so the check for a disabled button has to sit
    // in ClickPrimaryButton as well as in the button.
    popup->ClickPrimaryButton();
    EXPECT_EQ(answers.size(), 1u) << "ClickPrimaryButton does nothing while it is not interactable";
    ASSERT_TRUE(app.driver.Type("inputField", "Ridge"));
    popup->inputField()->PressKey(Platform::Key::Enter);
    EXPECT_EQ(answers.back(), "Ridge") << "Enter in the field presses the primary button";
}

TEST_F(PopupOverlayTest, TheKeyboardAnswersAQuestionAndClosesAMessage)
{
    std::vector<std::string> answers;
    auto* question = Open(Question("Hill", [&](PopupOverlayController& shown) {
        // The text is read before Close, while the popup is still in use.
        answers.push_back(shown.inputField()->GetText());
        shown.Close({ "Update", true });
    }));
    // Goes through the host's event queue instead of the driver's Type, so that focus and
    // selection decide where the text lands.
    auto& events = app.host.Events();
    EXPECT_TRUE(question->inputField()->IsFocused()) << "the field has the focus once the popup is open";
    // The field opens with Hill selected, so the new text replaces it. Without the selection the
    // answer would be a mix of both words.
    events.TextInput("Ridge");
    events.KeyDown(Platform::Key::Enter);
    // The queued text and key are handled in this one frame, in the order they were sent. The
    // single entry in answers also shows that one key press does not run the action twice.
    app.driver.RunFrames(1);
    EXPECT_EQ(answers, (std::vector<std::string> { "Ridge" })) << "the opening text was selected, and Enter answered once";
    ASSERT_TRUE(Closed(question));

    auto* message = Open(Message("ERROR SAVING ZONE", "Please try again."));
    // A message has no field to take the focus, so here the popup itself has to react to the key.
    events.KeyDown(Platform::Key::Enter);
    app.driver.RunFrames(1);
    EXPECT_TRUE(Closed(message)) << "Enter presses the only button";
}

TEST_F(PopupOverlayTest, ContentShapesShowAndHideTheParts)
{
    // The three flags are the expected state of the parts after opening. A hidden part cannot be
    // found by the driver, so its visibility is checked by whether Find returns null.
    struct Case {
        const char* what;
        PopupContent content;
        bool fieldShown;
        bool primaryInteractable;
        bool secondaryShown;
    };
    // The order matters: the first case leaves the button disabled, and the second must enable it
    // again on a reused popup. In the first case a required answer has no field to come from, so
    // the button can't be enabled.
    Case cases[] = {
        { "a required question without a value hides the field and stays disabled", Question(std::nullopt, [](auto&) {}), false,
            false, true },
        { "a value given again after a reuse still enables the button", Question("Hill 3", [](auto&) {}), true, true, true },
        { "an empty secondary text hides the button even with an action",
            PopupContent(
                "CONFIRM DELETE", "Are you sure you want to delete Hill 3?", std::nullopt, false, "",
                Platform::ContentType::Standard, "CONFIRM", [](auto&) {}, "", [] {}),
            false, true, false },
    };
    for (auto& testCase : cases) {
        auto* popup = Open(testCase.content);
        EXPECT_EQ(app.driver.Find("inputField") != nullptr, testCase.fieldShown) << testCase.what;
        EXPECT_EQ(Interactable("primaryButton"), testCase.primaryInteractable) << testCase.what;
        EXPECT_EQ(app.driver.Find("secondaryButton") != nullptr, testCase.secondaryShown) << testCase.what;
        popup->Close();
        // The popup must be fully closed before the next round, so that its instance is back in
        // the pool and the form is the top layer again.
        ASSERT_TRUE(Closed(popup)) << testCase.what;
    }
}

TEST_F(PopupOverlayTest, AnErrorAboveAQuestionClosesBothWithClose)
{
    auto* question = Open(Question("", [](auto&) {}));
    // The Close key in the bag is what makes the popup below close as well: the question finds it
    // when it is resumed and closes itself in turn.
    auto* error = Open(Message("CANNOT DELETE", "Please try again.", [](PopupOverlayController& shown) { shown.Close({ "Close", true }); }));
    ASSERT_NE(question, error) << "two pooled instances";
    ASSERT_TRUE(app.driver.Tap("primaryButton"));
    // Waits on the stack and not on one popup, because the question starts to close only after the
    // error has gone.
    ASSERT_TRUE(RunUntil([&] { return stack->GetCurrentLayer() == form; }, "both popups close"));
    EXPECT_FALSE(Shown(question));
    EXPECT_FALSE(Shown(error));
    // The Close key is used up by the question. If it were handed on, the form would get a request
    // that was meant for popups.
    EXPECT_EQ(form->recording.lastResume->Payload().size(), 0u);
}

TEST_F(PopupOverlayTest, AResumeWithoutCloseLeavesThePopupOpen)
{
    auto* question = Open(Question("", [](auto&) {}));
    // Same arrangement as the test above, but the bag carries Update. Only the key differs, so the
    // question staying open shows that being resumed is not in itself a reason to close.
    auto* message = Open(Message("SAVED", "The zone was saved.", [](PopupOverlayController& shown) { shown.Close({ "Update", true }); }));
    ASSERT_TRUE(app.driver.Tap("primaryButton"));
    ASSERT_TRUE(Closed(message));
    // Gives a wrongly started closing animation time to finish before the checks.
    Seconds(1);
    EXPECT_EQ(stack->GetCurrentLayer(), question);
    EXPECT_TRUE(Shown(question));
}

TEST_F(PopupOverlayTest, AReusedInstanceRunsOnlyTheActionsOfItsNewUse)
{
    int first = 0, second = 0, cancelled = 0;
    // The first use registers both a primary and a secondary action and runs neither, so a count
    // above zero later can come only from a listener that outlived its use.
    auto* popup = Open(PopupContent(
        "DELETE", "Delete?", std::nullopt, false, "", Platform::ContentType::Standard, "CONFIRM",
        [&](auto&) { ++first; }, "CANCEL", [&] { ++cancelled; }));
    // Identifies this one use of the instance. Work that ends later can compare it through
    // IsOpenFor, where the popup pointer alone is not enough because a later use has the same
    // address.
    auto firstUse = popup->CurrentUse();
    EXPECT_TRUE(popup->IsOpenFor(firstUse));
    popup->Close();
    ASSERT_TRUE(Closed(popup));
    EXPECT_FALSE(popup->IsOpenFor(firstUse)) << "ended";
    auto* again = Open(Message("SAVED", "Done.", [&](PopupOverlayController& shown) {
        ++second;
        shown.Close();
    }));
    // The rest of the test is about reuse and would prove nothing on the other pooled instance,
    // hence the hard stop.
    ASSERT_EQ(again, popup) << "the pool hands out the same instance";
    EXPECT_FALSE(again->IsOpenFor(firstUse)) << "a later use is not the one that asked";
    EXPECT_TRUE(again->IsOpenFor(again->CurrentUse()));
    ASSERT_TRUE(app.driver.Tap("primaryButton"));
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 1);
    EXPECT_EQ(cancelled, 0);
    // One listener after two uses means the old one was removed and not just left idle. Otherwise
    // the count would grow with each use.
    EXPECT_EQ(again->PrimaryButton()->onClick.ListenerCount(), 1u);
}

TEST_F(PopupOverlayTest, TheSpinnerRunsWhileTheActionWorksAndIsHiddenWhenThePopupEnds)
{
    // The action shows the spinner and returns without closing, as an action does that waits for a
    // result.
    auto* popup = Open(Message("SAVING", "Please wait.", [](PopupOverlayController& shown) { shown.spinner()->ShowSpinner(); }));
    ASSERT_NE(popup->spinner(), nullptr);
    EXPECT_FALSE(popup->spinner()->IsShown());
    ASSERT_TRUE(app.driver.Tap("primaryButton"));
    EXPECT_TRUE(popup->spinner()->IsShown());
    // Close works while the spinner runs: being busy blocks the buttons, not the code that
    // finishes the work.
    popup->Close({ "Update", true });
    ASSERT_TRUE(Closed(popup));
    // The closed popup is still a valid pooled object, so its spinner can be read. It has to be
    // off, or the next use would open in the busy state.
    EXPECT_FALSE(popup->spinner()->IsShown());
    EXPECT_TRUE(form->recording.lastResume->Contains("Update"));
}

TEST_F(PopupOverlayTest, AClosingOrBusyPopupIgnoresItsButtons)
{
    // Each case puts an open popup into one state in which a second press must not count.
    struct Case {
        const char* what;
        // Brings the open popup into the state under test.
        std::function<void(PopupOverlayController&)> enter;
    };
    const Case cases[] = {
        { "closing", [](PopupOverlayController& popup) { popup.Close(); } },
        { "busy", [](PopupOverlayController& popup) { popup.spinner()->ShowSpinner(); } },
    };
    for (const auto& testCase : cases) {
        int confirmed = 0, cancelled = 0;
        auto* popup = Open(PopupContent(
            "CONFIRM DELETE", "Are you sure you want to delete Hill 3?", std::nullopt, false, "",
            Platform::ContentType::Standard, "CONFIRM", [&](auto&) { ++confirmed; }, "CANCEL", [&] { ++cancelled; }));
        // The state is entered without running a frame, so the first round of clicks below arrives
        // at once and the second one frame later.
        testCase.enter(*popup);
        // Clicked directly: the driver refuses to tap a popup that is fading out,
        // though a person can still hit it.
        for (int tap = 0; tap < 2; ++tap) {
            // The path starts at the popup's own object, so the clicks reach this instance even
            // when the driver would not offer its buttons.
            for (const char* button : { "popupCard/primaryButton", "popupCard/secondaryButton" })
                popup->Owner().Find(button)->GetComponent<Platform::Button>()->Click();
            app.driver.RunFrames(1);
        }
        popup->ClickPrimaryButton();
        EXPECT_EQ(confirmed, 0) << testCase.what;
        EXPECT_EQ(cancelled, 0) << testCase.what;
        // True only for the busy case. The closing popup skips this block and just finishes its
        // animation.
        if (popup->spinner()->IsShown()) {
            popup->spinner()->HideSpinner();
            ASSERT_TRUE(app.driver.Tap("primaryButton"));
            EXPECT_EQ(confirmed, 1) << "a popup whose work has ended takes taps again";
            // The confirm action only counts, so the popup has to be closed here before the wait
            // below.
            popup->Close();
        }
        ASSERT_TRUE(Closed(popup)) << testCase.what;
    }
    // The journal runs on through both cases, one resume for each. Clicks that closed a popup a
    // second time would change the count.
    EXPECT_EQ(std::count(Journal().begin(), Journal().end(), "Form.resume"), 2) << "each popup closed once";
}

TEST_F(PopupOverlayTest, TheNativeBoxTakesTheFieldAfterTheOpeningAndLetsGoOnClose)
{
    // Pushes directly instead of calling Open, because the box has to be fetched before the
    // opening has run.
    stack->PushLayer(ZELK::AppLayerManager::popupPath, { "Content", Question("Hill", [](auto&) {}) });
    auto* popup = As<PopupOverlayController>(stack->GetCurrentLayer());
    auto* box = Platform::NativeTextEntry::For(*popup->inputField());
    ASSERT_NE(box, nullptr);
    // After the opening the box takes over the field with its text, so it must already hold Hill.
    Seconds(0.3);
    EXPECT_TRUE(box->Enabled());
    EXPECT_TRUE(box->IsOn());
    EXPECT_EQ(box->GetText(), "Hill");
    popup->Close({ "Update", true });
    // No frame has run since Close, so the box is released when the closing starts and not when
    // the animation ends.
    EXPECT_FALSE(box->IsOn());
    EXPECT_FALSE(box->Enabled());
}

TEST_F(PopupOverlayTest, TheExitPromptQuitsOnConfirmAndCancelOnlyCloses)
{
    // The quit request is kept by the application and not by the popup, so it is cleared before
    // the test and again after it. A value left set would make other tests that expect no quit
    // fail.
    Platform::Application::Reset();
    app.driver.PressBack();
    auto* prompt = As<PopupOverlayController>(stack->GetCurrentLayer());
    ASSERT_NE(prompt, nullptr);
    Seconds(0.3);
    ASSERT_TRUE(app.driver.Tap("secondaryButton"));
    ASSERT_TRUE(Closed(prompt));
    // Cancel has closed the prompt by now, and the second press of the back key opens a new one
    // for the confirm path.
    EXPECT_FALSE(Platform::Application::QuitRequested());
    app.driver.PressBack();
    Seconds(0.3);
    ASSERT_TRUE(app.driver.Tap("primaryButton"));
    EXPECT_TRUE(Platform::Application::QuitRequested());
    Platform::Application::Reset();
}

TEST_F(PopupOverlayTest, AQuestionOverAScreenDrawsAsAFinishedCard)
{
    // A question shows all five parts of the card, so this is the tallest shape and the one to
    // measure.
    Open(Question("", [](auto&) {}));
    ASSERT_TRUE(app.driver.Type("inputField", "North ridge"));
    auto file = app.folders.Root() / "popup-question.png";
    ASSERT_TRUE(app.driver.Screenshot(file));
    // A rough check that a picture was written; the layout itself is checked by the rectangles
    // below.
    EXPECT_GT(std::filesystem::file_size(file), 1000u);
    // Touch targets: every button of the card is at least 56 px high.
    for (const char* name : { "primaryButton", "secondaryButton", "inputField" })
        EXPECT_GE(app.driver.Find(name)->WorldRect().height, 56) << name;
    // The card lies inside the screen and its parts inside the card.
    Platform::Rect card = app.driver.Find("popupCard")->WorldRect();
    // The card and the screen are both measured in world space, so their edges can be compared
    // directly.
    Platform::Rect screen = app.scene.ScreenRect();
    EXPECT_GE(card.x, screen.x);
    EXPECT_LE(card.Right(), screen.Right());
    EXPECT_GE(card.y, screen.y);
    EXPECT_LE(card.Bottom(), screen.Bottom());
    for (const char* name : { "titleText", "descriptionText", "inputField", "primaryButton", "secondaryButton" }) {
        Platform::Rect part = app.driver.Find(name)->WorldRect();
        EXPECT_GE(part.x, card.x) << name;
        EXPECT_LE(part.Bottom(), card.Bottom()) << name;
    }

    // A message without a field collapses the card around its one button.
    stack->PopLayer({});
    // The direct pop above skips the closing animation, so the next popup can open without a wait.
    // The rectangle in card is a copy and still holds the size of the question.
    auto* message = Open(Message("ERROR SAVING ZONE", "Please try again."));
    ASSERT_TRUE(app.driver.Screenshot(app.folders.Root() / "popup-message.png"));
    Platform::Rect smaller = app.driver.Find("popupCard")->WorldRect();
    // Losing the field has to make the card at least 100 px shorter: a card of 400 px, for
    // example, must shrink to less than 300 px. The button must still end inside the smaller card.
    EXPECT_LT(smaller.height, card.height - 100);
    EXPECT_LE(app.driver.Find("primaryButton")->WorldRect().Bottom(), smaller.Bottom());
    EXPECT_NE(message, nullptr);
}

}
