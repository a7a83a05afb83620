/*
 * Checks on each update whether the login screen is the current one, and shows the credentials as
 * soon as it is, then disables itself.
 */
#include "app/FirstRunNotice.h"

#include "screens/account/LoginController.h"
#include "screens/common/ScreenPopups.h"
#include "shell/LayerManager.h"

namespace ZELK {

std::string FirstRunNotice::Description(const std::string& email, const std::string& password)
{
    return "E-mail: " + email + "\nPassword: " + password + "\nIt is shown only this once and is not stored: write it down.";
}

void FirstRunNotice::OnUpdate()
{
    auto* manager = LayerManager::Instance();
    if (!manager || !dynamic_cast<LoginController*>(manager->GetCurrentScreen()))
        return;
    ScreenPopups::ShowMessage(title, Description(_email, _password));
    // Nothing keeps the password once it is on the screen.
    _password.assign(_password.size(), '\0');
    // Clearing only resets the length, hence the overwriting of the characters beforehand.
    _password.clear();
    SetEnabled(false);
}

}
