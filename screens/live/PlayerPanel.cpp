/*
 * Writes one match member's details into the three texts of a panel. SetInfo turns the team, role
 * and status codes into words and skips a text the layout left unbound; it keeps nothing, so the
 * caller has to call it again when the member changes.
 */
#include "screens/live/PlayerPanel.h"

#include "screens/live/StatsController.h"

namespace ZELK {

void PlayerPanel::Describe(Platform::SettingVisitor& settings)
{
    BaseBehaviour::Describe(settings);
    settings.Reference("nameText", nameText);
    settings.Reference("detailText", detailText);
    settings.Reference("lastSeenText", lastSeenText);
}

std::string PlayerPanel::TeamName(Schema::Team team)
{
    switch (team) {
    case Schema::Team::A:
        return "Team A";
    case Schema::Team::B:
        return "Team B";
    case Schema::Team::Unassigned:
        return "No team";
    }
    // Reached by a code outside the three cases: a value of 7 would read "Team 7". With no default
    // in the switch, compilers can warn when the enum gains a member.
    return "Team " + std::to_string(static_cast<std::int32_t>(team));
}

std::string PlayerPanel::RoleName(Schema::Role role)
{
    switch (role) {
    case Schema::Role::Private:
        return "Private";
    case Schema::Role::Medic:
        return "Medic";
    case Schema::Role::SquadLeader:
        return "Squad leader";
    case Schema::Role::Commander:
        return "Commander";
    }
    return "Role " + std::to_string(static_cast<std::int32_t>(role));
}

void PlayerPanel::SetInfo(const std::string& name, const Schema::Match::MatchUser& member, const std::string& lastSeen)
{
    if (nameText)
        nameText->SetText(name);
    if (detailText)
        detailText->SetText(TeamName(member.team) + " · " + RoleName(member.role) + " · " + StatsController::StatusName(member.status));
    if (lastSeenText)
        lastSeenText->SetText("Deaths: " + std::to_string(member.deaths) + " · Last seen: " + lastSeen);
}

}
