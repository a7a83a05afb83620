#pragma once
// An event the widgets raise and the screens listen to (a button's click, a text
// field's text change).
//
// It holds two kinds of listener: persistent calls bound in a layout, which run a
// method by name on a component (Component::InvokeMethod), and runtime listeners
// added by code. Invoke runs the persistent calls first, then the runtime listeners
// in the order they were added. A copy keeps the persistent calls (they are
// settings, re-pointed by instantiation) but starts with no runtime listeners, so a
// copied widget never calls the handlers of the original; a move keeps both.
//
// Listeners may add or remove listeners while the event runs: a removed listener
// is not called any more, an added one is called from the next Invoke on. An
// exception thrown by a listener is not caught here; it leaves Invoke and the
// caller's guard (the event system, a screen's error guard) deals with it.
#include "platform/scene/Component.h"
#include "platform/scene/SettingVisitor.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <utility>
#include <vector>

namespace Platform {

using ListenerId = std::uint64_t;

template <class... Args>
class Event {
public:
    using Listener = std::function<void(Args...)>;

    // Calls bound in the layout; declare them in Describe with settings.Calls.
    std::vector<PersistentCall> persistentCalls;

    Event() = default;
    Event(const Event& other)
        : persistentCalls(other.persistentCalls) { }
    Event& operator=(const Event& other)
    {
        persistentCalls = other.persistentCalls;
        return *this;
    }
    // A move keeps everything, so events held in containers keep their listeners
    // when the container grows. Do not move an event while it runs.
    Event(Event&& other) noexcept
        : persistentCalls(std::move(other.persistentCalls))
        , _listeners(std::move(other._listeners))
        , _added(std::move(other._added))
        , _lastId(other._lastId)
        , _removed(other._removed)
    {
        other._listeners.clear();
        other._added.clear();
        other._removed = 0;
    }
    Event& operator=(Event&& other) noexcept
    {
        if (this != &other) {
            persistentCalls = std::move(other.persistentCalls);
            _listeners = std::move(other._listeners);
            _added = std::move(other._added);
            _lastId = std::max(_lastId, other._lastId);
            _removed = other._removed;
            other._listeners.clear();
            other._added.clear();
            other._removed = 0;
        }
        return *this;
    }

    // Returns an id for RemoveListener; never 0.
    ListenerId AddListener(Listener listener)
    {
        ListenerId id = ++_lastId;
        (_invoking > 0 ? _added : _listeners).push_back({ id, std::move(listener), true });
        return id;
    }
    // Removing an id that is not (or no longer) listening does nothing.
    void RemoveListener(ListenerId id)
    {
        for (auto* list : { &_listeners, &_added })
            for (auto& entry : *list)
                if (entry.id == id && entry.live) {
                    entry.live = false;
                    ++_removed;
                }
        Compact();
    }
    // Removes the runtime listeners; the persistent calls stay.
    void RemoveAllListeners()
    {
        for (auto* list : { &_listeners, &_added })
            for (auto& entry : *list)
                if (entry.live) {
                    entry.live = false;
                    ++_removed;
                }
        Compact();
    }
    std::size_t ListenerCount() const { return _listeners.size() + _added.size() - _removed; }

    void Invoke(Args... args)
    {
        for (std::size_t i = 0; i < persistentCalls.size(); ++i)
            if (auto* target = persistentCalls[i].target.Get())
                target->InvokeMethod(persistentCalls[i].method);
        struct Depth {
            Event& event;
            explicit Depth(Event& owner)
                : event(owner) { ++event._invoking; }
            ~Depth()
            {
                --event._invoking;
                event.Compact();
            }
        } depth(*this);
        for (std::size_t i = 0; i < _listeners.size(); ++i)
            if (_listeners[i].live)
                _listeners[i].listener(args...);
    }

private:
    // While the event runs the list of listeners does not change shape: a removed
    // entry is only marked and an added one waits in _added, so that no listener is
    // moved or destroyed in the middle of its own call.
    struct Entry {
        ListenerId id;
        Listener listener;
        bool live { true };
    };

    void Compact()
    {
        if (_invoking > 0)
            return;
        if (_removed > 0) {
            std::erase_if(_listeners, [](const Entry& entry) { return !entry.live; });
            std::erase_if(_added, [](const Entry& entry) { return !entry.live; });
            _removed = 0;
        }
        if (!_added.empty()) {
            for (auto& entry : _added)
                _listeners.push_back(std::move(entry));
            _added.clear();
        }
    }

    std::vector<Entry> _listeners;
    std::vector<Entry> _added;
    ListenerId _lastId { 0 };
    std::size_t _removed { 0 };
    int _invoking { 0 };
};

}
