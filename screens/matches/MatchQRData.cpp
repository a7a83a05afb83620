/*
 * Builds the two texts of a join code, the prefixed JSON and the web address, from one record.
 */
#include "screens/matches/MatchQRData.h"

#include "platform/json/RecordSerializer.h"
#include "platform/net/Url.h"

namespace ZELK {

std::string MatchQRData::Payload() const
{
    std::string payload(payloadPrefix);
    payload += Platform::RecordSerializer::ToJsonText(*this);
    return payload;
}

std::string MatchQRData::JoinLink(std::string_view apiEndpoint) const
{
    std::string link(apiEndpoint);
    link += "/matchqr/";
    link += Platform::Url::EncodeComponent(id);
    link += "?n=";
    // Encoding turns "A&B" into "A%26B", so the name cannot start another parameter.
    link += Platform::Url::EncodeComponent(name);
    link += "&t=";
    link += std::to_string(team);
    return link;
}

}
