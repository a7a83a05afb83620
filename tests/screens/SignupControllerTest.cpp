// The sign-up screen above the sign-in screen: its input rule, the new account
// refused quietly by the gate beneath, and the way back.
#include "ScreenTestSupport.h"

#include "screens/account/HomeController.h"
#include "screens/account/LoginController.h"
#include "screens/account/SignupController.h"

using namespace ScreenTesting;
using Platform::LogLevel;
using ZELK::HomeController;
using ZELK::LoginController;
using ZELK::SignupController;

namespace {

// Drives the sign-up form through the app driver and checks the layer stack, the log and the store
// afterwards. Each test starts the app, reaches the form through the sign-in screen and fills its
// three fields before it judges or taps the button. The fixture keeps the sign-in screen met on
// the way, because a later check compares the stack with that same object.
class SignupControllerTest : public ScreenTest {
protected:
    // Gives null when either screen fails to appear, so a test has to assert the result before
    // using it.
    SignupController* StartToSignup()
    {
        Start();
        login = WaitForTop<LoginController>("the sign-in screen");
        if (!login)
            return nullptr;
        EXPECT_TRUE(app->driver.Tap("signup"));
        return WaitForTop<SignupController>("the sign-up screen above it");
    }

    // An ASSERT returns from this helper alone: a field that cannot be typed into fails the test,
    // yet the caller goes on with its next line.
    void Fill(const std::string& email, const std::string& password, const std::string& confirmation)
    {
        ASSERT_TRUE(app->driver.Type("emailField", email));
        ASSERT_TRUE(app->driver.Type("passwordField", password));
        ASSERT_TRUE(app->driver.Type("confirmPasswordField", confirmation));
    }

    LoginController* login { nullptr };
};

TEST_F(SignupControllerTest, TheButtonNeedsMatchingPasswordsAndAnAddress)
{
    auto* signup = StartToSignup();
    ASSERT_NE(signup, nullptr);
    EXPECT_EQ(Stack()->LayerCount(), 2u) << "pushed above the sign-in screen";
    struct Case {
        const char* email;
        const char* password;
        const char* confirmation;
        bool enabled;
    };
    // The last two rows have matching passwords, so the address alone must disable the button:
    // new@field has no dot after the @, new.field.org has no @ at all.
    const Case cases[] = {
        { "new@field.org", "secret1", "secret1", true },
        { "new@field.org", "secret1", "secret2", false }, // different confirmation
        { "new@field.org", "secret1", "Secret1", false }, // compared exactly
        { "new@field", "secret1", "secret1", false },
        { "new.field.org", "secret1", "secret1", false },
    };
    // One form is refilled for every row, so the second row also shows that the button turns off
    // again after the accepted first one.
    for (const auto& c : cases) {
        Fill(c.email, c.password, c.confirmation);
        EXPECT_EQ(signup->signupButton->interactable, c.enabled) << c.email << " " << c.password << " " << c.confirmation;
    }
}

TEST_F(SignupControllerTest, ANewAccountLandsOnTheHomeScreenAndIsSignedOutQuietlyBeneath)
{
    auto* signup = StartToSignup();
    ASSERT_NE(signup, nullptr);
    Fill("new@field.org", "secret1", "secret1");
    ASSERT_TRUE(app->driver.Tap("signupButton"));
    auto* home = WaitForTop<HomeController>("the home screen");
    ASSERT_NE(home, nullptr);
    EXPECT_TRUE(log.ContainsPrefix(LogLevel::Info, "Firebase user created successfully: "));
    ASSERT_TRUE(RunUntil([&] { return !SignedIn(); }, "the gate beneath signs the new account out"));
    // A popup's absence means something only after it has had time to open.
    Seconds(0.6);
    // Layers are listed from the bottom up, so home lies directly on the original sign-in screen.
    EXPECT_EQ(Stack()->Layers(), (std::vector<ZELK::LayerController*> { login, home }))
        << "the sign-up screen was replaced and no ACCESS DENIED covers the home screen";
    EXPECT_TRUE(ReadJson("users").empty()) << "sign-up writes no profile";
    ASSERT_TRUE(app->driver.Tap("login"));
    ASSERT_NE(WaitForTop<LoginController>("back on the sign-in screen"), nullptr);
    EXPECT_EQ(Popup(), nullptr);
    EXPECT_FALSE(login->spinner->IsShown());
}

TEST_F(SignupControllerTest, AnAddressInUseIsReportedAsTheServiceWroteIt)
{
    // The account exists before the app starts; the form's own rule is met and the refusal comes
    // from the backend.
    CreateAccount("taken@field.org", "secret1", ZELK::Schema::UserType::User);
    auto* signup = StartToSignup();
    ASSERT_NE(signup, nullptr);
    Fill("taken@field.org", "secret1", "secret1");
    ASSERT_TRUE(app->driver.Tap("signupButton"));
    ASSERT_TRUE(WaitForPopup("ERROR LOGGING IN"));
    EXPECT_EQ(Text("descriptionText"), "The email address is already in use by another account.");
    EXPECT_TRUE(signup->signupButton->interactable);
    EXPECT_FALSE(signup->spinner->IsShown());
}

}
