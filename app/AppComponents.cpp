/*
 * Passes one registry through the registration of each group, so the types that layouts name are
 * known before ConsoleApp::Run loads the start scene into it.
 */
#include "app/AppComponents.h"

#include "backend/AsyncHelper.h"
#include "backend/FirebaseAuthHandler.h"
#include "backend/FirebaseDatabaseHandler.h"
#include "platform/map/RegisterMapComponents.h"
#include "platform/scene/ComponentRegistry.h"
#include "platform/ui/RegisterUiComponents.h"
#include "screens/account/RegisterAccountComponents.h"
#include "screens/common/RegisterCommonComponents.h"
#include "screens/comms/RegisterCommsComponents.h"
#include "screens/live/RegisterLiveComponents.h"
#include "screens/matches/RegisterMatchComponents.h"
#include "shell/RegisterShellComponents.h"

namespace ZELK {

void AppComponents::RegisterAll(Platform::ComponentRegistry& registry)
{
    Platform::RegisterUiComponents(registry);
    Platform::RegisterMapComponents(registry);
    RegisterShellComponents(registry);
    // A new backend component needs a line of its own here; the other groups keep their lists
    // inside their own functions.
    registry.Register<AsyncHelper>();
    registry.Register<FirebaseAuthHandler>();
    registry.Register<FirebaseDatabaseHandler>();
    RegisterCommonComponents(registry);
    RegisterAccountComponents(registry);
    RegisterMatchComponents(registry);
    RegisterLiveComponents(registry);
    RegisterCommsComponents(registry);
}

}
