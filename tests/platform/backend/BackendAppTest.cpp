/*
 * Checks how apps are created, named, found and configured, and what follows from a database
 * address that cannot be used. Apps are registered by name, so a second request for a name gives
 * the same object, and apps with the same options share one store in the process. Each test first
 * builds TemporaryUserFolders, which drops earlier apps and the cached configuration, so that it
 * sees neither another test's state nor the user's own files.
 */
#include "platform/backend/Backend.h"
#include "platform/backend/BackendTestSupport.h"
#include "platform/core/Log.h"
#include "platform/core/Paths.h"

#include <gtest/gtest.h>

#include <fstream>

using namespace Platform;
using namespace Platform::Testing;

TEST(BackendApp, TheDefaultAppTakesTheConfiguredOptionsAndStoresInTheDataFolder)
{
    TemporaryUserFolders folders;
    auto app = BackendApp::DefaultInstance();
    EXPECT_EQ(app->Name(), BackendApp::DefaultName);
    EXPECT_EQ(app->Options().projectId, "quorvane") << "from the shipped configuration";
    EXPECT_EQ(app->Options().databaseURL, "embedded:" + (Paths::DataFolder() / "store.sqlite").string());
    EXPECT_EQ(BackendApp::DefaultInstance(), app);

    ExpectSucceeded(app->GetDatabase().GetReference("probe").SetValueAsync(true));
    EXPECT_TRUE(std::filesystem::exists(Paths::DataFolder() / "store.sqlite")) << "created on first use";
}

TEST(BackendApp, NamedAppsAreMadeFromAnotherAppsOptionsAndFoundByName)
{
    TemporaryUserFolders folders;
    // The address becomes "embedded::memory:apps": the first colon ends the prefix and the second
    // begins the location.
    auto defaultApp = BackendApp::Create(EmbeddedOptions(":memory:apps"));
    auto named = BackendApp::Create(defaultApp->Options(), "Quorvane");
    EXPECT_NE(named, defaultApp);
    EXPECT_EQ(named->Options(), defaultApp->Options());
    EXPECT_EQ(BackendApp::GetInstance("Quorvane"), named);
    EXPECT_EQ(BackendApp::Create(defaultApp->Options(), "Quorvane"), named) << "a taken name gives the existing app";
    EXPECT_EQ(BackendApp::GetInstance("Missing"), nullptr);

    // Both apps see one tree: the store is shared within the process.
    ExpectSucceeded(named->GetDatabase().GetReference("shared").SetValueAsync("yes"));
    auto read = defaultApp->GetDatabase().GetReference("shared").GetValueAsync();
    // A fatal check, because Result is read next and needs a finished task.
    ASSERT_TRUE(Finish(read));
    EXPECT_EQ(read.Result().GetRawJsonValue(), "\"yes\"");

    named->Destroy();
    EXPECT_EQ(BackendApp::GetInstance("Quorvane"), nullptr);
}

TEST(BackendApp, TheUsersConfigurationOverridesKeyByKey)
{
    TemporaryUserFolders folders;
    std::filesystem::create_directories(Paths::ConfigFolder());
    std::ofstream(Paths::ConfigFolder() / "config.json") << R"({"databaseURL":"embedded::memory:override","projectId":"mine"})";
    // The configuration is cached, so without this reload the file just written may go unnoticed.
    Configuration::Reload();
    auto options = BackendApp::ConfiguredOptions();
    EXPECT_EQ(options.databaseURL, "embedded::memory:override");
    EXPECT_EQ(options.projectId, "mine");
    // The expected value is loaded from the shipped file, so a changed endpoint there needs no
    // edit here.
    EXPECT_EQ(Configuration::Current().GetString("apiEndpoint"), Configuration::Load(Configuration::ShippedFile(), {}).GetString("apiEndpoint"))
        << "keys the user does not set keep their shipped values";
}

TEST(BackendApp, AnAddressNoTransportServesFaultsEveryCall)
{
    TemporaryUserFolders folders;
    // Started before the app is created, so the error is caught whether it is logged at creation
    // or at the first call.
    LogCapture capture;
    BackendOptions options;
    options.databaseURL = "ftp://nowhere";
    auto app = BackendApp::Create(options, "Broken");
    ExpectFaulted(app->GetDatabase().GetReference("x").GetValueAsync(), DatabaseError::InvalidPath);
    ExpectFaulted(app->GetAuth().SignInWithEmailAndPasswordAsync("a@b.org", "secret1"), DatabaseError::InvalidPath);
    std::optional<DatabaseError> error;
    // A listener has no task that could fault, so the failure reaches it through the queue as an
    // event with its error set.
    app->GetDatabase().GetReference("x").AddValueListener(MakeValueChangedHandler([&](const ValueChangedEvent& event) { error = event.error; }));
    ASSERT_TRUE(DrainUntil([&] { return error.has_value(); }));
    EXPECT_TRUE(capture.ContainsPrefix(LogLevel::Error, "The database address \"ftp://nowhere\" is not understood"));
}
