/*
 * Tests the quorvane-admin command line tool from outside, by starting the real executable on a
 * store file of the test's own and checking its exit code, its output and what the store holds
 * afterwards. The fixture's Run starts the process and collects the results, and Get reads data
 * back through the tool itself. Some tests also open the same store in this process, to sign in or
 * to prepare accounts. Because a store held by one process is refused to another, they let go of
 * it before the next Run. Refused work is expected to exit with 1 and wrong usage with 2.
 */
#include "platform/backend/embedded/EmbeddedAccounts.h"
#include "platform/backend/embedded/EmbeddedStore.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <regex>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// POSIX leaves this declaration to the program. Run hands it to posix_spawn so that the tool
// inherits the test's environment.
extern char** environ;

using namespace std::chrono_literals;
using Platform::Json;

namespace {
// The exit code stays -1 when the tool could not be started or was ended by a signal, so it
// matches none of the codes the tests expect.
struct Outcome {
    int exitCode { -1 };
    std::string out;
    std::string err;
};

// Gives a test its own folder and store path, so that tests share no data. The store file is not
// created here: the first command of a test meets a path with nothing behind it.
class AdminToolTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A tool that exits before it reads its input must not kill the test with
        // SIGPIPE when the input is written.
        std::signal(SIGPIPE, SIG_IGN);
        // The process id keeps test programs running side by side apart, and the counter does the
        // same for the tests within one program. The folder is erased first because an earlier
        // process with the same id may have left one behind.
        static int count = 0;
        folder = std::filesystem::temp_directory_path() / ("quorvane-admin-" + std::to_string(::getpid()) + "-" + std::to_string(count++));
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        store = (folder / "store.sqlite").string();
    }
    void TearDown() override { std::filesystem::remove_all(folder); }

    // Reads the whole file, or gives an empty string when it cannot be opened.
    static std::string Slurp(const std::filesystem::path& path)
    {
        std::ifstream stream(path);
        return std::string((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
    }

    // Runs the tool on the test's store with `input` on standard input; a run that
    // does not end within the watchdog's time is killed and fails the test.
    Outcome Run(std::vector<std::string> arguments, const std::string& input = {}, bool withData = true)
    {
        // Both inserts go to the front, so the command line ends up as the executable, --data, the
        // store, then the test's own arguments.
        if (withData)
            arguments.insert(arguments.begin(), { "--data", store });
        arguments.insert(arguments.begin(), QUORVANE_ADMIN_EXECUTABLE);
        // These pointers lead into the strings of `arguments`, so they are collected after the
        // last insert, which could have moved the strings. posix_spawn needs the null at the end.
        std::vector<char*> argv;
        for (auto& argument : arguments)
            argv.push_back(argument.data());
        argv.push_back(nullptr);

        // Output goes to files rather than pipes, so the tool cannot block on a full pipe while
        // nobody is reading. They are truncated by each run, so an Outcome holds the text of its
        // own run alone.
        auto outFile = folder / "out.txt", errFile = folder / "err.txt";
        int stdinPipe[2];
        EXPECT_EQ(::pipe(stdinPipe), 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, stdinPipe[0], STDIN_FILENO);
        // The child must not keep a copy of the writing end, or it would never see the end of its
        // own standard input.
        posix_spawn_file_actions_addclose(&actions, stdinPipe[1]);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        pid_t child = 0;
        // The executable has to be given as a path, since posix_spawn does not search PATH. It
        // returns an error number directly and leaves errno out of it.
        int spawned = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(stdinPipe[0]);
        Outcome outcome;
        if (spawned != 0) {
            ADD_FAILURE() << "cannot start " << argv[0];
            ::close(stdinPipe[1]);
            return outcome;
        }
        (void)!::write(stdinPipe[1], input.data(), input.size());
        ::close(stdinPipe[1]);
        int status = 0;
        bool ended = false;
        // Polls 6000 times with 10 ms in between, so the watchdog gives the tool about a minute.
        // With WNOHANG, waitpid returns 0 while the child is still running and its process id once
        // it has ended.
        for (int i = 0; i < 6000 && !ended; ++i) {
            ended = ::waitpid(child, &status, WNOHANG) == child;
            if (!ended)
                std::this_thread::sleep_for(10ms);
        }
        if (!ended) {
            // After the kill the child is waited for once more, so that no zombie stays behind and
            // `status` is filled in; it then shows a signal, which becomes exit code -1.
            ADD_FAILURE() << "the tool did not end";
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
        }
        outcome.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        outcome.out = Slurp(outFile);
        outcome.err = Slurp(errFile);
        return outcome;
    }

    // Output that is not JSON gives a discarded value instead of an exception, so the caller's
    // comparison fails and the test goes on to its end.
    Json Get(const std::string& path)
    {
        auto outcome = Run({ "get", path });
        EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
        return Json::parse(outcome.out, nullptr, false);
    }

    std::filesystem::path folder;
    std::string store;
};
}

// Follows one record through the commands. The keys of an update are paths: it changes statusCode
// from 0 to 1 and adds livesA, while the name beside them stays. Reading a path that holds nothing
// is no error but gives null with exit code 0.
TEST_F(AdminToolTest, PutGetUpdateAndDelete)
{
    EXPECT_EQ(Run({ "put", "matches/m1", R"({"name":"North","statusCode":0})" }).exitCode, 0);
    EXPECT_EQ(Run({ "update", R"({"matches/m1/statusCode":1,"matches/m1/livesA":5})" }).exitCode, 0);
    EXPECT_EQ(Get("matches/m1"), Json::parse(R"({"livesA":5,"name":"North","statusCode":1})"));
    EXPECT_EQ(Run({ "delete", "matches/m1/name" }).exitCode, 0);
    EXPECT_EQ(Get("/"), Json::parse(R"({"matches":{"m1":{"livesA":5,"statusCode":1}}})"));
    EXPECT_EQ(Get("nothing"), Json(nullptr));
}

// The cases cover broken JSON, forbidden characters in a path, overlapping paths and an update
// that is no object. In the update with "zones/bad#" the first path is fine by itself, so finding
// the name still "Hill" shows that one bad path stops the whole update.
TEST_F(AdminToolTest, RefusedWritesExitWithOneAndWriteNothing)
{
    ASSERT_EQ(Run({ "put", "zones/z1", R"({"name":"Hill"})" }).exitCode, 0);
    struct Case {
        std::vector<std::string> arguments;
        const char* message;
    };
    const Case cases[] = {
        { .arguments = { "put", "zones/z1", "{broken" }, .message = "couldn't parse JSON" },
        { .arguments = { "put", "zones/z.1", "1" }, .message = "refused" },
        { .arguments = { "delete", "zones/z.1" }, .message = "quorvane-admin: the path \"zones/z.1\" is refused: " },
        { .arguments = { "update", R"({"zones/z1":1,"zones/z1/name":"x"})" }, .message = "overlap" },
        { .arguments = { "update", R"({"zones/z1/name":"x","zones/bad#":1})" }, .message = "refused" },
        { .arguments = { "update", "[1,2]" }, .message = "JSON object" },
    };
    // The store is read back after each case, so a write that slipped through is reported with the
    // case that caused it.
    for (const auto& c : cases) {
        auto outcome = Run(c.arguments);
        EXPECT_EQ(outcome.exitCode, 1) << c.arguments[1];
        EXPECT_NE(outcome.err.find(c.message), std::string::npos) << outcome.err;
        EXPECT_EQ(Get("zones"), Json::parse(R"({"z1":{"name":"Hill"}})"));
    }
}

// An empty path and a run of slashes also lead to the root, and they are refused even with
// --force, as the third case shows. Only the exact path "/" together with --force may replace or
// erase the store, which the last four checks do.
TEST_F(AdminToolTest, TheRootIsWrittenOrErasedOnlyWhenSpelledOutAndForced)
{
    ASSERT_EQ(Run({ "put", "zones/z1", R"({"name":"Hill"})" }).exitCode, 0);
    struct Case {
        std::vector<std::string> arguments;
        const char* message;
    };
    const Case cases[] = {
        { .arguments = { "put", "", "1" }, .message = "the path \"\" names the root; to replace the whole store, give the path / and --force. Nothing was written." },
        { .arguments = { "put", "//////", "1" }, .message = "the path \"//////\" names the root" },
        { .arguments = { "put", "//////", "1", "--force" }, .message = "the path \"//////\" names the root" },
        { .arguments = { "delete", "" }, .message = "to erase the whole store, give the path / and --force. Nothing was removed." },
        { .arguments = { "put", "/", "1" }, .message = "the path / is the whole store; add --force to replace it." },
        { .arguments = { "delete", "/" }, .message = "the path / is the whole store; add --force to erase it." },
    };
    for (const auto& c : cases) {
        auto outcome = Run(c.arguments);
        EXPECT_EQ(outcome.exitCode, 1) << c.arguments[1];
        EXPECT_NE(outcome.err.find(c.message), std::string::npos) << outcome.err;
        EXPECT_EQ(Get("zones"), Json::parse(R"({"z1":{"name":"Hill"}})"));
    }
    EXPECT_EQ(Run({ "put", "/", R"({"a":1})", "--force" }).exitCode, 0);
    EXPECT_EQ(Get("/"), Json::parse(R"({"a":1})"));
    EXPECT_EQ(Run({ "delete", "/", "--force" }).exitCode, 0);
    EXPECT_EQ(Get("/"), Json(nullptr));
}

// The byte positions count from 0. In "Bad\xffName" with its opening quote, the bad byte is at 4;
// {"name": is 8 bytes long, so its missing value is noticed at 8. For the nesting, the object is
// level 1 and the bracket at byte 5 is level 2, which puts the first one beyond 32 levels at byte
// 36.
TEST_F(AdminToolTest, HostileArgumentsAreRefusedWithShortClearMessages)
{
    struct Case {
        std::vector<std::string> arguments;
        const char* message;
    };
    const Case cases[] = {
        { .arguments = { "put", "zones/z1", "{\"name\":" }, .message = "Invalid data; couldn't parse JSON object, array, or value. at byte 8: " },
        { .arguments = { "put", "zones/z1", "\"Bad\xffName\"" }, .message = "at byte 4: syntax error while parsing value - invalid string: ill-formed UTF-8 byte." },
        { .arguments = { "put", "zones/z1", "{\"a\":[" + std::string(20000, '[') + std::string(20000, ']') + "],\"b\":1}" },
            .message = "at byte 36: the value is nested deeper than 32 levels." },
        { .arguments = { "update", "{\"zones/z1\":\"Bad\xffName\"}" }, .message = "ill-formed UTF-8 byte" },
        { .arguments = { "put", "zones/" + std::string(100000, 'x'), "1" }, .message = "is refused: The key is longer than 768 bytes." },
        { .arguments = { "add-account", "--email", "bad@example.org", "--name", "Bad\xffName" }, .message = "The display name is not valid UTF-8 text. Nothing was created." },
    };
    for (const auto& c : cases) {
        // The password line is there for add-account: with a usable password, the bad display name
        // is what the command has left to refuse.
        auto outcome = Run(c.arguments, "pass-word-1\n");
        EXPECT_EQ(outcome.exitCode, 1) << c.arguments[1].substr(0, 60);
        EXPECT_NE(outcome.err.find(c.message), std::string::npos) << outcome.err.substr(0, 500);
        // The longest argument has over 100000 bytes, so a message that repeated it whole would be
        // far over this limit.
        EXPECT_LT(outcome.err.size(), 600u) << "arguments are not echoed whole";
    }
    // Checked once after all the cases: neither data nor an account may have been left by any of
    // them.
    EXPECT_EQ(Get("/"), Json(nullptr));
    EXPECT_EQ(Run({ "list-accounts" }).out.find("bad@example.org"), std::string::npos);
}

TEST_F(AdminToolTest, AddAccountWritesTheAccountAndItsProfileWithoutShowingThePassword)
{
    // Taken in whole seconds before the first account is made, so a joinDate from the same second
    // still passes the comparison below.
    auto before = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    auto admin = Run({ "add-account", "--email", "ada@example.org", "--name", "Ada", "--admin" }, "pass-word-1\n");
    ASSERT_EQ(admin.exitCode, 0) << admin.err;
    auto player = Run({ "add-account", "--email", "bob@example.org", "--name", "Bob" }, "pass-word-2\n");
    ASSERT_EQ(player.exitCode, 0) << player.err;
    // Looks for the part that both passwords share, in both output streams of both runs.
    for (const auto* outcome : { &admin, &player }) {
        EXPECT_EQ(outcome->out.find("pass-word"), std::string::npos);
        EXPECT_EQ(outcome->err.find("pass-word"), std::string::npos);
    }

    auto listed = Run({ "list-accounts" });
    ASSERT_EQ(listed.exitCode, 0);
    auto users = Get("users");
    ASSERT_TRUE(users.is_object());
    ASSERT_EQ(users.size(), 2u);
    int admins = 0;
    // The keys are generated, so the order of the two profiles is not known. The loop therefore
    // counts the administrators and ties the type 1 to the name "Ada" instead of relying on
    // positions.
    for (auto it = users.begin(); it != users.end(); ++it) {
        EXPECT_EQ(it.key().size(), 28u);
        EXPECT_NE(listed.out.find(it.key()), std::string::npos) << listed.out;
        const auto& profile = it.value();
        EXPECT_GE(profile["joinDate"].get<std::int64_t>(), before);
        EXPECT_EQ(profile["wins"], 0);
        admins += profile["type"].get<int>() == 1;
        EXPECT_EQ(profile["type"].get<int>() == 1, profile["name"] == "Ada");
    }
    EXPECT_EQ(admins, 1);
    EXPECT_NE(listed.out.find("ada@example.org\tAda\tadmin"), std::string::npos) << listed.out;
    EXPECT_NE(listed.out.find("bob@example.org\tBob\tuser"), std::string::npos) << listed.out;

    // The tool's account signs in like any other.
    {
        // The block closes the store before the next Run, which would otherwise be told that it is
        // in use. Signing in with "ADA" in capitals also shows that the case of an e-mail address
        // does not matter.
        auto opened = Platform::EmbeddedStore::Open(store);
        Platform::EmbeddedAccounts accounts(opened);
        auto signIn = accounts.SignIn("ADA@example.org", "pass-word-1");
        ASSERT_TRUE(signIn.Wait(30s));
        EXPECT_TRUE(signIn.IsCompletedSuccessfully()) << signIn.Error().message;
    }

    // Differs from the first address in case alone and must still count as the same one.
    auto duplicate = Run({ "add-account", "--email", "Ada@Example.org", "--name", "Again" }, "pass-word-3\n");
    EXPECT_EQ(duplicate.exitCode, 1);
    EXPECT_NE(duplicate.err.find("already in use"), std::string::npos) << duplicate.err;
}

// The service gets no password on standard input; the tool makes one and prints it. The test picks
// it out of the output and signs in with it, which shows that the printed text is the password
// that was stored.
TEST_F(AdminToolTest, AddServiceMakesAnAdministratorThatSignsInWithThePrintedPassword)
{
    auto made = Run({ "add-service", "--name", "captures" });
    ASSERT_EQ(made.exitCode, 0) << made.err;
    // The match refers to positions inside made.out, so `made` has to stay unchanged for as long
    // as password[1] is used.
    std::smatch password;
    ASSERT_TRUE(std::regex_search(made.out, password, std::regex("password: (\\S{32})\n"))) << made.out;
    EXPECT_NE(made.out.find("e-mail:   captures@service.quorvane.local"), std::string::npos) << made.out;
    auto users = Get("users");
    ASSERT_EQ(users.size(), 1u);
    EXPECT_EQ(users.begin().value()["type"], 1);
    EXPECT_EQ(users.begin().value()["name"], "captures");
    {
        auto opened = Platform::EmbeddedStore::Open(store);
        Platform::EmbeddedAccounts accounts(opened);
        auto signIn = accounts.SignIn("captures@service.quorvane.local", password[1]);
        ASSERT_TRUE(signIn.Wait(30s));
        EXPECT_TRUE(signIn.IsCompletedSuccessfully()) << signIn.Error().message;
    }
    // An empty name, a capital letter, a leading dash and an @ are each turned down as wrong
    // usage, with 2 rather than 1.
    for (const char* name : { "", "Captures", "-x", "a@b" })
        EXPECT_EQ(Run({ "add-service", "--name", name }).exitCode, 2) << name;
}

// Separates the two kinds of failure: a password or address that is not acceptable exits with 1, a
// missing option or option value with 2. The empty input stands for a standard input that ends
// before any password line.
TEST_F(AdminToolTest, AddAccountRefusesBadInput)
{
    struct Case {
        std::vector<std::string> arguments;
        std::string input;
        int exitCode;
    };
    const Case cases[] = {
        { .arguments = { "add-account", "--email", "ada@example.org", "--name", "Ada" }, .input = "short\n", .exitCode = 1 },
        { .arguments = { "add-account", "--email", "ada@example.org", "--name", "Ada" }, .input = "", .exitCode = 1 },
        { .arguments = { "add-account", "--email", "not-an-address", "--name", "Ada" }, .input = "secret12\n", .exitCode = 1 },
        { .arguments = { "add-account", "--name", "Ada" }, .input = "secret12\n", .exitCode = 2 },
        { .arguments = { "add-account", "--email" }, .input = "secret12\n", .exitCode = 2 },
    };
    for (const auto& c : cases) {
        auto outcome = Run(c.arguments, c.input);
        EXPECT_EQ(outcome.exitCode, c.exitCode) << outcome.err;
        EXPECT_FALSE(outcome.err.empty());
    }
    // No profile may remain, not even from the cases whose address and name were fine and only the
    // password was not.
    EXPECT_EQ(Get("users"), Json(nullptr));
}

// Covers both ways to become an administrator: Ada has a profile, which must be changed in place,
// and the newcomer has none, so one must be made from the account.
TEST_F(AdminToolTest, GrantAdminMakesOrUpdatesTheProfile)
{
    ASSERT_EQ(Run({ "add-account", "--email", "ada@example.org", "--name", "Ada" }, "secret12\n").exitCode, 0);
    std::string signedUp;
    {
        // An account made by signing up has no profile yet.
        auto opened = Platform::EmbeddedStore::Open(store);
        Platform::EmbeddedAccounts accounts(opened);
        auto created = accounts.CreateAccount("new@example.org", "secret12", "Newcomer");
        ASSERT_TRUE(created.Wait(30s));
        ASSERT_TRUE(created.IsCompletedSuccessfully()) << created.Error().message;
        signedUp = created.Result().userId;
    }
    auto users = Get("users");
    // Only Ada's profile is there, although two accounts exist, so the first key is hers.
    ASSERT_EQ(users.size(), 1u);
    std::string ada = users.begin().key();
    // Gives the profile a value that a freshly written one would not have; it would be lost if
    // granting replaced the profile.
    ASSERT_EQ(Run({ "put", "users/" + ada + "/wins", "3" }).exitCode, 0);

    for (const char* email : { "ADA@example.org", "new@example.org" }) {
        auto granted = Run({ "grant-admin", "--email", email });
        EXPECT_EQ(granted.exitCode, 0) << granted.err;
        EXPECT_NE(granted.out.find("Granted administrator access"), std::string::npos) << granted.out;
    }
    auto updated = Get("users/" + ada);
    EXPECT_EQ(updated["type"], 1);
    EXPECT_EQ(updated["wins"], 3) << "the rest of the profile is kept";
    EXPECT_EQ(updated["name"], "Ada");
    auto made = Get("users/" + signedUp);
    EXPECT_EQ(made["type"], 1);
    EXPECT_EQ(made["name"], "Newcomer");
    EXPECT_GT(made["joinDate"].get<std::int64_t>(), 0);
    EXPECT_NE(Run({ "list-accounts" }).out.find("new@example.org\tNewcomer\tadmin"), std::string::npos);
}

// Both passwords contain "secret", so one search of the output finds either of them. Afterwards
// the new password must work and the old one must fail, which rules out that both are accepted.
TEST_F(AdminToolTest, SetPasswordChangesItWithoutShowingIt)
{
    ASSERT_EQ(Run({ "add-account", "--email", "ada@example.org", "--name", "Ada" }, "old-secret\n").exitCode, 0);
    auto changed = Run({ "set-password", "--email", "Ada@example.org" }, "new-secret\n");
    ASSERT_EQ(changed.exitCode, 0) << changed.err;
    for (const auto& text : { changed.out, changed.err })
        EXPECT_EQ(text.find("secret"), std::string::npos) << text;

    // The store may stay open until the end here, because no further Run follows.
    auto opened = Platform::EmbeddedStore::Open(store);
    Platform::EmbeddedAccounts accounts(opened);
    auto withNew = accounts.SignIn("ada@example.org", "new-secret");
    ASSERT_TRUE(withNew.Wait(30s));
    EXPECT_TRUE(withNew.IsCompletedSuccessfully()) << withNew.Error().message;
    auto withOld = accounts.SignIn("ada@example.org", "old-secret");
    ASSERT_TRUE(withOld.Wait(30s));
    EXPECT_TRUE(withOld.IsFaulted());
}

// Unknown accounts and a password that is too short exit with 1, missing or misplaced arguments
// with 2. The last case gives the address without --email, which must not be accepted as a
// shorthand.
TEST_F(AdminToolTest, GrantAdminAndSetPasswordRefuseWhatTheyCannotDo)
{
    ASSERT_EQ(Run({ "add-account", "--email", "ada@example.org", "--name", "Ada" }, "secret12\n").exitCode, 0);
    struct Case {
        std::vector<std::string> arguments;
        std::string input {};
        int exitCode;
        const char* message;
    };
    const Case cases[] = {
        { .arguments = { "grant-admin", "--email", "ghost@example.org" }, .exitCode = 1, .message = "no account with the e-mail ghost@example.org" },
        { .arguments = { "set-password", "--email", "ghost@example.org" }, .input = "secret34\n", .exitCode = 1, .message = "no account" },
        { .arguments = { "set-password", "--email", "ada@example.org" }, .input = "short\n", .exitCode = 1, .message = "standard input" },
        { .arguments = { "grant-admin" }, .exitCode = 2, .message = "needs --email" },
        { .arguments = { "set-password", "ada@example.org" }, .input = "secret34\n", .exitCode = 2, .message = "only --email" },
    };
    for (const auto& c : cases) {
        auto outcome = Run(c.arguments, c.input);
        EXPECT_EQ(outcome.exitCode, c.exitCode) << c.arguments[0] << ": " << outcome.err;
        EXPECT_NE(outcome.err.find(c.message), std::string::npos) << outcome.err;
    }
    // Ada's account is still an ordinary one after all the refusals.
    EXPECT_EQ(Get("users").begin().value()["type"], 0);
}

// Asking for a reset finishes for a known and an unknown address alike; the difference shows only
// in the outbox, which lists Ada and has no trace of the other.
TEST_F(AdminToolTest, OutboxShowsPasswordResetRequests)
{
    ASSERT_EQ(Run({ "add-account", "--email", "ada@example.org", "--name", "Ada" }, "secret12\n").exitCode, 0);
    {
        auto opened = Platform::EmbeddedStore::Open(store);
        Platform::EmbeddedAccounts accounts(opened);
        ASSERT_TRUE(accounts.SendPasswordReset("ada@example.org").Wait(30s));
        ASSERT_TRUE(accounts.SendPasswordReset("ghost@example.org").Wait(30s));
    }
    auto outbox = Run({ "outbox" });
    EXPECT_EQ(outbox.exitCode, 0);
    EXPECT_NE(outbox.out.find("PASSWORD_RESET\tada@example.org"), std::string::npos) << outbox.out;
    EXPECT_EQ(outbox.out.find("ghost"), std::string::npos);
}

// Waiting for WhenOpen makes sure that this process holds the store before the tool tries it.
// `held` must live past the Run, or the tool would find the store free.
TEST_F(AdminToolTest, AStoreHeldByAnotherProgramIsReportedByName)
{
    auto held = Platform::EmbeddedStore::Open(store);
    ASSERT_TRUE(held->WhenOpen().Wait(20s));
    auto outcome = Run({ "get", "/" });
    EXPECT_EQ(outcome.exitCode, 1);
    EXPECT_NE(outcome.err.find(store), std::string::npos) << outcome.err;
    EXPECT_NE(outcome.err.find("in use by another process"), std::string::npos) << outcome.err;
}

// Help and version are asked for without --data, so they have to work with no store named. Wrong
// usage is then tried with --data in front, so that a missing store is not what causes the 2.
TEST_F(AdminToolTest, HelpAndUsageErrors)
{
    for (const char* command : { "get", "put", "update", "delete", "add-account", "grant-admin", "set-password", "list-accounts", "outbox" }) {
        auto outcome = Run({ command, "--help" }, {}, false);
        EXPECT_EQ(outcome.exitCode, 0) << command;
        EXPECT_NE(outcome.out.find(std::string("quorvane-admin [--data FILE] ") + command), std::string::npos) << outcome.out;
    }
    auto help = Run({ "--help" }, {}, false);
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_NE(help.out.find("Exit codes: 0 done, 1 "), std::string::npos) << help.out;
    EXPECT_NE(Run({ "help", "put" }, {}, false).out.find("quorvane-admin [--data FILE] put PATH JSON"), std::string::npos);
    // rfind with position 0 can match at the start alone, so this checks that the output begins
    // with the tool's name.
    EXPECT_EQ(Run({ "--version" }, {}, false).out.rfind("quorvane-admin ", 0), 0u);
    // The option is also accepted behind the command and in its --data=FILE form.
    EXPECT_EQ(Run({ "get", "a", "--data=" + store }, {}, false).exitCode, 0);
    struct Case {
        std::vector<std::string> arguments;
        int exitCode;
    };
    const Case cases[] = {
        { .arguments = {}, .exitCode = 2 },
        { .arguments = { "frobnicate" }, .exitCode = 2 },
        { .arguments = { "get" }, .exitCode = 2 },
        { .arguments = { "put", "a" }, .exitCode = 2 },
        { .arguments = { "get", "a", "--verbose" }, .exitCode = 2 },
        { .arguments = { "get", "a", "b" }, .exitCode = 2 },
        { .arguments = { "get", "--data" }, .exitCode = 2 },
        // A value that is a command's name stays a value.
        { .arguments = { "put", "a", "get" }, .exitCode = 1 },
    };
    // The first case has no arguments at all, so the message must not read element 0 there. In the
    // last case "get" is taken as the value to store; it is not JSON, which gives 1 and not the 2
    // of a usage error.
    for (const auto& c : cases)
        EXPECT_EQ(Run(c.arguments).exitCode, c.exitCode) << (c.arguments.empty() ? "(nothing)" : c.arguments[0]);
}
