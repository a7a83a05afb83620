#pragma once
#include <cstdint>

namespace ZELK::Schema {

// The kind of account a profile belongs to, stored as int32; only Admin may use
// the console.
enum class UserType : std::int32_t {
    User = 0,
    Admin = 1,
};

}
