/*
 * Compares an ascender fraction with the height of the "d" glyph decoded by hand from the font's
 * tables, then checks how size and leading are picked from a character format, and last how the
 * characters of one laid-out line combine. The line tests share a fixture whose document is filled
 * through a cursor first and laid out second. The block and line handles point into that document,
 * so they are read before its text changes again.
 */
#include "ui/text/photoshop_text_metrics.h"

#include <gtest/gtest.h>

#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>
#include <QRawFont>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>

#include <cmath>
#include <limits>

#include "support/qt_print.h"
#include "ui/text/text_character_styles.h"

namespace velmor::ui {
namespace {

// Builds an unsigned big-endian number, the byte order of font tables: bytes 01 02 give 1 * 256 +
// 2 = 258. The caller keeps at + size within the array.
std::uint32_t be(const QByteArray& bytes, int at, int size) {
    std::uint32_t value = 0;
    for (int i = 0; i < size; ++i) {
        // Without the cast a byte of 0x80 or more could be sign-extended and overwrite the higher
        // bits.
        value = (value << 8) | static_cast<quint8>(bytes.at(at + i));
    }
    return value;
}

// The yMax of the "d" glyph read from the face's own "head", "loca" and
// "glyf" tables, as a fraction of its em.
double d_height_from_tables(const QFont& font) {
    const QRawFont raw = QRawFont::fromFont(font, QFontDatabase::Any);
    const QByteArray head = raw.fontTable("head");
    const QByteArray loca = raw.fontTable("loca");
    const QByteArray glyf = raw.fontTable("glyf");
    // The reads below reach byte 51 of "head". A face without "glyf" outlines returns 0, which
    // stops the caller at its ASSERT_GT.
    if (head.size() < 54 || loca.isEmpty() || glyf.isEmpty()) {
        return 0.0;
    }
    const double units = be(head, 18, 2);
    const bool long_offsets = be(head, 50, 2) != 0;
    const quint32 glyph = raw.glyphIndexesForString("d").value(0);
    // Short "loca" entries are two bytes wide and hold half the offset, so a stored 500 means byte
    // 1000; long entries hold the offset itself.
    const quint32 offset =
        long_offsets ? be(loca, static_cast<int>(glyph) * 4, 4) : be(loca, static_cast<int>(glyph) * 2, 2) * 2;
    // The glyph header is five signed 16-bit values with yMax last, hence byte 8 and the signed
    // cast.
    const auto y_max = static_cast<qint16>(be(glyf, static_cast<int>(offset) + 8, 2));
    return y_max / units;
}

QFont pixel_font(const QString& family, int pixels) {
    QFont font(family);
    font.setPixelSize(pixels);
    return font;
}

TEST(PhotoshopAscender, OutlinesOfRealFacesMatchTheirTables) {
    for (const char* family : {"Liberation Sans", "DejaVu Sans"}) {
        const QFont font = pixel_font(family, 40);
        // Qt silently substitutes another face for a missing family, and the comparison would then
        // measure the wrong font.
        ASSERT_EQ(QFontInfo(font).family(), QString(family)) << "the test needs " << family;
        const double expected = d_height_from_tables(font);
        ASSERT_GT(expected, 0.5) << family;
        const double fraction = photoshop_ascender_fraction(font);
        EXPECT_NEAR(fraction, expected, 0.002) << family;
        // Exact equality: the fraction must not pick up rounding from the pixel size asked for.
        EXPECT_EQ(photoshop_ascender_fraction(pixel_font(family, 11)), fraction) << family;
    }
    const double regular = photoshop_ascender_fraction(pixel_font("Liberation Sans", 20));
    QFont bold = pixel_font("Liberation Sans", 20);
    bold.setBold(true);
    const double bold_fraction = photoshop_ascender_fraction(bold);
    EXPECT_GT(bold_fraction, 0.0);
    EXPECT_LE(bold_fraction, 2.0);
    EXPECT_GT(regular, 0.0);
}

TEST(PhotoshopCharacterMetrics, ExactSizeAndLeading) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Zero, negative and NaN sizes are unusable, so the font's own 17 pixels count instead.
    for (const double exact : {0.0, -3.0, nan}) {
        QTextCharFormat format;
        format.setFont(pixel_font("DejaVu Sans", 17), QTextCharFormat::FontPropertiesAll);
        format.setProperty(kTextExactSizeProperty, exact);
        EXPECT_EQ(photoshop_char_exact_size(format), 17.0) << exact;
    }
    QTextCharFormat exact;
    exact.setProperty(kTextExactSizeProperty, 12.5);
    EXPECT_EQ(photoshop_char_exact_size(exact), 12.5);
    QTextCharFormat points;
    points.setFontPointSize(9.5);
    // The point size comes back unchanged, with no conversion by screen resolution.
    EXPECT_EQ(photoshop_char_exact_size(points), 9.5);
    EXPECT_EQ(photoshop_char_exact_size(QTextCharFormat()), 12.0);

    QTextCharFormat leading;
    leading.setProperty(kTextExactSizeProperty, 20.0);
    leading.setProperty(kTextLeadingProperty, 30.0);
    EXPECT_DOUBLE_EQ(photoshop_char_leading(leading, 1.2), 30.0);
    // The automatic flag beats the stored 30: 20 * 1.2 = 24.
    leading.setProperty(kTextAutoLeadingProperty, true);
    EXPECT_DOUBLE_EQ(photoshop_char_leading(leading, 1.2), 24.0);
    // With the flag still set, 24 would result whatever the leading, and the negative value would
    // go untested.
    leading.clearProperty(kTextAutoLeadingProperty);
    leading.setProperty(kTextLeadingProperty, -5.0);
    EXPECT_DOUBLE_EQ(photoshop_char_leading(leading, 1.2), 24.0);
}

class PhotoshopLineMetricsTest : public ::testing::Test {
protected:
    // Lays the document out at a width and returns its first block.
    QTextBlock laid_out(double width) {
        document.setTextWidth(width);
        // Qt lays text out lazily; asking for the layout and then the size makes the lines exist
        // before a test reads them.
        document.documentLayout();
        (void)document.size();
        return document.begin();
    }

    QTextCharFormat sized(int pixels) {
        QTextCharFormat format;
        format.setFont(pixel_font("Liberation Sans", pixels), QTextCharFormat::FontPropertiesAll);
        format.setProperty(kTextAutoLeadingProperty, true);
        return format;
    }

    QTextDocument document;
};

TEST_F(PhotoshopLineMetricsTest, TheLargestCharacterOfTheLineCounts) {
    QTextCursor cursor(&document);
    cursor.insertText("ab", sized(10));
    cursor.insertText("cd", sized(20));
    const QTextBlock block = laid_out(10000);
    const QTextLine line = block.layout()->lineAt(0);
    const PhotoshopLineMetrics metrics = psd_line_metrics(block, line, 1.2);
    // 20 * 1.2 = 24, where the smaller run alone would give 12.
    EXPECT_DOUBLE_EQ(metrics.leading, 24.0);
    EXPECT_DOUBLE_EQ(metrics.ascent, photoshop_ascender_fraction(pixel_font("Liberation Sans", 20)) * 20.0);
}

TEST_F(PhotoshopLineMetricsTest, EmptyLinesTakeTheBlockFormat) {
    QTextCursor cursor(&document);
    // An empty block has no character to carry a size, so 30 * 1.5 = 45 can come only from the
    // block's format.
    cursor.setBlockCharFormat(sized(30));
    const QTextBlock block = laid_out(1000);
    ASSERT_GE(block.layout()->lineCount(), 1);
    const PhotoshopLineMetrics metrics = psd_line_metrics(block, block.layout()->lineAt(0), 1.5);
    EXPECT_DOUBLE_EQ(metrics.leading, 45.0);
    EXPECT_FALSE(line_last_char_format(block, block.layout()->lineAt(0)).has_value());
}

TEST_F(PhotoshopLineMetricsTest, LastVisibleCharacter) {
    QTextCursor cursor(&document);
    cursor.insertText("ab", sized(10));
    cursor.insertText("c  ", sized(20));
    QTextBlock block = laid_out(10000);
    const std::optional<QTextCharFormat> last = line_last_char_format(block, block.layout()->lineAt(0));
    ASSERT_TRUE(last.has_value());
    EXPECT_EQ(last->font().pixelSize(), 20);

    // Clearing invalidates the earlier block, so it is fetched again after the new text is laid
    // out.
    document.clear();
    QTextCursor spaces(&document);
    spaces.insertText("   ", sized(10));
    block = laid_out(10000);
    EXPECT_FALSE(line_last_char_format(block, block.layout()->lineAt(0)).has_value());
}

}  // namespace
}  // namespace velmor::ui
