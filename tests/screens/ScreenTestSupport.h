#pragma once
// The fixture of the screen tests: the real console composed as it runs (every
// component type, the start scene with its stack, pool, loader and handlers), run
// headless over an embedded store in memory that belongs to this test alone.
//
// Backend work finishes on the store's threads, so waiting runs frames at the fixed
// step, with a short sleep between them, until a condition holds; a watchdog in real
// time fails the test instead of letting it hang.
#include "app/AppComponents.h"
#include "app/StartScene.h"
#include "backend/FirebaseAuthHandler.h"
#include "backend/FirebaseConstants.h"
#include "backend/FirebaseDatabaseHandler.h"
#include "backend/FirebaseExtensions.h"
#include "backend/schema/RecordJson.h"
#include "backend/schema/User.h"
#include "platform/backend/Auth.h"
#include "platform/backend/BackendApp.h"
#include "platform/backend/embedded/EmbeddedAccounts.h"
#include "platform/backend/embedded/EmbeddedStore.h"
#include "platform/core/Log.h"
#include "platform/core/MainThreadQueue.h"
#include "platform/scene/ComponentRegistry.h"
#include "platform/ui/Button.h"
#include "platform/ui/Text.h"
#include "screens/matches/MatchesController.h"
#include "shell/LayerManager.h"
#include "shell/LayerPoolManager.h"
#include "shell/PopupOverlayController.h"
#include "support/HeadlessApp.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <thread>

namespace ScreenTesting {

constexpr std::chrono::seconds watchdog { 20 };

// Holds the store's one thread, as a slow link holds a write, until Release (or
// the end of the hold's scope): work sent meanwhile waits and then runs in order.
class StoreHold {
public:
    explicit StoreHold(Platform::EmbeddedStore& store)
    {
        auto released = _gate.get_future().share();
        store.Execute([released](auto*, auto*) { released.wait(); });
    }
    ~StoreHold() { Release(); }
    StoreHold(const StoreHold&) = delete;
    StoreHold& operator=(const StoreHold&) = delete;

    void Release()
    {
        if (!_released)
            _gate.set_value();
        _released = true;
    }

private:
    std::promise<void> _gate;
    bool _released { false };
};

class ScreenTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        static int storeNumber = 0;
        storeLocation = ":memory:screens-" + std::to_string(++storeNumber);
        app = std::make_unique<Platform::Testing::HeadlessApp>(windowSize);
        app->scene.MakeCurrent();
        ZELK::AppComponents::RegisterAll(Platform::ComponentRegistry::Global());
        ZELK::FirebaseAuthHandler::onSignedIn.Clear();
        ZELK::FirebaseAuthHandler::onNotSignedIn.Clear();
        Platform::BackendOptions options;
        options.projectId = "quorvane-screen-tests";
        options.databaseURL = "embedded:" + storeLocation;
        Platform::BackendApp::Create(options);
        store = Platform::EmbeddedStore::Open(storeLocation);
    }

    void TearDown() override
    {
        app.reset();
        store.reset();
        Platform::BackendApp::DestroyAll();
        Platform::MainThreadQueue::Main().Drain();
        if (HasFailure())
            for (const auto& line : log.Lines())
                std::cerr << "  log: " << line.text << "\n";
    }

    // Starts the console: the start scene, whose loader brings up the start screen.
    void Start() { ASSERT_NE(ZELK::StartScene::Load(app->scene), nullptr); }

    void Frames(int count) { app->driver.RunFrames(count); }

    // Frames until the condition holds; fails after the watchdog.
    template <class Condition>
    ::testing::AssertionResult RunUntil(Condition condition, const std::string& what)
    {
        auto deadline = std::chrono::steady_clock::now() + watchdog;
        while (!condition()) {
            if (std::chrono::steady_clock::now() > deadline)
                return ::testing::AssertionFailure() << "watchdog: " << what << " did not happen within " << watchdog.count() << " s";
            app->driver.RunFrames(1);
            std::this_thread::sleep_for(std::chrono::microseconds(300));
        }
        return ::testing::AssertionSuccess();
    }

    // Simulated frames for `seconds` of frame time (with the same short sleeps, so
    // that backend work can finish meanwhile).
    void Seconds(double seconds)
    {
        int frames = static_cast<int>(seconds * 60 + 0.5);
        for (int i = 0; i < frames; ++i) {
            app->driver.RunFrames(1);
            std::this_thread::sleep_for(std::chrono::microseconds(300));
        }
    }

    static ZELK::LayerManager* Stack() { return ZELK::LayerManager::Instance(); }
    static ZELK::LayerController* Top()
    {
        auto* stack = Stack();
        return stack ? stack->GetCurrentLayer() : nullptr;
    }
    template <class T>
    static T* TopAs()
    {
        return dynamic_cast<T*>(Top());
    }
    // The top layer once it is of type T and its fade has finished.
    template <class T>
    T* WaitForTop(const std::string& what)
    {
        T* found = nullptr;
        bool reached = RunUntil([&] { return (found = TopAs<T>()) != nullptr; }, what);
        EXPECT_TRUE(reached);
        if (found)
            Seconds(0.6);
        return found;
    }

    // The popup on top, when there is one, and its title and description.
    static ZELK::PopupOverlayController* Popup() { return TopAs<ZELK::PopupOverlayController>(); }
    std::optional<std::string> Text(const std::string& name) const { return app->driver.ReadText(name); }
    ::testing::AssertionResult WaitForPopup(const std::string& title)
    {
        auto shown = RunUntil([&] { return Popup() && Text("titleText") == title; }, "the popup " + title);
        if (shown)
            Seconds(0.4);
        return shown;
    }

    static Platform::Auth& Auth() { return ZELK::FirebaseConstants::app()->GetAuth(); }
    static bool SignedIn() { return Auth().CurrentUser().has_value(); }

    // Signs the account in on the console's app before the console starts, as a
    // sign-in kept from an earlier run would be.
    void RestoreSession(const std::string& email, const std::string& password)
    {
        auto signedIn = Auth().SignInWithEmailAndPasswordAsync(email, password);
        ASSERT_TRUE(signedIn.Wait(watchdog));
        ASSERT_TRUE(signedIn.IsCompletedSuccessfully()) << signedIn.Error().message;
        Platform::MainThreadQueue::Main().Drain();
    }

    // Starts the console with an administrator's session kept from an earlier run;
    // the match list once it is on top.
    ZELK::MatchesController* StartAsAdministrator()
    {
        CreateAccount("admin@field.org", "correct-horse", ZELK::Schema::UserType::Admin, "Field Admin");
        RestoreSession("admin@field.org", "correct-horse");
        Start();
        return WaitForTop<ZELK::MatchesController>("the match list");
    }

    // An account with a profile of the given type (none: no profile at all); its id.
    std::string CreateAccount(const std::string& email, const std::string& password, std::optional<ZELK::Schema::UserType> type,
        const std::string& name = "Tester")
    {
        Platform::EmbeddedAccounts accounts(store);
        auto created = accounts.CreateAccount(email, password, name);
        EXPECT_TRUE(created.Wait(watchdog)) << "creating " << email;
        EXPECT_TRUE(created.IsCompletedSuccessfully()) << "creating " << email << ": " << created.Error().message;
        if (!created.IsCompletedSuccessfully())
            return {};
        std::string id = created.Result().userId;
        if (type) {
            ZELK::Schema::User profile;
            profile.name = name;
            profile.type = *type;
            WriteJson("users/" + id, ZELK::Schema::ToJsonText(profile));
        }
        return id;
    }

    void WriteJson(const std::string& path, const std::string& json)
    {
        auto written = store->Set(path, json);
        ASSERT_TRUE(written.Wait(watchdog)) << path;
        ASSERT_TRUE(written.IsCompletedSuccessfully()) << path << ": " << written.Error().message;
    }
    std::string ReadJson(const std::string& path)
    {
        auto read = store->Get(path, {});
        EXPECT_TRUE(read.Wait(watchdog)) << path;
        return read.IsCompletedSuccessfully() && read.Result().Exists() ? read.Result().GetRawJsonValue() : std::string();
    }

    // The picture's size; a test that needs another shape sets it before SetUp.
    Platform::Vec2 windowSize { 1280, 800 };
    // Lines from the start of the test; a failing test prints them.
    Platform::LogCapture log;
    std::string storeLocation;
    std::shared_ptr<Platform::EmbeddedStore> store;
    std::unique_ptr<Platform::Testing::HeadlessApp> app;
};

}
