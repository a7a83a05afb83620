#pragma once
// The shape of a query: an order, optional bounds and an optional limit. Built by
// Query's chain of calls; read by the transports.
#include "platform/backend/DatabaseValue.h"

#include <optional>
#include <string>

namespace Platform {

enum class QueryOrder {
    // No query: children by key, no bounds or limits allowed.
    None,
    ByKey,
    ByValue,
    ByChild,
};

struct QueryParams {
    QueryOrder order { QueryOrder::None };
    // The child path for QueryOrder::ByChild ("statusCode", "a/b").
    std::string orderChild;
    std::optional<DatabaseValue> startAt;
    std::optional<DatabaseValue> endAt;
    std::optional<DatabaseValue> equalTo;
    std::optional<int> limitToFirst;
    std::optional<int> limitToLast;
    // Set when the chain of calls broke a rule; every use of the query then fails
    // with DatabaseError::InvalidQuery and this message.
    std::string invalidReason;

    bool IsDefault() const
    {
        return order == QueryOrder::None && !startAt && !endAt && !equalTo && !limitToFirst && !limitToLast && invalidReason.empty();
    }
    bool HasBounds() const { return startAt || endAt || equalTo; }

    // A stable text naming this shape; two queries on one path with the same
    // identity are the same location for removing listeners.
    std::string Identity() const;

    bool operator==(const QueryParams&) const = default;
};

}
