/*
 * Starts one read per match id and gathers the answers in a state shared by all the callbacks,
 * which keep it alive until the last one has run.
 */
#include "backend/JoinedMatchesRead.h"

#include <memory>

namespace ZELK {

void JoinedMatchesRead::Run(const std::vector<std::string>& matchIds, const ReadOne& readOne, std::function<void(Result)> onComplete)
{
    if (matchIds.empty()) {
        if (onComplete)
            onComplete(Result {});
        return;
    }
    struct State {
        Result matches;
        std::size_t finished { 0 };
        std::size_t expected { 0 };
        std::function<void(Result)> onComplete;

        void Finish()
        {
            // Failed reads count too: with three ids and one failure, the third call hands on two
            // matches.
            if (++finished == expected && onComplete)
                onComplete(std::move(matches));
        }
    };
    auto state = std::make_shared<State>();
    // Set before the first read starts, because Finish compares against it.
    state->expected = matchIds.size();
    state->onComplete = std::move(onComplete);
    for (const auto& matchId : matchIds) {
        readOne(
            matchId,
            [state, matchId](Schema::Match match) {
                state->matches.Append(matchId, std::move(match));
                state->Finish();
            },
            [state] { state->Finish(); });
    }
}

}
