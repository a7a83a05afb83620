/*
 * Writes the order, bounds and limits as one text in a fixed sequence, so the order in which a
 * query's calls were chained does not show in it.
 */
#include "platform/backend/QueryParams.h"

namespace Platform {

std::string QueryParams::Identity() const
{
    std::string text;
    switch (order) {
    case QueryOrder::None:
        text = "default";
        break;
    case QueryOrder::ByKey:
        text = "orderBy=$key";
        break;
    case QueryOrder::ByValue:
        text = "orderBy=$value";
        break;
    case QueryOrder::ByChild:
        text = "orderBy=" + DatabaseValue(orderChild).ToJsonText();
        break;
    }
    if (startAt)
        text += "&startAt=" + startAt->ToJsonText();
    if (endAt)
        text += "&endAt=" + endAt->ToJsonText();
    if (equalTo)
        text += "&equalTo=" + equalTo->ToJsonText();
    if (limitToFirst)
        text += "&limitToFirst=" + std::to_string(*limitToFirst);
    if (limitToLast)
        text += "&limitToLast=" + std::to_string(*limitToLast);
    // The reason is left out, so two broken queries that agree in everything else share an
    // identity.
    if (!invalidReason.empty())
        text += "&invalid";
    return text;
}

}
