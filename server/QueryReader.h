#pragma once
// Turns the query fields of a database request into a query: orderBy (a JSON
// string: "$key", "$value" or a child path) before anything else, equalTo,
// startAt and endAt as JSON literals, limitToFirst and limitToLast as counts, and
// shallow=true alone.
#include "platform/backend/QueryParams.h"
#include "server/RequestTarget.h"

#include <string>

namespace Server {

struct DatabaseQuery {
    Platform::QueryParams params;
    bool shallow { false };
    bool silent { false };
};

class QueryReader {
public:
    static constexpr const char* OrderByRequired = "orderBy must be defined when other query parameters are defined";

    // Empty when the fields make a valid query, else the reason to answer with 400.
    static std::string Read(const RequestTarget& target, DatabaseQuery& query);
};

}
