// zbar first: ZXing's macros break zbar's C++ headers when they come before them.
#include <zbar.h>

// Must stand before the ZXing headers: it makes Result::text() a UTF-8 std::string, which
// ReadWithZxing returns directly.
#define ZX_USE_UTF8 1
#include "support/qr/QrReaders.h"

#include <ZXing/BarcodeFormat.h>
#include <ZXing/DecodeHints.h>
#include <ZXing/ImageView.h>
#include <ZXing/ReadBarcode.h>

namespace Platform::Testing {

GreyPicture QrReaders::FromTexture(const Texture& texture, int scale, int margin)
{
    GreyPicture picture;
    // The margin counts on both sides: 21 texels at scale 4 with margin 16 give 21 * 4 + 32 = 116
    // pixels.
    picture.width = texture.Width() * scale + 2 * margin;
    picture.height = texture.Height() * scale + 2 * margin;
    // Starting all white leaves the margin finished; the loops below touch only the scaled texels.
    picture.levels.assign(static_cast<std::size_t>(picture.width) * static_cast<std::size_t>(picture.height), 255);
    for (int y = 0; y < texture.Height(); ++y) {
        for (int x = 0; x < texture.Width(); ++x) {
            Color colour = texture.GetPixel(x, y);
            // Plain average of the channels, alpha ignored; adding 0.5 rounds to nearest, so an
            // average of 0.5 becomes 128.
            auto level = static_cast<std::uint8_t>((colour.r + colour.g + colour.b) / 3 * 255 + 0.5f);
            for (int dy = 0; dy < scale; ++dy)
                for (int dx = 0; dx < scale; ++dx)
                    picture.levels[static_cast<std::size_t>(margin + y * scale + dy) * static_cast<std::size_t>(picture.width)
                        + static_cast<std::size_t>(margin + x * scale + dx)]
                        = level;
        }
    }
    return picture;
}

std::optional<std::string> QrReaders::ReadWithZbar(const GreyPicture& picture)
{
    zbar::zbar_image_scanner_t* scanner = zbar::zbar_image_scanner_create();
    // ZBAR_NONE addresses all symbologies, so this must come before QR is switched back on.
    zbar::zbar_image_scanner_set_config(scanner, zbar::ZBAR_NONE, zbar::ZBAR_CFG_ENABLE, 0);
    zbar::zbar_image_scanner_set_config(scanner, zbar::ZBAR_QRCODE, zbar::ZBAR_CFG_ENABLE, 1);
    zbar::zbar_image_t* image = zbar::zbar_image_create();
    zbar::zbar_image_set_format(image, zbar_fourcc('Y', '8', '0', '0'));
    zbar::zbar_image_set_size(image, static_cast<unsigned>(picture.width), static_cast<unsigned>(picture.height));
    // The null cleanup handler leaves the pixels owned by `picture`; zbar only borrows them until
    // the image is destroyed.
    zbar::zbar_image_set_data(image, picture.levels.data(), picture.levels.size(), nullptr);
    std::optional<std::string> text;
    if (zbar::zbar_scan_image(scanner, image) > 0)
        if (const zbar::zbar_symbol_t* symbol = zbar::zbar_image_first_symbol(image))
            text = std::string(zbar::zbar_symbol_get_data(symbol), zbar::zbar_symbol_get_data_length(symbol));
    // The symbol's data belongs to the image, so the text has to be copied out before this.
    zbar::zbar_image_destroy(image);
    zbar::zbar_image_scanner_destroy(scanner);
    return text;
}

std::optional<std::string> QrReaders::ReadWithZxing(const GreyPicture& picture)
{
    // The view borrows the pixels without copying them.
    ZXing::ImageView view(picture.levels.data(), picture.width, picture.height, ZXing::ImageFormat::Lum);
    ZXing::DecodeHints hints;
    hints.setFormats(ZXing::BarcodeFormat::QRCode);
    ZXing::Result result = ZXing::ReadBarcode(view, hints);
    if (!result.isValid())
        return std::nullopt;
    return result.text();
}

}
