#include "support/HeadlessApp.h"

#include "platform/core/Application.h"
#include "platform/core/MainThreadQueue.h"
#include "platform/core/Time.h"
#include "platform/render/LogicalViewport.h"
#include "platform/scene/ComponentRegistry.h"
#include "platform/ui/RegisterUiComponents.h"

namespace Platform::Testing {
namespace {
// Runs before the members are made, so that they start on fresh clocks.
Vec2 ResetClocks(Vec2 size)
{
    Time::Reset();
    Application::Reset();
    RegisterUiComponents(ComponentRegistry::Global());
    return size;
}
}

HeadlessApp::HeadlessApp(Vec2 pictureSize)
    : scene(ResetClocks(LogicalViewport(pictureSize).LogicalSize()))
    , target(pictureSize)
    , host(scene, target)
    , driver(host)
{
}

HeadlessApp::~HeadlessApp()
{
    // Work posted for this scene must not run in the next test's.
    MainThreadQueue::Main().Drain();
    Application::Reset();
}

ViewObject* HeadlessApp::CreateAt(std::string name, Rect rect, ViewObject* parent)
{
    ViewObject* object = scene.CreateObject(std::move(name), parent);
    auto& transform = object->Rect();
    transform.anchorMin = transform.anchorMax = { 0, 0 };
    transform.pivot = { 0, 0 };
    transform.anchoredPosition = { rect.x, rect.y };
    transform.sizeDelta = { rect.width, rect.height };
    return object;
}

}
