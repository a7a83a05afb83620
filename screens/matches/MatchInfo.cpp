/*
 * Fills one row of the match list with a match's name and status text, and finds the button that
 * the list wires for taps.
 */
#include "screens/matches/MatchInfo.h"

#include "platform/scene/ViewObject.h"

namespace ZELK {

void MatchInfo::Describe(Platform::SettingVisitor& settings)
{
    BaseBehaviour::Describe(settings);
    settings.Reference("matchName", matchName);
    settings.Reference("matchStatus", matchStatus);
}

Platform::Button* MatchInfo::button()
{
    // The lookup runs only while the reference is empty; once found, the button is reused.
    if (!_button && GetViewObject())
        _button = Owner().GetComponent<Platform::Button>();
    return _button.Get();
}

const char* MatchInfo::StatusText(MatchStatus status)
{
    switch (status) {
    case MatchStatus::Completed:
        return "Completed";
    case MatchStatus::OnGoing:
        return "On-going";
    default:
        return "On standby";
    }
}

void MatchInfo::SetMatchInfo(const std::string& id, std::shared_ptr<Schema::Match> record)
{
    matchId = id;
    match = std::move(record);
    // A null record is stored along with the id, but both labels keep their previous text.
    if (!match)
        return;
    if (matchName)
        matchName->SetText(match->name);
    if (matchStatus)
        matchStatus->SetText(StatusText(match->statusCode));
}

}
