#include "shell/Spinner.h"

namespace ZELK {

void Spinner::ShowSpinner()
{
    if (spinner)
        spinner->SetAlpha(1);
    if (spinnerAnimation) {
        spinnerAnimation->Stop();
        spinnerAnimation->Play();
    }
}

void Spinner::HideSpinner()
{
    if (spinner)
        spinner->SetAlpha(0);
    if (spinnerAnimation)
        spinnerAnimation->Stop();
}

bool Spinner::IsShown() const { return spinner && spinner->color.a > 0; }

bool Spinner::InvokeMethod(std::string_view method)
{
    if (method == "ShowSpinner")
        ShowSpinner();
    else if (method == "HideSpinner")
        HideSpinner();
    else
        return BaseBehaviour::InvokeMethod(method);
    return true;
}

void Spinner::Describe(Platform::SettingVisitor& settings)
{
    BaseBehaviour::Describe(settings);
    settings.Reference("spinner", spinner);
    settings.Reference("spinnerAnimation", spinnerAnimation);
}

}
