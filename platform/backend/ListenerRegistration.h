#pragma once
// The receipt of a registered listener. Remove() stops further calls; dropping the
// receipt does not (a listener lives until it is removed, its database goes away, or
// it receives an error). Copies share one registration.
#include <cstdint>
#include <memory>

namespace Platform {

class DatabaseCore;

class ListenerRegistration {
public:
    ListenerRegistration() = default;
    ListenerRegistration(std::weak_ptr<DatabaseCore> core, std::uint64_t id)
        : _core(std::move(core)), _id(id) { }

    // Safe to call more than once and after the database is gone.
    void Remove() const;
    bool IsActive() const;
    std::uint64_t Id() const { return _id; }

private:
    std::weak_ptr<DatabaseCore> _core;
    std::uint64_t _id { 0 };
};

}
