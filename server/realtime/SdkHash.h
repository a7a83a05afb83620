#pragma once
// The fingerprint the SDKs put on a value when they base a transaction on it: the
// base64 SHA-1 of a canonical text. A leaf reads "number:<IEEE 754 bits in hex>",
// "string:<text>" or "boolean:true|false"; an object is ":<key>:<child hash>" for
// each child in the SDKs' key order (integer-like keys first by number, then the
// rest as UTF-16 texts); an absent value has the empty hash.
#include "platform/json/Json.h"

#include <string>

namespace Platform {
struct TreeNode;
}

namespace Server {

class SdkHash {
public:
    static std::string Of(const Platform::TreeNode* node);
    static std::string Of(const Platform::Json& value);
};

}
