/*
 * Keeps a tree of view objects in which a parent owns its children and components, and tells
 * components when they become active, update or are destroyed. Operations that can change whether
 * an object is active compare its state before and after, and PropagateActivation passes a change
 * down the subtree. Lifecycle calls can alter the tree, so those walks go by index and read the
 * list sizes again. Objects outside a scene get no activation calls, which lets prototypes be
 * built and edited quietly. Inside a scene, destruction is handed to the Scene.
 */
#include "platform/scene/ViewObject.h"

#include "platform/core/Log.h"
#include "platform/scene/Scene.h"

#include <algorithm>

namespace Platform {

ViewObject::ViewObject(std::string name)
    : _name(std::move(name)) { }

// Frees the subtree without calling RunDestroyed, so those calls have to be made beforehand.
ViewObject::~ViewObject()
{
    // Children go first, then the components, so references die leaf first.
    _children.clear();
    _components.clear();
}

// A parent's scene takes precedence over the current one. A parent outside any scene gives nullptr
// even if a current scene exists.
ViewObject* ViewObject::Create(std::string name, ViewObject* parent)
{
    Scene* scene = parent ? parent->GetScene() : Scene::Current();
    if (!scene) {
        Log::Error("ViewObject::Create(\"" + name + "\") needs a current scene or a parent in one.");
        return nullptr;
    }
    return scene->CreateObject(std::move(name), parent);
}

// Null is ignored. Inside a scene the Scene takes over; outside one, a child or an owned component
// is freed before this returns, so pointers to it are dead afterwards.
void ViewObject::Destroy(Object* object)
{
    if (!object)
        return;
    Scene* scene = nullptr;
    if (auto* view = dynamic_cast<ViewObject*>(object))
        scene = view->GetScene();
    else if (auto* component = dynamic_cast<Component*>(object))
        scene = component->GetScene();
    if (scene) {
        scene->Destroy(object);
        return;
    }
    // Outside any scene (a prototype or a detached object): nothing runs, so it can go now.
    if (auto* view = dynamic_cast<ViewObject*>(object)) {
        if (view->_parent) {
            // The detached object is freed when this local leaves the block.
            auto owned = view->Detach();
        } else {
            Log::Error("A view object outside any scene is owned by whoever made it; it was not destroyed.");
        }
    } else if (auto* component = dynamic_cast<Component*>(object); component && component->_owner) {
        auto& list = component->_owner->_components;
        list.erase(std::remove_if(list.begin(), list.end(), [component](auto& c) { return c.get() == component; }), list.end());
    }
}

// One inactive ancestor is enough for false. The scene is not considered, so callers that decide
// on lifecycle calls test it separately.
bool ViewObject::ActiveInHierarchy() const
{
    for (const ViewObject* object = this; object; object = object->_parent)
        if (!object->_active)
            return false;
    return true;
}

// Under an inactive parent just the flag changes: the effective state is false before and after,
// so no calls are made until the parent becomes active.
void ViewObject::SetActive(bool active)
{
    if (_active == active)
        return;
    bool was = _scene && ActiveInHierarchy();
    _active = active;
    bool now = _scene && ActiveInHierarchy();
    if (was != now)
        PropagateActivation(now);
}

// Activation runs from parent to child in list order; deactivation runs the other way, children
// before components and last before first. Children with their own flag off are skipped, as their
// effective state has not changed.
void ViewObject::PropagateActivation(bool becameActive)
{
    if (becameActive) {
        for (std::size_t i = 0; i < _components.size(); ++i) {
            // RunCreated or RunEnabled of an earlier component may have switched this object off,
            // so the remaining ones must not be enabled.
            if (!ActiveInHierarchy())
                return;
            Component* component = _components[i].get();
            if (component->_destroyPending)
                continue;
            component->RunCreated();
            component->RunEnabled();
        }
        for (std::size_t i = 0; i < _children.size(); ++i)
            if (_children[i]->_active && ActiveInHierarchy())
                _children[i]->PropagateActivation(true);
        return;
    }
    for (std::size_t i = _children.size(); i-- > 0;)
        if (i < _children.size() && _children[i]->_active)
            _children[i]->PropagateActivation(false);
    for (std::size_t i = _components.size(); i-- > 0;)
        if (i < _components.size())
            _components[i]->RunDisabled();
}

// Sets the scene for the whole subtree and makes no calls. Activation comes afterwards, so
// components already see the new scene.
void ViewObject::AttachToScene(Scene* scene)
{
    _scene = scene;
    for (auto& child : _children)
        child->AttachToScene(scene);
}

// Hands ownership to the caller; dropping the result destroys the object. nullptr means it has
// neither parent nor scene. The parent case leaves the scene pointer set, and SetParent updates it
// after the move.
std::unique_ptr<ViewObject> ViewObject::Detach()
{
    if (_parent) {
        auto& siblings = _parent->_children;
        auto found = std::find_if(siblings.begin(), siblings.end(), [this](auto& child) { return child.get() == this; });
        std::unique_ptr<ViewObject> owned = std::move(*found);
        siblings.erase(found);
        _parent = nullptr;
        return owned;
    }
    if (_scene)
        return _scene->TakeRoot(this);
    return nullptr;
}

void ViewObject::SetParent(ViewObject* parent, int index)
{
    if (parent == this || (parent && parent->IsDescendantOf(this))) {
        Log::Error("\"" + _name + "\" cannot become a child of itself or of one of its descendants.");
        return;
    }
    if (!parent && !_scene) {
        // With no scene there is no root to move to, and the detached object would die.
        Log::Error("\"" + _name + "\" belongs to no scene, so it cannot become a root.");
        return;
    }
    // Taken before Detach, which cuts the parent chain this answer depends on. An object active
    // both before and after the move gets no calls.
    bool was = _scene && ActiveInHierarchy();
    Scene* scene = parent ? parent->_scene : _scene;
    auto owned = Detach();
    if (!owned) {
        Log::Error("\"" + _name + "\" has no owner to move it from.");
        return;
    }
    if (parent) {
        auto& siblings = parent->_children;
        // The index counts siblings without this object, as it has already been taken out. With A,
        // B, C, moving A to index 1 gives B, A, C. A negative index appends, and one too large is
        // clamped to the end.
        std::size_t at = index < 0 ? siblings.size() : std::min<std::size_t>(static_cast<std::size_t>(index), siblings.size());
        siblings.insert(siblings.begin() + static_cast<std::ptrdiff_t>(at), std::move(owned));
        _parent = parent;
    } else if (scene) {
        scene->AddRoot(std::move(owned), index);
    }
    AttachToScene(scene);
    bool now = _scene && ActiveInHierarchy();
    if (was != now)
        PropagateActivation(now);
}

// Takes ownership of the child, which must not be null. In an active scene its components are
// created and enabled before this returns.
ViewObject* ViewObject::AddChild(std::unique_ptr<ViewObject> child)
{
    ViewObject* raw = child.get();
    raw->_parent = this;
    _children.push_back(std::move(child));
    raw->AttachToScene(_scene);
    if (_scene && raw->ActiveInHierarchy())
        raw->PropagateActivation(true);
    return raw;
}

// Reorders children or scene roots by removing and reinserting, with the same index rule as
// SetParent and no lifecycle calls.
void ViewObject::SetSiblingIndex(int index)
{
    auto* siblings = _parent ? &_parent->_children : (_scene ? &_scene->_roots : nullptr);
    if (!siblings)
        return;
    auto found = std::find_if(siblings->begin(), siblings->end(), [this](auto& child) { return child.get() == this; });
    if (found == siblings->end())
        return;
    auto owned = std::move(*found);
    siblings->erase(found);
    std::size_t at = index < 0 ? siblings->size() : std::min<std::size_t>(static_cast<std::size_t>(index), siblings->size());
    siblings->insert(siblings->begin() + static_cast<std::ptrdiff_t>(at), std::move(owned));
}

// Starts at the parent, so an object is not its own descendant; SetParent tests that case
// separately.
bool ViewObject::IsDescendantOf(const ViewObject* ancestor) const
{
    for (const ViewObject* object = _parent; object; object = object->_parent)
        if (object == ancestor)
            return true;
    return false;
}

// Walks one direct child per path part, taking the first match that is not awaiting destruction.
// "Form/Email" looks for Form here, then Email in it. Empty parts and "." stay in place, so
// "Form//Email" gives the same result.
ViewObject* ViewObject::Find(std::string_view path) const
{
    const ViewObject* current = this;
    std::size_t start = 0;
    while (current && start < path.size()) {
        auto end = path.find('/', start);
        if (end == std::string_view::npos)
            end = path.size();
        auto name = path.substr(start, end - start);
        const ViewObject* next = nullptr;
        if (name.empty() || name == ".")
            next = current;
        else
            for (auto& child : current->_children)
                if (child->_name == name && !child->_destroyPending) {
                    next = child.get();
                    break;
                }
        current = next;
        start = end + 1;
    }
    return const_cast<ViewObject*>(current);
}

// Searches depth first: a match inside the first child wins over a second child of that name. A
// child awaiting destruction hides its whole subtree.
ViewObject* ViewObject::FindDescendant(std::string_view name) const
{
    for (auto& child : _children) {
        if (child->_destroyPending)
            continue;
        if (child->_name == name)
            return child.get();
        if (auto* found = child->FindDescendant(name))
            return found;
    }
    return nullptr;
}

// Begins with the root's own name, whereas Find expects a path below its starting object, so the
// result cannot be passed unchanged to the root's Find.
std::string ViewObject::Path() const
{
    std::string path = _name;
    for (const ViewObject* object = _parent; object; object = object->_parent)
        path = object->_name + "/" + path;
    return path;
}

// Recomputed up to the root on each call. A root outside any scene is placed in a 1280 by 800
// area.
Platform::Rect ViewObject::WorldRect() const
{
    Platform::Rect parent = _parent ? _parent->WorldRect() : (_scene ? _scene->ScreenRect() : Platform::Rect { 0, 0, 1280, 800 });
    return _rect.Place(parent);
}

// The owner and list entry are set before the calls, so the component can reach its object from
// them. On an inactive object they wait for PropagateActivation.
Component* ViewObject::AddComponent(std::unique_ptr<Component> component)
{
    Component* raw = component.get();
    raw->_owner = this;
    _components.push_back(std::move(component));
    if (_scene && ActiveInHierarchy()) {
        raw->RunCreated();
        raw->RunEnabled();
    }
    return raw;
}

// An inactive or pending object stops the walk for its whole subtree. Entries appended during the
// walk are reached in the same pass, since the size is read at each step.
void ViewObject::RunUpdate()
{
    if (!_active || _destroyPending)
        return;
    for (std::size_t i = 0; i < _components.size(); ++i)
        _components[i]->RunUpdate();
    for (std::size_t i = 0; i < _children.size(); ++i)
        _children[i]->RunUpdate();
}

void ViewObject::RunAfterUpdate()
{
    if (!_active || _destroyPending)
        return;
    for (std::size_t i = 0; i < _components.size(); ++i)
        _components[i]->RunAfterUpdate();
    for (std::size_t i = 0; i < _children.size(); ++i)
        _children[i]->RunAfterUpdate();
}

// Runs leaf first and last to first, whether or not objects are active. Nothing is freed here.
void ViewObject::RunDestroyed()
{
    for (std::size_t i = _children.size(); i-- > 0;)
        if (i < _children.size())
            _children[i]->RunDestroyed();
    for (std::size_t i = _components.size(); i-- > 0;)
        if (i < _components.size())
            _components[i]->RunDestroyed();
}

void ViewObject::RemoveDestroyedComponents()
{
    // An OnDestroyed may destroy a sibling the walk has passed, so the walk repeats
    // until it finds no more pending components; the calls run once each.
    for (std::size_t handled = 0;;) {
        // With B pending and its call marking the earlier A, the passes count 1, 2 and 2, then
        // stop. RunDestroyed is thus called again on B and must tolerate repeats.
        std::size_t pending = 0;
        for (std::size_t i = 0; i < _components.size(); ++i)
            if (_components[i]->_destroyPending) {
                _components[i]->RunDestroyed();
                ++pending;
            }
        if (pending == handled)
            break;
        handled = pending;
    }
    // Erasing waits until the calls are over, so no component is freed while the walk is still
    // using the list.
    std::erase_if(_components, [](const auto& component) { return component->_destroyPending; });
}

}
