/*
 * Fills the overlay from its start parameters and keeps the link for a later tap. Texts that were
 * not passed become empty, so nothing from an earlier showing stays.
 */
#include "screens/matches/QRCodeOverlayController.h"

#include "platform/net/UrlOpener.h"

namespace ZELK {

void QRCodeOverlayController::Describe(Platform::SettingVisitor& settings)
{
    OverlayLayerController::Describe(settings);
    settings.Reference("title", title);
    settings.Reference("teamText", teamText);
    settings.Reference("qrImage", qrImage);
    settings.Method("OnClickQRCode", [this] { OnClickQRCode(); });
}

void QRCodeOverlayController::OnLayerStart(const LayerParameter& args)
{
    OverlayLayerController::OnLayerStart(args);
    if (qrImage)
        qrImage->texture = nullptr;
    if (title)
        title->SetText(args.Text("Title").value_or(std::string()));
    if (teamText)
        teamText->SetText(args.Text("TeamName").value_or(std::string()));
    url = args.Text("URL").value_or(std::string());
    // The texture is shared with whoever passed it in; this screen does not draw the code itself.
    if (qrImage)
        qrImage->texture = args.Shared<Platform::Texture>("Texture");
}

void QRCodeOverlayController::OnClickQRCode() { Platform::UrlOpener::OpenUrl(url); }

}
