// The quorvane-server executable: its command line, its exit codes, a stop on
// SIGTERM, and kill -9 losing no acknowledged write.
#include "ServerTestSupport.h"
#include "support/RealtimeTestClient.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <netinet/in.h>
#include <poll.h>
#include <regex>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {
using namespace ServerTesting;
using nlohmann::json;

// The executable run with arguments, its standard output and error read through
// one pipe.
class ServerProcess {
public:
    // With a file limit the process may open only that many descriptors.
    explicit ServerProcess(std::vector<std::string> arguments, rlim_t fileLimit = 0)
    {
        // O_CLOEXEC closes both original pipe ends in the child when the executable starts. The
        // copies that dup2 makes as descriptors 1 and 2 do not inherit that flag, so the server's
        // output and error still reach the pipe.
        int pipeEnds[2];
        EXPECT_EQ(::pipe2(pipeEnds, O_CLOEXEC), 0);
        _pid = ::fork();
        if (_pid == 0) {
            // Set in the child after the fork, so the test's own process keeps its limit. Soft and
            // hard limit are the same, which keeps an unprivileged server from raising it again.
            if (fileLimit > 0) {
                rlimit limit { fileLimit, fileLimit };
                ::setrlimit(RLIMIT_NOFILE, &limit);
            }
            ::dup2(pipeEnds[1], 1);
            ::dup2(pipeEnds[1], 2);
            // argv[0] is the program's own path by convention. The pointers refer to the child's
            // copy of the arguments, which lives until execv replaces the process.
            std::vector<char*> argv { const_cast<char*>(QUORVANE_SERVER_EXECUTABLE) };
            for (auto& argument : arguments)
                argv.push_back(argument.data());
            // execv needs a null pointer at the end of the list and returns only when it fails.
            // _exit then ends the child with 127 without running the exit handlers or flushing the
            // buffers it inherited from the test.
            argv.push_back(nullptr);
            ::execv(QUORVANE_SERVER_EXECUTABLE, argv.data());
            ::_exit(127);
        }
        ::close(pipeEnds[1]);
        // The parent has closed its write end before this; while it stayed open, read would not
        // report the end of the output after the server exits.
        _output = pipeEnds[0];
    }
    // Kills and reaps a server that a failed assertion left running, so no process outlives its
    // test. Once Exit has reaped it the pid may belong to another process, which is why _exited
    // prevents the signal.
    ~ServerProcess()
    {
        if (_pid > 0 && !_exited) {
            ::kill(_pid, SIGKILL);
            ::waitpid(_pid, nullptr, 0);
        }
        ::close(_output);
    }

    // Reads output until `pattern` matches it (the first group is returned), the
    // output ends or the watchdog ends; an empty pattern reads to the end.
    std::string WaitFor(const std::string& pattern, std::chrono::seconds watchdog = std::chrono::seconds(30))
    {
        auto deadline = std::chrono::steady_clock::now() + watchdog;
        // "(?!)" can match nowhere, so an empty pattern keeps reading until the output ends or the
        // time is up.
        std::regex expression(pattern.empty() ? "(?!)" : pattern);
        for (;;) {
            std::smatch match;
            // Searches the whole text gathered so far before reading more. A pattern that arrived
            // during an earlier call is found at once, and one split over two reads is found when
            // its second part is appended.
            if (std::regex_search(_text, match, expression))
                return match.size() > 1 ? match[1].str() : match[0].str();
            // Worked out anew on each pass, so steady output cannot stretch the wait beyond the
            // watchdog.
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
            pollfd wait { _output, POLLIN, 0 };
            if (left <= 0 || ::poll(&wait, 1, static_cast<int>(left)) <= 0)
                return {};
            char chunk[4096];
            auto got = ::read(_output, chunk, sizeof chunk);
            // Zero means that the write ends are closed and the pipe is empty. Running out of time
            // and reaching the end both return an empty text; what was read stays available
            // through Text().
            if (got <= 0)
                return {};
            _text.append(chunk, static_cast<std::size_t>(got));
        }
    }
    // The exit code, or -1 when it did not exit within the watchdog.
    int Exit(std::chrono::seconds watchdog = std::chrono::seconds(30))
    {
        // Asks every 20 ms without blocking, so a server that hangs gives -1 instead of stopping
        // the test run. A death by signal is reported the way shells do it: 128 plus the signal,
        // so SIGKILL (9) gives 137. The pipe is not read here; a later WaitFor collects what is
        // left.
        auto deadline = std::chrono::steady_clock::now() + watchdog;
        while (std::chrono::steady_clock::now() < deadline) {
            int status = 0;
            if (::waitpid(_pid, &status, WNOHANG) == _pid) {
                // waitpid has reaped the process, so the destructor must neither signal nor wait
                // for this pid again.
                _exited = true;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return -1;
    }
    void Signal(int signal) { ::kill(_pid, signal); }
    const std::string& Text() const { return _text; }

private:
    pid_t _pid { -1 };
    int _output { -1 };
    bool _exited { false };
    std::string _text;
};

// What a server without a terminal kept of its first administrator.
std::string KeptPassword(const std::filesystem::path& dataFolder)
{
    // A file that is missing or has no password line gives an empty text, which callers check
    // before signing in. The capture is the run of non-blank characters after "password:" and its
    // spaces.
    std::ifstream file(dataFolder / "first-administrator.txt");
    std::string kept((std::istreambuf_iterator<char>(file)), {});
    std::smatch found;
    return std::regex_search(kept, found, std::regex("password: +(\\S+)")) ? found[1].str() : std::string();
}

TEST(ServerProcessTest, TheCommandLineAnswersWithClearExitCodes)
{
    TemporaryFolder folder;
    struct Case {
        std::vector<std::string> arguments;
        int exitCode;
        const char* printed;
    };
    // 2 stands for a command line that cannot be accepted, including plain HTTP on an address that
    // is not loopback; 1 stands for a valid command line whose certificate files cannot be used.
    const Case cases[] = {
        { { "--help" }, 0, "Usage: quorvane-server --data DIR" },
        { {}, 2, "--data DIR is required" },
        { { "--data", folder.Path().string(), "--bogus" }, 2, "not expected: --bogus" },
        { { "--data", folder.Path().string(), "--listen", "nowhere" }, 2, "--listen takes ADDR:PORT" },
        { { "--data", folder.Path().string(), "--listen", "0.0.0.0:0" }, 2, "plain HTTP is served on loopback addresses only" },
        { { "--data", folder.Path().string(), "--tls-cert", "/nonexistent.pem", "--tls-key", "/nonexistent.key" }, 1, "cannot be used" },
    };
    for (const auto& c : cases) {
        ServerProcess process(c.arguments);
        EXPECT_EQ(process.Exit(), c.exitCode) << process.Text();
        // The pipe keeps its contents after the process has ended, so reading to the end here
        // makes Text() complete before it is searched.
        process.WaitFor({});
        EXPECT_NE(process.Text().find(c.printed), std::string::npos) << process.Text();
    }
}

TEST(ServerProcessTest, KillingTheServerLosesNoAcknowledgedWriteAndSigtermStopsIt)
{
    TemporaryFolder folder;
    auto data = (folder.Path() / "data").string();
    std::string token;
    constexpr int writes = 200;
    {
        ServerProcess server({ "--data", data, "--listen", "127.0.0.1:0" });
        // Port 0 lets the system choose a free port, so the real address is known only from this
        // line. Seeing it also means that the server is ready for requests.
        auto base = server.WaitFor("Listening at (\\S+)");
        ASSERT_FALSE(base.empty()) << server.Text();
        auto password = KeptPassword(data);
        ASSERT_FALSE(password.empty());
        EXPECT_EQ(server.Text().find(password), std::string::npos) << "the password stays out of the log: " << server.Text();
        EXPECT_NE(server.Text().find(data + "/first-administrator.txt"), std::string::npos) << server.Text();
        // The file holds a password in plain text, so only its owner may read and write it.
        auto mode = std::filesystem::status(std::filesystem::path(data) / "first-administrator.txt").permissions();
        EXPECT_EQ(mode, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
        auto signIn = Send(base, "POST", "/v1/accounts:signInWithPassword", json { { "email", "admin@quorvane.local" }, { "password", password } }.dump());
        ASSERT_EQ(signIn.status, 200) << signIn.body;
        token = signIn.Json()["idToken"];
        // Each write waits for its 204 before the next is sent, so all 200 are acknowledged when
        // SIGKILL arrives, and each must be there after the restart.
        for (int i = 0; i < writes; ++i)
            ASSERT_EQ(Send(base, "PUT", "/log/" + std::to_string(i) + ".json?print=silent&auth=" + token, std::to_string(i)).status, 204);
        server.Signal(SIGKILL);
        EXPECT_EQ(server.Exit(), 128 + SIGKILL);
    }
    // Runs on the same data folder, so what it serves is what the killed process had left on disk.
    ServerProcess restarted({ "--data", data, "--listen", "127.0.0.1:0" });
    auto base = restarted.WaitFor("Listening at (\\S+)");
    ASSERT_FALSE(base.empty()) << restarted.Text();
    EXPECT_EQ(restarted.Text().find("password:"), std::string::npos) << "the administrator is made once";
    // The keys 0 to 199 would read back as an array; format=export keeps them an object, so each
    // can be looked up by name. The token is the one issued before the kill.
    auto log = Send(base, "GET", "/log.json?format=export&auth=" + token).Json();
    ASSERT_TRUE(log.is_object()) << "the token outlives the restart: " << log.dump();
    EXPECT_EQ(log.size(), static_cast<std::size_t>(writes));
    for (int i = 0; i < writes; ++i)
        EXPECT_EQ(log[std::to_string(i)], i);

    // A request path cannot write a line of its own into the log.
    Send(base, "GET", "/a%0A%5Binfo%5D%20quorvane-server%20stopped%2Ejson");
    restarted.Signal(SIGTERM);
    EXPECT_EQ(restarted.Exit(), 0);
    restarted.WaitFor("stopped");
    const auto& text = restarted.Text();
    // The line break in the decoded path must appear as a backslash and an "n", which keeps the
    // request within one log line.
    EXPECT_NE(text.find("a\\n[info] quorvane-server stopped.json"), std::string::npos) << text;
    EXPECT_EQ(std::regex_search(text, std::regex("\n\\[info\\] quorvane-server stopped")), false) << text;
    // The server's own stop message is told from the text in the path by its time stamp at the
    // start of a line.
    EXPECT_TRUE(std::regex_search(text, std::regex("\n\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}Z info quorvane-server: quorvane-server stopped\\.")))
        << text;
}

TEST(ServerProcessTest, OutOfDescriptorsItRefusesQuietlyAndServesAgainOnceTheyFreeUp)
{
    TemporaryFolder folder;
    // With 64 descriptors for everything it opens, the server cannot hold the 120 connections made
    // below.
    ServerProcess server({ "--data", (folder.Path() / "data").string(), "--listen", "127.0.0.1:0" }, 64);
    auto base = server.WaitFor("Listening at (\\S+)");
    ASSERT_FALSE(base.empty()) << server.Text();
    // The port follows the last colon; the first one belongs to the scheme.
    auto port = static_cast<std::uint16_t>(std::stoi(base.substr(base.rfind(':') + 1)));
    std::vector<int> idle;
    for (int i = 0; i < 120; ++i) {
        int socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // The kernel completes the connection from the listen queue, so connect succeeds even when
        // the server has no descriptor left to accept it.
        ASSERT_EQ(::connect(socket, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        idle.push_back(socket);
    }
    // Long enough for a listener that retries at once to write thousands of lines.
    server.WaitFor("(?!)", std::chrono::seconds(3));
    // The wait above cannot match, so it spends its three seconds gathering output into Text(),
    // and the warnings are counted there. The upper bound of 5 leaves room for the time spent
    // connecting.
    std::size_t warnings = 0;
    for (auto at = server.Text().find("no file descriptors left"); at != std::string::npos; at = server.Text().find("no file descriptors left", at + 1))
        ++warnings;
    EXPECT_GE(warnings, 1u) << "the condition is reported";
    EXPECT_LE(warnings, 5u) << "at most once a second";
    // Failures between two reports are summed up in the next one instead of being dropped from the
    // log.
    EXPECT_NE(server.Text().find("times since the last report"), std::string::npos) << server.Text().substr(0, 2000);

    for (int socket : idle)
        ::close(socket);
    // The server notices the closed connections in its own time, so the request is repeated for up
    // to ten seconds. 401 is the normal answer to a read of the root without a token, and it shows
    // that requests are handled again.
    bool served = false;
    for (auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10); !served && std::chrono::steady_clock::now() < deadline;)
        served = Send(base, "GET", "/.json").status == 401;
    EXPECT_TRUE(served) << "requests are answered again once the idle connections are gone";
}

TEST(ServerProcessTest, OnDisconnectWritesRunWhenTheServerStopsOrAtTheStartAfterACrash)
{
    TemporaryFolder folder;
    auto data = (folder.Path() / "data").string();
    std::string password;
    // Both rounds use one data folder. SIGTERM lets the server run the waiting writes while it
    // stops; after SIGKILL they can only run at the next start, so they must have been stored when
    // they were registered.
    for (int signal : { SIGTERM, SIGKILL }) {
        std::string what = signal == SIGTERM ? "a stop" : "a crash";
        std::string base;
        {
            ServerProcess server({ "--data", data, "--listen", "127.0.0.1:0" });
            base = server.WaitFor("Listening at (\\S+)");
            ASSERT_FALSE(base.empty()) << server.Text();
            // The administrator is made at the first start only, so the password is read once and
            // used in both rounds.
            if (password.empty())
                password = KeptPassword(data);
            auto signIn = Send(base, "POST", "/v1/accounts:signInWithPassword", json { { "email", "admin@quorvane.local" }, { "password", password } }.dump());
            ASSERT_EQ(signIn.status, 200) << signIn.body;
            std::string token = signIn.Json()["idToken"];
            // Gives kim a value that differs from the one registered below, so "offline"
            // afterwards can only come from the registered write.
            ASSERT_EQ(Send(base, "PUT", "/presence/kim.json?auth=" + token, "\"online\"").status, 200);
            // The client is still connected when the signal is sent, so the end of the server
            // triggers the writes and not a client that left first.
            RealtimeTesting::RealtimeTestClient phone;
            ASSERT_TRUE(phone.Connect(static_cast<unsigned short>(std::stoi(base.substr(base.rfind(':') + 1))))) << phone.ConnectError();
            ASSERT_EQ(phone.RequestStatus("auth", { { "cred", token } }), "ok");
            ASSERT_EQ(phone.RequestStatus("o", { { "p", "/presence/kim" }, { "d", "offline" } }), "ok");
            ASSERT_EQ(phone.RequestStatus("o", { { "p", "/presence/lee" }, { "d", "gone" } }), "ok");
            ASSERT_EQ(phone.RequestStatus("oc", { { "p", "/presence/lee" } }), "ok") << "a cancelled one is not run";
            server.Signal(signal);
            EXPECT_EQ(server.Exit(), signal == SIGTERM ? 0 : 128 + SIGKILL) << what;
        }
        ServerProcess restarted({ "--data", data, "--listen", "127.0.0.1:0" });
        base = restarted.WaitFor("Listening at (\\S+)");
        ASSERT_FALSE(base.empty()) << restarted.Text();
        auto signIn = Send(base, "POST", "/v1/accounts:signInWithPassword", json { { "email", "admin@quorvane.local" }, { "password", password } }.dump());
        std::string token = signIn.Json()["idToken"];
        // The whole node is compared: kim has changed to "offline", and lee is absent because its
        // write was cancelled before the signal.
        EXPECT_EQ(Send(base, "GET", "/presence.json?auth=" + token).Json(), (json { { "kim", "offline" } })) << "after " << what;
        // Writing null removes the node, so the second round cannot pass on what the first one
        // left behind.
        ASSERT_EQ(Send(base, "PUT", "/presence.json?auth=" + token, "null").status, 200);
        restarted.Signal(SIGTERM);
        EXPECT_EQ(restarted.Exit(), 0);
    }
}

}
