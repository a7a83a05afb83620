#pragma once
// A list of callbacks that screens add to and remove from, raised by the backend
// handlers on the main thread (onSignedIn, onMatchUpdate, …).
//
// Add returns an id that Remove takes back. A handler may add, remove or clear
// handlers while the list is being raised: a handler removed during a raise is not
// called any more in that raise, one added during a raise is first called by the
// next raise. Main thread only.
#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace ZELK {

template <class... Args>
class CallbackList {
public:
    using Callback = std::function<void(Args...)>;
    using Id = std::uint64_t;

    CallbackList() = default;
    // Copies start empty: a copied component must not share its original's handlers.
    CallbackList(const CallbackList&) { }
    CallbackList& operator=(const CallbackList&) { return *this; }

    Id Add(Callback callback)
    {
        if (!callback)
            return 0;
        auto entry = std::make_shared<Entry>(Entry { ++_lastId, std::move(callback), true });
        _entries.push_back(entry);
        return entry->id;
    }

    void Remove(Id id)
    {
        auto found = std::find_if(_entries.begin(), _entries.end(), [id](const auto& entry) { return entry->id == id; });
        if (found == _entries.end())
            return;
        (*found)->alive = false;
        _entries.erase(found);
    }

    void Clear()
    {
        for (auto& entry : _entries)
            entry->alive = false;
        _entries.clear();
    }

    bool Empty() const { return _entries.empty(); }
    std::size_t Count() const { return _entries.size(); }

    void Raise(Args... args) const
    {
        auto snapshot = _entries;
        for (auto& entry : snapshot)
            if (entry->alive)
                entry->callback(args...);
    }

private:
    struct Entry {
        Id id;
        Callback callback;
        bool alive;
    };

    std::vector<std::shared_ptr<Entry>> _entries;
    Id _lastId { 0 };
};

}
