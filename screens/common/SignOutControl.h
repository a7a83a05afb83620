#pragma once
// The sign-out control of screens that do not show the navigation bar (the match
// list, the profile). It signs out through the shared bar, so that the layer set
// "Main" is destroyed first and the start screen comes back afterwards, exactly as
// the bar's own sign-out does. The bar resets the stack on the not-signed-in report
// only while it follows that report, which it starts doing when it is initialised,
// so the control initialises it first. Bound in a layout as "OnClickSignOut".
#include "backend/BaseBehaviour.h"

namespace ZELK {

class SignOutControl final : public BaseBehaviour {
    PLATFORM_COMPONENT(SignOutControl)

public:
    void Describe(Platform::SettingVisitor& settings) override;
    void OnClickSignOut();
};

}
