#pragma once
// The argument bag a stack operation hands to the lifecycle callbacks of the
// layers it moves: keys (exact, case-sensitive) to values of any type, where a
// value may be null and a null value still counts as present.
//
// Readers ask for the type they expect and get nothing for a value of another
// type, so no call site casts:
//
//   if (auto* match = args.Find<Schema::Match>("Match")) …   // a Match or a shared_ptr to one
//   std::optional<std::string> id = args.Text("MatchID");      // ids by their text form
//   bool update = args.Contains("Update");                     // presence only
//
// Records are best passed as std::shared_ptr so that every reader sees the same
// object; Find and Get look through a shared_ptr<T> as well as a T.
//
// Building a bag from an odd-length list, or from a list that repeats a key, is a
// programming error and throws std::invalid_argument. The stack operations catch
// it, log it and do not complete; nothing else throws here.
#include "shell/LayerArgument.h"

#include <any>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace ZELK {

class LayerParameter {
public:
    using Dictionary = std::map<std::string, std::any, std::less<>>;

    static constexpr const char* oddLengthMessage = "LayerParameter constructor must have even number of arguments.";

    // An empty bag.
    LayerParameter();
    explicit LayerParameter(const LayerArguments& args);
    // Takes an existing dictionary as the payload itself (no copy).
    explicit LayerParameter(std::shared_ptr<Dictionary> payload);

    const Dictionary& Payload() const { return *_payload; }

    bool Contains(std::string_view key) const { return _payload->find(key) != _payload->end(); }
    bool Empty() const { return _payload->empty(); }

    // The value under `key`; an empty value both for a null and for an absent key.
    const std::any& operator[](std::string_view key) const;

    // The value as a T (also when it is stored as a shared_ptr to a T), or nullptr
    // when the key is absent, null or of another type.
    template <class T>
    const T* Find(std::string_view key) const
    {
        auto found = _payload->find(key);
        if (found == _payload->end())
            return nullptr;
        const std::any& value = found->second;
        if (const T* direct = std::any_cast<T>(&value))
            return direct;
        if (const auto* shared = std::any_cast<std::shared_ptr<T>>(&value))
            return shared->get();
        if (const auto* sharedConst = std::any_cast<std::shared_ptr<const T>>(&value))
            return sharedConst->get();
        return nullptr;
    }

    template <class T>
    std::optional<T> Get(std::string_view key) const
    {
        if (const T* value = Find<T>(key))
            return *value;
        return std::nullopt;
    }

    // The shared record under `key`, when it was passed as a shared_ptr<T>.
    template <class T>
    std::shared_ptr<T> Shared(std::string_view key) const
    {
        auto found = _payload->find(key);
        if (found == _payload->end())
            return nullptr;
        if (const auto* shared = std::any_cast<std::shared_ptr<T>>(&found->second))
            return *shared;
        return nullptr;
    }

    // The text form of the value (texts, numbers, booleans), or nothing when the
    // key is absent, null or holds a value without a text form.
    std::optional<std::string> Text(std::string_view key) const;

private:
    std::shared_ptr<Dictionary> _payload;
};

}
