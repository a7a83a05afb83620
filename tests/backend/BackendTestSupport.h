#pragma once
// The fixture of the handler tests: a scene driven by the real frame loop, over an
// in-memory embedded backend that every test of the process shares and that each
// test starts empty and signed out. TransportTest runs a suite twice: over that
// embedded backend, and over the REST transport against a real quorvane-server
// (started once per process with a temporary data folder), signed in as the
// server's first administrator.
//
// The backend completes its tasks on its own threads, so waiting means running
// frames until a condition holds, with a watchdog in real time that fails the test
// instead of hanging it.
#include "ServerProcess.h"
#include "backend/FirebaseAuthHandler.h"
#include "backend/FirebaseConstants.h"
#include "backend/FirebaseDatabaseHandler.h"
#include "platform/backend/Backend.h"
#include "platform/core/Log.h"
#include "platform/core/MainThreadQueue.h"
#include "platform/scene/Scene.h"
#include "platform/scene/SceneFrame.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <thread>
#include <unistd.h>

namespace BackendTesting {

constexpr std::int64_t frameStep = 16'666'667;
constexpr std::chrono::milliseconds watchdog { 10'000 };

enum class Transport { Embedded,
    Rest };

inline std::unique_ptr<ServerProcess>& RunningServer()
{
    static std::unique_ptr<ServerProcess> server;
    return server;
}

// Closes every app while the process is still whole: stores that close during the
// destruction of statics at exit may outlive the registry they leave.
class BackendEnvironment : public ::testing::Environment {
public:
    void TearDown() override
    {
        Platform::BackendApp::DestroyAll();
        Platform::MainThreadQueue::Main().Drain();
        RunningServer().reset();
    }
};

// The server of the REST runs, started on first use; nullptr with `problem` set
// when it cannot start.
inline ServerProcess* Server(std::string& problem)
{
#ifdef QUORVANE_SERVER_EXECUTABLE
    static std::string startProblem;
    if (!RunningServer() && startProblem.empty()) {
        RunningServer() = ServerProcess::Start(QUORVANE_SERVER_EXECUTABLE, startProblem);
    }
    problem = startProblem;
#else
    problem = "this build has no quorvane-server";
#endif
    return RunningServer().get();
}

inline Platform::BackendOptions OptionsFor(Transport transport, ServerProcess* server)
{
    Platform::BackendOptions options;
    if (transport == Transport::Rest && server) {
        options.projectId = "quorvane";
        options.databaseURL = server->BaseUrl();
    } else {
        options.projectId = "quorvane-tests";
        options.databaseURL = "embedded::memory:";
    }
    return options;
}

// Points the user folders at a fresh temporary folder once per process, and makes
// the default app one over `transport` whenever there is none or it has another
// (before the first test, and after the environment closed every app at the end of
// a repetition).
inline void PrepareProcess(const Platform::BackendOptions& options)
{
    static const bool prepared = [] {
        auto root = std::filesystem::temp_directory_path() / ("quorvane-backend-tests-" + std::to_string(::getpid()));
        std::filesystem::remove_all(root);
        for (const char* folder : { "config", "data", "cache" })
            std::filesystem::create_directories(root / folder);
        ::setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
        ::setenv("XDG_CACHE_HOME", (root / "cache").c_str(), 1);
        ::testing::AddGlobalTestEnvironment(new BackendEnvironment);
        return true;
    }();
    (void)prepared;
    auto existing = Platform::BackendApp::GetInstance(Platform::BackendApp::DefaultName);
    if (existing && !(existing->Options() == options)) {
        Platform::BackendApp::DestroyAll();
        Platform::MainThreadQueue::Main().Drain();
        existing.reset();
    }
    if (!existing)
        Platform::BackendApp::Create(options);
}

class BackendTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ServerProcess* server = nullptr;
        if (UsedTransport() == Transport::Rest) {
            std::string problem;
            server = Server(problem);
            ASSERT_TRUE(server) << problem;
        }
        auto options = OptionsFor(UsedTransport(), server);
        PrepareProcess(options);
        scene = std::make_unique<Platform::Scene>();
        ZELK::FirebaseAuthHandler::onSignedIn.Clear();
        ZELK::FirebaseAuthHandler::onNotSignedIn.Clear();
        ASSERT_EQ(ZELK::FirebaseConstants::app()->Options().databaseURL, options.databaseURL);
        Platform::Auth& auth = ZELK::FirebaseConstants::app()->GetAuth();
        auth.SignOut();
        if (server) {
            // The server serves only signed-in accounts; its administrator may write
            // everything, as long as its own profile keeps saying so.
            auto signIn = auth.SignInWithEmailAndPasswordAsync(server->AdministratorEmail(), server->AdministratorPassword());
            ASSERT_TRUE(Await(signIn));
            nlohmann::json tree = { { "users", { { signIn.Result().userId, { { "name", "Administrator" }, { "type", 1 } } } } } };
            ASSERT_TRUE(Await(Root().SetRawJsonValueAsync(tree.dump()))) << "the tree is emptied before each test";
        } else {
            ASSERT_TRUE(Await(Root().RemoveValueAsync())) << "the tree is emptied before each test";
        }
        // Events of earlier tests (sign-outs, listener calls) end here, unheard.
        RunFrames(2);
        handler = ZELK::FirebaseDatabaseHandler::Instance();
        ASSERT_NE(handler, nullptr);
    }

    void TearDown() override
    {
        scene.reset();
        Platform::MainThreadQueue::Main().Drain();
        if (HasFailure()) {
            for (const auto& line : fixtureLog.Lines())
                std::cerr << "  log: " << line.text << "\n";
        }
    }

    // The transport the suite runs over.
    virtual Transport UsedTransport() const { return Transport::Embedded; }

    // The root of the console's app, for setting up and checking the tree directly.
    static Platform::DatabaseReference Root() { return ZELK::FirebaseConstants::app()->GetDatabase().RootReference(); }

    void RunFrames(int count)
    {
        for (int i = 0; i < count; ++i)
            Platform::RunSceneFrame(*scene, frameStep);
    }

    template <class Condition>
    ::testing::AssertionResult RunUntil(Condition condition, std::string_view what = "the condition")
    {
        auto deadline = std::chrono::steady_clock::now() + watchdog;
        while (!condition()) {
            if (std::chrono::steady_clock::now() > deadline)
                return ::testing::AssertionFailure() << "watchdog: " << what << " did not hold within " << watchdog.count() << " ms";
            Platform::RunSceneFrame(*scene, frameStep);
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        return ::testing::AssertionSuccess();
    }

    template <class T>
    ::testing::AssertionResult Await(const Platform::Task<T>& task)
    {
        auto ended = RunUntil([&] { return task.IsCompleted(); }, "the task");
        if (!ended)
            return ended;
        if (task.IsFaulted())
            return ::testing::AssertionFailure() << "the task faulted: " << task.Error().code << " " << task.Error().message;
        return ::testing::AssertionSuccess();
    }

    // The node's JSON text as the tree holds it ("" when it does not exist).
    std::string ReadJson(const std::string& path)
    {
        auto task = Root().Child(path).GetValueAsync();
        EXPECT_TRUE(Await(task)) << path;
        return task.IsCompletedSuccessfully() ? task.Result().GetRawJsonValue() : std::string();
    }

    // The node parsed, null when it does not exist. Objects compare without regard
    // to key order (the tree lists children by key).
    nlohmann::json ReadNode(const std::string& path)
    {
        std::string text = ReadJson(path);
        return text.empty() ? nlohmann::json() : nlohmann::json::parse(text);
    }

    void WriteJson(const std::string& path, const std::string& text) { ASSERT_TRUE(Await(Root().Child(path).SetRawJsonValueAsync(text))) << path; }

    // The lines no test captured itself; shown when the test fails.
    Platform::LogCapture fixtureLog;
    std::unique_ptr<Platform::Scene> scene;
    ZELK::FirebaseDatabaseHandler* handler { nullptr };
};

// A suite that runs over both transports: TEST_P, and INSTANTIATE_TRANSPORTS(Suite).
class TransportTest : public BackendTest, public ::testing::WithParamInterface<Transport> {
protected:
    Transport UsedTransport() const override { return GetParam(); }
};

inline std::string TransportName(const ::testing::TestParamInfo<Transport>& info) { return info.param == Transport::Embedded ? "Embedded" : "Rest"; }

#define INSTANTIATE_TRANSPORTS(Suite) \
    INSTANTIATE_TEST_SUITE_P(Transports, Suite, ::testing::Values(BackendTesting::Transport::Embedded, BackendTesting::Transport::Rest), BackendTesting::TransportName)

// Records the JSON text of a location at every value event ("" when it is empty).
class ValueRecorder {
public:
    explicit ValueRecorder(Platform::DatabaseReference reference)
        : _reference(std::move(reference))
        , _handler(Platform::MakeValueChangedHandler([this](const Platform::ValueChangedEvent& event) {
            texts.push_back(event.snapshot.GetRawJsonValue());
        }))
    {
        _reference.AddValueListener(_handler);
    }
    ~ValueRecorder() { _reference.RemoveValueListener(_handler); }
    ValueRecorder(const ValueRecorder&) = delete;
    ValueRecorder& operator=(const ValueRecorder&) = delete;

    std::vector<std::string> texts;

private:
    Platform::DatabaseReference _reference;
    Platform::ValueChangedHandler _handler;
};

// Counts the two callbacks of one operation.
struct Outcome {
    int completed { 0 };
    int failed { 0 };

    std::function<void()> OnComplete()
    {
        return [this] { ++completed; };
    }
    std::function<void()> OnError()
    {
        return [this] { ++failed; };
    }
    bool Ended() const { return completed + failed > 0; }
};

}
