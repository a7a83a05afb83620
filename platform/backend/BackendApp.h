#pragma once
// A backend app: one set of options with the identity service and realtime tree
// they lead to. The default app takes the configured options; named apps are made
// from another app's options. Apps live until DestroyAll (or Destroy) and are
// reached by name from anywhere on the main thread.
#include "platform/backend/BackendOptions.h"

#include <memory>
#include <mutex>
#include <string>

namespace Platform {

class Auth;
class Database;
struct BackendTransports;

class BackendApp {
public:
    static constexpr const char* DefaultName = "[DEFAULT]";

    // The default app, created from ConfiguredOptions() on first use.
    static std::shared_ptr<BackendApp> DefaultInstance();
    // Creates the default app from these options; returns the existing default app
    // when there is one.
    static std::shared_ptr<BackendApp> Create(BackendOptions options);
    // Creates a named app; returns the existing app when the name is taken.
    static std::shared_ptr<BackendApp> Create(BackendOptions options, std::string name);
    // The app of that name, or nullptr.
    static std::shared_ptr<BackendApp> GetInstance(const std::string& name);
    // Forgets every app. Their stores close once nothing uses them any more. For
    // tests and tools.
    static void DestroyAll();

    // The options of the configuration (Platform::Configuration): projectId,
    // apiKey, databaseURL, authURL, tokenURL, caFile. An empty databaseURL means the
    // embedded store "store.sqlite" in the user's data folder.
    static BackendOptions ConfiguredOptions();

    BackendApp(std::string name, BackendOptions options);
    ~BackendApp();
    BackendApp(const BackendApp&) = delete;
    BackendApp& operator=(const BackendApp&) = delete;

    const std::string& Name() const { return _name; }
    const BackendOptions& Options() const { return _options; }

    Auth& GetAuth();
    Database& GetDatabase();
    // Removes this app from the registry; references already handed out keep working.
    void Destroy();

private:
    void EnsureTransports();

    std::string _name;
    BackendOptions _options;
    std::mutex _mutex;
    std::unique_ptr<BackendTransports> _transports;
    std::unique_ptr<Auth> _auth;
    std::unique_ptr<Database> _database;
};

}
