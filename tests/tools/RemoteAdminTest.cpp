/*
 * Runs the built quorvane-admin program as a child process against a live server and checks its
 * exit codes, its printed text and the data it leaves behind. One server serves the whole suite,
 * so what a test writes is still there for the later ones; the tests therefore keep to accounts
 * and paths of their own. Commands go through Run, which feeds the passwords in as standard input
 * and hands back the exit code with both output streams. Get builds on Run to read a node back as
 * JSON.
 */
#include "backend/ServerProcess.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <fstream>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace {
using Json = nlohmann::json;

// What one run of the tool left behind. The exit code stays -1 when the process could not be
// started or was ended by a signal, so it cannot be mistaken for one of the tool's own codes 0, 1
// and 2.
struct Outcome {
    int exitCode { -1 };
    std::string out;
    std::string err;
};

// quorvane-admin against a real server started once for the suite.
class RemoteAdminTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        std::string problem;
        // The suite takes ownership through the raw static pointer, and TearDownTestSuite deletes
        // it. A null result leaves the reason in problem.
        server = BackendTesting::ServerProcess::Start(QUORVANE_SERVER_EXECUTABLE, problem).release();
        ASSERT_TRUE(server) << problem;
    }
    static void TearDownTestSuite()
    {
        delete server;
        server = nullptr;
    }

    void SetUp() override
    {
        // Without a server each test stops here, before Run would dereference the null pointer.
        ASSERT_TRUE(server);
        // The process id keeps test programs that run at the same time apart. Tests of one process
        // reuse the name, which works because TearDown removes the folder after each of them.
        folder = std::filesystem::temp_directory_path() / ("quorvane-remote-admin-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
    }
    void TearDown() override { std::filesystem::remove_all(folder); }

    static std::string Slurp(const std::filesystem::path& path)
    {
        // A file that cannot be opened reads as an empty string.
        std::ifstream stream(path);
        return std::string((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
    }

    // Runs the tool as the server's administrator (its password first on standard
    // input, then `input`); a run that outlives the watchdog is killed and fails.
    Outcome Run(std::vector<std::string> command, const std::string& input = {}, std::string email = {}, std::string password = {})
    {
        // This --email stands before the command and names the administrator who signs in; an
        // --email inside command belongs to the account the command acts on. An empty email or
        // password means the server's own administrator.
        std::vector<std::string> arguments { QUORVANE_ADMIN_EXECUTABLE, "--server", server->BaseUrl(), "--email",
            email.empty() ? server->AdministratorEmail() : email };
        arguments.insert(arguments.end(), command.begin(), command.end());
        // posix_spawn wants mutable pointers ended by a null. They point into the strings of
        // arguments, so that vector must not change before the child is started.
        std::vector<char*> argv;
        for (auto& argument : arguments)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        auto in = folder / "in.txt", out = folder / "out.txt", err = folder / "err.txt";
        // The temporary stream closes at the end of this statement, so the file is complete before
        // the child opens it. With the input "secret1\n" it holds two lines: the administrator's
        // password, then secret1.
        std::ofstream(in) << (password.empty() ? server->AdministratorPassword() : password) << "\n"
                          << input;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // Standard input is a file and not a terminal, so the tool writes no password prompt into
        // the captured error text.
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, in.c_str(), O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        pid_t child = 0;
        int spawned = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        Outcome outcome;
        if (spawned != 0) {
            ADD_FAILURE() << "cannot start " << argv[0];
            return outcome;
        }
        int status = 0;
        bool ended = false;
        // 6000 polls with a pause of 10 ms make a watchdog of about 60 seconds. WNOHANG keeps a
        // hung tool from blocking the test program for good.
        for (int i = 0; i < 6000 && !ended; ++i) {
            ended = ::waitpid(child, &status, WNOHANG) == child;
            if (!ended)
                ::usleep(10'000);
        }
        if (!ended) {
            ADD_FAILURE() << "the tool did not end";
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
        }
        outcome.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        outcome.out = Slurp(out);
        outcome.err = Slurp(err);
        return outcome;
    }

    // Reads a node through the tool itself. Output that is not JSON gives a discarded value
    // instead of a thrown parse error.
    Json Get(const std::string& path)
    {
        auto outcome = Run({ "get", path });
        EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
        return Json::parse(outcome.out, nullptr, false);
    }

    static inline BackendTesting::ServerProcess* server { nullptr };
    std::filesystem::path folder;
};

TEST_F(RemoteAdminTest, TheTreeCommandsWorkThroughARunningServer)
{
    EXPECT_EQ(Run({ "put", "matches/m1", R"({"name":"North","statusCode":0})" }).exitCode, 0);
    // One call changes a field and adds a child below the same match. The name written by put must
    // survive, which shows that update touches only the paths it is given.
    EXPECT_EQ(Run({ "update", R"({"matches/m1/statusCode":1,"matches/m1/zones/z1":{"name":"Hill"}})" }).exitCode, 0);
    EXPECT_EQ(Get("matches/m1"), Json::parse(R"({"name":"North","statusCode":1,"zones":{"z1":{"name":"Hill"}}})"));
    EXPECT_EQ(Run({ "delete", "matches/m1" }).exitCode, 0);
    // With its only match removed, the parent node is gone too, and a missing node prints as null.
    EXPECT_EQ(Get("matches"), Json(nullptr));
    // The paths a and a/b overlap: a cannot be the number 1 and also hold a child b, so the whole
    // update is refused.
    auto refused = Run({ "update", R"({"a":1,"a/b":2})" });
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_NE(refused.err.find("Nothing was written."), std::string::npos) << refused.err;
}

TEST_F(RemoteAdminTest, AddAccountSignsTheAccountUpAndWritesItsProfile)
{
    auto created = Run({ "add-account", "--email", "player@example.org", "--name", "Kim" }, "secret1\n");
    ASSERT_EQ(created.exitCode, 0) << created.err;
    // The id follows the 8 characters of "account " in the output and is 28 characters long.
    auto id = created.out.substr(created.out.find("account ") + 8, 28);
    auto profile = Get("users/" + id);
    EXPECT_EQ(profile["name"], "Kim");
    EXPECT_EQ(profile["type"], 0);
    EXPECT_EQ(created.out.find("secret1"), std::string::npos);

    // The new account signs in, but it is no administrator.
    auto player = Run({ "get", "/" }, {}, "player@example.org", "secret1");
    EXPECT_EQ(player.exitCode, 1);
    EXPECT_NE(player.err.find("is not an administrator"), std::string::npos) << player.err;
}

TEST_F(RemoteAdminTest, GrantAdminLetsAnAccountInAndMakesAMissingProfile)
{
    auto IdOf = [](const Outcome& created) { return created.out.substr(created.out.find("account ") + 8, 28); };
    auto kept = Run({ "add-account", "--email", "kept@example.org", "--name", "Kept" }, "kept-secret\n");
    auto bare = Run({ "add-account", "--email", "bare@example.org", "--name", "Bare" }, "bare-secret\n");
    ASSERT_EQ(kept.exitCode, 0) << kept.err;
    ASSERT_EQ(bare.exitCode, 0) << bare.err;
    // One profile gains a field and the other is removed, which covers both ways of granting:
    // changing an existing profile and making a new one.
    ASSERT_EQ(Run({ "put", "users/" + IdOf(kept) + "/wins", "7" }).exitCode, 0);
    ASSERT_EQ(Run({ "delete", "users/" + IdOf(bare) }).exitCode, 0);

    // The first address was signed up in lower case, so this also checks that an account is found
    // whatever the case of its e-mail.
    for (const char* email : { "KEPT@example.org", "bare@example.org" }) {
        auto granted = Run({ "grant-admin", "--email", email });
        EXPECT_EQ(granted.exitCode, 0) << granted.err;
        EXPECT_NE(granted.out.find("Granted administrator access"), std::string::npos) << granted.out;
    }
    auto keptProfile = Get("users/" + IdOf(kept));
    EXPECT_EQ(keptProfile["type"], 1);
    EXPECT_EQ(keptProfile["wins"], 7) << "an existing profile keeps its other fields";
    auto bareProfile = Get("users/" + IdOf(bare));
    EXPECT_EQ(bareProfile["type"], 1);
    EXPECT_EQ(bareProfile["name"], "Bare") << "a new profile takes the account's display name";
    EXPECT_TRUE(bareProfile["joinDate"].is_number());
    EXPECT_EQ(Run({ "get", "/users" }, {}, "bare@example.org", "bare-secret").exitCode, 0) << "the account is an administrator now";

    auto unknown = Run({ "grant-admin", "--email", "nobody@example.org" });
    EXPECT_EQ(unknown.exitCode, 1);
    EXPECT_NE(unknown.err.find("there is no account with the e-mail nobody@example.org."), std::string::npos) << unknown.err;
}

TEST_F(RemoteAdminTest, SetPasswordGivesANewPasswordAndOnlyAnAdministratorMay)
{
    ASSERT_EQ(Run({ "add-account", "--email", "renew@example.org", "--name", "Renew" }, "old-secret\n").exitCode, 0);
    // "short" has 5 characters, one fewer than the minimum of 6.
    auto weak = Run({ "set-password", "--email", "renew@example.org" }, "short\n");
    EXPECT_EQ(weak.exitCode, 1);
    EXPECT_NE(weak.err.find("Password should be at least 6 characters"), std::string::npos) << weak.err;

    auto changed = Run({ "set-password", "--email", "renew@example.org" }, "new-secret\n");
    ASSERT_EQ(changed.exitCode, 0) << changed.err;
    EXPECT_NE(changed.out.find("its sessions have ended"), std::string::npos) << changed.out;
    EXPECT_EQ(changed.out.find("new-secret"), std::string::npos);
    // The old password must fail at sign-in. The new one gets past it and is stopped only by the
    // administrator check, which proves that the sign-in worked.
    auto old = Run({ "get", "/" }, {}, "renew@example.org", "old-secret");
    EXPECT_NE(old.err.find("The supplied auth credential is incorrect"), std::string::npos) << old.err;
    auto renewed = Run({ "get", "/" }, {}, "renew@example.org", "new-secret");
    EXPECT_NE(renewed.err.find("is not an administrator"), std::string::npos) << "signed in with the new password: " << renewed.err;

    // A player cannot take the administrator's account over.
    auto taken = Run({ "set-password", "--email", server->AdministratorEmail() }, "taken-over\n", "renew@example.org", "new-secret");
    EXPECT_EQ(taken.exitCode, 1);
    EXPECT_EQ(Run({ "get", "/matches" }).exitCode, 0) << "the administrator's password still works";
}

TEST_F(RemoteAdminTest, RefusalsSayWhatToDo)
{
    // An empty password makes Run use the administrator's real one, so only the first case signs
    // in with a wrong one.
    struct Case {
        std::vector<std::string> command;
        std::string password;
        int exitCode;
        const char* message;
    };
    const Case cases[] = {
        { { "get", "/" }, "wrong-password", 1, "The supplied auth credential is incorrect, malformed or has expired." },
        { { "outbox" }, {}, 1, "use --data" },
        { { "add-account", "--email", "x@example.org", "--name", "X" }, {}, 1, "Password should be at least 6 characters" },
        { { "get" }, {}, 2, "get was given 0 argument(s)." },
        { { "set-password" }, {}, 2, "set-password needs --email after the command." },
    };
    for (const auto& entry : cases) {
        // Each run offers "short" as its second line of input. The add-account case reads it and
        // refuses it, while the two cases with exit code 2 fail on their arguments before a
        // password is read.
        auto outcome = Run(entry.command, "short\n", {}, entry.password);
        EXPECT_EQ(outcome.exitCode, entry.exitCode) << entry.command[0] << ": " << outcome.err;
        EXPECT_NE(outcome.err.find(entry.message), std::string::npos) << outcome.err;
        EXPECT_EQ(outcome.err.find(server->AdministratorPassword()), std::string::npos) << "no password is ever printed";
    }
}

}
