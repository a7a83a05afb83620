#pragma once
// One lazily found or created instance of a manager component per type T.
//
// Instance() takes the first active T (or a type derived from T) in the current
// scene, or creates the view object "~" + T's type name with a new T on it.
// Initialize() forgets the instance so the next lookup runs again. Destroying any
// T's component forgets the instance too. Main thread only; the per-type lock only
// guards the lookup itself.
#include "backend/BaseBehaviour.h"
#include "platform/scene/Scene.h"

#include <mutex>
#include <string>

namespace ZELK {

template <class T>
class Singleton : public BaseBehaviour {
public:
    ~Singleton() override { _instance = nullptr; }

    static T* Instance()
    {
        std::lock_guard lock(_lock);
        if (_instance)
            return _instance.Get();
        Platform::Scene* scene = Platform::Scene::Current();
        if (!scene)
            return nullptr;
        if (T* found = scene->FindActiveComponent<T>()) {
            _instance = found;
            return found;
        }
        auto* holder = scene->CreateObject("~" + std::string(T::StaticTypeName()));
        _instance = holder->AddComponent<T>();
        return _instance.Get();
    }

    static T* Initialize()
    {
        {
            std::lock_guard lock(_lock);
            _instance = nullptr;
        }
        return Instance();
    }

private:
    static inline Platform::Ref<T> _instance;
    static inline std::mutex _lock;
};

}
