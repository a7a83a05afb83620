#pragma once
// The order the SDKs give the keys of an object: keys that read as 32-bit integers
// first, by number ("007" is 7 and "-0" is 0; of equal numbers the shorter key
// first), then the rest as texts compared by UTF-16 code units (a character beyond
// U+FFFF before U+E000 to U+FFFF). It differs from the tree's own order only for
// such keys; the server uses it where the SDKs check its work: value hashes and
// query windows.
#include <string_view>

namespace Server {

class SdkKeyOrder {
public:
    static int Compare(std::string_view a, std::string_view b);
    static bool Less(std::string_view a, std::string_view b) { return Compare(a, b) < 0; }
};

}
