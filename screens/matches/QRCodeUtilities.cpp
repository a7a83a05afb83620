/*
 * Encodes a text as a QR symbol and paints it into a new square texture, or logs the encoder's
 * reason and returns null.
 */
#include "screens/matches/QRCodeUtilities.h"

#include "platform/core/Log.h"
#include "platform/qr/QrEncoder.h"

#include <algorithm>

namespace ZELK {

std::shared_ptr<Platform::Texture> QRCodeUtilities::GenerateQRCode(std::string_view text, int quietZone)
{
    int quiet = std::max(0, quietZone);
    auto encoded = Platform::QrEncoder::EncodeUtf8(text);
    if (!encoded.symbol) {
        Platform::Log::Error("No QR code: " + encoded.error);
        return nullptr;
    }
    const Platform::QrSymbol& symbol = *encoded.symbol;
    // The quiet zone counts on both sides: a 21-module symbol with a quiet zone of 4 gives 29
    // pixels a side.
    int size = symbol.Size() + 2 * quiet;
    auto texture = std::make_shared<Platform::Texture>(size, size, Platform::FilterMode::Point);
    // The texture's rows run top to bottom, so pixel row r is module row r - q.
    for (int row = 0; row < size; ++row)
        for (int column = 0; column < size; ++column)
            texture->SetPixel(column, row, symbol.IsDark(row - quiet, column - quiet) ? black : white);
    return texture;
}

}
