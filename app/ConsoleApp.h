#pragma once
// Puts the console together for one run: the first-run administrator of an empty
// embedded store, the scene with the start scene, the window or the headless
// target, the frame host, and the mode the command line asked for (the window's
// loop, a scripted session, or a timed run that ends in a screenshot).
#include "app/AppOptions.h"
#include "backend/schema/FirstRunAdministrator.h"

#include <optional>
#include <string>

namespace Platform {
class FrameHost;
class Scene;
}

namespace ZELK {

class DemoSession;

class ConsoleApp {
public:
    explicit ConsoleApp(AppOptions options)
        : _options(std::move(options)) { }

    // The process's exit status: 0 when everything asked for succeeded.
    int Run();

private:
    int RunScene(const DemoSession* demo, const std::optional<FirstRunAdministrator::Credentials>& created);
    bool LoadStart(Platform::Scene& scene);
    int RunMode(Platform::FrameHost& host);

    AppOptions _options;
};

}
