// The hidden text font program, loaded by the font engine of the image library.

#include "formats/pdf/pdf_hidden_text_font.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QPainterPath>
#include <QRawFont>

namespace velmor::pdf {
namespace {

// Checks the generated font first as bytes, for its size, repeatability and whole-file checksum,
// then through QRawFont for its metrics and its one glyph.
TEST(HiddenTextFont, IsAWholeTrueTypeFontOfOneSquareGlyph) {
    const std::vector<std::uint8_t> font = hidden_text_font();
    ASSERT_EQ(font.size(), 276U);
    EXPECT_EQ(hidden_text_font(), font);
    std::uint32_t sum = 0;
    // 276 is a multiple of 4, so i + 3 stays in range; the big-endian words add up modulo 2^32.
    for (std::size_t i = 0; i < font.size(); i += 4) {
        sum += (std::uint32_t{font[i]} << 24) | (std::uint32_t{font[i + 1]} << 16) |
               (std::uint32_t{font[i + 2]} << 8) | font[i + 3];
    }
    EXPECT_EQ(sum, 0xB1B0AFBAU);

    QRawFont raw(QByteArray(reinterpret_cast<const char*>(font.data()), static_cast<qsizetype>(font.size())), 1000.0);
    ASSERT_TRUE(raw.isValid());
    EXPECT_EQ(raw.unitsPerEm(), 1000.0);
    EXPECT_EQ(raw.ascent(), 1000.0);
    const QPainterPath square = raw.pathForGlyph(0);
    // Qt's y axis points down, so a square standing on the baseline has its top at -1000.
    EXPECT_EQ(square.boundingRect(), QRectF(0.0, -1000.0, 1000.0, 1000.0));
    EXPECT_EQ(raw.advancesForGlyphIndexes(QList<quint32>{0}).value(0).x(), 1000.0);
}

}  // namespace
}  // namespace velmor::pdf
