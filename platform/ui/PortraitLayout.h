#pragma once
// What changes about an object when the canvas is taller than wide. The canvas's
// shorter side is always 800 logical pixels, so a layout has two shapes to serve: a
// landscape one 800 high and a portrait one 800 wide. Anchors stretch a layout
// along the longer side; where that is not enough (a brand panel beside a card
// becomes a band above it) this component gives the object other anchors, pivot,
// position or size in portrait, and hides objects that portrait has no room for.
//
// Each portrait setting left out keeps the object's own value. The object's own
// rectangle (as loaded or as code last set it) comes back when the canvas turns
// landscape again. It is applied when the component is enabled and whenever the
// canvas turns, before the frame's layouts run.
#include "platform/scene/Component.h"
#include "platform/scene/RectTransform.h"

#include <limits>
#include <optional>

namespace Platform {

class ViewObject;

class PortraitLayout : public Component {
    PLATFORM_COMPONENT(PortraitLayout)

public:
    static constexpr float keep = std::numeric_limits<float>::quiet_NaN();

    Vec2 portraitAnchorMin { keep, keep };
    Vec2 portraitAnchorMax { keep, keep };
    Vec2 portraitPivot { keep, keep };
    Vec2 portraitPosition { keep, keep };
    Vec2 portraitSize { keep, keep };
    // Inactive while the canvas is portrait (labels beside an icon, for example).
    RefList<ViewObject> portraitHidden;

    static bool IsPortrait(Vec2 screenSize) { return screenSize.x < screenSize.y * 1.2f; }
    // Follows the canvas's orientation now (it is also followed every frame).
    void Apply();

    void Describe(SettingVisitor& settings) override;

protected:
    void OnEnabled() override { Apply(); }
    void OnUpdate() override { Apply(); }

private:
    void EnterPortrait(RectTransform& rect);

    std::optional<bool> _portraitApplied;
    RectTransform _landscape;
};

}
