#pragma once
// What a join code tells the players' app: which match and which team. The symbol
// holds "[ZELK]" followed by this record as compact JSON ("name", "id", "team" in
// that order); the join link carries the same facts as an address.
#include "platform/json/RecordField.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace ZELK {

struct MatchQRData {
    static constexpr std::string_view payloadPrefix { "[ZELK]" };

    std::string name {};
    std::string id {};
    std::int32_t team { 0 };

    static constexpr auto JsonFields()
    {
        return Platform::RecordFields("MatchQRData", QUORVANE_RECORD_FIELD(MatchQRData, name), QUORVANE_RECORD_FIELD(MatchQRData, id),
            QUORVANE_RECORD_FIELD(MatchQRData, team));
    }

    // The text encoded in the symbol.
    std::string Payload() const;
    // "{apiEndpoint}/matchqr/{id}?n={name}&t={team}", the key and the name encoded
    // so that neither can change the address's shape.
    std::string JoinLink(std::string_view apiEndpoint) const;
};

}
