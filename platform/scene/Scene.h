#pragma once
// The scene: the tree of live view objects, their per-frame updates, their
// routines and the end-of-frame destruction.
//
// One scene is current at a time (Scene::Current); objects created without a
// parent land at its root. Everything here runs on the main thread. Changing the
// tree while it is being walked is safe: new objects are updated from the next
// frame, and destruction waits for the end of the frame.
#include "platform/core/Routine.h"
#include "platform/scene/Geometry.h"
#include "platform/scene/ViewObject.h"

#include <memory>
#include <string_view>
#include <vector>

namespace Platform {

class Scene {
public:
    explicit Scene(Vec2 screenSize = { 1280, 800 });
    ~Scene();
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    static Scene* Current();
    // Makes this scene current for as long as it lives (or until another is made
    // current); when the current scene goes, the one current before it comes back.
    void MakeCurrent();

    // The logical screen the roots fill.
    Vec2 ScreenSize() const { return _screenSize; }
    void SetScreenSize(Vec2 size) { _screenSize = size; }
    Platform::Rect ScreenRect() const { return { 0, 0, _screenSize.x, _screenSize.y }; }

    ViewObject* CreateObject(std::string name, ViewObject* parent = nullptr);
    const std::vector<std::unique_ptr<ViewObject>>& Roots() const { return _roots; }

    // Deep-copies an object (live or a prototype) under `parent` (the root when
    // null). References between objects and components inside the copied subtree
    // are re-pointed to the copies; references to anything outside stay. The copy
    // keeps the original's active flag and layout.
    ViewObject* Instantiate(const ViewObject& original, ViewObject* parent = nullptr);
    // The same deep copy, detached from any scene (nothing of its lifecycle runs).
    static std::unique_ptr<ViewObject> Copy(const ViewObject& original);

    void Destroy(Object* object);

    // The first active object with this name (a root's descendants searched depth
    // first, in drawing order), or by path "A/B/C" from a root.
    ViewObject* FindObject(std::string_view nameOrPath) const;
    // The first active and enabled component of type T, in tree order.
    template <class T>
    T* FindActiveComponent() const
    {
        for (auto& root : _roots)
            if (auto* found = FindActiveIn<T>(*root))
                return found;
        return nullptr;
    }

    RoutineScheduler& Routines() { return _routines; }

    // One frame of the scene: first-frame and update calls, then the routines,
    // then the after-update calls. Drawing and destruction come after.
    void Update();
    void StepRoutines() { _routines.Step(); }
    void AfterUpdate();
    // Destroys what was marked during the frame.
    void FlushDestroyed();
    bool HasPendingDestroy() const { return !_pendingDestroy.empty(); }

private:
    friend class ViewObject;

    template <class T>
    static T* FindActiveIn(const ViewObject& object)
    {
        if (!object.ActiveSelf() || object.DestroyPending())
            return nullptr;
        for (auto& component : object.Components())
            if (auto* typed = dynamic_cast<T*>(component.get()); typed && component->Enabled())
                return typed;
        for (auto& child : object.Children())
            if (auto* found = FindActiveIn<T>(*child))
                return found;
        return nullptr;
    }

    // Puts a detached object under `parent` (the root when null) and runs its
    // lifecycle when it is active there.
    ViewObject* Adopt(std::unique_ptr<ViewObject> object, ViewObject* parent);
    void AddRoot(std::unique_ptr<ViewObject> object, int index = -1);
    std::unique_ptr<ViewObject> TakeRoot(ViewObject* object);

    Vec2 _screenSize;
    std::vector<std::unique_ptr<ViewObject>> _roots;
    std::vector<std::shared_ptr<Object::Token>> _pendingDestroy;
    RoutineScheduler _routines;
    bool _tearingDown { false };
};

}
