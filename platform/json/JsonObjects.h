#pragma once
// The one place that relies on how the JSON library keeps an ordered object: a
// vector of key and value pairs in insertion order. Large objects are built and
// kept sorted through it directly, because the library's own insert looks every
// key up first (quadratic for a window of thousands of children). Should a
// library version keep objects otherwise, this stops compiling instead of
// misbehaving.
#include "platform/json/Json.h"

#include <nlohmann/json.hpp>

#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace Platform {

class JsonObjects {
public:
    using Entries = std::vector<std::pair<const std::string, Json>>;
    static_assert(std::is_base_of_v<Entries, Json::object_t>, "an ordered JSON object is expected to be a vector of pairs");

    // The entries of `object`, which must hold an object. Adding a key that is
    // already there is the caller's fault: nothing checks it.
    static Entries& Of(Json& object) { return object.get_ref<Json::object_t&>(); }
    static const Entries& Of(const Json& object) { return object.get_ref<const Json::object_t&>(); }
};

}
