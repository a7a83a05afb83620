/*
 * Exercises sign-up, sign-in, password resets and sessions against a real store file in a
 * temporary folder. Calls on the accounts object return tasks, which the tests wait for through
 * Done or ExpectCode before looking at the outcome. Some tests close the accounts and the store,
 * then read or alter the SQLite file directly or reopen it, to see what was really kept. The order
 * of the sign-in attempts matters, because failures are counted for each address.
 */
#include "platform/backend/embedded/EmbeddedAccounts.h"
#include "platform/backend/AuthErrors.h"
#include "platform/backend/embedded/EmbeddedStore.h"

#include <sodium.h>
#include <sqlite3.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

using namespace Platform;
using namespace std::chrono_literals;

namespace {
// Gives each test its own folder, store and accounts object, so no failure counts, sessions or
// outbox entries pass from one test to another.
class EmbeddedAccountsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        static int count = 0;
        // The process id keeps parallel runs apart, and the counter separates the tests within one
        // run.
        folder = std::filesystem::temp_directory_path() / ("quorvane-accounts-" + std::to_string(::getpid()) + "-" + std::to_string(count++));
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        file = (folder / "store.sqlite").string();
        store = EmbeddedStore::Open(file);
        accounts = std::make_unique<EmbeddedAccounts>(store);
    }
    void TearDown() override
    {
        // The accounts object was built on the store, so it goes first; the folder is removed once
        // both references are dropped.
        accounts.reset();
        store.reset();
        std::filesystem::remove_all(folder);
    }

    // Waits for the task and hands back the same reference. Callers that pass a temporary have to
    // copy the result, as `auto` does, because the temporary dies at the end of the statement. A
    // timeout is recorded but does not stop the test.
    template <class T>
    static const Task<T>& Done(const Task<T>& task)
    {
        EXPECT_TRUE(task.Wait(30s)) << "the watchdog ran out";
        return task;
    }

    // The assertion returns only from this helper, so the calling test goes on after a failure.
    void ExpectCode(const Task<AuthSession>& task, const char* code)
    {
        Done(task);
        ASSERT_TRUE(task.IsFaulted()) << "expected " << code;
        EXPECT_EQ(task.Error().code, code);
    }

    // Drops both objects so that a test can open the file itself or start again from what is on
    // disk.
    void Close()
    {
        accounts.reset();
        store.reset();
    }

    std::filesystem::path folder;
    std::string file;
    std::shared_ptr<EmbeddedStore> store;
    std::unique_ptr<EmbeddedAccounts> accounts;
};
}

TEST_F(EmbeddedAccountsTest, PasswordsAreKeptOnlyAsArgon2idHashesOfTheRequiredCost)
{
    auto created = Done(accounts->CreateAccount("Ada@Example.org", "correct horse", "Ada"));
    ASSERT_TRUE(created.IsCompletedSuccessfully()) << created.Error().message;
    EXPECT_EQ(created.Result().displayName, "Ada");
    Close();

    sqlite3* database = nullptr;
    ASSERT_EQ(sqlite3_open_v2(file.c_str(), &database, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(database, "SELECT passwordHash, email, emailKey FROM accounts", -1, &statement, nullptr);
    ASSERT_EQ(sqlite3_step(statement), SQLITE_ROW);
    // The text belongs to the statement and is gone after sqlite3_finalize, so it is copied into a
    // string.
    std::string hash = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
    // Argon2 gives its memory in KiB, so m=19456 means 19 MiB, with two passes over it.
    EXPECT_TRUE(hash.starts_with("$argon2id$v=19$m=19456,t=2,")) << hash;
    EXPECT_EQ(hash.find("correct horse"), std::string::npos);
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(statement, 1)), "Ada@Example.org");
    // The address is kept as typed, while the key is its lower-case form.
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(statement, 2)), "ada@example.org");
    sqlite3_finalize(statement);
    sqlite3_close(database);
}

TEST_F(EmbeddedAccountsTest, RepeatedFailuresAreRefusedEvenWithTheRightPassword)
{
    // Delays of a few milliseconds keep the test quick while the slowing stays switched on.
    accounts->SetLoginPolicy({ .slowAfter = 2, .refuseAfter = 4, .delayStep = 1ms, .maximumDelay = 5ms });
    ASSERT_TRUE(Done(accounts->CreateAccount("ada@example.org", "secret1", "Ada")).IsCompletedSuccessfully());

    // A success before the limit forgets the earlier failures.
    for (int i = 0; i < 3; ++i)
        ExpectCode(accounts->SignIn("ada@example.org", "wrong!"), AuthErrors::InvalidLoginCredentials);
    ASSERT_TRUE(Done(accounts->SignIn("ada@example.org", "secret1")).IsCompletedSuccessfully());

    // The upper-case spelling counts against the same account, which is why the correct password
    // in lower case is refused afterwards.
    for (int i = 0; i < 4; ++i)
        ExpectCode(accounts->SignIn("ADA@example.org", "wrong!"), AuthErrors::InvalidLoginCredentials);
    ExpectCode(accounts->SignIn("ada@example.org", "secret1"), AuthErrors::TooManyAttempts);

    // Unknown addresses are limited the same way, so the limit reveals nothing.
    for (int i = 0; i < 4; ++i)
        ExpectCode(accounts->SignIn("nobody@example.org", "wrong!"), AuthErrors::InvalidLoginCredentials);
    ExpectCode(accounts->SignIn("nobody@example.org", "wrong!"), AuthErrors::TooManyAttempts);
}

TEST_F(EmbeddedAccountsTest, PasswordResetsOfKnownAddressesGoToTheOutbox)
{
    ASSERT_TRUE(Done(accounts->CreateAccount("ada@example.org", "secret1", "Ada")).IsCompletedSuccessfully());
    ASSERT_TRUE(Done(accounts->SendPasswordReset("ADA@example.org")).IsCompletedSuccessfully());
    // An unknown address gets the same successful answer, and only the outbox shows that nothing
    // was queued for it.
    ASSERT_TRUE(Done(accounts->SendPasswordReset("nobody@example.org")).IsCompletedSuccessfully());
    auto outbox = Done(accounts->Outbox());
    ASSERT_TRUE(outbox.IsCompletedSuccessfully());
    ASSERT_EQ(outbox.Result().size(), 1u);
    EXPECT_EQ(outbox.Result()[0].kind, "PASSWORD_RESET");
    // The entry carries the address as the account has it, not the upper-case spelling of the
    // request.
    EXPECT_EQ(outbox.Result()[0].email, "ada@example.org");

    // Requests beyond the cap push the oldest out.
    for (std::size_t i = 0; i < EmbeddedAccounts::MaxOutboxEntries + 5; ++i)
        accounts->SendPasswordReset("ada@example.org");
    auto capped = Done(accounts->Outbox());
    ASSERT_TRUE(capped.IsCompletedSuccessfully());
    EXPECT_EQ(capped.Result().size(), EmbeddedAccounts::MaxOutboxEntries);
}

// A hash made with the settings of an older release is replaced by one of today's
// settings at the next sign-in, which the password then still passes.
TEST_F(EmbeddedAccountsTest, SigningInUpgradesAHashOfWeakerSettings)
{
    ASSERT_TRUE(Done(accounts->SignUp("ada@example.org", "secret1")).IsCompletedSuccessfully());
    Close();
    // Given a hash, writes it to the accounts table first; given nullptr, only reads. Either way
    // it returns the hash then stored, or an empty string if there is no account. The store has to
    // be closed before this runs.
    auto hashStored = [&](const char* replacement) {
        sqlite3* database = nullptr;
        EXPECT_EQ(sqlite3_open(file.c_str(), &database), SQLITE_OK);
        if (replacement) {
            sqlite3_stmt* update = nullptr;
            sqlite3_prepare_v2(database, "UPDATE accounts SET passwordHash = ?1", -1, &update, nullptr);
            sqlite3_bind_text(update, 1, replacement, -1, SQLITE_TRANSIENT);
            EXPECT_EQ(sqlite3_step(update), SQLITE_DONE);
            sqlite3_finalize(update);
        }
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v2(database, "SELECT passwordHash FROM accounts", -1, &statement, nullptr);
        std::string hash = sqlite3_step(statement) == SQLITE_ROW ? reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)) : "";
        sqlite3_finalize(statement);
        sqlite3_close(database);
        return hash;
    };
    // sodium_init returns 1 when the library is already set up, so only a negative value is a
    // failure.
    ASSERT_GE(sodium_init(), 0);
    char weak[crypto_pwhash_STRBYTES];
    // Makes a valid hash of the same password at libsodium's lowest cost: one pass over 8192
    // bytes. The 7 is the length of "secret1" without its terminator.
    ASSERT_EQ(crypto_pwhash_str_alg(weak, "secret1", 7, crypto_pwhash_OPSLIMIT_MIN, 8192, crypto_pwhash_ALG_ARGON2ID13), 0);
    hashStored(weak);

    store = EmbeddedStore::Open(file);
    accounts = std::make_unique<EmbeddedAccounts>(store);
    ASSERT_TRUE(Done(accounts->SignIn("ada@example.org", "secret1")).IsCompletedSuccessfully());
    Close();
    auto upgraded = hashStored(nullptr);
    EXPECT_NE(upgraded, weak);
    // Zero means that the hash already matches the given passes and memory; a weaker or malformed
    // one gives another value.
    EXPECT_EQ(crypto_pwhash_str_needs_rehash(upgraded.c_str(), EmbeddedAccounts::PasswordPasses, EmbeddedAccounts::PasswordMemoryBytes), 0) << upgraded;
    EXPECT_EQ(crypto_pwhash_str_verify(upgraded.c_str(), "secret1", 7), 0);
}

TEST_F(EmbeddedAccountsTest, SessionsSurviveAReopenAndEndWithSignOut)
{
    auto signedUp = Done(accounts->SignUp("ada@example.org", "secret1"));
    ASSERT_TRUE(signedUp.IsCompletedSuccessfully());
    auto session = signedUp.Result();
    // At six bits a character, 22 characters hold 132 bits, the first length to reach 128.
    EXPECT_GE(session.refreshToken.size(), 22u) << "at least 128 bits";
    Close();
    store = EmbeddedStore::Open(file);
    accounts = std::make_unique<EmbeddedAccounts>(store);

    // The token was issued before the store was closed, so accepting it shows that the session was
    // read back from the file.
    auto refreshed = Done(accounts->Refresh(session.refreshToken));
    ASSERT_TRUE(refreshed.IsCompletedSuccessfully()) << refreshed.Error().message;
    EXPECT_EQ(refreshed.Result().user.userId, session.user.userId);
    // Uses the session from before the refresh, which has to stay valid afterwards.
    auto renamed = Done(accounts->UpdateDisplayName(session, "Ada L."));
    ASSERT_TRUE(renamed.IsCompletedSuccessfully());
    auto looked = Done(accounts->Lookup(session));
    ASSERT_TRUE(looked.IsCompletedSuccessfully());
    EXPECT_EQ(looked.Result().displayName, "Ada L.");

    // The sign-out is not waited for; the refresh that follows has to see its effect all the same.
    accounts->SignOut(session);
    ExpectCode(accounts->Refresh(session.refreshToken), AuthErrors::InvalidRefreshToken);
    ExpectCode(accounts->Refresh("made-up"), AuthErrors::InvalidRefreshToken);
}

TEST_F(EmbeddedAccountsTest, AddressAndPasswordChecks)
{
    struct Case {
        const char* email;
        const char* problem;
    };
    // An empty problem means the address is accepted. "ada@example" fails because its domain has
    // no dot, and "ada@x..org" because a part between dots is empty.
    const Case cases[] = {
        { .email = "ada@example.org", .problem = "" },
        { .email = "a.b+tag@sub.example.org", .problem = "" },
        { .email = "ada@example", .problem = AuthErrors::InvalidEmail },
        { .email = "@example.org", .problem = AuthErrors::InvalidEmail },
        { .email = "ada example@x.org", .problem = AuthErrors::InvalidEmail },
        { .email = "ada@x..org", .problem = AuthErrors::InvalidEmail },
        { .email = "", .problem = AuthErrors::MissingEmail },
    };
    for (const auto& c : cases)
        EXPECT_EQ(EmbeddedAccounts::EmailProblem(c.email), c.problem) << c.email;
    EXPECT_EQ(EmbeddedAccounts::PasswordProblem("12345"), AuthErrors::WeakPassword);
    // Five such letters take ten bytes in UTF-8, so a check that counted bytes would let them pass
    // the minimum of six.
    EXPECT_EQ(EmbeddedAccounts::PasswordProblem("ééééé"), AuthErrors::WeakPassword) << "characters, not bytes";
    EXPECT_EQ(EmbeddedAccounts::PasswordProblem("123456"), "");
}
