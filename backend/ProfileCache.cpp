#include "backend/ProfileCache.h"

#include "backend/schema/RecordJson.h"
#include "platform/backend/DatabasePath.h"
#include "platform/core/Log.h"
#include "platform/core/UpdateTrace.h"

#include <unordered_set>

namespace ZELK {

ProfileCache::~ProfileCache()
{
    if (_users && _handler)
        _users->RemoveValueListener(_handler);
}

void ProfileCache::Listen(const Platform::DatabaseReference& root)
{
    if (_users)
        return;
    _users = root.Child("users");
    _handler = Platform::MakeValueChangedHandler([this](const Platform::ValueChangedEvent& event) { OnEvent(event); });
    Platform::UpdateTrace::ProfileRead("users");
    _users->AddValueListener(_handler);
}

void ProfileCache::Get(const std::string& userId, ProfileCallback onComplete, std::function<void()> onError)
{
    if (_failed) {
        if (onError)
            onError();
        return;
    }
    if (!_read) {
        _waiting.push_back({ userId, std::move(onComplete), std::move(onError) });
        return;
    }
    if (!onComplete)
        return;
    auto found = _profiles.find(userId);
    onComplete(found == _profiles.end() ? std::nullopt : found->second);
}

void ProfileCache::ReadProfile(const Platform::DataSnapshot& users, const std::string& userId)
{
    auto profile = Schema::FromSnapshot<Schema::User>(users.Child(userId));
    if (profile)
        _profiles[userId] = std::move(profile);
    else
        _profiles.erase(userId);
}

void ProfileCache::OnEvent(const Platform::ValueChangedEvent& event)
{
    if (event.HasError()) {
        Platform::Log::Error("The profiles cannot be read: " + event.error->message);
        _failed = true;
        for (auto& waiter : std::exchange(_waiting, {}))
            if (waiter.onError)
                waiter.onError();
        return;
    }
    std::vector<std::string> changed;
    if (event.changedPaths) {
        std::unordered_set<std::string> seen;
        for (const auto& path : *event.changedPaths) {
            auto segments = Platform::DatabasePath::Segments(path);
            if (segments.empty())
                continue;
            std::string userId(segments.front());
            if (seen.insert(userId).second)
                changed.push_back(std::move(userId));
        }
        for (const auto& userId : changed)
            ReadProfile(event.snapshot, userId);
    } else {
        _profiles.clear();
        for (const auto& child : event.snapshot.Children()) {
            if (_read)
                changed.push_back(child.Key());
            ReadProfile(event.snapshot, child.Key());
        }
    }
    _read = true;
    for (auto& waiter : std::exchange(_waiting, {}))
        Get(waiter.userId, std::move(waiter.onComplete), std::move(waiter.onError));
    if (!changed.empty())
        onProfileChanged.Raise(changed);
}

}
