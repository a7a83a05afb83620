#pragma once
// Advances a scene's tweens once per frame, in its update. Tween creates it on
// first use, on a root object named "TweenRunner".
#include "platform/scene/Component.h"
#include "platform/scene/Geometry.h"
#include "platform/ui/Easing.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace Platform {

class Scene;

class TweenRunner : public Component {
    PLATFORM_COMPONENT(TweenRunner)

public:
    struct Entry {
        std::uint64_t id { 0 };
        std::shared_ptr<Object::Token> target;
        std::function<void(Vec2)> setter;
        Vec2 from {};
        Vec2 to {};
        float duration { 0 };
        float elapsed { 0 };
        Ease ease { Ease::OutQuad };
        std::function<void()> onComplete;
        bool stopped { false };
    };

    TweenRunner() = default;
    // A copy runs no tweens of the original.
    TweenRunner(const TweenRunner& other) : Component(other) { }

    // The scene's runner, made when it has none.
    static TweenRunner& For(Scene& scene);

    std::uint64_t Add(Entry entry);
    Entry* Find(std::uint64_t id);
    int StopTarget(const Object& target);
    bool HasTarget(const Object& target) const;
    std::size_t RunningCount() const;

    // Advances every tween by `seconds`.
    void Step(float seconds);

protected:
    void OnUpdate() override;

private:
    std::vector<Entry> _entries;
    std::vector<Entry> _added;
    std::uint64_t _nextId { 1 };
    bool _stepping { false };
};

}
