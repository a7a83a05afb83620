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
        Ease ease { Ease::OutQuad };
        std::function<void()> onComplete;
        bool stopped { false };
        // Clock time in nanoseconds, so a tween ends in the very frame its duration
        // is reached, without float drift.
        std::int64_t startNanoseconds { 0 };
        std::int64_t createdFrame { 0 };
    };

    TweenRunner() = default;
    ~TweenRunner() override;

    // The scene's runner, made when it has none.
    static TweenRunner& For(Scene& scene);
    // Every live runner (of every scene).
    static const std::vector<TweenRunner*>& All();

    std::uint64_t Add(Entry entry);
    Entry* Find(std::uint64_t id);
    int StopTarget(const Object& target);
    bool HasTarget(const Object& target) const;
    std::size_t RunningCount() const;

    // Advances every tween to the current clock time (once per frame).
    void Step();

protected:
    void OnCreated() override;
    void OnUpdate() override;
    void OnDestroyed() override;

private:
    std::vector<Entry> _entries;
    std::vector<Entry> _added;
    std::uint64_t _nextId { 1 };
    bool _stepping { false };
};

}
