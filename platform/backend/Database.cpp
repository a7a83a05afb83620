/*
 * Hands out references into one app's tree, each sharing the DatabaseCore that holds the transport
 * and the listeners.
 */
#include "platform/backend/Database.h"

#include "platform/backend/DatabaseCore.h"

namespace Platform {

Database::Database(std::shared_ptr<DatabaseCore> core)
    : _core(std::move(core)) { }

DatabaseReference Database::RootReference() const { return DatabaseReference(_core, {}); }

DatabaseReference Database::GetReference(std::string_view path) const { return RootReference().Child(path); }

}
