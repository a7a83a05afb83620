#pragma once
// The join code of one team ("Layers/QRCodeOverlay"): the match name above the
// code, drawn large; a tap on the code opens the join link in the browser.
#include "platform/scene/Object.h"
#include "platform/ui/RawImage.h"
#include "platform/ui/Text.h"
#include "shell/OverlayLayerController.h"

#include <string>

namespace ZELK {

class QRCodeOverlayController final : public OverlayLayerController {
    PLATFORM_COMPONENT(QRCodeOverlayController)

public:
    Platform::Ref<Platform::Text> title;
    // Names the team the code lets players join ("TeamName").
    Platform::Ref<Platform::Text> teamText;
    Platform::Ref<Platform::RawImage> qrImage;
    std::string url;

    // Reads "Title", "URL" and "Texture" (a shared Platform::Texture).
    void OnLayerStart(const LayerParameter& args) override;
    void OnClickQRCode();

    void Describe(Platform::SettingVisitor& settings) override;
};

}
