/*
 * Checks how glyphs are taken from a laid-out QTextDocument and drawn: their cached outlines,
 * outline pens, stretch ratio, placement along a line and ink bounds on a path. line_document
 * supplies a single laid-out line, from which fragment_glyph_runs and path_line_fragments derive
 * glyphs and positions. A document has to be laid out again after each format change before its
 * lines are read. The expected numbers rest on real font metrics, so the named fonts must be
 * installed.
 */
#include "ui/text/text_glyph_runs.h"

#include <gtest/gtest.h>

#include <QAbstractTextDocumentLayout>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <memory>
#include <vector>

#include "ui/text/text_character_styles.h"
#include "ui/text/text_opentype_styles.h"
#include "ui/text/text_path_line_plan.h"

namespace velmor::ui {
namespace {

QFont sans(int pixels = 20) {
    QFont font("DejaVu Sans");
    font.setPixelSize(pixels);
    // Qt silently substitutes a missing font, which would make the later measurements fail without
    // a clear reason. EXPECT is used because ASSERT cannot return from a function that has a
    // return value.
    EXPECT_EQ(QFontInfo(font).family(), QString("DejaVu Sans")) << "the test needs DejaVu Sans";
    return font;
}

// Cached outlines are those the font draws, told apart by size and face,
// also once more faces were used than the cache keeps.
TEST(GlyphOutlineCache, OutlinesAreThoseOfTheirOwnFontAndGlyph) {
    std::vector<QRawFont> fonts;
    // Twenty sizes and one serif face make 21 fonts. The second round asks for all of them again,
    // so outlines that had to give way to other faces in between must come back right.
    for (int pixels = 8; pixels < 8 + 20; ++pixels) {
        fonts.push_back(QRawFont::fromFont(sans(pixels)));
    }
    QFont serif("DejaVu Serif");
    serif.setPixelSize(20);
    fonts.push_back(QRawFont::fromFont(serif));
    // The glyph indexes come from the first font and are used for every font. In the serif face
    // they may stand for other characters, which does no harm because both sides of the comparison
    // use the same index.
    const QList<quint32> glyphs = fonts.front().glyphIndexesForString(QStringLiteral("Ag"));
    ASSERT_EQ(glyphs.size(), 2);
    GlyphOutlineCache cache;
    for (int round = 0; round < 2; ++round) {
        for (const QRawFont& font : fonts) {
            for (const quint32 glyph : glyphs) {
                SCOPED_TRACE(font.pixelSize());
                EXPECT_EQ(cache.outline(font, glyph), glyph_outline(font, glyph));
            }
        }
    }
    // Through a scope, the runs' own outline sets read the cache.
    const QRawFont& font = fonts[5];
    // The address shows where an outline comes from: inside the scope it must be the cached object
    // itself, afterwards an equal path stored elsewhere. No other face is requested before the
    // comparisons.
    const QPainterPath* cached = &cache.outline(font, glyphs[0]);
    {
        const GlyphOutlineCacheScope scope(cache);
        GlyphOutlines outlines(font);
        EXPECT_EQ(&outlines(glyphs[0]), cached);
    }
    GlyphOutlines outlines(font);
    EXPECT_NE(&outlines(glyphs[0]), cached);
    EXPECT_EQ(outlines(glyphs[0]), *cached);
}

TEST(GlyphOutlinePen, OutlinePensWidenOrAreMadeInTheTextColour) {
    QTextCharFormat zero_width;
    zero_width.setTextOutline(QPen(Qt::blue, 0.0));
    QTextCharFormat two;
    two.setTextOutline(QPen(Qt::blue, 2.0));
    const QTextCharFormat none;
    // The outline value is added to an existing pen, 2 + 1.5 = 3.5, and the pen's colour stays. A
    // pen of width 0 counts as none, so a new one is made in the text colour. Width and colour in
    // the last row are not compared, because there is no pen.
    const struct {
        const QTextCharFormat* format;
        double outline;
        Qt::PenStyle style;
        double width;
        QColor color;
    } cases[] = {
        {&zero_width, 1.5, Qt::SolidLine, 1.5, Qt::red},  // a new pen
        {&two, 1.5, Qt::SolidLine, 3.5, Qt::blue},        // widened
        {&two, 0.0, Qt::SolidLine, 2.0, Qt::blue},        // unchanged
        {&none, 1.0, Qt::SolidLine, 1.0, Qt::red},
        {&none, 0.0, Qt::NoPen, 1.0, Qt::black},
    };
    for (const auto& c : cases) {
        const QPen pen = glyph_outline_pen(*c.format, Qt::red, c.outline);
        EXPECT_EQ(pen.style(), c.style);
        if (c.style != Qt::NoPen) {
            EXPECT_EQ(pen.widthF(), c.width);
            EXPECT_EQ(pen.color(), c.color);
        }
    }
    const QPen fresh = glyph_outline_pen(none, Qt::red, 1.0);
    EXPECT_EQ(fresh.joinStyle(), Qt::RoundJoin);
    EXPECT_EQ(fresh.capStyle(), Qt::RoundCap);
}

TEST(TextStretchRatio, CondensedFontsDrawFromTheirPlainFace) {
    QTextCharFormat plain;
    plain.setFont(sans());
    EXPECT_EQ(text_stretch_ratio(plain).first, 1.0);
    QFont condensed = sans();
    condensed.setStretch(80);
    QTextCharFormat narrow;
    narrow.setFont(condensed);
    const auto [ratio, font] = text_stretch_ratio(narrow);
    QFont unstretched = condensed;
    unstretched.setStretch(0);
    // The ratio is expected to follow the measured widths of "H" in the two fonts and not the
    // nominal 80 percent, since a font may answer a stretch request with a width of its own.
    EXPECT_NEAR(ratio,
                QFontMetricsF(condensed).horizontalAdvance('H') / QFontMetricsF(unstretched).horizontalAdvance('H'),
                1e-12);
    EXPECT_LT(ratio, 0.9);
    EXPECT_EQ(font.stretch(), 0);
}

std::unique_ptr<QTextDocument> line_document(const QString& text) {
    auto document = std::make_unique<QTextDocument>();
    document->setDocumentMargin(0);
    document->setDefaultFont(sans());
    document->setPlainText(text);
    QTextCursor cursor(document.get());
    cursor.select(QTextCursor::Document);
    QTextCharFormat format;
    format.setFont(sans());
    cursor.mergeCharFormat(format);
    // The width of 1000 keeps the short texts on one line. Qt lays out on demand, so the size is
    // requested next to make sure that lineAt finds its line.
    document->setTextWidth(1000);
    (void)document->documentLayout()->documentSize();
    return document;
}

TEST(PathLineFragments, GlyphsSitAtTheirCentresAlongTheLine) {
    auto document = line_document("Along the path");
    QTextCursor cursor(document.get());
    cursor.setPosition(6);
    cursor.setPosition(9, QTextCursor::KeepAnchor);
    QTextCharFormat shifted;
    // The selection covers "the", positions 6 to 8, which splits the line into three fragments:
    // "Along ", "the" and " path".
    shifted.setProperty(kTextBaselineShiftProperty, 4.0);
    shifted.setForeground(Qt::green);
    cursor.mergeCharFormat(shifted);
    (void)document->documentLayout()->documentSize();
    const QTextBlock block = document->begin();
    const QTextLine line = block.layout()->lineAt(0);
    // Without render features the line's own runs come back.
    const QList<QGlyphRun> own = line.glyphRuns(0, 5);
    const QList<QGlyphRun> runs = fragment_glyph_runs(block, line, 0, 5, block.begin().fragment().charFormat());
    ASSERT_EQ(runs.size(), own.size());
    EXPECT_EQ(runs.front().positions(), own.front().positions());

    // The origin moves the baseline to y = 0 and the line's start to x = 3, so glyph positions can
    // be checked without knowing the font's ascent.
    const BoxTextLineRenderItem item{line, QPointF(3, -(line.y() + line.ascent())), QRectF(), block.position()};
    const std::vector<PathFragment> fragments = path_line_fragments(block, item);
    ASSERT_EQ(fragments.size(), 3U);
    EXPECT_EQ(fragments[0].color, QColor(Qt::black));
    EXPECT_EQ(fragments[1].color, QColor(Qt::green));
    double previous = -1.0;
    int glyphs = 0;
    for (const PathFragment& fragment : fragments) {
        for (const PathGlyph& glyph : fragment.glyphs) {
            EXPECT_GE(glyph.distance, previous);
            // The distance belongs to the glyph's centre and the position to its left origin, so
            // the distance may not be smaller. It also may not decrease from one fragment to the
            // next.
            EXPECT_GE(glyph.distance, glyph.position.x());
            previous = glyph.distance;
            // y grows downwards, so a shift of 4 raises the middle fragment to -4. The address
            // comparison works because the loop holds references into the vector.
            const double expected_y = &fragment == &fragments[1] ? -4.0 : 0.0;
            EXPECT_NEAR(glyph.position.y(), expected_y, 1e-9);
            ++glyphs;
        }
    }
    EXPECT_EQ(glyphs, 14);
    EXPECT_NEAR(fragments[0].glyphs.front().position.x(), 3.0, 1e-9);
}

TEST(FragmentGlyphRuns, FeaturedRangesAreShapedAgainWhereTheLineBegins) {
    QFont libertine("Linux Libertine O");
    libertine.setPixelSize(40);
    ASSERT_EQ(QFontInfo(libertine).family(), QString("Linux Libertine O")) << "fonts-linuxlibertine is needed";
    auto document = std::make_unique<QTextDocument>();
    document->setDocumentMargin(0);
    document->setDefaultFont(libertine);
    document->setPlainText("Small caps");
    QTextCursor cursor(document.get());
    cursor.select(QTextCursor::Document);
    QTextCharFormat format;
    format.setFont(libertine);
    TextCharacterStyles styles;
    styles.caps = 1;
    set_text_character_styles_on_format(format, styles);
    cursor.mergeCharFormat(format);
    apply_text_character_styles_to_document(*document, false, {});
    (void)document->documentLayout()->documentSize();
    const QTextBlock block = document->begin();
    const QTextCharFormat featured = block.begin().fragment().charFormat();
    // Without render features fragment_glyph_runs gives back the line's own runs, and the
    // comparison below would have nothing to show.
    ASSERT_TRUE(text_format_has_render_features(featured));
    const QTextLine line = block.layout()->lineAt(0);
    const QList<QGlyphRun> own = line.glyphRuns(0, 10);
    const QList<QGlyphRun> runs = fragment_glyph_runs(block, line, 0, 10, featured);
    ASSERT_FALSE(runs.isEmpty());
    // Small capitals are glyphs of their own in this font, so the indexes must differ from the
    // line's. Only the first position has to agree, as the glyphs after it may have other widths.
    EXPECT_NE(runs.front().glyphIndexes(), own.front().glyphIndexes());
    EXPECT_EQ(runs.front().positions().front(), own.front().positions().front());
}

TEST(PathTextInk, InkOnAStraightPathCoversTheGlyphs) {
    auto document = line_document("Ink");
    VectorPath path;
    PathSubpath subpath;
    subpath.closed = false;
    // A straight line at y = 50 from x = 0 to 100. With the handles at a third and two thirds,
    // equal steps of the curve parameter cover equal distances.
    subpath.anchors = {PathAnchor{0, 50, 0, 50, 100 / 3.0, 50, false},
                       PathAnchor{100, 50, 200 / 3.0, 50, 100, 50, false}};
    path.subpaths.push_back(subpath);
    const TextPathLinePlan plan = text_path_line_plan(*document, path, full_text_path_range(path), 1.0);
    ASSERT_TRUE(plan.valid);
    const QRectF ink = path_text_ink_rect(*document, plan, 0.0);
    const double cap = QFontMetricsF(sans()).capHeight();
    EXPECT_NEAR(ink.bottom(), 50.0, 1.5);  // "Ink" has no descender
    EXPECT_NEAR(ink.top(), 50.0 - cap, 1.5);
    EXPECT_GT(ink.left(), -0.5);
    EXPECT_LT(ink.left(), 4.0);
    EXPECT_NEAR(ink.width(), QFontMetricsF(sans()).tightBoundingRect("Ink").width(), 2.0);
    const QRectF outlined = path_text_ink_rect(*document, plan, 4.0);
    // Half of an outline lies outside the glyph, so a width of 4 moves each edge out by 2.
    EXPECT_NEAR(outlined.top(), ink.top() - 2.0, 1e-6);
    EXPECT_NEAR(outlined.right(), ink.right() + 2.0, 1e-6);
    EXPECT_TRUE(path_text_ink_rect(*document, TextPathLinePlan{}, 0.0).isNull());
}

}  // namespace
}  // namespace velmor::ui
