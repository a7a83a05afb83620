// The first run on an embedded store file: an administrator is created once, with a
// password that is printed and never stored in clear.
#include "backend/schema/FirstRunAdministrator.h"
#include "platform/backend/embedded/EmbeddedAccounts.h"
#include "platform/backend/embedded/EmbeddedStore.h"
#include "support/TempFolders.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>

namespace {

using ZELK::FirstRunAdministrator;
constexpr auto watchdog = std::chrono::seconds(20);

// Each test gets its own store path in a temporary folder. Ensure and WithStore both open the
// store, use it and let go of it before returning, so a test can alternate them on the same file
// and see only what was written to disk.
class FirstRunAdministratorTest : public ::testing::Test {
protected:
    Platform::BackendOptions Options() const
    {
        Platform::BackendOptions options;
        options.databaseURL = "embedded:" + file.string();
        return options;
    }

    // What Ensure printed, with the store closed again afterwards.
    std::string Ensure()
    {
        std::ostringstream output;
        // A store comes back even when nothing had to be created, so an empty output means an
        // administrator was found, not that opening failed.
        auto store = FirstRunAdministrator::Ensure(Options(), output);
        EXPECT_NE(store, nullptr);
        return output.str();
    }

    // Picks the word after a label in Ensure's output, from a line of two spaces, the label, a
    // colon and spaces. Gives an empty string when the label is missing.
    static std::string Printed(const std::string& output, const std::string& label)
    {
        std::smatch found;
        std::regex line("  " + label + ": +(\\S+)");
        return std::regex_search(output, found, line) ? found[1].str() : std::string();
    }

    // Runs `work` with the store and its accounts open.
    template <class Work>
    void WithStore(Work work)
    {
        // An ASSERT that fails here or inside `work` returns only from that function; the test
        // itself carries on after WithStore.
        auto store = Platform::EmbeddedStore::Open(file.string());
        ASSERT_TRUE(store->WhenOpen().Wait(watchdog));
        Platform::EmbeddedAccounts accounts(store);
        work(*store, accounts);
    }

    // Joins the raw content of every file in the store's folder, not just store.sqlite, because
    // SQLite can keep recent pages in side files next to the database.
    std::string FileBytes() const
    {
        std::string bytes;
        for (const auto& entry : std::filesystem::directory_iterator(file.parent_path())) {
            std::ifstream in(entry.path(), std::ios::binary);
            bytes.append(std::istreambuf_iterator<char>(in), {});
        }
        return bytes;
    }

    Platform::Testing::TempFolders folders;
    // Built from `folders`, so it has to stay declared after it. The store folder itself is made
    // by each test that opens a file.
    std::filesystem::path file { folders.Data() / "store" / "store.sqlite" };
};

TEST_F(FirstRunAdministratorTest, AnEmptyStoreGetsOneAdministratorWhosePasswordIsPrintedOnce)
{
    std::filesystem::create_directories(file.parent_path());
    std::string first = Ensure();
    std::string email = Printed(first, "e-mail");
    std::string password = Printed(first, "password");
    EXPECT_EQ(email, FirstRunAdministrator::email);
    // Must stop here on a wrong size: an empty password would be found at position 0 of the bytes
    // and make the next check misleading.
    ASSERT_EQ(password.size(), 16u) << first;
    EXPECT_EQ(FileBytes().find(password), std::string::npos) << "only a hash of the password is kept";

    WithStore([&](Platform::EmbeddedStore& store, Platform::EmbeddedAccounts& accounts) {
        auto session = accounts.SignIn(email, password);
        ASSERT_TRUE(session.Wait(watchdog));
        ASSERT_TRUE(session.IsCompletedSuccessfully()) << session.Error().message;
        auto listed = accounts.ListAccounts();
        ASSERT_TRUE(listed.Wait(watchdog) && listed.IsCompletedSuccessfully());
        ASSERT_EQ(listed.Result().size(), 1u);
        // The profile sits under the account's id; type 1 is the stored code of an administrator,
        // and the raw JSON of a name keeps its quotes.
        auto profile = store.Get("users/" + listed.Result()[0].id, {});
        ASSERT_TRUE(profile.Wait(watchdog) && profile.IsCompletedSuccessfully());
        EXPECT_EQ(profile.Result().Child("type").GetRawJsonValue(), "1");
        EXPECT_EQ(profile.Result().Child("name").GetRawJsonValue(), "\"Administrator\"");
    });

    EXPECT_EQ(Ensure(), "") << "a second run finds the administrator";
    WithStore([&](Platform::EmbeddedStore&, Platform::EmbeddedAccounts& accounts) {
        auto listed = accounts.ListAccounts();
        ASSERT_TRUE(listed.Wait(watchdog) && listed.IsCompletedSuccessfully());
        EXPECT_EQ(listed.Result().size(), 1u);
    });
}

// The profile's type decides, not the mere presence of an account: type 0 leaves the store without
// an administrator, type 1 satisfies it whatever the e-mail.
TEST_F(FirstRunAdministratorTest, OnlyAnAdministratorsProfileCounts)
{
    std::filesystem::create_directories(file.parent_path());
    WithStore([&](Platform::EmbeddedStore& store, Platform::EmbeddedAccounts& accounts) {
        auto player = accounts.CreateAccount("player@field.org", "secret1", "Player");
        ASSERT_TRUE(player.Wait(watchdog) && player.IsCompletedSuccessfully());
        ASSERT_TRUE(store.Set("users/" + player.Result().userId, R"({"name":"Player","type":0})").Wait(watchdog));
    });
    EXPECT_NE(Printed(Ensure(), "password"), "") << "a store with players only gets an administrator";

    // The administrator just created would satisfy the second half by itself, so that half starts
    // from an empty folder.
    std::filesystem::remove_all(file.parent_path());
    std::filesystem::create_directories(file.parent_path());
    WithStore([&](Platform::EmbeddedStore& store, Platform::EmbeddedAccounts& accounts) {
        auto admin = accounts.CreateAccount("chief@field.org", "secret1", "Chief");
        ASSERT_TRUE(admin.Wait(watchdog) && admin.IsCompletedSuccessfully());
        ASSERT_TRUE(store.Set("users/" + admin.Result().userId, R"({"name":"Chief","type":1})").Wait(watchdog));
    });
    EXPECT_EQ(Ensure(), "") << "an administrator made with the admin tool is enough";
}

TEST_F(FirstRunAdministratorTest, AFirstRunAccountLeftWithoutAProfileGetsItsProfileLater)
{
    // An earlier first run created the account (and printed its password) but its
    // profile write failed: the next run finishes it instead of failing on the e-mail.
    std::filesystem::create_directories(file.parent_path());
    std::string userId;
    WithStore([&](Platform::EmbeddedStore&, Platform::EmbeddedAccounts& accounts) {
        // Same e-mail as a first run uses, but no users/ entry is written, which is the
        // half-finished state.
        auto created = accounts.CreateAccount(FirstRunAdministrator::email, "shown-earlier", "Administrator");
        ASSERT_TRUE(created.Wait(watchdog) && created.IsCompletedSuccessfully());
        userId = created.Result().userId;
    });
    EXPECT_EQ(Ensure(), "") << "no second password is made";
    WithStore([&](Platform::EmbeddedStore& store, Platform::EmbeddedAccounts& accounts) {
        auto profile = store.Get("users/" + userId, {});
        ASSERT_TRUE(profile.Wait(watchdog) && profile.IsCompletedSuccessfully());
        EXPECT_EQ(profile.Result().Child("type").GetRawJsonValue(), "1");
        auto listed = accounts.ListAccounts();
        ASSERT_TRUE(listed.Wait(watchdog) && listed.IsCompletedSuccessfully());
        EXPECT_EQ(listed.Result().size(), 1u);
    });
}

TEST_F(FirstRunAdministratorTest, OnlyEmbeddedFilesAreLookedAt)
{
    struct Case {
        const char* address;
        const char* file;
    };
    // Only an embedded address with a file path yields a path; the in-memory forms, an empty path
    // and a web address all yield an empty string.
    const Case cases[] = {
        { "embedded:/srv/field/store.sqlite", "/srv/field/store.sqlite" },
        { "embedded::memory:", "" },
        { "embedded::memory:demo", "" },
        { "embedded:", "" },
        { "https://db.example.org", "" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(FirstRunAdministrator::StoreFile(c.address), c.file) << c.address;
    std::ostringstream output;
    Platform::BackendOptions memory;
    // An in-memory address makes Ensure return null and print nothing, so a caller must be ready
    // for no store.
    memory.databaseURL = "embedded::memory:first-run";
    EXPECT_EQ(FirstRunAdministrator::Ensure(memory, output), nullptr);
    EXPECT_EQ(output.str(), "");
}

TEST_F(FirstRunAdministratorTest, PasswordsAreRandomAndUnambiguous)
{
    std::string first = FirstRunAdministrator::RandomPassword();
    std::string second = FirstRunAdministrator::RandomPassword();
    EXPECT_EQ(first.size(), 16u);
    EXPECT_NE(first, second);
    // Leaves out characters that are easily mixed up when read off a screen: 0 and O, and 1, l and
    // I.
    for (char c : first + second)
        EXPECT_EQ(std::string("0O1lI").find(c), std::string::npos) << c;
}

}
