#pragma once
// A control that carries a layer path. Its button's click is bound in the layout
// to one of two methods:
//
//   "PushLayer"         pushes `layer` with no keys (the sign-in screen opens the
//                       sign-up screen this way)
//   "OnClickNavOption"  hands `layer` to the screen the control belongs to (an
//                       INavOptionScreen such as the profile or the map screen)
#include "backend/BaseBehaviour.h"

#include <string>

namespace ZELK {

class LayerLink final : public BaseBehaviour {
    PLATFORM_COMPONENT(LayerLink)

public:
    std::string layer;

    void PushLayer();
    void OnClickNavOption();

    void Describe(Platform::SettingVisitor& settings) override;
};

}
