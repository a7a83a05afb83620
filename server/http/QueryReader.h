#pragma once
// Turns the query fields of a database request into a query: orderBy (a JSON
// string: "$key", "$value" or a child path) before anything else, equalTo,
// startAt and endAt as JSON literals, limitToFirst and limitToLast as counts, and
// shallow=true alone; and the fields that shape the answer: print (pretty or
// silent), format=export, download, callback, timeout and writeSizeLimit.
//
// writeSizeLimit names sizes of the request body: tiny 64 KB, small 1 MB, medium
// 4 MB, large and unlimited the 16 MB any request may have.
#include "platform/backend/QueryParams.h"
#include "server/http/RequestTarget.h"

#include <string>

namespace Server {

struct DatabaseQuery {
    Platform::QueryParams params;
    bool shallow { false };
    bool silent { false };
    bool pretty { false };
    // format=export: objects stay objects.
    bool exportFormat { false };
    // download=FILE, as a file name safe in a header; empty when not asked.
    std::string download;
    // callback=NAME (JSONP); empty when not asked.
    std::string callback;
    std::size_t writeSizeLimit { 16u * 1024 * 1024 };
    // x-http-method-override as a query field; empty when not asked.
    std::string methodOverride;
};

class QueryReader {
public:
    static constexpr const char* OrderByRequired = "orderBy must be defined when other query parameters are defined";
    static constexpr const char* WriteTooBig = "WRITE_TOO_BIG: Data to write exceeds the maximum size that can be modified with a single request.";

    // Empty when the fields make a valid query, else the reason to answer with 400.
    static std::string Read(const RequestTarget& target, DatabaseQuery& query);
};

}
