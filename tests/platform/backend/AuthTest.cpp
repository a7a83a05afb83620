/*
 * Exercises sign-up, sign-in, saved sessions and sign-out of an app on an embedded SQLite store.
 * The fixture creates the app, keeps a pointer to its Auth and counts state-changed events, which
 * the tests wait for by draining the main thread queue. Restart destroys the app and creates it
 * again on the same store file, so what survives comes from the disk. Tests that edit the store or
 * session file by hand destroy the app first and call Start afterwards.
 */
#include "platform/backend/Backend.h"
#include "platform/backend/BackendTestSupport.h"
#include "platform/core/Log.h"
#include "platform/core/Paths.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <fstream>
#include <sys/stat.h>

using namespace Platform;
using namespace Platform::Testing;

namespace {
class AuthTest : public ::testing::Test {
protected:
    void SetUp() override { Start(); }

    // Starts the app as a fresh run of the console would.
    void Start()
    {
        app = BackendApp::Create(EmbeddedOptions((folders.Root() / "store.sqlite").string()), "Quorvane");
        auth = &app->GetAuth();
        // Counts from zero for each run. The listener is added after Create, yet it still hears a
        // restored sign-in, because that event is delivered later.
        changes = 0;
        auth->AddStateChangedListener([this](Auth& sender) {
            EXPECT_EQ(&sender, auth);
            ++changes;
        });
    }

    void Restart()
    {
        // Callbacks the old app left in the queue run here, before Start sets the count back to
        // zero.
        BackendApp::DestroyAll();
        MainThreadQueue::Main().Drain();
        Start();
    }

    // Gives an empty user when sign-up failed, since the result is read only from a task that
    // succeeded; the failure is already recorded.
    AuthUser SignUp(const std::string& email, const std::string& password)
    {
        auto task = auth->CreateUserWithEmailAndPasswordAsync(email, password);
        ExpectSucceeded(task);
        return task.IsCompletedSuccessfully() ? task.Result() : AuthUser {};
    }

    TemporaryUserFolders folders;
    std::shared_ptr<BackendApp> app;
    Auth* auth { nullptr };
    int changes { 0 };
};
}

TEST_F(AuthTest, CreateUserSignsInAndRaisesStateChanged)
{
    auto user = SignUp("Admin@Example.org", "secret1");
    EXPECT_EQ(user.userId.size(), 28u);
    for (char c : user.userId)
        EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(c))) << user.userId;
    EXPECT_EQ(user.email, "Admin@Example.org");
    ASSERT_TRUE(auth->CurrentUser());
    EXPECT_EQ(auth->CurrentUser()->userId, user.userId);
    ASSERT_TRUE(DrainUntil([&] { return changes == 1; }));
}

TEST_F(AuthTest, SignUpRefusesTakenAddressesAndWeakPasswords)
{
    SignUp("admin@example.org", "secret1");
    struct Case {
        const char* email;
        const char* password;
        const char* code;
    };
    // The password 12345 is one short of the six-character minimum, and the first row differs from
    // the registered address only in case.
    const Case cases[] = {
        { .email = "ADMIN@example.org", .password = "another1", .code = AuthErrors::EmailExists }, // case-insensitive
        { .email = "new@example.org", .password = "12345", .code = AuthErrors::WeakPassword },
        { .email = "not-an-address", .password = "secret1", .code = AuthErrors::InvalidEmail },
        { .email = "bad\xff@example.org", .password = "secret1", .code = AuthErrors::InvalidEmail }, // not UTF-8
        { .email = "", .password = "secret1", .code = AuthErrors::MissingEmail },
        { .email = "new@example.org", .password = "", .code = AuthErrors::MissingPassword },
    };
    for (const auto& c : cases) {
        auto task = auth->CreateUserWithEmailAndPasswordAsync(c.email, c.password);
        ExpectFaulted(task, c.code);
        if (task.IsFaulted()) {
            EXPECT_EQ(task.Error().message, AuthErrors::MessageFor(c.code));
        }
    }
    EXPECT_EQ(AuthErrors::MessageFor(AuthErrors::WeakPassword), "The given password is invalid. [ Password should be at least 6 characters ]");
}

TEST_F(AuthTest, WrongPasswordAndUnknownEmailGiveTheSameError)
{
    SignUp("admin@example.org", "secret1");
    // Sign-up also signs in, so without this the check for no current user below would fail.
    auth->SignOut();
    auto wrongPassword = auth->SignInWithEmailAndPasswordAsync("admin@example.org", "wrong-one");
    auto unknownEmail = auth->SignInWithEmailAndPasswordAsync("nobody@example.org", "secret1");
    ExpectFaulted(wrongPassword, AuthErrors::InvalidLoginCredentials);
    ExpectFaulted(unknownEmail, AuthErrors::InvalidLoginCredentials);
    // One message for both cases keeps a reply from telling whether an address is registered.
    EXPECT_EQ(wrongPassword.Error().message, unknownEmail.Error().message);
    EXPECT_EQ(wrongPassword.Error().message, "The supplied auth credential is incorrect, malformed or has expired.");
    EXPECT_FALSE(auth->CurrentUser());

    auto right = auth->SignInWithCredentialAsync(EmailCredential::Create("ADMIN@EXAMPLE.ORG", "secret1"));
    ExpectSucceeded(right);
    ASSERT_TRUE(auth->CurrentUser());
    EXPECT_EQ(auth->CurrentUser()->email, "admin@example.org") << "the address as it was registered";
}

TEST_F(AuthTest, SignInPersistsAcrossARestartAndSignOutForgetsIt)
{
    auto user = SignUp("admin@example.org", "secret1");
    ExpectSucceeded(auth->UpdateDisplayNameAsync("Ada"));
    auto file = auth->SessionFile();
    ASSERT_TRUE(std::filesystem::exists(file));
    EXPECT_TRUE(file.string().starts_with(Paths::ConfigFolder().string())) << file;
    struct stat status { };
    ASSERT_EQ(::stat(file.c_str(), &status), 0);
    // The mask drops the file type bits; 0600 lets only the owner read and write the saved
    // session.
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    std::ifstream saved(file);
    std::string text((std::istreambuf_iterator<char>(saved)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text.find("secret1"), std::string::npos) << "never the password";

    Restart();
    ASSERT_TRUE(auth->CurrentUser()) << "the sign-in is restored at start-up";
    EXPECT_EQ(*auth->CurrentUser(), (AuthUser { user.userId, "admin@example.org", "Ada" }));
    ASSERT_TRUE(DrainUntil([&] { return changes == 1; })) << "and announced by the state-changed event";
    ExpectSucceeded(auth->ReloadUserAsync());
    EXPECT_EQ(auth->CurrentUser()->displayName, "Ada");

    auth->SignOut();
    EXPECT_FALSE(auth->CurrentUser());
    EXPECT_FALSE(std::filesystem::exists(file));
    // The restored sign-in was the first event of this run, the sign-out is the second.
    ASSERT_TRUE(DrainUntil([&] { return changes == 2; }));

    Restart();
    EXPECT_FALSE(auth->CurrentUser());
    // An event that must not come can only be waited for briefly; with nothing to restore the
    // count stays at zero.
    DrainFor(20ms);
    EXPECT_EQ(changes, 0);
    ExpectFaulted(auth->ReloadUserAsync(), AuthErrors::NoSignedInUser);
}

TEST_F(AuthTest, AnAppThatKeepsItsSignInInTheProcessWritesNoSessionFile)
{
    auto options = EmbeddedOptions((folders.Root() / "store.sqlite").string());
    options.signInPersistence = SignInPersistence::ProcessOnly;
    // SetUp has already created an app of this name with the fixture's options, so it has to go
    // before one with other options takes the name.
    BackendApp::DestroyAll();
    MainThreadQueue::Main().Drain();
    auto player = BackendApp::Create(options, "Quorvane");
    auto created = player->GetAuth().CreateUserWithEmailAndPasswordAsync("player@example.org", "secret1");
    ExpectSucceeded(created);
    EXPECT_TRUE(player->GetAuth().CurrentUser());
    EXPECT_TRUE(player->GetAuth().SessionFile().empty());
    EXPECT_FALSE(std::filesystem::exists(Paths::ConfigFolder() / "sessions")) << "no sign-in of the same app name is replaced";
}

TEST_F(AuthTest, ANameThatIsNotUtf8IsRefusedAndOneAlreadyStoredStillSignsIn)
{
    auto user = SignUp("admin@example.org", "secret1");
    // The hex escape ends at N, which is no hex digit, so the name holds the single byte FF, never
    // valid in UTF-8.
    ExpectFaulted(auth->UpdateDisplayNameAsync("Bad\xffName"), AuthErrors::InvalidDisplayName);

    // A store written before names were checked may hold one.
    BackendApp::DestroyAll();
    sqlite3* database = nullptr;
    ASSERT_EQ(sqlite3_open((folders.Root() / "store.sqlite").c_str(), &database), SQLITE_OK);
    // Writes the name into the table directly, since the call above refuses it; the cast turns the
    // bytes into text without checking them.
    EXPECT_EQ(sqlite3_exec(database, "UPDATE accounts SET displayName = CAST(X'426164FF4E616D65' AS TEXT)", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(database);
    Start();
    // Drops the session restored by Start, so that the name comes from the store on the next
    // sign-in.
    auth->SignOut();
    ExpectSucceeded(auth->SignInWithEmailAndPasswordAsync("admin@example.org", "secret1"));
    ASSERT_TRUE(auth->CurrentUser());

    Restart();
    ASSERT_TRUE(auth->CurrentUser()) << "the session file was written";
    // The byte FF comes back as U+FFFD, the replacement character.
    EXPECT_EQ(*auth->CurrentUser(), (AuthUser { user.userId, "admin@example.org", "Bad\uFFFDName" }));
}

TEST_F(AuthTest, ACorruptSessionFileIsLoggedAndTreatedAsSignedOut)
{
    auto file = auth->SessionFile();
    BackendApp::DestroyAll();
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file) << "{ not json";
    // Has to exist before Start, which is where the saved session is read and the error logged.
    LogCapture capture;
    Start();
    EXPECT_FALSE(auth->CurrentUser());
    EXPECT_TRUE(capture.ContainsPrefix(LogLevel::Error, "The saved sign-in " + file.string() + " is corrupt"));
}

TEST_F(AuthTest, AReloadOfASessionTheStoreNoLongerKnowsSignsOut)
{
    SignUp("admin@example.org", "secret1");
    auto file = auth->SessionFile();
    std::ifstream saved(file);
    // Kept in memory because SignOut deletes the file.
    std::string text((std::istreambuf_iterator<char>(saved)), std::istreambuf_iterator<char>());
    saved.close();
    auth->SignOut();
    ASSERT_TRUE(DrainUntil([&] { return changes == 2; }));
    // Put the ended session back as if it had been copied from elsewhere.
    BackendApp::DestroyAll();
    std::ofstream(file) << text;
    Start();
    // The saved session is restored without asking the store, so only the reload finds out that it
    // has ended.
    ASSERT_TRUE(auth->CurrentUser());
    LogCapture capture;
    ExpectFaulted(auth->ReloadUserAsync(), AuthErrors::InvalidRefreshToken);
    EXPECT_TRUE(capture.Contains(LogLevel::Info, "The saved sign-in was refused (INVALID_REFRESH_TOKEN); signing out."));
    EXPECT_FALSE(auth->CurrentUser());
    ASSERT_TRUE(DrainUntil([&] { return changes == 2; })) << "restored, then signed out";
}

TEST_F(AuthTest, PasswordResetSucceedsForKnownAndUnknownAddresses)
{
    SignUp("admin@example.org", "secret1");
    ExpectSucceeded(auth->SendPasswordResetEmailAsync("admin@example.org"));
    // Succeeds as for a known address, so the answer does not show who is registered.
    ExpectSucceeded(auth->SendPasswordResetEmailAsync("nobody@example.org"));
    ExpectFaulted(auth->SendPasswordResetEmailAsync(""), AuthErrors::MissingEmail);
}

TEST_F(AuthTest, TwoAppsOnOneStoreShareItsAccountsButNotTheirSignIn)
{
    SignUp("admin@example.org", "secret1");
    // Same options and therefore the same store file; only the app name differs, and the session
    // file differs with it.
    auto other = BackendApp::Create(app->Options(), "Other");
    EXPECT_FALSE(other->GetAuth().CurrentUser());
    ExpectSucceeded(other->GetAuth().SignInWithEmailAndPasswordAsync("admin@example.org", "secret1"));
    EXPECT_NE(other->GetAuth().SessionFile(), auth->SessionFile());
}
