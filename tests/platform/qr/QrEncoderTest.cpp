// The QR encoder: the symbol it makes for UTF-8 text (decoded by two readers), the
// orientation of its matrix, and the texts it refuses.
#include "platform/qr/QrEncoder.h"
#include "support/qr/QrReaders.h"

#include <gtest/gtest.h>

#include <string>

using Platform::QrEncoder;
using Platform::QrSymbol;
using Platform::Testing::QrReaders;

namespace {

// The symbol drawn as it is, one pixel per module, with a four-module quiet zone.
Platform::Texture Draw(const QrSymbol& symbol)
{
    constexpr int quiet = 4;
    Platform::Texture texture(symbol.Size() + 2 * quiet, symbol.Size() + 2 * quiet, Platform::FilterMode::Point);
    texture.Fill(Platform::Color {});
    for (int row = 0; row < symbol.Size(); ++row)
        for (int column = 0; column < symbol.Size(); ++column)
            if (symbol.IsDark(row, column))
                texture.SetPixel(column + quiet, row + quiet, Platform::Color { 0, 0, 0, 1 });
    return texture;
}

// A finder pattern: a dark 7 × 7 ring around a light ring around a dark 3 × 3 core.
bool FinderAt(const QrSymbol& symbol, int top, int left)
{
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 7; ++x) {
            bool ring = y == 0 || y == 6 || x == 0 || x == 6;
            bool core = y >= 2 && y <= 4 && x >= 2 && x <= 4;
            if (symbol.IsDark(top + y, left + x) != (ring || core))
                return false;
        }
    return true;
}

TEST(QrEncoderTest, UnicodeTextDecodesToTheSameBytes)
{
    const std::string texts[] = {
        "[ZELK]{\"name\":\"Spring Cup\",\"id\":\"K1\",\"team\":1}",
        "Fr\xC3\xBChlings-Cup \xE2\x80\x93 Z\xC3\xBCrich & Gen\xC3\xA8ve \xF0\x9F\x8F\x81", // ü, –, ü, è and a four-byte flag
        "x",
    };
    for (const auto& text : texts) {
        auto outcome = QrEncoder::EncodeUtf8(text);
        ASSERT_TRUE(outcome.symbol) << outcome.error;
        auto picture = QrReaders::FromTexture(Draw(*outcome.symbol), 6);
        EXPECT_EQ(QrReaders::ReadWithZbar(picture), text);
        EXPECT_EQ(QrReaders::ReadWithZxing(picture), text);
    }
}

TEST(QrEncoderTest, TheSmallestVersionAtLevelLIsUsedAndTheMatrixIsUpright)
{
    // 46 ASCII bytes with the ECI designator need version 3 at level L (29 modules).
    auto outcome = QrEncoder::EncodeUtf8(std::string(46, 'a'));
    ASSERT_TRUE(outcome.symbol) << outcome.error;
    const QrSymbol& symbol = *outcome.symbol;
    EXPECT_EQ(symbol.Size(), 29);
    int last = symbol.Size() - 7;
    EXPECT_TRUE(FinderAt(symbol, 0, 0));
    EXPECT_TRUE(FinderAt(symbol, 0, last));
    EXPECT_TRUE(FinderAt(symbol, last, 0));
    EXPECT_FALSE(FinderAt(symbol, last, last));
    // The dark module sits beside the bottom-left finder, at row 4V + 9, column 8.
    EXPECT_TRUE(symbol.IsDark(4 * 3 + 9, 8));
}

TEST(QrEncoderTest, RefusesTextItCannotEncodeFaithfully)
{
    auto tooLong = QrEncoder::EncodeUtf8(std::string(3000, 'a'));
    EXPECT_FALSE(tooLong.symbol);
    EXPECT_FALSE(tooLong.error.empty());
    auto broken = QrEncoder::EncodeUtf8("caf\xC3");
    EXPECT_FALSE(broken.symbol);
    EXPECT_NE(broken.error.find("UTF-8"), std::string::npos);
    EXPECT_TRUE(QrEncoder::EncodeUtf8(std::string(2900, 'a')).symbol) << "a long text that fits version 40";
}

}
