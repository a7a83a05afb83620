/*
 * Hands the registry the component types that layouts can use, one Register call per type, with
 * the header of each included above. A new widget type needs both its include and its own call
 * here.
 */
#include "platform/ui/RegisterUiComponents.h"

#include "platform/scene/ComponentRegistry.h"
#include "platform/ui/AnimationPlayer.h"
#include "platform/ui/Animator.h"
#include "platform/ui/Button.h"
#include "platform/ui/Dropdown.h"
#include "platform/ui/Form.h"
#include "platform/ui/Image.h"
#include "platform/ui/NativeTextEntry.h"
#include "platform/ui/OpacityGroup.h"
#include "platform/ui/PortraitLayout.h"
#include "platform/ui/RawImage.h"
#include "platform/ui/ScrollList.h"
#include "platform/ui/SplitLayout.h"
#include "platform/ui/Text.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Toggle.h"
#include "platform/ui/ToggleGroup.h"
#include "platform/ui/VerticalLayout.h"

namespace Platform {

void RegisterUiComponents(ComponentRegistry& registry)
{
    // Concrete widgets are listed, but shared bases such as Graphic and Selectable are not. A type
    // derived from a registered one still needs its own call, because a call covers just the type
    // named in it.
    registry.Register<Text>();
    registry.Register<Image>();
    registry.Register<RawImage>();
    registry.Register<Button>();
    registry.Register<TextField>();
    registry.Register<Toggle>();
    registry.Register<ToggleGroup>();
    registry.Register<Dropdown>();
    registry.Register<ScrollList>();
    registry.Register<VerticalLayout>();
    registry.Register<PortraitLayout>();
    registry.Register<SplitLayout>();
    registry.Register<OpacityGroup>();
    registry.Register<Animator>();
    registry.Register<AnimationPlayer>();
    registry.Register<NativeTextEntry>();
    registry.Register<Form>();
}

}
