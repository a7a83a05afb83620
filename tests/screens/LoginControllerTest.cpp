// The sign-in screen over the embedded backend: the input rule of the button, the
// texts of failed sign-ins, a cancelled request, the administrators-only gate and
// the password reset.
#include "ScreenTestSupport.h"

#include "platform/backend/AuthErrors.h"
#include "screens/account/LoginController.h"
#include "screens/matches/MatchesController.h"
#include "shell/Spinner.h"

using namespace ScreenTesting;
using Platform::LogLevel;
using ZELK::LoginController;
using ZELK::Schema::UserType;

namespace {

// Drives the sign-in screen through the app itself: accounts are made first where a test needs
// them, then the app starts, and input goes in as taps, typing or key events. Tests of outcomes
// that need no real request hand a finished task straight to HandleSignInResult instead.
class LoginControllerTest : public ScreenTest {
protected:
    // Each test checks the returned pointer against null before using it, since the wait can end
    // without the screen having come up.
    LoginController* StartToSignIn()
    {
        Start();
        return WaitForTop<LoginController>("the sign-in screen replaces the start screen");
    }

    // Returns right after the tap, without waiting for the answer, so a caller can look at the
    // screen while the request is pending. The ASSERT macros need a void function and leave only
    // this helper, not the calling test.
    void SignIn(const std::string& email, const std::string& password)
    {
        ASSERT_TRUE(app->driver.Type("emailField", email));
        ASSERT_TRUE(app->driver.Type("passwordField", password));
        ASSERT_TRUE(app->driver.Tap("loginButton"));
    }
};

// Focus goes e-mail, password, and round to e-mail again, so the first Enter is pressed in the
// e-mail field and the last one in the password field; both have to submit the form.
TEST_F(LoginControllerTest, TheKeyboardMovesThroughTheFieldsAndSignsIn)
{
    CreateAccount("admin@field.org", "correct-horse", UserType::Admin);
    auto* login = StartToSignIn();
    ASSERT_NE(login, nullptr);
    auto& events = app->host.Events();
    auto typeAndTab = [&](const char* text) {
        events.TextInput(text);
        events.KeyDown(Platform::Key::Tab);
        // The focus change gets two frames, so that the next text lands in the newly focused
        // field.
        Frames(2);
    };
    events.KeyDown(Platform::Key::Tab);
    Frames(2);
    typeAndTab("admin@field.org");
    typeAndTab("wrong");
    EXPECT_EQ(login->emailField->GetText(), "admin@field.org");
    EXPECT_EQ(login->passwordField->GetText(), "wrong");
    EXPECT_TRUE(login->emailField->IsFocused()) << "Tab goes round to the first field";

    events.KeyDown(Platform::Key::Enter);
    ASSERT_TRUE(WaitForPopup("ERROR LOGGING IN"));
    events.KeyDown(Platform::Key::Enter);
    ASSERT_TRUE(RunUntil([&] { return Top() == login; }, "Enter closes the popup"));
    EXPECT_FALSE(SignedIn()) << "the Enter that closed the popup did not sign in again";

    // Going backwards from the first field wraps to the last, the password. The sign-in below can
    // succeed only if the earlier "wrong" no longer stands in front of the new text.
    events.KeyDown(Platform::Key::Tab, Platform::KeyModifier::Shift);
    Frames(2);
    events.TextInput("correct-horse");
    events.KeyDown(Platform::Key::Enter);
    EXPECT_NE(WaitForTop<ZELK::MatchesController>("the match list after Enter"), nullptr);
}

TEST_F(LoginControllerTest, TheButtonNeedsBothFieldsAndAnAddressWithAtAndDot)
{
    auto* login = StartToSignIn();
    ASSERT_NE(login, nullptr);
    EXPECT_FALSE(login->loginButton->interactable) << "empty fields at the start";
    struct Case {
        const char* email;
        const char* password;
        bool enabled;
    };
    // The rule looks only for an at sign and a dot anywhere in the address, plus a password that
    // is not empty. So "first.last@host" passes although its host has no dot, while "admin@field"
    // fails.
    const Case cases[] = {
        { .email = "admin@field.org", .password = "secret", .enabled = true },
        { .email = "admin@field", .password = "secret", .enabled = false }, // no dot
        { .email = "admin.field", .password = "secret", .enabled = false }, // no at
        { .email = "first.last@host", .password = "secret", .enabled = true }, // dot before the at
        { .email = "@.", .password = "x", .enabled = true }, // nothing else is checked
        { .email = "admin@field.org", .password = "", .enabled = false },
        { .email = "", .password = "secret", .enabled = false },
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(app->driver.Type("emailField", c.email));
        // The fields keep their text from case to case. Without the explicit clearing, the sixth
        // case would still hold the "x" of the fifth and the button would stay on. No frame is run
        // before the check, so SetText alone has to bring the button up to date.
        if (*c.password)
            ASSERT_TRUE(app->driver.Type("passwordField", c.password));
        else
            login->passwordField->SetText("");
        EXPECT_EQ(login->loginButton->interactable, c.enabled) << "\"" << c.email << "\" / \"" << c.password << "\"";
    }
}

// Failed tasks are built by hand, which covers codes such as a disabled account without setting
// one up. Three codes share one text, so the popup does not tell whether the address or the
// password was wrong; other messages are shown as they came, and an empty one gets a general text.
TEST_F(LoginControllerTest, FailedSignInsShowTheServiceMessageWithCredentialMistakesInOneText)
{
    auto* login = StartToSignIn();
    ASSERT_NE(login, nullptr);
    struct Case {
        Platform::TaskError error;
        const char* shown;
    };
    const Case cases[] = {
        { { Platform::AuthErrors::EmailNotFound, Platform::AuthErrors::MessageFor(Platform::AuthErrors::EmailNotFound) },
            LoginController::incorrectCredentials },
        { { Platform::AuthErrors::InvalidPassword, Platform::AuthErrors::MessageFor(Platform::AuthErrors::InvalidPassword) },
            LoginController::incorrectCredentials },
        { { Platform::AuthErrors::InvalidLoginCredentials, Platform::AuthErrors::MessageFor(Platform::AuthErrors::InvalidLoginCredentials) },
            LoginController::incorrectCredentials },
        { { Platform::AuthErrors::UserDisabled, "The user account has been disabled by an administrator." },
            "The user account has been disabled by an administrator." },
        { { "", "" }, "Please try again." }, // a failure that carries no message of the service
    };
    for (const auto& c : cases) {
        // Otherwise the line logged by an earlier case would satisfy the log check of this one.
        log.Clear();
        login->HandleSignInResult(Platform::Task<Platform::AuthUser>::FromError(c.error));
        ASSERT_TRUE(WaitForPopup("ERROR LOGGING IN")) << c.error.code;
        EXPECT_EQ(Text("descriptionText"), c.shown) << c.error.code;
        EXPECT_TRUE(log.ContainsPrefix(LogLevel::Error, "The e-mail sign-in request failed")) << c.error.code;
        // Nothing was typed in this test, so it is the handler that turns the button on, not the
        // input rule.
        EXPECT_TRUE(login->loginButton->interactable);
        // The popup has to be gone before the next case, or the next wait would find this one
        // still open.
        ASSERT_TRUE(app->driver.Tap("primaryButton"));
        ASSERT_TRUE(RunUntil([&] { return TopAs<LoginController>() == login; }, "the popup closes"));
    }
}

TEST_F(LoginControllerTest, AWrongPasswordReadsAsIncorrectCredentials)
{
    CreateAccount("admin@field.org", "correct-horse", UserType::Admin);
    auto* login = StartToSignIn();
    ASSERT_NE(login, nullptr);
    SignIn("admin@field.org", "wrong-horse");
    // Read before the wait for the popup, while the answer is still outstanding.
    EXPECT_FALSE(login->loginButton->interactable) << "off while signing in";
    EXPECT_TRUE(login->spinner->IsShown());
    ASSERT_TRUE(WaitForPopup("ERROR LOGGING IN"));
    EXPECT_EQ(Text("descriptionText"), LoginController::incorrectCredentials);
    EXPECT_FALSE(login->spinner->IsShown());
    EXPECT_FALSE(SignedIn());
}

TEST_F(LoginControllerTest, ACancelledSignInShowsNoPopupAndGivesTheButtonBack)
{
    auto* login = StartToSignIn();
    ASSERT_NE(login, nullptr);
    ASSERT_TRUE(app->driver.Type("emailField", "admin@field.org"));
    ASSERT_TRUE(app->driver.Type("passwordField", "secret"));
    // The cancelled task skips the tap on the button, so the state of a running request is set up
    // by hand; otherwise the checks below would not show the handler undoing it.
    login->loginButton->interactable = false;
    login->spinner->ShowSpinner();
    login->HandleSignInResult(Platform::Task<Platform::AuthUser>::CancelledTask());
    // A popup that must not come cannot be waited for, so it is given half a second to appear.
    Seconds(0.5);
    EXPECT_EQ(Top(), login) << "no popup";
    EXPECT_TRUE(login->loginButton->interactable);
    EXPECT_FALSE(login->spinner->IsShown());
    EXPECT_TRUE(log.Contains(LogLevel::Error, "The e-mail sign-in request was cancelled."));
}

TEST_F(LoginControllerTest, AnAdministratorReachesTheMatchList)
{
    std::string id = CreateAccount("admin@field.org", "correct-horse", UserType::Admin, "Field Admin");
    auto* login = StartToSignIn();
    ASSERT_NE(login, nullptr);
    SignIn("admin@field.org", "correct-horse");
    ASSERT_NE(WaitForTop<ZELK::MatchesController>("the match list"), nullptr);
    EXPECT_TRUE(log.Contains(LogLevel::Info, "User signed in successfully: Field Admin (" + id + ")"));
    EXPECT_TRUE(log.Contains(LogLevel::Info, "OnSignedIn"));
    auto* database = ZELK::FirebaseDatabaseHandler::Instance();
    // Asserted first, because the next line dereferences the optional.
    ASSERT_TRUE(database->currentUser().has_value());
    EXPECT_EQ(database->currentUser()->name, "Field Admin");
    EXPECT_TRUE(ZELK::LayerPoolManager::Instance()->IsLoaded("Main"));
    EXPECT_EQ(Stack()->LayerCount(), 1u) << "the sign-in screen was replaced";
}

// The password is right in both cases, so the refusal comes from the profile: one has the wrong
// type, the other does not exist. Both run on the same screen, which shows that a refusal leaves
// it ready for another sign-in.
TEST_F(LoginControllerTest, AccountsThatAreNotAdministratorsAreSignedOutAndRefused)
{
    CreateAccount("player@field.org", "correct-horse", UserType::User);
    CreateAccount("newcomer@field.org", "correct-horse", std::nullopt); // no profile at all
    auto* login = StartToSignIn();
    ASSERT_NE(login, nullptr);
    for (const char* email : { "player@field.org", "newcomer@field.org" }) {
        SignIn(email, "correct-horse");
        ASSERT_TRUE(WaitForPopup("ACCESS DENIED")) << email;
        EXPECT_EQ(Text("descriptionText"), "You are not authorized to access this app.");
        EXPECT_FALSE(SignedIn()) << email;
        EXPECT_FALSE(login->spinner->IsShown()) << email;
        EXPECT_TRUE(login->loginButton->interactable) << email;
        ASSERT_TRUE(app->driver.Tap("primaryButton"));
        ASSERT_TRUE(RunUntil([&] { return Top() == login; }, "back on the sign-in screen"));
    }
    // The administrator's sign-in loads this pool; here neither refused account may have caused
    // that.
    EXPECT_FALSE(ZELK::LayerPoolManager::Instance()->IsLoaded("Main"));
}

// Three addresses take three ways: an empty one is stopped on the screen, a malformed one is sent
// and refused, a well-formed one is accepted.
TEST_F(LoginControllerTest, APasswordResetNeedsOnlySomeAddress)
{
    auto* login = StartToSignIn();
    ASSERT_NE(login, nullptr);
    ASSERT_TRUE(app->driver.Tap("forgotPassword"));
    ASSERT_TRUE(WaitForPopup("PASSWORD RESET")) << "an empty address asks for one";
    EXPECT_EQ(Text("descriptionText"), "Please enter a valid e-mail address.");
    ASSERT_TRUE(app->driver.Tap("primaryButton"));
    ASSERT_TRUE(RunUntil([&] { return Top() == login; }, "the popup closes"));

    ASSERT_TRUE(app->driver.Type("emailField", "not-an-address"));
    ASSERT_TRUE(app->driver.Tap("forgotPassword"));
    // The title "PASSWORD RESET" serves both the request for an address and the success, so the
    // wait is for a popup with another title. The fallback value keeps it waiting while there is
    // no title text to read.
    ASSERT_TRUE(RunUntil([&] { return Popup() && Text("titleText").value_or("PASSWORD RESET") != "PASSWORD RESET"; }, "the service's answer"))
        << "a malformed address is still sent";
    EXPECT_EQ(Text("titleText"), "ERROR SENDING PASSWORD RESET") << "the embedded service refuses it";
    EXPECT_EQ(Text("descriptionText"), "Please try again.");
    // The wait above ends as soon as the title differs, so the popup gets time to settle before it
    // is tapped.
    Seconds(0.4);
    ASSERT_TRUE(app->driver.Tap("primaryButton"));
    ASSERT_TRUE(RunUntil([&] { return Top() == login; }, "the popup closes"));

    // This test creates no account for the address, yet the screen reports the request as sent.
    ASSERT_TRUE(app->driver.Type("emailField", "someone@field.org"));
    ASSERT_TRUE(app->driver.Tap("forgotPassword"));
    ASSERT_TRUE(WaitForPopup("PASSWORD RESET"));
    EXPECT_EQ(Text("descriptionText"), "Password reset request sent.");
}

}
