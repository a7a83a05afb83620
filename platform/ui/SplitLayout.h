#pragma once
// Shares its object's rectangle among the active children in equal parts: side by
// side when the rectangle is at least `sideBySideAspect` times as wide as it is
// tall (a tablet held in landscape), stacked top to bottom otherwise (a phone in
// portrait). Each child is anchored to its share, so it reflows with the window;
// `spacing` lies between the parts. Children are placed after every frame's
// updates, and at once by Rebuild.
#include "platform/scene/Component.h"

namespace Platform {

class SplitLayout : public Component {
    PLATFORM_COMPONENT(SplitLayout)

public:
    float sideBySideAspect { 1 };
    float spacing { 0 };

    // Places the children now; whether they ended side by side.
    bool Rebuild();
    bool IsSideBySide() const;

    void Describe(SettingVisitor& settings) override;

protected:
    void OnAfterUpdate() override { Rebuild(); }
};

}
