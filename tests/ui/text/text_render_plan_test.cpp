/*
 * Checks the plan that build_text_render_plan makes for drawing a text layer: the residual
 * transform, the raster rectangle, the line items, the decorations and the layouts for vertical,
 * path and area text. Most tests build settings with one known font, pass them through plan_of
 * with a placement or encoded runs, and compare the plan with values worked out from the font or
 * the returned lines. Much of the checking concerns rounding, since translations, line starts and
 * raster edges have to land on whole pixels. The last tests call the raster growth and dominant
 * size helpers directly.
 */
#include "ui/text/text_render_plan.h"

#include <gtest/gtest.h>

#include <QFontInfo>
#include <QFontMetricsF>
#include <QTextBlock>
#include <QTextDocument>

#include <cmath>
#include <limits>
#include <numbers>

#include "ui/text/text_character_styles.h"
#include "ui/text/text_layout_plan.h"

namespace velmor::ui {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

VectorPath path_of(std::vector<PathAnchor> anchors, bool closed) {
    VectorPath path;
    PathSubpath subpath;
    subpath.anchors = std::move(anchors);
    subpath.closed = closed;
    path.subpaths.push_back(std::move(subpath));
    return path;
}

VectorPath circle(double cx, double cy, double r) {
    // The usual handle length for drawing a quarter circle as one cubic curve; a radius of 50
    // gives handles of about 27.6.
    const double k = r * 0.5522847498;
    return path_of({PathAnchor{cx + r, cy, cx + r, cy - k, cx + r, cy + k, true},
                    PathAnchor{cx, cy + r, cx + k, cy + r, cx - k, cy + r, true},
                    PathAnchor{cx - r, cy, cx - r, cy + k, cx - r, cy - k, true},
                    PathAnchor{cx, cy - r, cx - k, cy - r, cx + k, cy - r, true}},
                   true);
}

// Also checks that the font really resolves to the requested family, since a substitute would have
// other advances and shift the wrapping and edges that the tests expect. The check does not stop
// the test, so later failures may follow from it.
TextToolSettings sans(const QString& text, int size = 20) {
    TextToolSettings settings;
    settings.text = text;
    settings.family = "DejaVu Sans";
    settings.size = size;
    QFont font("DejaVu Sans");
    font.setPixelSize(size);
    EXPECT_EQ(QFontInfo(font).family(), QString("DejaVu Sans")) << "the test needs DejaVu Sans";
    return settings;
}

// Paragraph runs stay empty here. The default point width equals the least layout width of point
// text, so plain calls give 64.
TextRenderPlan plan_of(const TextToolSettings& settings, const QTransform& transform = {}, const QString& runs = {},
                       double size_scale = 1.0, int point_width = 64) {
    return build_text_render_plan(settings, Qt::black, point_width, {}, runs, std::nullopt, 1.0, transform,
                                  size_scale);
}

// Right and bottom are tested as well as the origin, because a finite origin with an infinite size
// would otherwise pass.
bool finite_positive(const QRectF& r) {
    return std::isfinite(r.x()) && std::isfinite(r.y()) && std::isfinite(r.right()) && std::isfinite(r.bottom()) &&
           r.width() > 0 && r.height() > 0;
}

// One run line: start, length, size, colour; faux bold splits otherwise equal runs into fragments.
QString run_line(int start, int length, int size, const char* colour, bool faux_bold, const QString& styles) {
    // The "%20" in the font name is also a valid place marker for arg(). It survives because each
    // call fills the lowest marker left and there are exactly six calls for %1 to %6; a seventh
    // would overwrite it. The styles go in last, so percent signs inside them are not taken for
    // markers.
    return QString("%1\t%2\t%3\t0\t0\t%4\tDejaVu%20Sans\tauto\t0\t1\t1\t%5\t0\t0\t0\t0\t%6")
        .arg(start)
        .arg(length)
        .arg(size)
        .arg(colour)
        .arg(faux_bold ? 1 : 0)
        .arg(styles);
}

TEST(TextRenderPlan, DefaultPlanIsEmpty) {
    const TextRenderPlan plan;
    EXPECT_EQ(plan.document, nullptr);
    EXPECT_EQ(plan.layout_width, 0);
    EXPECT_TRUE(plan.raster_rect.isNull());
    EXPECT_TRUE(plan.line_items.empty());
    EXPECT_TRUE(plan.transform.isIdentity());
    EXPECT_FALSE(plan.has_transform || plan.vertical || plan.on_path || plan.area || plan.overflow);
}

TEST(TextRenderPlan, LayoutScaleIsBoundedAndIntConversionsSaturate) {
    // Non-finite scales become 1, and finite ones are held between 0.001 and 1000.
    const struct {
        double scale;
        double expected;
    } cases[] = {{kNaN, 1.0}, {kInf, 1.0}, {-kInf, 1.0}, {1e12, 1000.0}, {1e-9, 0.001}, {2.5, 2.5}};
    for (const auto& c : cases) {
        EXPECT_EQ(bounded_text_layout_scale(c.scale), c.expected) << c.scale;
    }
    // Photoshop box text under a huge or degenerate placement still builds a finite plan.
    TextToolSettings settings = sans("huge box");
    settings.photoshop_layout = true;
    settings.box = true;
    // Close to the largest 32-bit int, so even a modest enlargement leaves the int range. The
    // conversion has to saturate, or the layout width could come out negative.
    settings.box_width = 2000000000;
    settings.box_height = 2000000000;
    for (const QTransform& transform : {QTransform::fromScale(1e12, 1e12), QTransform(kNaN, 0, 0, kNaN, 0, 0),
                                        QTransform::fromScale(1e-12, 1e-12)}) {
        const TextRenderPlan plan = plan_of(settings, transform);
        ASSERT_NE(plan.document, nullptr);
        EXPECT_GT(plan.layout_width, 0);
        EXPECT_TRUE(finite_positive(plan.raster_rect));
    }
}

TEST(TextRenderPlan, IdentityPointTextSnapsAndDrawsInOnePass) {
    // Only a translation, so the linear part stays the identity and the offsets round to the
    // nearest pixel: 10.4 to 10 and 20.6 to 21.
    const TextRenderPlan plan = plan_of(sans("Hello"), QTransform::fromTranslate(10.4, 20.6));
    ASSERT_NE(plan.document, nullptr);
    EXPECT_EQ(plan.layout_width, 64);
    EXPECT_EQ(plan.transform.dx(), 10.0);
    EXPECT_EQ(plan.transform.dy(), 21.0);
    EXPECT_TRUE(plan.line_items.empty());
    EXPECT_EQ(plan.outline_width, 0.0);
    EXPECT_TRUE(finite_positive(plan.raster_rect));
    // Whole pixels, covering the document to the nearer pixel.
    EXPECT_EQ(plan.raster_rect.x(), std::floor(plan.raster_rect.x()));
    // Subtracting a half before rounding up gives the nearer pixel: a width of 53.3 needs 53 and
    // 53.7 needs 54.
    EXPECT_GE(plan.raster_rect.width(), std::ceil(plan.document->size().width() - 0.5));
    const TextRenderPlan identity = plan_of(sans("Hello"));
    EXPECT_FALSE(identity.has_transform);

    TextToolSettings outlined = sans("Hello");
    // This anti-alias mode makes point text carry a line item and an outline width, neither of
    // which the plain plan above has.
    outlined.anti_alias = 2;
    const TextRenderPlan thin = plan_of(outlined, QTransform::fromScale(2, 2));
    EXPECT_EQ(thin.line_items.size(), 1u);
    EXPECT_DOUBLE_EQ(thin.outline_width, 0.125);
}

TEST(TextRenderPlan, ScaleKeepsExactDxAndMovesLineStartsOntoDevicePixels) {
    TextToolSettings settings = sans("Hello");
    settings.anti_alias = 2;  // so the point text has line items
    const TextRenderPlan lined = plan_of(settings, QTransform(3, 0, 0, 3, 10.4, 5.2));
    ASSERT_EQ(lined.line_items.size(), 1u);
    // With line items the horizontal translation keeps its fraction, because each line is shifted
    // by its own offset instead. The vertical one is still rounded.
    EXPECT_DOUBLE_EQ(lined.transform.dx(), 10.4);
    EXPECT_EQ(lined.transform.dy(), 5.0);
    const BoxTextLineRenderItem& item = lined.line_items.front();
    // The line start is taken through the transform to the device, where it must be whole: a local
    // start of 0.2 would give 3 * 0.2 + 10.4 = 11.
    const double device_x = lined.transform.map(QPointF(item.offset.x() + item.line.x(), 0)).x();
    EXPECT_NEAR(device_x, std::round(device_x), 1e-9);

    // Without line items there is no offset to correct a line, so the translation itself is
    // rounded.
    const TextRenderPlan plain = plan_of(sans("Hello"), QTransform(3, 0, 0, 3, 10.4, 5.2));
    EXPECT_TRUE(plain.line_items.empty());
    EXPECT_EQ(plain.transform.dx(), 10.0);
    EXPECT_TRUE(plain.has_transform);
}

TEST(TextRenderPlan, RotationKeepsItsLinearPartAndAFiniteRaster) {
    QTransform rotation;
    rotation.translate(30.3, 40.7);
    rotation.rotate(30);
    // Both layouts must treat a rotation alike: the translation is rounded, the angle is kept
    // exactly, and lines are not aligned to pixels even in the Photoshop layout.
    for (bool photoshop : {false, true}) {
        TextToolSettings settings = sans("Rotated text");
        settings.photoshop_layout = photoshop;
        const TextRenderPlan plan = plan_of(settings, rotation);
        EXPECT_EQ(plan.transform.dx(), 30.0);
        EXPECT_EQ(plan.transform.dy(), 41.0);
        EXPECT_NEAR(plan.transform.m11(), std::cos(std::numbers::pi / 6), 1e-9);
        EXPECT_NEAR(plan.transform.m21(), -std::sin(std::numbers::pi / 6), 1e-9);
        EXPECT_FALSE(plan.pixel_aligned_lines);
        EXPECT_TRUE(finite_positive(plan.raster_rect));
    }
}

TEST(TextRenderPlan, PhotoshopLayoutPutsTheDominantRunOnWholeDevicePixels) {
    TextToolSettings settings = sans("Hello", 12);
    settings.photoshop_layout = true;
    const TextRenderPlan plan = plan_of(settings, QTransform::fromScale(2.3, 2.3));
    // The run would be 12 * 2.3 = 27.6 device pixels, which rounds to 28. The layout scale is
    // raised by 28 / 27.6 to about 2.333, so the font is laid out at 28 pixels and the transform
    // keeps 27.6 / 28, about 0.986, to restore the asked size.
    const double s = 2.3 * 28.0 / 27.6;
    EXPECT_NEAR(plan.transform.m22(), 2.3 / s, 1e-9);
    EXPECT_NEAR(plan.transform.m11(), 2.3 / s, 1e-9);
    EXPECT_EQ(QFontInfo(plan.font).pixelSize(), 28);
    EXPECT_TRUE(plan.pixel_aligned_lines);

    // A 12.3-pixel dominant run under the identity is laid out at 12 and scaled back.
    const QString runs = "v3\n0\t5\t12.3\t0\t0\t#000000\tDejaVu%20Sans\tauto\t0\t1\t1";
    const TextRenderPlan fractional = plan_of(settings, {}, runs);
    EXPECT_NEAR(fractional.transform.m22(), 12.3 / 12.0, 1e-9);

    // Size scales that are not usable count as 1.
    for (double size_scale : {0.01, kNaN, kInf}) {
        const TextRenderPlan unscaled = plan_of(settings, {}, {}, size_scale);
        // At a size scale of 1 the 12-pixel run is already whole, so no correcting scale remains.
        EXPECT_TRUE(unscaled.transform.isIdentity()) << size_scale;
    }
}

TEST(TextRenderPlan, BoxWidthsFollowTheLayoutScale) {
    TextToolSettings settings = sans("Box text that wraps");
    settings.box = true;
    const struct {
        int width;
        bool photoshop;
        QTransform transform;
        int expected;
    } cases[] = {{10, false, {}, 16}, {300, true, QTransform::fromScale(0.5, 0.5), 150}, {300, false, {}, 300}};
    for (const auto& c : cases) {
        settings.box_width = c.width;
        settings.box_height = 200;
        settings.photoshop_layout = c.photoshop;
        const TextRenderPlan plan = plan_of(settings, c.transform);
        EXPECT_EQ(plan.layout_width, c.expected) << c.width;
    }
    EXPECT_EQ(plan_of(sans("p"), {}, {}, 1.0, 40).layout_width, 64);
}

TEST(TextRenderPlan, PhotoshopBoxStopsAtItsBottomUnlessOverflowIsDrawn) {
    TextToolSettings settings = sans("one two three four five six seven eight nine ten");
    settings.photoshop_layout = true;
    settings.box = true;
    // Narrow enough to break the ten words into many lines, and low enough that only the first few
    // fit.
    settings.box_width = 60;
    settings.box_height = 30;
    const TextRenderPlan cut = plan_of(settings);
    EXPECT_TRUE(cut.overflow);
    ASSERT_GE(cut.line_items.size(), 1u);
    EXPECT_LT(cut.line_items.size(), 4u);
    for (const BoxTextLineRenderItem& item : cut.line_items) {
        // The raster must hold each kept line's clip rectangle, or the line would be cut at the
        // raster's edge.
        EXPECT_TRUE(cut.raster_rect.contains(item.clip_rect)) << item.clip_rect.y();
    }
    // The first line never overflows, even in a box lower than it.
    settings.box_height = 1;
    const TextRenderPlan low = plan_of(settings);
    EXPECT_GE(low.line_items.size(), 1u);

    settings.box_height = 30;
    settings.draw_overflow = true;
    const TextRenderPlan drawn = plan_of(settings);
    // Drawing the overflow also clears the flag, which is set only when lines are left out.
    EXPECT_FALSE(drawn.overflow);
    EXPECT_GT(drawn.line_items.size(), cut.line_items.size());
    EXPECT_GT(drawn.raster_rect.bottom(), cut.raster_rect.bottom());
}

TEST(TextRenderPlan, UnderlinesOfSameColouredFragmentsBecomeOneBar) {
    TextCharacterStyles underline;
    underline.underline = true;
    const QString styles = serialize_text_character_styles(underline);
    // "abc" and "def" differ only in faux bold, "ghi" is red.
    const QString runs = "v9\n" + run_line(0, 3, 20, "#000000", false, styles) + "\n" +
                         run_line(3, 3, 20, "#000000", true, styles) + "\n" +
                         run_line(6, 3, 20, "#ff0000", false, styles);
    const TextRenderPlan plan = plan_of(sans("abcdefghi"), {}, runs);
    ASSERT_EQ(plan.line_items.size(), 1u);
    // Three fragments but two bars: the change in faux bold does not break the underline, while
    // the change of colour does.
    ASSERT_EQ(plan.decorations.size(), 2u);
    const QTextLine& line = plan.line_items.front().line;
    const double x0 = plan.line_items.front().offset.x();
    EXPECT_NEAR(plan.decorations[0].rect.left(), x0 + line.cursorToX(0), 1e-6);
    // Position 6 is the end of "def", so the first bar runs through both black fragments.
    EXPECT_NEAR(plan.decorations[0].rect.right(), x0 + line.cursorToX(6), 1e-6);
    EXPECT_EQ(plan.decorations[0].color, QColor(Qt::black));
    // The red bar starts where the black one ends, so no gap or overlap shows.
    EXPECT_NEAR(plan.decorations[1].rect.left(), plan.decorations[0].rect.right(), 1e-6);
    EXPECT_EQ(plan.decorations[1].color, QColor(Qt::red));
    // y grows downwards, so a bar centre greater than the baseline lies below the letters.
    const double baseline = plan.line_items.front().offset.y() + line.y() + line.ascent();
    EXPECT_GT(plan.decorations[0].rect.center().y(), baseline);
    EXPECT_GT(plan.decorations[0].rect.height(), 0.0);
    for (const TextDecorationRect& bar : plan.decorations) {
        EXPECT_TRUE(plan.raster_rect.contains(bar.rect));
    }
}

TEST(TextRenderPlan, TrailingSpacesOfWrappedLinesAreNotUnderlined) {
    TextCharacterStyles underline;
    underline.underline = true;
    // The box has to break this after the first space. Positions 0 to 4 are then the underlined
    // part of the first line, and 5 to 10 the whole second line.
    TextToolSettings settings = sans("aaaa bbbb ");
    settings.box = true;
    settings.box_width = 70;
    settings.box_height = 200;
    const QString runs = "v9\n" + run_line(0, 10, 20, "#000000", false, serialize_text_character_styles(underline));
    const TextRenderPlan plan = plan_of(settings, {}, runs);
    ASSERT_EQ(plan.line_items.size(), 2u);
    ASSERT_EQ(plan.decorations.size(), 2u);
    const QTextLine& first = plan.line_items[0].line;
    const QTextLine& last = plan.line_items[1].line;
    // The space at position 4 ends a wrapped line and gets no bar.
    EXPECT_NEAR(plan.decorations[0].rect.width(), first.cursorToX(4) - first.cursorToX(0), 1e-6);
    // The last line is not wrapped, so its trailing space stays underlined: the bar runs to
    // position 10, not 9.
    EXPECT_NEAR(plan.decorations[1].rect.width(), last.cursorToX(10) - last.cursorToX(5), 1e-6);
}

TEST(TextRenderPlan, FauxItalicWidensTheRaster) {
    const QString upright = "v6\n" + run_line(0, 5, 20, "#000000", false, "-");
    QString slanted = upright;
    // Turns on the faux italic field by matching the text that run_line writes. If the field order
    // there changes, nothing is replaced, and the assertion on faux_italic below catches it.
    slanted.replace("\tauto\t0\t1\t1\t0\t0\t0", "\tauto\t0\t1\t1\t0\t0\t1");
    const TextRenderPlan plain = plan_of(sans("Hello"), {}, upright);
    const TextRenderPlan italic = plan_of(sans("Hello"), {}, slanted);
    ASSERT_TRUE(italic.faux_italic);
    EXPECT_FALSE(plain.faux_italic);
    // The widening grows with the ascent and has a fixed part of two pixels: an ascent of 20 adds
    // 20 * 0.2126 + 2 = 6.252.
    const double extra = QFontMetricsF(italic.font).ascent() * 0.2126 + 2.0;
    // The slanted ink may already have grown the whole-pixel raster; the widening comes on top.
    const double before = italic.raster_rect.width() - extra;
    EXPECT_NEAR(before, std::round(before), 1e-6);
    EXPECT_GE(before, plain.raster_rect.width());
    ASSERT_EQ(italic.line_items.size(), 1u);
    // The line's clip must widen together with the raster, or the slanted tops would still be cut
    // off.
    EXPECT_NEAR(italic.line_items.front().clip_rect.width(), italic.raster_rect.width(), 1e-6);
}

TEST(TextRenderPlan, SpecialKindsOfTextCarryTheirLayouts) {
    TextToolSettings vertical = sans("縦書き");
    vertical.vertical = true;
    const TextRenderPlan columns = plan_of(vertical);
    EXPECT_TRUE(columns.vertical);
    ASSERT_FALSE(columns.vertical_layout.columns.empty());
    EXPECT_TRUE(columns.raster_rect.contains(columns.vertical_layout.bounds));
    // Vertical text is placed through its columns, and this plan holds no decoration bars.
    EXPECT_TRUE(columns.decorations.empty());

    TextToolSettings on_path = sans("around the circle");
    on_path.path = circle(100, 100, 50);
    on_path.path_range = full_text_path_range(*on_path.path);
    const TextRenderPlan bent = plan_of(on_path);
    EXPECT_TRUE(bent.on_path);
    // The on_path flag only tells the kind of text; the layout along the path has its own
    // validity.
    ASSERT_TRUE(bent.path_plan.valid);
    EXPECT_EQ(bent.line_items.size(), 1u);
    EXPECT_TRUE(bent.raster_rect.intersects(QRectF(40, 40, 120, 120)));
    // The circle spans 50 to 150, so this allows the glyphs 20 pixels on each side and no more.
    EXPECT_TRUE(QRectF(30, 30, 140, 140).contains(bent.raster_rect));

    TextToolSettings area = sans("text flowing inside a circle of some size");
    area.area = circle(100, 100, 60);
    const TextRenderPlan flowing = plan_of(area);
    EXPECT_TRUE(flowing.area);
    ASSERT_GE(flowing.line_items.size(), 2u);
    for (const BoxTextLineRenderItem& item : flowing.line_items) {
        // Lines in an area are not clipped one by one; each shares the whole raster as its clip.
        EXPECT_EQ(item.clip_rect, flowing.raster_rect);
    }
    // The raster covers the full circle, 40 to 160 on both axes, and not just the lines that hold
    // text.
    EXPECT_TRUE(flowing.raster_rect.contains(QRectF(40, 40, 120, 120)));
}

// Point text whose ink stays inside its advance ends its raster where the
// advance ends, to the nearer pixel, so that aligned text can stand on its
// anchor; ink that passes the advance widens the raster to the ink.
TEST(TextRenderPlan, PointTextEndsItsRasterAtItsAdvance) {
    for (const int size : {11, 31, 57, 100}) {
        const TextRenderPlan plan = plan_of(sans("HH", size));
        ASSERT_NE(plan.document, nullptr);
        const double advance = plan.document->size().width();
        const QRectF ink = document_glyph_ink_rect(*plan.document);
        EXPECT_EQ(plan.raster_rect.left(), 0.0) << size;
        // The right edge is the advance rounded to the nearer pixel unless the ink reaches
        // further, in which case it is the ink's edge rounded up. An advance of 43.4 ends at 43,
        // but ink to 43.2 would move the edge to 44.
        EXPECT_EQ(plan.raster_rect.right(), std::max(std::ceil(advance - 0.5), std::ceil(ink.right())))
            << size << ": " << advance << ", ink to " << ink.right();
        if (size >= 31) {
            // The capital's side bearing is wider than the pixel the ink rectangle spares.
            EXPECT_EQ(plan.raster_rect.right(), std::ceil(advance - 0.5)) << size;
        }
    }
}

TEST(GrowPointTextRect, GrowsOnlyTheSidesThatTheInkPasses) {
    // A side moves only if the ink passes it, and then the margin is added before rounding
    // outwards. Ink from -0.5 to 11.7 with margin 2 gives -2.5 and 13.7, so the sides become -3
    // and 14; with margin 0 they become -1 and 12. Empty ink and ink with NaN leave the rectangle
    // as it was.
    const struct {
        QRectF ink;
        double margin;
        QRectF expected;
    } cases[] = {
        {QRectF(), 2.0, QRectF(0, 0, 10, 10)},
        {QRectF(2, 2, 3, 3), 2.0, QRectF(0, 0, 10, 10)},
        {QRectF(-0.5, 1, 12.2, 3), 2.0, QRectF(QPointF(-3, 0), QPointF(14, 10))},
        {QRectF(1, -4.5, 1, 20), 2.0, QRectF(QPointF(0, -7), QPointF(10, 18))},
        {QRectF(kNaN, 0, 40, 40), 2.0, QRectF(0, 0, 10, 10)},
        {QRectF(-0.5, 1, 12.2, 3), 0.0, QRectF(QPointF(-1, 0), QPointF(12, 10))},
        {QRectF(2, 2, 8.5, 3), 0.0, QRectF(QPointF(0, 0), QPointF(11, 10))},
    };
    for (const auto& c : cases) {
        // A fresh rectangle for each case, as the function grows its argument in place.
        QRectF rect(0, 0, 10, 10);
        grow_point_text_rect_to_glyph_ink(rect, c.ink, c.margin);
        EXPECT_EQ(rect, c.expected) << c.ink.x() << "," << c.ink.y() << " margin " << c.margin;
    }
}

TEST(DominantTextRunSize, TakesTheLargestScaledRun) {
    TextToolSettings settings = sans("x", 30);
    // The last field multiplies the size, so 12 with factor 2 counts as 24, but a factor of 500 is
    // ignored and leaves 12. Runs whose size is NaN or negative, or that lack fields, are skipped,
    // and with none left the settings' size of 30 is used. Lines that stop after the family are
    // still valid.
    const struct {
        QString runs;
        double expected;
    } cases[] = {
        {"", 30.0},
        {"v3\n0\t1\t12\t0\t0\t#000000\tA\n1\t1\t18\t0\t0\t#000000\tA", 18.0},
        {"v3\n0\t1\t12\t0\t0\t#000000\tA\tauto\t0\t1\t2", 24.0},
        {"v3\n0\t1\t12\t0\t0\t#000000\tA\tauto\t0\t1\t500", 12.0},
        {"v3\n0\t1\tnan\t0\t0\t#000000\tA\n0\t1\t-4\t0\t0\t#000000\tA", 30.0},
        {"v3\n0\t1\t12\t0\t0", 30.0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(dominant_text_run_size(settings, c.runs), c.expected) << c.runs.toStdString();
    }
    // The fallback has a floor of 1, so callers never receive a zero size.
    settings.size = 0;
    EXPECT_EQ(dominant_text_run_size(settings, {}), 1.0);
}

}  // namespace
}  // namespace velmor::ui
