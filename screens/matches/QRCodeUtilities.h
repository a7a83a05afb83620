#pragma once
// Draws a QR symbol for a text into a texture: one pixel per module, upright (as
// the encoder lays the matrix out: module row y is pixel row q + y), framed by a
// white quiet zone of q modules, with point filtering so that the view can scale
// it up and keep every module a sharp square.
#include "platform/scene/Geometry.h"
#include "platform/ui/Texture.h"

#include <cstdint>
#include <memory>
#include <string_view>

namespace ZELK {

class QRCodeUtilities {
public:
    static inline const Platform::Color white = Platform::Color::FromBytes(255, 255, 255, 255);
    static inline const Platform::Color black = Platform::Color::FromBytes(0, 0, 0, 255);

    // A new texture of N + 2q pixels square, q = max(0, quietZone); nullptr (with the
    // encoder's reason logged) when the text cannot be encoded.
    static std::shared_ptr<Platform::Texture> GenerateQRCode(std::string_view text, int quietZone);
};

}
