#pragma once
// The application run headless for a test: temporary user folders, fresh clocks,
// a software-drawn picture of `pictureSize`, a scene on its logical canvas (the
// shorter side 800 logical pixels), the frame host and a test driver over them.
// Widgets are registered for layouts.
//
//   Platform::Testing::HeadlessApp app;
//   auto* button = app.scene.CreateObject("startButton");
//   …
//   ASSERT_TRUE(app.driver.Tap("startButton"));
#include "platform/render/Driver.h"
#include "platform/render/FrameHost.h"
#include "platform/render/HeadlessTarget.h"
#include "platform/scene/Scene.h"
#include "support/TempFolders.h"

namespace Platform::Testing {

class HeadlessApp {
public:
    explicit HeadlessApp(Vec2 pictureSize = { 1280, 800 });
    ~HeadlessApp();
    HeadlessApp(const HeadlessApp&) = delete;
    HeadlessApp& operator=(const HeadlessApp&) = delete;

    // A child of `parent` (the root when null) laid out at `rect` inside it, with
    // anchors at the parent's top left corner.
    ViewObject* CreateAt(std::string name, Rect rect, ViewObject* parent = nullptr);

    TempFolders folders;
    Scene scene;
    HeadlessTarget target;
    FrameHost host;
    Driver driver;
};

}
