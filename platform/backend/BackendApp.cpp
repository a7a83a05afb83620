#include "platform/backend/BackendApp.h"

#include "platform/backend/Auth.h"
#include "platform/backend/BackendTransports.h"
#include "platform/backend/Database.h"
#include "platform/backend/DatabaseCore.h"
#include "platform/core/Log.h"
#include "platform/core/Paths.h"
#include "platform/json/Configuration.h"

#include <map>

namespace Platform {
namespace {
std::mutex registryMutex;
// Callers hold registryMutex for as long as they use the returned reference.
std::map<std::string, std::shared_ptr<BackendApp>>& Registry()
{
    static std::map<std::string, std::shared_ptr<BackendApp>> apps;
    return apps;
}
}

std::shared_ptr<BackendApp> BackendApp::DefaultInstance()
{
    // The lock is released between this lookup and Create. If another thread registers the default
    // app in between, Create finds it and returns that one, so there is still a single default
    // app.
    if (auto app = GetInstance(DefaultName))
        return app;
    return Create(ConfiguredOptions());
}

std::shared_ptr<BackendApp> BackendApp::Create(BackendOptions options) { return Create(std::move(options), DefaultName); }

std::shared_ptr<BackendApp> BackendApp::Create(BackendOptions options, std::string name)
{
    std::lock_guard lock(registryMutex);
    auto& apps = Registry();
    if (auto found = apps.find(name); found != apps.end()) {
        if (!(found->second->Options() == options))
            Log::Warning("A backend app named \"" + name + "\" exists already with other options; it is kept as it is.");
        return found->second;
    }
    // The name is copied here because it is moved into the map below. Constructing under the lock
    // is cheap, as no transport is opened yet.
    auto app = std::make_shared<BackendApp>(name, std::move(options));
    apps.emplace(std::move(name), app);
    return app;
}

std::shared_ptr<BackendApp> BackendApp::GetInstance(const std::string& name)
{
    std::lock_guard lock(registryMutex);
    auto& apps = Registry();
    auto found = apps.find(name);
    return found == apps.end() ? nullptr : found->second;
}

void BackendApp::DestroyAll()
{
    std::map<std::string, std::shared_ptr<BackendApp>> apps;
    {
        std::lock_guard lock(registryMutex);
        apps.swap(Registry());
    }
    // The apps (and the stores they alone held) close here, outside the lock.
}

// The sign-in persistence is not read from the configuration, so it keeps its SessionFile default.
BackendOptions BackendApp::ConfiguredOptions()
{
    auto configuration = Configuration::Current();
    BackendOptions options;
    options.projectId = configuration.GetString("projectId", "");
    options.apiKey = configuration.GetString("apiKey", "");
    options.databaseURL = configuration.GetString("databaseURL", "");
    options.authURL = configuration.GetString("authURL", "");
    options.tokenURL = configuration.GetString("tokenURL", "");
    options.caFile = configuration.GetString("caFile", "");
    if (options.databaseURL.empty())
        options.databaseURL = "embedded:" + (Paths::DataFolder() / "store.sqlite").string();
    return options;
}

BackendApp::BackendApp(std::string name, BackendOptions options)
    : _name(std::move(name))
    , _options(std::move(options))
{
}

BackendApp::~BackendApp()
{
    // The auth client's thread finishes before the transports it uses go away.
    _auth.reset();
    // Without these resets the members would go in reverse order of declaration, the database
    // ahead of the auth client. The transports are shared pointers, so the last reset gives up
    // only this app's share of them.
    _database.reset();
    _transports.reset();
}

// Call with _mutex held. Both services must come from one Create call, otherwise an embedded
// address would be opened once for each of them.
void BackendApp::EnsureTransports()
{
    if (!_transports)
        _transports = std::make_unique<BackendTransports>(BackendTransports::Create(_options));
}

Auth& BackendApp::GetAuth()
{
    std::lock_guard lock(_mutex);
    EnsureTransports();
    if (!_auth)
        _auth = std::make_unique<Auth>(_name, _transports->auth, _options.signInPersistence);
    return *_auth;
}

Database& BackendApp::GetDatabase()
{
    std::lock_guard lock(_mutex);
    EnsureTransports();
    if (!_database)
        _database = std::make_unique<Database>(std::make_shared<DatabaseCore>(_transports->database));
    return *_database;
}

void BackendApp::Destroy()
{
    // Declared before the lock on purpose: locals are destroyed in reverse order, so the mutex is
    // released first and the app's destructor never runs while the registry is locked.
    std::shared_ptr<BackendApp> self;
    std::lock_guard lock(registryMutex);
    auto& apps = Registry();
    // The pointer comparison matters when another app has since been registered under the same
    // name: that one must stay.
    if (auto found = apps.find(_name); found != apps.end() && found->second.get() == this) {
        self = std::move(found->second);
        apps.erase(found);
    }
    // `self` may be the last owner: it is released after the lock, on return.
}

}
