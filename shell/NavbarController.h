#pragma once
// The navigation bar of the console's main screens: a top bar with the menu
// button, the administrator's display name and option buttons, and a side menu
// that slides in from the left over a dimming blocker while the screen content
// slides aside.
//
// Options are controls carrying a layer path (NavbarOption): top-bar options push
// their layer, side-menu options reset the stack to it, both with "ShowNavbar"
// = true, and both close the menu; they are ignored while the menu is sliding open.
// BACK pops the top layer; on the only layer it replaces it with homeLayer (the
// match list) rather than leave an empty window. The match-status control opens
// the live match's lobby; sign-out closes the menu, destroys the layer set "Main"
// and signs the user out, after which the not-signed-in report resets the stack
// to the start screen.
//
// The bar is one object shared by every navigation-bar screen. It is shown (its
// opacity group faded in, touches taken) while the topmost screen under any
// overlays is a NavbarLayerController, and faded out otherwise; such screens keep
// the bar's height (barHeight) at their top free.
//
// Showing and hiding the menu run under one error guard: an error in any step,
// a visibility listener included, is logged and skips the rest of that step list.
#include "backend/CallbackList.h"
#include "backend/Singleton.h"
#include "platform/core/Routine.h"
#include "platform/scene/Object.h"
#include "platform/ui/Event.h"
#include "platform/ui/Image.h"
#include "platform/ui/OpacityGroup.h"
#include "platform/ui/Text.h"
#include "shell/LayerController.h"
#include "shell/LayerManager.h"

#include <optional>
#include <string>

namespace Platform {
class Auth;
class ViewObject;
}

namespace ZELK {

class NavbarController final : public Singleton<NavbarController> {
    PLATFORM_COMPONENT(NavbarController)

public:
    static constexpr float barHeight = 88;

    NavbarController() = default;

    Platform::OpacityGroup* canvasGroup() const { return _canvasGroup.Get(); }
    // Raised with true when the side menu starts to show, false when it starts to hide.
    Platform::Event<bool> onVisibilityChange;
    LayerManager* layerManager() const { return _layerManager.Get(); }

    bool sidebarVisible() const { return _sidebarVisible; }
    void setSidebarVisible(bool visible);
    bool IsAnimating() const { return isAnimating; }
    bool IsSigningOut() const { return isSigningOut; }
    // Whether the bar is shown over the current screen.
    bool IsBarShown() const { return _barShown.value_or(false); }

    void ToggleSidebar();
    void GoBack();
    void OnClickTopNavOption(const std::string& layer);
    void OnClickNavOption(const std::string& layer);
    void OnClickMatchStatus();
    void OnClickSignOut();
    // Closes the menu at once, follows the not-signed-in report (once) and shows
    // the administrator's name.
    void InitializeNavbar();

    void Describe(Platform::SettingVisitor& settings) override;

protected:
    void OnCreated() override;
    void OnFirstFrame() override;
    void OnAfterUpdate() override;
    void OnDestroyed() override;

private:
    void SlideSidebar(bool open);
    void CloseAtOnce();
    void RefreshUserDetails();
    void OnSignedIn();
    void OnNotSignedIn();
    void UpdateBarVisibility(bool immediately);
    Platform::Routine SignOutRoutine();

    Platform::Auth* auth { nullptr };
    Platform::Ref<LayerController> controller;
    Platform::Ref<Platform::OpacityGroup> _canvasGroup;
    Platform::Ref<LayerManager> _layerManager;
    Platform::Ref<Platform::ViewObject> sidebarTransform;
    float sidebarSize { 320 };
    float animationTime { 0.5f };
    Platform::Ref<Platform::Image> blocker;
    Platform::Ref<Platform::Image> hamburgerImage;
    Platform::Ref<Platform::Image> backImage;
    Platform::Ref<Platform::Text> displayName;
    Platform::Ref<Platform::ViewObject> contentTransform;
    float contentOffset { 320 };
    // Where BACK leads from the only layer on the stack.
    std::string homeLayer;
    bool isAnimating { false };
    bool isSigningOut { false };
    bool _sidebarVisible { false };

    std::optional<bool> _barShown;
    CallbackList<>::Id _signedInHandler { 0 };
    CallbackList<>::Id _notSignedInHandler { 0 };
    CallbackList<>::Id _userChangeHandler { 0 };
};

}
