#pragma once
// A view object: a named node of the scene tree with a rectangle and components.
//
// Objects are owned by their parent (or by the scene when they are roots, or by a
// template cache when they are prototypes outside any scene). An object is active
// in the hierarchy when it and all its ancestors are active. Destroy is deferred to
// the end of the frame.
#include "platform/scene/Component.h"
#include "platform/scene/RectTransform.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace Platform {

class Scene;

class ViewObject final : public Object {
public:
    explicit ViewObject(std::string name = "Object");
    ~ViewObject() override;
    ViewObject(const ViewObject&) = delete;
    ViewObject& operator=(const ViewObject&) = delete;

    // A new object in the current scene, at the root or under `parent`.
    static ViewObject* Create(std::string name, ViewObject* parent = nullptr);
    // Destroys an object or a component at the end of the frame (at once when it
    // belongs to no scene).
    static void Destroy(Object* object);

    const std::string& Name() const { return _name; }
    void SetName(std::string name) { _name = std::move(name); }

    bool ActiveSelf() const { return _active; }
    bool ActiveInHierarchy() const;
    void SetActive(bool active);
    bool DestroyPending() const { return _destroyPending; }

    Scene* GetScene() const { return _scene; }
    ViewObject* Parent() const { return _parent; }
    const std::vector<std::unique_ptr<ViewObject>>& Children() const { return _children; }
    std::size_t ChildCount() const { return _children.size(); }
    ViewObject* Child(std::size_t index) const { return index < _children.size() ? _children[index].get() : nullptr; }
    // Moves the object under another parent (nullptr: the scene's root), keeping its
    // local layout; `index` -1 appends.
    void SetParent(ViewObject* parent, int index = -1);
    // Takes a detached object (a fresh copy, not yet in any tree) as the last child.
    ViewObject* AddChild(std::unique_ptr<ViewObject> child);
    void SetSiblingIndex(int index);
    void SetAsLastSibling() { SetSiblingIndex(-1); }
    bool IsDescendantOf(const ViewObject* ancestor) const;

    // A descendant by path of names ("Header/Title"), or nullptr.
    ViewObject* Find(std::string_view path) const;
    // The first descendant with this name, depth first, hidden ones included.
    ViewObject* FindDescendant(std::string_view name) const;
    // The path of names from the root of the tree down to this object.
    std::string Path() const;

    RectTransform& Rect() { return _rect; }
    const RectTransform& Rect() const { return _rect; }
    // The object's rectangle on the screen (scaled), given the scene's screen size.
    Platform::Rect WorldRect() const;

    template <class T, class... Args>
    T* AddComponent(Args&&... args)
    {
        return static_cast<T*>(AddComponent(std::make_unique<T>(std::forward<Args>(args)...)));
    }
    Component* AddComponent(std::unique_ptr<Component> component);
    const std::vector<std::unique_ptr<Component>>& Components() const { return _components; }

    template <class T>
    T* GetComponent() const
    {
        for (auto& component : _components)
            if (auto* typed = dynamic_cast<T*>(component.get()); typed && !component->_destroyPending)
                return typed;
        return nullptr;
    }
    // This object's or the first descendant's component of type T, hidden ones included.
    template <class T>
    T* GetComponentInChildren() const
    {
        if (auto* own = GetComponent<T>())
            return own;
        for (auto& child : _children)
            if (auto* found = child->GetComponentInChildren<T>())
                return found;
        return nullptr;
    }
    template <class T>
    void GetComponentsInChildren(std::vector<T*>& found, bool includeInactive = true) const
    {
        if (!includeInactive && !ActiveInHierarchy())
            return;
        for (auto& component : _components)
            if (auto* typed = dynamic_cast<T*>(component.get()))
                found.push_back(typed);
        for (auto& child : _children)
            child->GetComponentsInChildren(found, includeInactive);
    }
    template <class T>
    T* GetComponentInParent() const
    {
        for (const ViewObject* object = this; object; object = object->_parent)
            if (auto* found = object->GetComponent<T>())
                return found;
        return nullptr;
    }

private:
    friend class Scene;
    friend class Component;

    void AttachToScene(Scene* scene);
    void PropagateActivation(bool becameActive);
    void RunUpdate();
    void RunAfterUpdate();
    void RunDestroyed();
    std::unique_ptr<ViewObject> Detach();
    void RemoveDestroyedComponents();

    std::string _name;
    bool _active { true };
    bool _destroyPending { false };
    Scene* _scene { nullptr };
    ViewObject* _parent { nullptr };
    std::vector<std::unique_ptr<ViewObject>> _children;
    std::vector<std::unique_ptr<Component>> _components;
    RectTransform _rect;
};

template <class T>
Object* Ref<T>::PickFrom(ViewObject& target) const
{
    if constexpr (std::is_same_v<T, ViewObject>)
        return &target;
    else
        return dynamic_cast<Object*>(target.GetComponent<T>());
}

template <class T>
T* Component::GetComponent() const
{
    return _owner ? _owner->GetComponent<T>() : nullptr;
}

}
