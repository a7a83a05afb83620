#pragma once
// Two independent QR readers for tests (zbar and ZXing), so that a symbol the
// console draws is checked the way players' phones would read it: by decoding the
// picture, not by trusting the encoder.
//
// Pictures are grey levels, row 0 at the top. A picture of one pixel per module is
// too small for the readers' locators, so FromTexture scales it up first.
#include "platform/ui/Texture.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Platform::Testing {

struct GreyPicture {
    int width { 0 };
    int height { 0 };
    std::vector<std::uint8_t> levels;
};

class QrReaders {
public:
    // Each texture pixel becomes a square of scale × scale grey pixels, framed by
    // `margin` white pixels (a generous quiet zone for the readers).
    static GreyPicture FromTexture(const Texture& texture, int scale, int margin = 0);

    // The decoded text of the first QR symbol found, or nothing.
    static std::optional<std::string> ReadWithZbar(const GreyPicture& picture);
    static std::optional<std::string> ReadWithZxing(const GreyPicture& picture);
};

}
