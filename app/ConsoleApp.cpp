#include "app/ConsoleApp.h"

#include "app/AppComponents.h"
#include "platform/core/Log.h"
#include "platform/render/Driver.h"
#include "platform/render/FrameHost.h"
#include "platform/render/HeadlessTarget.h"
#include "platform/render/ScriptRunner.h"
#include "platform/render/SdlInput.h"
#include "platform/render/Window.h"
#include "platform/scene/ComponentRegistry.h"
#include "platform/scene/Scene.h"
#include "platform/scene/TemplateCache.h"

#include <iostream>
#include <memory>

namespace ZELK {

int ConsoleApp::Run()
{
    AppComponents::RegisterAll(Platform::ComponentRegistry::Global());
    Platform::Scene scene({ 1280, 800 });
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
    return RunMode(host);
}

bool ConsoleApp::LoadStart(Platform::Scene& scene)
{
    const Platform::ViewObject* prototype = Platform::TemplateCache::Global().Load(startLayout);
    if (!prototype) {
        std::cerr << "quorvane: the start layout " << startLayout << " could not be loaded (see above).\n";
        return false;
    }
    Platform::ViewObject* start = scene.Instantiate(*prototype);
    start->SetActive(true);
    return true;
}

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
        auto file = std::filesystem::absolute(_options.screenshotFile, error);
        if (error)
            file = _options.screenshotFile;
        if (!host.SaveScreenshot(file)) {
            std::cerr << "quorvane: the screenshot " << file.string() << " could not be written (see above).\n";
            return 1;
        }
        std::cout << file.string() << std::endl;
        return 0;
    }
    host.RunUntilQuit();
    return 0;
}

}
