#pragma once
// Encodes text into a QR symbol (ISO/IEC 18004) with libqrencode.
//
// The text is taken as UTF-8 and written as bytes in byte mode, preceded by the
// UTF-8 ECI designator (26), so readers that honour ECI decode it as UTF-8 and
// those that guess still see UTF-8 bytes. The error-correction level is L and the
// version the smallest that holds the data; libqrencode picks the mask. Text that
// is not valid UTF-8 or does not fit any version is refused with a message, never
// truncated.
#include "platform/qr/QrSymbol.h"

#include <optional>
#include <string>
#include <string_view>

namespace Platform {

class QrEncoder {
public:
    struct Outcome {
        std::optional<QrSymbol> symbol;
        std::string error;
    };

    static Outcome EncodeUtf8(std::string_view text);
};

}
