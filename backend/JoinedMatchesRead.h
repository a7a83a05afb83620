#pragma once
// Collects the matches a user joined from one read per match. Reads may finish in
// any order and some may fail; the result fills in the order the reads finish,
// leaves out the failed ones, and is handed on exactly once, when every read has
// ended (at once when there is nothing to read).
#include "backend/schema/Match.h"
#include "backend/schema/RecordMap.h"

#include <functional>
#include <string>
#include <vector>

namespace ZELK {

class JoinedMatchesRead {
public:
    using Result = Schema::RecordMap<Schema::Match>;
    // Starts the read of one match; exactly one of the two callbacks follows later.
    using ReadOne = std::function<void(const std::string& matchId, std::function<void(Schema::Match)> onRead, std::function<void()> onFailed)>;

    static void Run(const std::vector<std::string>& matchIds, const ReadOne& readOne, std::function<void(Result)> onComplete);
};

}
