/*
 * Carries one run from component registration to the exit status. Run prepares the backend, either
 * a DemoSession or the configured store with its possible first administrator, then hands over to
 * RunScene, which builds scene, target, frame host and input and loads the start scene. RunMode
 * then plays a script, takes a timed screenshot or loops until quit. The scene's objects are
 * locals of RunScene, so they are gone before Run stops the demonstration and destroys the backend
 * apps they used.
 */
#include "app/ConsoleApp.h"

#include "app/AppComponents.h"
#include "app/DemoMatchOpener.h"
#include "app/DemoSession.h"
#include "app/FirstRunNotice.h"
#include "app/StartScene.h"
#include "platform/backend/BackendApp.h"
#include "platform/backend/embedded/EmbeddedStore.h"
#include "platform/core/Configuration.h"
#include "platform/core/Log.h"
#include "platform/core/MainThreadQueue.h"
#include "platform/core/UpdateTrace.h"
#include "platform/map/MapServices.h"
#include "platform/render/Driver.h"
#include "platform/render/FrameHost.h"
#include "platform/render/HeadlessTarget.h"
#include "platform/render/ScriptRunner.h"
#include "platform/render/SdlInput.h"
#include "platform/render/Window.h"
#include "platform/scene/ComponentRegistry.h"
#include "platform/scene/Scene.h"
#include "record/MatchRecorder.h"

#include <iostream>
#include <memory>
#include <sstream>
#include <unistd.h>

namespace ZELK {

namespace {
// A console on its own store file records its matches as the field server does.
void RecordMatches(Platform::EmbeddedStore& store)
{
    // A store in memory has no file on disk for a timeline file to lie beside.
    if (store.Location().starts_with(":memory:"))
        return;
    // The constructor reports failure through this text. A failure is only logged: the console
    // still runs, without recording.
    std::string error;
    auto timelines = std::make_shared<Record::TimelineFile>(Record::TimelineFile::BesideStore(store.Location()), error);
    if (!error.empty()) {
        Platform::Log::Error("Matches are not recorded: " + error + ".");
        return;
    }
    Record::MatchRecorder::AttachTo(store, std::make_shared<Record::MatchRecorder>(timelines));
}
}

int ConsoleApp::Run()
{
    AppComponents::RegisterAll(Platform::ComponentRegistry::Global());
    if (!_options.traceFile.empty() && !Platform::UpdateTrace::Open(_options.traceFile)) {
        std::cerr << "quorvane: the trace file " << _options.traceFile << " cannot be written.\n";
        return 1;
    }
    // Maps fetch tiles and search addresses only where the console itself runs, never
    // in tests that compose the start scene.
    Platform::MapServices::UseConfiguration(Platform::Configuration::Current().Values());
    std::unique_ptr<DemoSession> demo;
    std::shared_ptr<Platform::EmbeddedStore> store;
    std::optional<FirstRunAdministrator::Credentials> created;
    if (_options.demo) {
        demo = std::make_unique<DemoSession>();
        if (!demo->Start(std::cout, std::cerr))
            return 1;
    } else {
        // The password goes to a terminal, never to whatever else standard output is
        // (a launcher's log file); the start screen shows it in any case.
        std::ostringstream announcement;
        FirstRunAdministrator::Credentials credentials;
        // A null store just means there is nothing to attach a recorder to. An e-mail left empty
        // means there are no new credentials to announce, so neither the terminal text nor the
        // start screen's notice appears.
        store = FirstRunAdministrator::Ensure(Platform::BackendApp::ConfiguredOptions(), announcement, &credentials);
        if (store)
            RecordMatches(*store);
        if (!credentials.email.empty()) {
            if (::isatty(STDOUT_FILENO))
                std::cout << announcement.str() << std::flush;
            created = std::move(credentials);
        }
    }
    // Failures inside the scene come back as a status, not an early return, so the clean-up below
    // runs for them as well. The simulator's thread must end before the apps are destroyed,
    // because it may still be using the backend.
    int status = RunScene(demo.get(), created);
    if (demo)
        demo->Stop();
    // The apps close while the process is whole, after the scene that used them;
    // their last events go nowhere.
    Platform::BackendApp::DestroyAll();
    Platform::MainThreadQueue::Main().Drain();
    Platform::UpdateTrace::Close();
    return status;
}

int ConsoleApp::RunScene(const DemoSession* demo, const std::optional<FirstRunAdministrator::Credentials>& created)
{
    Platform::Scene scene({ 1280, 800 });
    // StartScene::Load requires the scene to be current, so this comes before LoadStart.
    scene.MakeCurrent();

    std::unique_ptr<Platform::RenderTarget> target;
    Platform::Window* window = nullptr;
    if (_options.mode == WindowMode::Headless) {
        target = std::make_unique<Platform::HeadlessTarget>(_options.windowSize);
    } else {
        auto opened = std::make_unique<Platform::Window>("Quorvane", _options.windowSize);
        if (!opened->IsOpen()) {
            std::cerr << "quorvane: cannot open a window (see above). Without a display, run it with --headless.\n";
            return 1;
        }
        // The plain pointer is taken before ownership moves into target. It stays valid because
        // the window object itself does not move, and it stays null in headless mode, where the
        // input gets no window.
        window = opened.get();
        target = std::move(opened);
    }
    if (!target->Renderer()) {
        std::cerr << "quorvane: cannot draw (see above).\n";
        return 1;
    }
    Platform::FrameHost host(scene, *target);
    Platform::SdlInput input(window);
    host.SetInput(&input);
    if (!LoadStart(scene))
        return 1;
    // At most one of these two helper objects is added, since Run fills created only when there is
    // no demonstration. Both act from their own OnUpdate, once the frames are running.
    if (demo)
        scene.CreateObject("DemoMatchOpener")->AddComponent<DemoMatchOpener>(demo->MatchId(), demo->Match());
    if (created)
        scene.CreateObject("FirstRunNotice")->AddComponent<FirstRunNotice>(created->email, created->password);
    return RunMode(host);
}

bool ConsoleApp::LoadStart(Platform::Scene& scene)
{
    if (!StartScene::Load(scene)) {
        std::cerr << "quorvane: the start scene " << StartScene::path << " could not be loaded (see above).\n";
        return false;
    }
    return true;
}

// Picks the mode by what the options hold, script first, and gives the process's exit status. Any
// number of failed script lines gives 1.
int ConsoleApp::RunMode(Platform::FrameHost& host)
{
    if (!_options.scriptFile.empty()) {
        Platform::Driver driver(host);
        Platform::ScriptRunner runner(driver);
        int failures = runner.RunFile(_options.scriptFile);
        if (failures > 0)
            std::cerr << "quorvane: " << failures << (failures == 1 ? " line" : " lines") << " of " << _options.scriptFile << " failed\n";
        return failures > 0 ? 1 : 0;
    }
    if (_options.screenshotAfterSeconds) {
        host.RunPaced(*_options.screenshotAfterSeconds);
        std::error_code error;
        // Made absolute so that the printed path is usable from elsewhere: "shot.png" run in /tmp
        // prints /tmp/shot.png. The overload with an error code does not throw for a failed
        // lookup, and the path as typed is used then.
        auto file = std::filesystem::absolute(_options.screenshotFile, error);
        if (error)
            file = _options.screenshotFile;
        if (!host.SaveScreenshot(file)) {
            std::cerr << "quorvane: the screenshot " << file.string() << " could not be written (see above).\n";
            return 1;
        }
        // Printed only after the picture is saved, and alone on standard output, so a calling
        // script can read the path from there.
        std::cout << file.string() << std::endl;
        return 0;
    }
    host.RunUntilQuit();
    return 0;
}

}
