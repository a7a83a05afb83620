/*
 * Shows and hides the graphic through its alpha and keeps no separate flag, so IsShown reads the
 * state back from the colour.
 */
#include "shell/Spinner.h"

namespace ZELK {

void Spinner::ShowSpinner()
{
    if (spinner)
        spinner->SetAlpha(1);
    if (spinnerAnimation) {
        // Stopping first makes a repeated ShowSpinner restart the turn.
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

// Without a graphic this is false, even while the animation plays.
bool Spinner::IsShown() const { return spinner && spinner->color.a > 0; }

void Spinner::Describe(Platform::SettingVisitor& settings)
{
    BaseBehaviour::Describe(settings);
    settings.Reference("spinner", spinner);
    settings.Reference("spinnerAnimation", spinnerAnimation);
    settings.Method("ShowSpinner", [this] { ShowSpinner(); });
    settings.Method("HideSpinner", [this] { HideSpinner(); });
}

}
