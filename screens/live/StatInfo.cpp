/*
 * Shows one member's name, status and deaths in a row and colours the status. SetInfo writes the
 * words while SetStatusChip picks the colours, so a caller has to use both when a status changes.
 * Parts the layout leaves unbound are skipped.
 */
#include "screens/live/StatInfo.h"

namespace ZELK {

void StatInfo::Describe(Platform::SettingVisitor& settings)
{
    BaseBehaviour::Describe(settings);
    settings.Reference("nameText", nameText);
    settings.Reference("statusText", statusText);
    settings.Reference("deathsText", deathsText);
    settings.Reference("statusChip", statusChip);
    // Each state yields two keys, such as "aliveChip" and "aliveChipText"; the pointer in the pair
    // makes them reach this row's own colours, not a copy.
    for (auto [name, chip] : { std::pair { "alive", &alive }, std::pair { "wounded", &wounded }, std::pair { "healing", &healing },
             std::pair { "dead", &dead }, std::pair { "unknown", &unknown } }) {
        settings.Field(std::string(name) + "Chip", chip->background);
        settings.Field(std::string(name) + "ChipText", chip->text);
    }
}

const StatInfo::ChipColors& StatInfo::ChipFor(Schema::Status status) const
{
    switch (status) {
    case Schema::Status::Alive:
        return alive;
    case Schema::Status::Wounded:
        return wounded;
    case Schema::Status::Healing:
        return healing;
    case Schema::Status::Dead:
        return dead;
    }
    return unknown;
}

void StatInfo::SetStatusChip(Schema::Status status)
{
    const ChipColors& chip = ChipFor(status);
    if (statusChip)
        statusChip->color = chip.background;
    if (statusText)
        statusText->color = chip.text;
}

void StatInfo::SetInfo(const std::string& name, const std::string& status, const std::string& deaths)
{
    // Kept even without a nameText, since the statistics repaint a row with name() before its
    // profile is read again.
    _name = name;
    if (nameText)
        nameText->SetText(name);
    if (statusText)
        statusText->SetText(status);
    if (deathsText)
        deathsText->SetText(deaths);
}

}
