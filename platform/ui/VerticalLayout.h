#pragma once
// Stacks the active children top to bottom with spacing and padding, each child
// keeping its own height (its sizeDelta.y; the layout anchors it to its top
// edge); optionally stretches them to the layout's width and sets the layout's
// own height to fit them (a list's content, whose vertical anchors coincide).
// Children are placed after every frame's updates, and at once by Rebuild.
#include "platform/scene/Component.h"

namespace Platform {

class VerticalLayout : public Component {
    PLATFORM_COMPONENT(VerticalLayout)

public:
    float paddingLeft { 0 };
    float paddingRight { 0 };
    float paddingTop { 0 };
    float paddingBottom { 0 };
    float spacing { 0 };
    bool controlChildWidth { true };
    bool fitHeightToContent { false };

    // Places the children now (child layouts that fit their height first).
    void Rebuild();
    // The height the children need, padding included.
    float ContentHeight() const;

    void Describe(SettingVisitor& settings) override;

protected:
    void OnAfterUpdate() override { Rebuild(); }
};

}
