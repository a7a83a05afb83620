/*
 * Checks the text, hands libqrencode an ECI header and the bytes, encodes them and copies the
 * result out. A step that fails returns at once with a message and no symbol.
 */
#include "platform/qr/QrEncoder.h"

#include "platform/core/Utf8.h"

#include <qrencode.h>

#include <memory>
#include <string>
#include <vector>

namespace Platform {

namespace {

constexpr unsigned int utf8Eci = 26;

struct InputDeleter {
    void operator()(QRinput* input) const { QRinput_free(input); }
};
struct CodeDeleter {
    void operator()(QRcode* code) const { QRcode_free(code); }
};

}

QrEncoder::Outcome QrEncoder::EncodeUtf8(std::string_view text)
{
    if (!Utf8::IsValid(text))
        return { std::nullopt, "The text to encode is not valid UTF-8." };

    // Version 0 leaves the choice of version to the library.
    std::unique_ptr<QRinput, InputDeleter> input(QRinput_new2(0, QR_ECLEVEL_L));
    if (!input)
        return { std::nullopt, "The QR encoder could not start." };
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    // The header goes in first, because an ECI designator applies to the data that follows it.
    if (QRinput_appendECIheader(input.get(), utf8Eci) != 0 || QRinput_append(input.get(), QR_MODE_8, static_cast<int>(text.size()), bytes) != 0)
        return { std::nullopt, "The QR encoder refused the text." };
    std::unique_ptr<QRcode, CodeDeleter> code(QRcode_encodeInput(input.get()));
    if (!code)
        return { std::nullopt, "The text does not fit into a QR code (" + std::to_string(text.size()) + " bytes)." };

    int size = code->width;
    // The symbol gets its own copy of the modules, since the QRcode is freed when this method
    // returns.
    std::vector<std::uint8_t> modules(static_cast<std::size_t>(size) * static_cast<std::size_t>(size));
    // libqrencode's lowest bit of each byte is the module's colour (1 dark); the
    // other bits describe what the module is part of.
    for (std::size_t i = 0; i < modules.size(); ++i)
        modules[i] = code->data[i] & 1;
    return { QrSymbol(size, std::move(modules)), {} };
}

}
