#pragma once
// The JSON value type of the whole application: an object keeps the order its
// keys were inserted in (records are written field by field in declaration order).
// This header is light; include <nlohmann/json.hpp> where values are built or read.
#include <nlohmann/json_fwd.hpp>

namespace Platform {
using Json = nlohmann::ordered_json;
}
