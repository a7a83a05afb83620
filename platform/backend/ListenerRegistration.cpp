/*
 * Forwards calls by id while the database lives; afterwards Remove does nothing and IsActive
 * returns false.
 */
#include "platform/backend/ListenerRegistration.h"

#include "platform/backend/DatabaseCore.h"

namespace Platform {

void ListenerRegistration::Remove() const
{
    if (auto core = _core.lock())
        core->RemoveListener(_id);
}

bool ListenerRegistration::IsActive() const
{
    auto core = _core.lock();
    return core && core->IsActive(_id);
}

}
