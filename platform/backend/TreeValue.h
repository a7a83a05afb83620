#pragma once
// Brings a value that is about to be written into the form the tree stores: nulls
// and empty objects dropped, arrays turned into objects keyed "0", "1", …, every key
// and the depth checked, strings valid UTF-8 and no longer than 10 MB. A value that breaks a rule is
// refused whole.
#include "platform/backend/DatabaseError.h"
#include "platform/json/Json.h"

#include <optional>
#include <string_view>

namespace Platform {

class TreeValue {
public:
    static constexpr std::size_t MaxStringBytes = 10 * 1024 * 1024;

    // Normalises `value` in place for a write at a path `baseDepth` levels deep;
    // on a refusal returns the error and leaves `value` unspecified. A value that
    // ends up empty becomes null (a removal).
    static std::optional<DatabaseError> Normalize(Json& value, int baseDepth);

    // Why a text value cannot be stored (too long, not UTF-8), or nothing.
    static std::optional<DatabaseError> TextError(std::string_view text);

    // A stored value as it reads back: every object whose keys are all canonical
    // non-negative integers ("0", or a digit 1-9 and more digits), the largest less
    // than twice the number of children, becomes an array with nulls for the
    // missing ones. Returns whether anything changed.
    static bool MakeArrays(Json& value);
    // Whether MakeArrays would change anything, without copying.
    static bool ContainsArrays(const Json& value);
    // Whether a key is a canonical non-negative integer; its value in `index`.
    static bool IsArrayIndex(std::string_view key, std::size_t& index);
};

}
