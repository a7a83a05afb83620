/*
 * Builds, copies, updates and tears down the trees of view objects under a scene's roots. Creating
 * and instantiating both end in Adopt, which hands a detached object to a parent or makes it a
 * root. A copy takes two walks, one that clones and one that re-points references. Destroy only
 * marks and queues; FlushDestroyed runs the callbacks and frees the objects, so pointers stay
 * usable until then.
 */
#include "platform/scene/Scene.h"

#include "platform/core/Log.h"

#include <algorithm>
#include <unordered_map>

namespace Platform {
namespace {
// The live scenes in the order they were made current; the last one is current.
// Keeping every one rather than each scene's predecessor means a scene that dies
// out of order never leaves a dead one current.
std::vector<Scene*>& CurrentScenes()
{
    static std::vector<Scene*> scenes;
    return scenes;
}

using CopyMap = std::unordered_map<const Object*, Object*>;

// Declared early because the remapper comes first. `copies` collects original-to-copy pairs for
// view objects and components alike, keyed by their Object address.
std::unique_ptr<ViewObject> CopyTree(const ViewObject& original, CopyMap& copies);

// Re-points references that name something inside the copied subtree.
class ReferenceRemapper final : public IgnoringSettingVisitor {
public:
    explicit ReferenceRemapper(const CopyMap& copies)
        : _copies(copies) { }

    void Reference(std::string_view, ReferenceBase& reference) override { Remap(reference); }
    void References(std::string_view, ReferenceListBase& references) override
    {
        for (std::size_t i = 0; i < references.Size(); ++i)
            Remap(references.At(i));
    }
    void Calls(std::string_view, std::vector<PersistentCall>& calls) override
    {
        for (auto& call : calls)
            Remap(call.target);
    }

private:
    void Remap(ReferenceBase& reference)
    {
        // An empty reference, or one whose target has died, yields null, which is never a key, so
        // it stays null. A target outside the copied tree is not found either and keeps its value.
        auto found = _copies.find(reference.GetObject());
        if (found != _copies.end())
            reference.SetObject(found->second);
    }
    const CopyMap& _copies;
};

void RemapTree(ViewObject& copy, ReferenceRemapper& remapper)
{
    for (auto& component : copy.Components())
        component->Describe(remapper);
    for (auto& child : copy.Children())
        RemapTree(*child, remapper);
}
}

Scene::Scene(Vec2 screenSize)
    : _screenSize(screenSize) { MakeCurrent(); }

Scene::~Scene()
{
    // From here on Destroy does nothing, so callbacks below cannot queue objects that the scene is
    // about to free anyway.
    _tearingDown = true;
    // Every active root is deactivated before any root gets its destroyed call. A callback may
    // remove roots, so the index is checked against the size again on each step.
    for (std::size_t i = _roots.size(); i-- > 0;)
        if (i < _roots.size() && _roots[i]->_active)
            _roots[i]->PropagateActivation(false);
    for (std::size_t i = _roots.size(); i-- > 0;)
        if (i < _roots.size())
            _roots[i]->RunDestroyed();
    // Routines stop while the view objects still exist; in the other order they would outlive
    // objects they may use.
    _routines.StopEverything();
    _roots.clear();
    // Comes last, so Current() can still return this scene while the callbacks above run.
    std::erase(CurrentScenes(), this);
}

Scene* Scene::Current()
{
    auto& scenes = CurrentScenes();
    return scenes.empty() ? nullptr : scenes.back();
}

void Scene::MakeCurrent()
{
    auto& scenes = CurrentScenes();
    if (!scenes.empty() && scenes.back() == this)
        return;
    // Keeps each scene listed at most once. With A, B in the list, making A current gives B, A;
    // when A dies, B is current again.
    std::erase(scenes, this);
    scenes.push_back(this);
}

ViewObject* Scene::CreateObject(std::string name, ViewObject* parent)
{
    return Adopt(std::make_unique<ViewObject>(std::move(name)), parent);
}

ViewObject* Scene::Adopt(std::unique_ptr<ViewObject> object, ViewObject* parent)
{
    if (parent)
        return parent->AddChild(std::move(object));
    // The move below empties `object`, so the raw pointer is taken first. It does not own; the
    // root list does.
    ViewObject* raw = object.get();
    AddRoot(std::move(object));
    // The object must belong to the scene before its activation callbacks run.
    raw->AttachToScene(this);
    if (raw->ActiveInHierarchy())
        raw->PropagateActivation(true);
    return raw;
}

namespace {
std::unique_ptr<ViewObject> CopyTree(const ViewObject& original, CopyMap& copies)
{
    auto copy = std::make_unique<ViewObject>(original.Name());
    copy->SetActive(original.ActiveSelf());
    copy->Rect() = original.Rect();
    copies[&original] = copy.get();
    for (auto& component : original.Components()) {
        auto* added = copy->AddComponent(component->Clone());
        copies[component.get()] = added;
    }
    // Children already marked for destruction are left out of the copy.
    for (auto& child : original.Children())
        if (!child->DestroyPending())
            copy->AddChild(CopyTree(*child, copies));
    return copy;
}
}

std::unique_ptr<ViewObject> Scene::Copy(const ViewObject& original)
{
    CopyMap copies;
    auto copy = CopyTree(original, copies);
    ReferenceRemapper remapper(copies);
    // Runs only once the whole tree is cloned, since a reference may point to a later sibling
    // whose copy would not be in the map yet.
    RemapTree(*copy, remapper);
    return copy;
}

ViewObject* Scene::Instantiate(const ViewObject& original, ViewObject* parent) { return Adopt(Copy(original), parent); }

void Scene::Destroy(Object* object)
{
    if (!object || _tearingDown)
        return;
    if (auto* view = dynamic_cast<ViewObject*>(object)) {
        if (view->_destroyPending)
            return;
        // The flag makes a second Destroy of the same object a no-op, so it is queued once.
        view->_destroyPending = true;
    } else if (auto* component = dynamic_cast<Component*>(object)) {
        if (component->_destroyPending)
            return;
        component->_destroyPending = true;
    }
    // Queues the liveness token rather than the pointer, because the object may be freed before
    // its turn in the flush.
    _pendingDestroy.push_back(object->LivenessToken());
}

void Scene::FlushDestroyed()
{
    // Callbacks may call Destroy again; those objects land in the emptied queue and go in another
    // round of the same flush.
    while (!_pendingDestroy.empty()) {
        auto pending = std::move(_pendingDestroy);
        _pendingDestroy.clear();
        for (auto& token : pending) {
            Object* object = token->target;
            // If a parent and then its child were queued, freeing the parent freed the child too,
            // and the child's token now reads null.
            if (!object)
                continue;
            if (auto* view = dynamic_cast<ViewObject*>(object)) {
                if (view->_scene && view->ActiveInHierarchy())
                    view->PropagateActivation(false);
                view->RunDestroyed();
                // `owned` goes out of scope at the end of this branch, which frees the object
                // after its callbacks have run.
                auto owned = view->Detach();
            } else if (auto* component = dynamic_cast<Component*>(object)) {
                if (component->_owner)
                    component->_owner->RemoveDestroyedComponents();
            }
        }
    }
}

ViewObject* Scene::FindObject(std::string_view nameOrPath) const
{
    if (nameOrPath.find('/') != std::string_view::npos) {
        auto slash = nameOrPath.find('/');
        auto rootName = nameOrPath.substr(0, slash);
        // For "A/B/C" this looks for "B/C" under each root named A, moving on to the next such
        // root when one lacks the path.
        for (auto& root : _roots)
            if (root->Name() == rootName && !root->DestroyPending())
                if (auto* found = root->Find(nameOrPath.substr(slash + 1)))
                    return found;
        return nullptr;
    }
    struct Search {
        static ViewObject* In(ViewObject& object, std::string_view name)
        {
            // An inactive or dying object hides its whole subtree from a search by name.
            if (!object.ActiveSelf() || object.DestroyPending())
                return nullptr;
            if (object.Name() == name)
                return &object;
            for (auto& child : object.Children())
                if (auto* found = In(*child, name))
                    return found;
            return nullptr;
        }
    };
    for (auto& root : _roots)
        if (auto* found = Search::In(*root, nameOrPath))
            return found;
    return nullptr;
}

void Scene::Update()
{
    // Goes by index and re-reads the size, because an update may add or remove roots and that
    // would invalidate iterators.
    for (std::size_t i = 0; i < _roots.size(); ++i)
        _roots[i]->RunUpdate();
}

void Scene::AfterUpdate()
{
    for (std::size_t i = 0; i < _roots.size(); ++i)
        _roots[i]->RunAfterUpdate();
}

void Scene::AddRoot(std::unique_ptr<ViewObject> object, int index)
{
    object->_parent = nullptr;
    // A negative index appends and one past the end is clamped: with 3 roots, -1 and 7 both insert
    // at 3, while 1 inserts before the second root.
    std::size_t at = index < 0 ? _roots.size() : std::min<std::size_t>(static_cast<std::size_t>(index), _roots.size());
    _roots.insert(_roots.begin() + static_cast<std::ptrdiff_t>(at), std::move(object));
}

// Hands ownership to the caller without running any callbacks; null when the object is not a root.
std::unique_ptr<ViewObject> Scene::TakeRoot(ViewObject* object)
{
    auto found = std::find_if(_roots.begin(), _roots.end(), [object](auto& root) { return root.get() == object; });
    if (found == _roots.end())
        return nullptr;
    auto owned = std::move(*found);
    _roots.erase(found);
    return owned;
}

}
