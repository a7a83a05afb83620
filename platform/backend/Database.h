#pragma once
// The realtime tree of one backend app. Reached through BackendApp::GetDatabase().
#include "platform/backend/DatabaseReference.h"

#include <memory>
#include <string_view>

namespace Platform {

class BackendApp;
class DatabaseCore;

class Database {
public:
    explicit Database(std::shared_ptr<DatabaseCore> core);

    DatabaseReference RootReference() const;
    // A location by slash-separated path from the root.
    DatabaseReference GetReference(std::string_view path) const;

private:
    std::shared_ptr<DatabaseCore> _core;
};

}
