/*
 * Binds a row's three texts to layout settings and writes the given strings into them. A text that
 * is not set is skipped, but the name is stored regardless.
 */
#include "screens/live/StatInfo.h"

namespace ZELK {

void StatInfo::Describe(Platform::SettingVisitor& settings)
{
    BaseBehaviour::Describe(settings);
    settings.Reference("nameText", nameText);
    settings.Reference("statusText", statusText);
    settings.Reference("deathsText", deathsText);
}

void StatInfo::SetInfo(const std::string& name, const std::string& status, const std::string& deaths)
{
    _name = name;
    if (nameText)
        nameText->SetText(name);
    if (statusText)
        statusText->SetText(status);
    if (deathsText)
        deathsText->SetText(deaths);
}

}
