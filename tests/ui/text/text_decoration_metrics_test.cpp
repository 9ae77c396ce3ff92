/*
 * Recomputes the decoration metrics from the raw font tables and compares them with what
 * text_decoration_metrics returns, so the expected values come from the font and not from
 * constants. The results are fractions of the em, which is why fonts of different sizes must agree
 * exactly. The last test checks the faux italic shear on worked points, then the search for the
 * faux italic property in a document.
 */
#include "ui/text/text_decoration_metrics.h"

#include <gtest/gtest.h>

#include <QFont>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QRawFont>
#include <QTextCursor>
#include <QTextDocument>

#include "ui/text/text_character_styles.h"

namespace velmor::ui {
namespace {

// Table values are big-endian. The quint8 casts stop a negative byte from spreading its sign over
// the high bits: 0xFF 0x38 gives 65336, which the qint16 cast turns into -200. The table must
// reach at least to at + 1.
int read16(const QByteArray& table, int at) {
    return static_cast<qint16>((static_cast<quint8>(table[at]) << 8) | static_cast<quint8>(table[at + 1]));
}

QFont face(const char* family) {
    QFont font(family);
    font.setPixelSize(24);
    // Qt silently substitutes another family for one that is not installed, and the metrics would
    // then be those of the wrong font.
    EXPECT_EQ(QFontInfo(font).family(), QString(family)) << "the test needs " << family;
    return font;
}

TEST(TextDecorationMetrics, UnderlineLiesHalfwayToTheLowestExtentAndStrikeAtHalfTheXHeight) {
    // DejaVu Sans is TrueType; Linux Libertine O is CFF-flavoured, whose
    // underline position is the top of the bar rather than its centre.
    for (const auto& [family, cff] : {std::pair{"DejaVu Sans", false}, std::pair{"Linux Libertine O", true}}) {
        const QFont font = face(family);
        const QRawFont raw = QRawFont::fromFont(font);
        const QByteArray head = raw.fontTable("head");
        const QByteArray post = raw.fontTable("post");
        const QByteArray os2 = raw.fontTable("OS/2");
        ASSERT_EQ(!raw.fontTable("CFF ").isEmpty(), cff) << family;
        // The units per em are unsigned, so the sign that read16 gives is cast away again.
        const double units = static_cast<quint16>(read16(head, 18));
        const double thickness = read16(post, 10);
        const double position = read16(post, 8) - (cff ? thickness / 2.0 : 0.0);
        const TextDecorationMetrics metrics = text_decoration_metrics(font);
        // With a position of -100, a lowest extent of -300 and 2000 units, this is 200 / 2000 =
        // 0.1. A midpoint above the baseline gives 0.
        EXPECT_NEAR(metrics.underline_offset, std::max(0.0, -(position + read16(head, 38)) / 2.0) / units, 1e-12)
            << family;
        EXPECT_NEAR(metrics.thickness, thickness / units, 1e-12);
        // An OS/2 table before version 2 has no x-height: the engine's counts.
        QFont thousand = font;
        thousand.setPixelSize(1000);
        // The size is tested first, since reading at 86 needs the longer table.
        const bool has_x_height = os2.size() >= 90 && read16(os2, 0) >= 2 && read16(os2, 86) > 0;
        // At 1000 pixels, half the x-height in ems is xHeight / 2000: 520 gives 0.26.
        EXPECT_NEAR(metrics.strikeout_offset,
                    has_x_height ? read16(os2, 86) * 0.5 / units : QFontMetricsF(thousand).xHeight() / 2000.0, 1e-12)
            << family;
        EXPECT_GT(metrics.strikeout_offset, 0.15);
        EXPECT_LT(metrics.strikeout_offset, 0.35);
        EXPECT_GT(metrics.underline_offset, 0.05);
        EXPECT_LT(metrics.underline_offset, 0.3);
    }
}

TEST(TextDecorationMetrics, FontsDifferingOnlyInSizeShareMetrics) {
    QFont small = face("DejaVu Sans");
    small.setPixelSize(9);
    QFont large = face("DejaVu Sans");
    large.setPixelSize(300);
    const TextDecorationMetrics a = text_decoration_metrics(small);
    const TextDecorationMetrics b = text_decoration_metrics(large);
    EXPECT_EQ(a.underline_offset, b.underline_offset);
    EXPECT_EQ(a.thickness, b.thickness);
    EXPECT_EQ(a.strikeout_offset, b.strikeout_offset);
}

TEST(FauxItalic, ShearAboutTheBaselineAndDocumentTest) {
    // The shift is 0.2126 * (10 - y): 2.126 at the top, 0 on the baseline at 10 and -2.126 at 20.
    // The y values stay as they are.
    const QTransform shear = faux_italic_shear(10);
    EXPECT_NEAR(shear.map(QPointF(0, 0)).x(), 2.126, 1e-12);
    EXPECT_EQ(shear.map(QPointF(0, 0)).y(), 0.0);
    EXPECT_NEAR(shear.map(QPointF(0, 10)).x(), 0.0, 1e-12);
    EXPECT_NEAR(shear.map(QPointF(5, 20)).x(), 5.0 - 2.126, 1e-12);

    QTextDocument document;
    document.setPlainText("upright slanted");
    EXPECT_FALSE(document_has_faux_italic(document));
    QTextCursor cursor(&document);
    cursor.setPosition(8);
    // Characters 8 to 14 are the second word, so the property has to be found past a plain start.
    cursor.setPosition(15, QTextCursor::KeepAnchor);
    QTextCharFormat italic;
    italic.setProperty(kTextFauxItalicProperty, true);
    cursor.mergeCharFormat(italic);
    EXPECT_TRUE(document_has_faux_italic(document));
}

}  // namespace
}  // namespace velmor::ui
