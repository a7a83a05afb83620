#pragma once
// Components give view objects their behaviour. The lifecycle, in this order:
//
//   OnCreated     once, the first time the object is active in the hierarchy (at
//                 once when it is added to or instantiated under an active object)
//   OnEnabled     each time the component becomes active and enabled
//   OnFirstFrame  once, before its first OnUpdate
//   OnUpdate      every frame while active and enabled
//   OnAfterUpdate every frame, after every OnUpdate and the routines
//   OnDisabled    each time it stops being active and enabled
//   OnDestroyed   once, when the object or the component is destroyed (only if
//                 OnCreated ran)
//
// Parents come before children on the way in, children before parents on the way
// out. Routines started on a component stop when it is disabled or destroyed.
//
// Every concrete component starts its class with PLATFORM_COMPONENT(Type), which
// gives it a copy (for instantiation) and a type name (for layouts). A copy is a
// default-constructed component that takes the original's settings as Describe
// lists them (CopySettings); everything else starts afresh in the copy.
#include "platform/core/Routine.h"
#include "platform/scene/Object.h"
#include "platform/scene/SettingVisitor.h"
#include "platform/scene/SettingsCopy.h"

#include <memory>
#include <string_view>

namespace Platform {

class Scene;
class ViewObject;

class Component : public Object {
public:
    Component() = default;
    // Components are copied through Clone, never by their copy constructor.
    Component(const Component&) = delete;
    Component& operator=(const Component&) = delete;
    ~Component() override;

    virtual std::unique_ptr<Component> Clone() const = 0;
    virtual std::string_view TypeName() const = 0;

    ViewObject* GetViewObject() const { return _owner; }
    ViewObject& Owner() const { return *_owner; }
    Scene* GetScene() const;

    bool Enabled() const { return _enabled; }
    void SetEnabled(bool enabled);
    bool IsActiveAndEnabled() const;

    // Starts a routine owned by this component; its first step runs now. Refused
    // (with a logged error) while the component is not active and enabled.
    RoutineId StartRoutine(Routine routine);
    void StopAllRoutines();

    // Runs a method bound by name in a layout (declared in Describe with
    // settings.Method). Returns false when the component has no method of that name.
    virtual bool InvokeMethod(std::string_view method);

    virtual void Describe(SettingVisitor& settings) { settings.Field("enabled", _enabled); }

    template <class T>
    T* GetComponent() const;

protected:
    virtual void OnCreated() { }
    virtual void OnEnabled() { }
    virtual void OnFirstFrame() { }
    virtual void OnUpdate() { }
    virtual void OnAfterUpdate() { }
    virtual void OnDisabled() { }
    virtual void OnDestroyed() { }

private:
    friend class ViewObject;
    friend class Scene;

    void RunCreated();
    void RunEnabled();
    void RunDisabled();
    void RunDestroyed();
    void RunUpdate();
    void RunAfterUpdate();

    ViewObject* _owner { nullptr };
    bool _enabled { true };
    bool _created { false };
    bool _enabledRan { false };
    bool _firstFrameRan { false };
    bool _destroyed { false };
    bool _destroyPending { false };
};

#define PLATFORM_COMPONENT(Type)                                         \
public:                                                                  \
    std::unique_ptr<::Platform::Component> Clone() const override        \
    {                                                                    \
        auto copy = std::make_unique<Type>();                            \
        ::Platform::CopySettings(*this, *copy);                          \
        return copy;                                                     \
    }                                                                    \
    std::string_view TypeName() const override { return #Type; }         \
    static constexpr std::string_view StaticTypeName() { return #Type; } \
                                                                         \
private:

}
