/*
 * Drives text layers through rendering from string metadata, rendering from settings, and painting
 * straight onto a painter, then judges the output by measuring ink instead of comparing stored
 * images. The small helpers build a layer, render it and reduce the buffer to an ink rectangle or
 * an alpha sum. A rendered buffer has its own origin, so the tests add local_rect's corner to move
 * from buffer pixels to layer coordinates before comparing with boxes, circles or anchors.
 * Expected values come from the raw font's outlines, from plain geometry or from a second render.
 * Later tests cover the parts around rendering: refusal wording, anchor factors, row bands, warp
 * parsing and width calibration.
 */
#include "ui/text/text_layer_render.h"

#include <gtest/gtest.h>

#include <QFontDatabase>
#include <QGlyphRun>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QRawFont>
#include <QTextLayout>

#include <cmath>
#include <map>
#include <optional>
#include <string>

#include "core/model/layer.h"
#include "core/model/layer_bounds.h"
#include "core/vector/text_warp.h"
#include "core/vector/vector_path.h"
#include "support/qt_print.h"
#include "ui/text/alpha_row_bands.h"
#include "ui/text/text_layer_metadata.h"
#include "ui/text/text_plan_drawing.h"
#include "ui/text/text_render_plan.h"

namespace velmor::ui {
namespace {

using Metadata = std::map<std::string, std::string>;

// The metadata is taken by value and moved in, so a test can keep its own map and change it for
// the next layer. The default bounds are an arbitrary place: rendered local_rect values do not
// include the (10, 20) corner, which the painter test below relies on.
Layer text_layer(Metadata metadata, Rect bounds = {10, 20, 300, 120}) {
    Layer layer(1, "text", LayerKind::pixel);
    layer.set_bounds(bounds);
    layer.metadata() = std::move(metadata);
    return layer;
}

// Checks with EXPECT because an ASSERT macro can't be used in a function that returns a value. A
// failed render therefore still comes back, as a default-constructed result, which is why callers
// that walk the pixels first assert that the buffer isn't empty.
RenderedTextPixels render(const Metadata& metadata, Rect bounds = {10, 20, 300, 120}) {
    const std::optional<RenderedTextPixels> rendered = render_text_layer_from_metadata(text_layer(metadata, bounds));
    EXPECT_TRUE(rendered.has_value());
    return rendered.value_or(RenderedTextPixels{});
}

// The ink (alpha above 0) in the rendered buffer's own pixels.
QRect ink_of(const PixelBuffer& pixels) {
    // A buffer without ink gives a default QRect, for which isEmpty() is true. The result follows
    // QRect's rule that right() and bottom() name the last pixel inside, so callers add 1 to get
    // the outer edge: x 5 with width 10 has right() 14 and its edge at 15.
    const std::optional<Rect> ink = visible_alpha_local_bounds(pixels);
    return ink ? QRect(ink->x, ink->y, ink->width, ink->height) : QRect();
}

// Assumes four bytes a pixel with alpha last, so pixel 2 has its alpha at byte 11. Callers keep x
// and y inside the buffer.
int alpha_at(const PixelBuffer& pixels, int x, int y) {
    return pixels.row(y)[static_cast<std::size_t>(x) * 4 + 3];
}

// Weighs soft edge pixels by their coverage, which makes it a measure of stroke thickness. The
// wide type matters for large buffers: about 8.4 million opaque pixels already exceed a 32-bit
// int.
long long alpha_sum(const PixelBuffer& pixels) {
    long long sum = 0;
    for (int y = 0; y < pixels.height(); ++y) {
        for (int x = 0; x < pixels.width(); ++x) {
            sum += alpha_at(pixels, x, y);
        }
    }
    return sum;
}

// The ink of the text's glyphs as the raw font describes it, baseline at y = 0.
QRectF raw_font_ink(const QString& family, int pixel_size, const QString& text) {
    // Lays the text out without drawing it and unites the outline box of each glyph at its
    // laid-out position. This gives a reference that doesn't pass through the renderer under test.
    QFont font(family);
    font.setPixelSize(pixel_size);
    QTextLayout layout(text, font);
    layout.beginLayout();
    // No line width is set, so the whole text stays on this one line and lineAt(0) below speaks
    // for all of it.
    layout.createLine();
    layout.endLayout();
    QRectF ink;
    for (const QGlyphRun& run : layout.glyphRuns()) {
        const QRawFont raw = run.rawFont();
        // Qt silently picks another font when a family is absent, and outlines of that font would
        // make the reference meaningless.
        EXPECT_EQ(raw.familyName(), family) << "the test needs " << family.toStdString();
        const QList<quint32> glyphs = run.glyphIndexes();
        const QList<QPointF> positions = run.positions();
        for (qsizetype i = 0; i < glyphs.size(); ++i) {
            const QRectF box = raw.pathForGlyph(glyphs[i]).boundingRect().translated(positions[i]);
            ink = ink.isNull() ? box : ink.united(box);
        }
    }
    // Glyph positions count down from the top of the layout, with the baseline one ascent below
    // it. Taking the ascent off puts the baseline at 0, so ink above it has negative y.
    return ink.translated(0.0, -layout.lineAt(0).ascent());
}

VectorPath circle(double cx, double cy, double r) {
    // The handle length that makes one cubic curve follow a quarter circle closely, as a share of
    // the radius. For r = 100 it is about 55.2.
    const double k = r * 0.5522847498;
    VectorPath path;
    PathSubpath subpath;
    // The anchors run right, bottom, left, top, which is clockwise with y pointing down. Each
    // holds its point, then the handle towards the previous anchor, then the one towards the next.
    // With centre (150, 150) and r = 100 the first is (250, 150) with handles at y 94.8 and 205.2.
    // Swapping the handles would fold the curve into loops.
    subpath.anchors = {PathAnchor{cx + r, cy, cx + r, cy - k, cx + r, cy + k, true},
                       PathAnchor{cx, cy + r, cx + k, cy + r, cx - k, cy + r, true},
                       PathAnchor{cx - r, cy, cx - r, cy + k, cx - r, cy - k, true},
                       PathAnchor{cx, cy - r, cx - k, cy - r, cx + k, cy - r, true}};
    subpath.closed = true;
    path.subpaths.push_back(std::move(subpath));
    return path;
}

// Just the text and the font are given, so size, colour, alignment and anti-aliasing all come from
// the defaults, and a changed default shows up here.
TEST(TextLayerRendering, PlainTextRendersAsThirtySixPixelBlackPointTextWithSmoothEdges) {
    const RenderedTextPixels hi = render({{"velmor.text", "Hi"}, {"velmor.text.font", "Liberation Sans"}});
    ASSERT_FALSE(hi.pixels.empty());
    EXPECT_EQ(hi.pixels.format().channel_count, 4);
    EXPECT_FALSE(hi.cut);
    EXPECT_EQ(hi.local_rect.width(), hi.pixels.width());
    EXPECT_EQ(hi.local_rect.x(), std::floor(hi.local_rect.x()));
    bool partial = false;
    for (int y = 0; y < hi.pixels.height(); ++y) {
        for (int x = 0; x < hi.pixels.width(); ++x) {
            const auto p = hi.pixels.row(y).subspan(static_cast<std::size_t>(x) * 4, 4);
            if (p[3] > 0) {
                // The bytes are unsigned, so a sum of 0 means that all three are 0. Pixels with no
                // alpha are skipped because their colour can't be seen.
                ASSERT_EQ(p[0] + p[1] + p[2], 0) << "black text at " << x << "," << y;
            }
            partial = partial || (p[3] > 0 && p[3] < 255);
        }
    }
    EXPECT_TRUE(partial) << "anti-alias 3 leaves soft edges";

    // The ink lies where the raw font's outlines say, within a pixel.
    const QRectF expected = raw_font_ink("Liberation Sans", 36, "Hi");
    ASSERT_TRUE(hi.metrics.first_baseline.has_value());
    ASSERT_TRUE(hi.metrics.raster_top.has_value());
    EXPECT_FALSE(hi.metrics.anchor_x.has_value()) << "left-aligned point text has no anchor";
    const QRect ink = ink_of(hi.pixels);
    // The baseline metric is in layer coordinates while the ink is in buffer rows, so the buffer's
    // top is taken off. A baseline of 33 in a buffer starting at y = -2 lies at row 35.
    const double baseline = *hi.metrics.first_baseline - hi.local_rect.y();
    EXPECT_NEAR(ink.top(), baseline + expected.top(), 1.0);
    EXPECT_NEAR(ink.bottom() + 1, baseline + expected.bottom(), 1.0);
    // Point text starts at x = 0 of the layer.
    EXPECT_NEAR(ink.left() + hi.local_rect.x(), expected.left(), 1.0);
    EXPECT_NEAR(ink.right() + 1 + hi.local_rect.x(), expected.right(), 1.0);
    EXPECT_NEAR(expected.height(), 26.0, 1.5) << "cap height of 36-pixel Liberation Sans";
}

// Checks the alpha mapping twice: on single pixels at the exact thresholds, then on whole renders
// that choose the mode through metadata.
TEST(TextLayerRendering, AntiAliasModesTreatAlphaAtTheirThresholds) {
    struct Case {
        int mode;
        double outline;
        int alpha_in;
        int alpha_out;
    };
    // Mode 0 splits at the middle, so 127 becomes 0 and 128 becomes 255. Mode 2, here with an
    // outline of 0.5, drops alpha up to 31 and leaves 32 as it is. Mode 3 changes nothing, not
    // even the 31 that mode 2 would drop.
    const Case cases[] = {{0, 0.0, 127, 0}, {0, 0.0, 128, 255}, {0, 0.0, 1, 0},   {0, 0.0, 255, 255},
                          {2, 0.5, 31, 0},  {2, 0.5, 32, 32},   {3, 0.0, 31, 31}, {3, 0.0, 127, 127}};
    for (const Case& c : cases) {
        QImage image(1, 1, QImage::Format_RGBA8888);
        uchar* p = image.scanLine(0);
        p[0] = 10;
        p[1] = 20;
        p[2] = 30;
        p[3] = static_cast<uchar>(c.alpha_in);
        apply_text_anti_alias_mode(image, c.mode, c.outline);
        EXPECT_EQ(image.scanLine(0)[3], c.alpha_out) << "mode " << c.mode << " alpha " << c.alpha_in;
        // Mode 2 wipes the colour along with the alpha, so red goes from 10 to 0. Mode 0 changes
        // the alpha alone, and red stays 10 even where the pixel became transparent.
        const bool cleared = c.mode == 2 && c.alpha_out == 0;
        EXPECT_EQ(image.scanLine(0)[0], cleared ? 0 : 10) << "mode " << c.mode << " alpha " << c.alpha_in;
    }

    const RenderedTextPixels aliased = render({{"velmor.text", "Hi"}, {"velmor.text.anti_alias", "0"}});
    ASSERT_FALSE(aliased.pixels.empty());
    for (int y = 0; y < aliased.pixels.height(); ++y) {
        for (int x = 0; x < aliased.pixels.width(); ++x) {
            const int a = alpha_at(aliased.pixels, x, y);
            ASSERT_TRUE(a == 0 || a == 255) << a << " at " << x << "," << y;
        }
    }
    // No outline is set here, so this also shows that mode 2 drops faint pixels of plain filled
    // text.
    const RenderedTextPixels thin = render({{"velmor.text", "Hi"}, {"velmor.text.anti_alias", "2"}});
    ASSERT_FALSE(thin.pixels.empty());
    for (int y = 0; y < thin.pixels.height(); ++y) {
        for (int x = 0; x < thin.pixels.width(); ++x) {
            const int a = alpha_at(thin.pixels, x, y);
            ASSERT_TRUE(a == 0 || a > 31) << a << " at " << x << "," << y;
        }
    }
}

TEST(TextLayerRendering, LocalRectanglesAreWholePixels) {
    TextToolSettings settings;
    settings.text = "Hi";
    settings.family = "Liberation Sans";
    settings.size = 36;
    const TextRenderPlan plan =
        build_text_render_plan(settings, Qt::black, 320, {}, {}, std::nullopt, 1.0, QTransform(), 1.0);
    ASSERT_TRUE(plan.document);
    // Whatever rectangle the plan maps to, the pixels cover it in whole
    // pixels, growing outwards: x from 10.5 to 20.25 gives x 10 and width 11.
    const QTransform placements[] = {QTransform::fromTranslate(0.5, 0.0), QTransform::fromTranslate(0.25, -0.75),
                                     QTransform::fromScale(1.37, 0.61), QTransform(0.8, 0.3, -0.3, 0.8, 10.5, 3.3)};
    // Covers a half-pixel shift, a shift to negative y, uneven scaling, and a turn combined with
    // shrinking and an offset. Negative values matter because rounding towards zero would differ
    // from floor there: -0.75 must become -1.
    for (const QTransform& placement : placements) {
        // The plan is built from the same arguments as the render below, to learn the unrounded
        // rectangle that the pixels have to cover.
        const TextRenderPlan placed =
            build_text_render_plan(settings, Qt::black, 320, {}, {}, std::nullopt, 1.0, placement, 1.0);
        const QRectF mapped = placed.has_transform ? placed.transform.mapRect(placed.raster_rect) : placed.raster_rect;
        // The size comes from the two rounded edges and not from rounding the width. From 10.5 to
        // 20.25 the width is 9.75, which rounds up to 10, yet 11 pixels are touched.
        const QRectF expected(std::floor(mapped.x()), std::floor(mapped.y()),
                              std::ceil(mapped.right()) - std::floor(mapped.x()),
                              std::ceil(mapped.bottom()) - std::floor(mapped.y()));
        const RenderedTextPixels pixels = render_text_pixels_with_local_rect(settings, Qt::black, 320, {}, {},
                                                                             std::nullopt, 1.0, placement, 1.0);
        EXPECT_EQ(pixels.local_rect, expected) << mapped.x() << "," << mapped.right();
        EXPECT_EQ(pixels.pixels.width(), expected.width());
        EXPECT_EQ(pixels.pixels.height(), expected.height());
    }
    // Shrunk to a fraction of a pixel, the text still gets one pixel.
    const RenderedTextPixels tiny = render_text_pixels_with_local_rect(
        settings, Qt::black, 320, {}, {}, std::nullopt, 1.0, QTransform::fromScale(0.004, 0.004), 1.0);
    EXPECT_EQ(tiny.local_rect.width(), 1.0);
    EXPECT_EQ(tiny.local_rect.height(), 1.0);
    EXPECT_EQ(tiny.pixels.width(), 1);
}

TEST(TextLayerRendering, TextLargerThanTheImageLimitIsCutAndSaysSo) {
    TextToolSettings settings;
    settings.text = "Hi";
    settings.family = "Liberation Sans";
    settings.size = 36;
    // Stretching x alone by 2000 takes the width far past the limit while the height stays that of
    // ordinary 36-pixel text. The result must have exactly the limit as its width and report the
    // loss through cut.
    const RenderedTextPixels wide = render_text_pixels_with_local_rect(
        settings, Qt::black, 320, {}, {}, std::nullopt, 1.0, QTransform::fromScale(2000.0, 1.0), 1.0);
    EXPECT_TRUE(wide.cut);
    EXPECT_EQ(wide.pixels.width(), kMaximumTextImageSide);
    EXPECT_LT(wide.pixels.height(), 200);
}

TEST(TextLayerRendering, AlignmentMovesTheInkInsideTheBox) {
    const Metadata box = {{"velmor.text", "Hi"},       {"velmor.text.font", "Liberation Sans"},
                          {"velmor.text.flow", "box"}, {"velmor.text.box_width", "300"},
                          {"velmor.text.box_height", "100"}};
    const auto ink_with = [&](const char* align) {
        Metadata metadata = box;
        // Below the version line, a paragraph run holds a start, a length and an alignment,
        // separated by tabs. Here 0 and 2 cover both characters of "Hi".
        metadata["velmor.text.paragraph_runs"] = std::string("v1\n0\t2\t") + align;
        const RenderedTextPixels pixels = render(metadata);
        EXPECT_FALSE(pixels.metrics.raster_top.has_value()) << "box text has no raster top";
        EXPECT_TRUE(pixels.metrics.first_baseline.has_value());
        // local_rect lies on whole pixels, so toPoint() loses nothing in the move to box
        // coordinates.
        return ink_of(pixels.pixels).translated(pixels.local_rect.topLeft().toPoint());
    };
    const QRect left = ink_with("left");
    const QRect center = ink_with("center");
    const QRect right = ink_with("right");
    ASSERT_FALSE(left.isEmpty());
    // The glyphs are the same each time, but a different fractional position can touch one more or
    // one fewer pixel column.
    EXPECT_NEAR(left.width(), center.width(), 1);
    EXPECT_LT(left.left(), 10);
    // The box is 300 wide, so centred ink has its middle near 150 and right-aligned ink ends near
    // 300. The last check is strict: the ink may stop short of the edge but must not cross it.
    EXPECT_NEAR(center.center().x(), 150, 3);
    EXPECT_NEAR(right.right() + 1, 300, 5);
    EXPECT_LE(right.right() + 1, 300);
}

// Sixty words at the default 36 pixels need many lines, while a 90-pixel box has room for about
// two. The test wants the rest left out of the ink and reported through overflow.
TEST(TextLayerRendering, BoxTextInksNothingPastItsBox) {
    std::string many;
    for (int i = 0; i < 60; ++i) {
        many += "word ";
    }
    const RenderedTextPixels pixels = render({{"velmor.text", many},
                                              {"velmor.text.flow", "box"},
                                              {"velmor.text.box_width", "200"},
                                              {"velmor.text.box_height", "90"}});
    ASSERT_FALSE(pixels.pixels.empty());
    const QRect ink = ink_of(pixels.pixels).translated(pixels.local_rect.topLeft().toPoint());
    EXPECT_GE(ink.left(), 0);
    EXPECT_LE(ink.right() + 1, 200);
    EXPECT_LE(ink.bottom() + 1, 90);
    EXPECT_TRUE(pixels.overflow);
}

TEST(TextLayerRendering, BoldVerticalAndPathTextInkAsTheirKindDoes) {
    const Metadata base = {{"velmor.text", "Hello"}, {"velmor.text.font", "Liberation Sans"}};
    Metadata bold = base;
    bold["velmor.text.bold"] = "true";
    // Bold has to carry over a tenth more ink than regular. Multiplying before dividing keeps the
    // margin in whole numbers: 1000 becomes 1100.
    EXPECT_GT(alpha_sum(render(bold).pixels), alpha_sum(render(base).pixels) * 11 / 10);

    Metadata vertical = base;
    vertical["velmor.text.orientation"] = "vertical";
    const RenderedTextPixels column = render(vertical);
    const QRect column_ink = ink_of(column.pixels);
    // Five letters running down the page make a tall, narrow column, whereas the same word set
    // horizontally is wider than it is high.
    EXPECT_GT(column_ink.height(), 2 * column_ink.width());
    EXPECT_FALSE(column.metrics.first_baseline || column.metrics.raster_top || column.metrics.anchor_x ||
                 column.metrics.auto_leading)
        << "vertical text has no layout metrics";

    // A circle of radius 100 about (150, 150): every inked pixel lies near it.
    Metadata on_path = base;
    on_path["velmor.text"] = "Around the circle text goes";
    on_path["velmor.text.path"] = serialize_vector_path(circle(150.0, 150.0, 100.0));
    const RenderedTextPixels around = render(on_path);
    ASSERT_FALSE(around.pixels.empty());
    EXPECT_FALSE(around.metrics.first_baseline.has_value());
    int inked = 0;
    for (int y = 0; y < around.pixels.height(); ++y) {
        for (int x = 0; x < around.pixels.width(); ++x) {
            // Faint edge pixels are left out, so the distances are those of clearly inked ones.
            if (alpha_at(around.pixels, x, y) > 64) {
                ++inked;
                const double d = std::hypot(x + around.local_rect.x() - 150.0, y + around.local_rect.y() - 150.0);
                // The band from 55 to 145 leaves room for 36-pixel letters on either side of the
                // curve, so the test does not fix which side the text stands on.
                ASSERT_GT(d, 100.0 - 45.0) << x << "," << y;
                ASSERT_LT(d, 100.0 + 45.0) << x << "," << y;
            }
        }
    }
    // Without a least amount of ink the distance checks would pass on a blank buffer. The width
    // check below shows that the text spreads along the circle, which is 200 across, and isn't
    // bunched in one place.
    EXPECT_GT(inked, 500);
    EXPECT_GT(around.local_rect.width(), 150);
}

TEST(TextLayerRendering, MissingFamilyDrawsLikeItsSubstitute) {
    const RenderedTextPixels missing = render({{"velmor.text", "Hello"}, {"velmor.text.font", "No Such Family 7"}});
    const RenderedTextPixels fallback = render({{"velmor.text", "Hello"}});
    ASSERT_FALSE(missing.pixels.empty());
    // Compares the missing family with text that names no font at all, so both must end up with
    // the same substitute. An equal ink size is taken as the sign of it.
    EXPECT_EQ(ink_of(missing.pixels).size(), ink_of(fallback.pixels).size());
}

TEST(TextLayerRendering, CentredPointTextAnchorsAtTheMiddleOfItsLine) {
    const RenderedTextPixels centred = render({{"velmor.text", "Hello"}, {"velmor.text.paragraph_runs", "v1\n0\t5\tcenter"}});
    ASSERT_TRUE(centred.metrics.anchor_x.has_value());
    const QRect ink = ink_of(centred.pixels).translated(centred.local_rect.topLeft().toPoint());
    // center() gives a whole pixel index, and half a pixel moves it to that pixel's middle. Ink in
    // columns 10 to 19 gives 14, then 14.5, against a true middle of 15; the tolerance of 3 covers
    // this and uneven space beside the letters.
    EXPECT_NEAR(*centred.metrics.anchor_x, ink.center().x() + 0.5, 3.0);
    ASSERT_TRUE(centred.metrics.auto_leading.has_value());
    EXPECT_GT(*centred.metrics.auto_leading, 1.0);
    EXPECT_LT(*centred.metrics.auto_leading, 1.5);
}

TEST(TextLayerPainting, PainterDrawingMatchesTheRenderedPixelsAtTheLayersBounds) {
    const Metadata metadata = {{"velmor.text", "Hi there"}, {"velmor.text.font", "Liberation Sans"}};
    const Layer layer = text_layer(metadata, {40, 30, 300, 120});
    // Rendered with the default bounds although the layer sits at (40, 30). The comparison works
    // because local_rect is relative to the layer, and the loop below adds 40 and 30 itself.
    const RenderedTextPixels pixels = render(metadata);
    ASSERT_FALSE(pixels.pixels.empty());
    QImage canvas(400, 200, QImage::Format_RGBA8888);
    canvas.fill(Qt::transparent);
    QPainter painter(&canvas);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const QTransform before = painter.transform();
    // Starting from a leftover text proves that a clean draw empties the reason and doesn't merely
    // leave it alone.
    std::string reason = "stale";
    ASSERT_TRUE(draw_text_layer_to_painter(layer, painter, false, &reason));
    EXPECT_EQ(reason, "");
    EXPECT_EQ(painter.transform(), before) << "the painter is restored";
    // Painting is finished before the canvas is read back.
    painter.end();
    int worst = 0;
    for (int y = 0; y < pixels.pixels.height(); ++y) {
        for (int x = 0; x < pixels.pixels.width(); ++x) {
            const int cx = x + static_cast<int>(pixels.local_rect.x()) + 40;
            const int cy = y + static_cast<int>(pixels.local_rect.y()) + 30;
            // Buffer pixels that fall outside the canvas count as undrawn, so they pass only if
            // the buffer is almost transparent there too.
            const int drawn = (cx >= 0 && cy >= 0 && cx < 400 && cy < 200) ? qAlpha(canvas.pixel(cx, cy)) : 0;
            worst = std::max(worst, std::abs(drawn - alpha_at(pixels.pixels, x, y)));
        }
    }
    // Keeping the worst difference gives one message for the whole image. A difference of 2 in 255
    // allows for rounding between the two ways of drawing.
    EXPECT_LE(worst, 2);
}

TEST(TextLayerPainting, RefusalsAndFontNotesAreWordedExactly) {
    // The result and the reason are separate. A layer can be drawn and still carry a note, as with
    // a substitute font, or be refused with no reason, as with blank text.
    struct Case {
        Metadata metadata;
        bool require_installed;
        bool drawn;
        std::string reason;
    };
    // A warp blocks drawing when it bends: 50 is refused, while 0 and unreadable text draw
    // normally. The same missing font is a refusal when installed fonts are required and a note
    // otherwise. Two missing families share one plural message, with %20 in the runs decoded to a
    // space. "PSD Text" is reported as "unknown" when the layer has the psd_raster_preview status,
    // and without that status it draws with no note. The last case is box text with a quarter-turn
    // transform.
    const Case cases[] = {
        {{{"velmor.text", "Hi"}, {"velmor.text.raster_status", "placeholder"}}, false, false, "no type preview"},
        {{{"velmor.text", "Hi"}, {"velmor.text.warp", "warpArc Hrzn 50 0 0 0 0 10 10 0"}}, false, false,
         "warped text"},
        {{{"velmor.text", "Hi"}, {"velmor.text.warp", "warpArc Hrzn 0 0 0 0 0 10 10 0"}}, false, true, ""},
        {{{"velmor.text", "Hi"}, {"velmor.text.warp", "nonsense"}}, false, true, ""},
        {{{"velmor.text", "Hi"}, {"velmor.text.font", "Missing Family X"}}, true, false,
         "font \"Missing Family X\" is not installed"},
        {{{"velmor.text", "Hi"}, {"velmor.text.font", "Missing Family X"}}, false, true,
         "text uses a substitute font: font \"Missing Family X\" is not installed"},
        {{{"velmor.text", "Hi"},
          {"velmor.text.runs", "v1\n0\t1\t36\t0\t0\t#000000\tMissing%20X\n1\t1\t36\t0\t0\t#000000\tMissing%20Y"}},
         true, false, "fonts \"Missing X\", \"Missing Y\" are not installed"},
        {{{"velmor.text", "Hi"}, {"velmor.text.font", "PSD Text"}, {"velmor.text.raster_status", "psd_raster_preview"}},
         true, false, "font \"unknown\" is not installed"},
        {{{"velmor.text", "Hi"}, {"velmor.text.font", "PSD Text"}}, true, true, ""},
        {{{"velmor.text", "   "}}, false, false, ""},
        {{{"velmor.text", "Hi"}, {"velmor.text.flow", "box"}, {"velmor.psd.text.transform", "0 1 -1 0 5 5"}}, false,
         false, "the imported type preview could not be placed"},
    };
    for (const Case& c : cases) {
        const Layer layer = text_layer(c.metadata);
        QImage canvas(64, 64, QImage::Format_RGBA8888);
        canvas.fill(Qt::transparent);
        QPainter painter(&canvas);
        // A shifted painter tells restoring from resetting: a function that set the identity
        // transform on its way out would fail the check below, also on the refusal paths.
        painter.translate(3, 4);
        std::string reason = "stale";
        EXPECT_EQ(draw_text_layer_to_painter(layer, painter, c.require_installed, &reason), c.drawn) << c.reason;
        EXPECT_EQ(reason, c.reason);
        EXPECT_EQ(painter.transform(), QTransform::fromTranslate(3, 4)) << c.reason;
    }
    // A layer without text metadata is refused, and a null reason pointer is accepted.
    const Layer plain(2, "pixels", LayerKind::pixel);
    QImage canvas(8, 8, QImage::Format_RGBA8888);
    QPainter painter(&canvas);
    EXPECT_FALSE(draw_text_layer_to_painter(plain, painter, false, nullptr));
}

// The text is six bytes but two characters, and the runs start at 0 and 1, so they count
// characters. One run names a missing family and the other an installed family that can't show the
// text; both complaints must appear, joined by a semicolon.
TEST(TextLayerPainting, MissingFamiliesAndFamiliesWithoutGlyphsJoin) {
    // Liberation Sans has no Devanagari glyphs.
    const Layer layer = text_layer(
        {{"velmor.text", "\xe0\xa4\xa8\xe0\xa4\xae"},
         {"velmor.text.runs",
          "v1\n0\t1\t36\t0\t0\t#000000\tMissing%20X\n1\t1\t36\t0\t0\t#000000\tLiberation%20Sans"}});
    QImage canvas(64, 64, QImage::Format_RGBA8888);
    QPainter painter(&canvas);
    std::string reason;
    EXPECT_FALSE(draw_text_layer_to_painter(layer, painter, true, &reason));
    EXPECT_EQ(reason, "font \"Missing X\" is not installed; font \"Liberation Sans\" has no glyphs for this text");
}

TEST(TextLayerPlacement, AnchorFactorFollowsTheVisualAlignment) {
    struct Case {
        const char* paragraph_runs;
        double factor;
    };
    // The factor is the share of the line's width that lies left of the anchor. Justified text
    // counts as left-aligned, even with a centred last line. In a right-to-left paragraph "left"
    // means the starting side, which is seen on the right and gives 1.0. A version line with no
    // runs gives 0.0.
    const Case cases[] = {{"v1\n0\t2\tcenter", 0.5},      {"v1\n0\t2\tright", 1.0},
                          {"v1\n0\t2\tleft", 0.0},        {"v1\n0\t2\tjustifyCenter", 0.0},
                          {"v1\n0\t2\tjustifyAll", 0.0},  {"v4\n0\t2\tleft\t0\t0\t0\t0\t0\t1.2\trtl", 1.0},
                          {"v1", 0.0}};
    for (const Case& c : cases) {
        EXPECT_EQ(layer_anchor_alignment_factor(
                      text_layer({{"velmor.text", "Hi"}, {"velmor.text.paragraph_runs", c.paragraph_runs}})),
                  c.factor)
            << c.paragraph_runs;
    }
}

// Bands are half-open row ranges, so {2, 12} covers rows 2 to 11. Ten inked pixels open a band,
// and rows with one pixel don't close it, which joins the first three calls into one band.
TEST(TextLayerPlacement, AlphaRowBandsFollowRowsOfInk) {
    PixelBuffer buffer(360, 40, PixelFormat::rgba8());
    const auto ink_rows = [&](int from, int to, int count) {
        for (int y = from; y < to; ++y) {
            for (int x = 0; x < count; ++x) {
                buffer.row(y)[static_cast<std::size_t>(x) * 4 + 3] = 200;
            }
        }
    };
    ink_rows(2, 8, 10);    // a band
    ink_rows(8, 10, 1);    // faint rows keep it open
    ink_rows(10, 12, 10);  // and it goes on
    ink_rows(20, 21, 10);  // a single row is dropped
    ink_rows(30, 34, 10);
    const std::vector<AlphaRowBand> bands = alpha_row_bands(buffer);
    ASSERT_EQ(bands.size(), 2u);
    EXPECT_EQ(bands[0], (AlphaRowBand{2, 12}));
    EXPECT_EQ(bands[1], (AlphaRowBand{30, 34}));
    // The span runs from the top of the first band to the bottom of the last, gaps included: 34 -
    // 2 = 32.
    EXPECT_EQ(alpha_row_band_span(bands), 32);
    // A format without an alpha channel has no ink to measure and gives no bands.
    EXPECT_TRUE(alpha_row_bands(PixelBuffer(10, 10, PixelFormat::rgb8())).empty());
}

// Both conditions are needed: a missing font and a PSD transform. The second layer lacks the
// transform and the third has an installed font.
TEST(TextLayerPlacement, MissingFontPixelsAreKeptOnlyForPsdText) {
    EXPECT_TRUE(text_transform_keeps_missing_font_pixels(text_layer(
        {{"velmor.text", "Hi"}, {"velmor.text.font", "Missing X"}, {"velmor.psd.text.transform", "1 0 0 1 0 0"}})));
    EXPECT_FALSE(text_transform_keeps_missing_font_pixels(
        text_layer({{"velmor.text", "Hi"}, {"velmor.text.font", "Missing X"}})));
    EXPECT_FALSE(text_transform_keeps_missing_font_pixels(text_layer({{"velmor.text", "Hi"},
                                                                      {"velmor.text.font", "Liberation Sans"},
                                                                      {"velmor.psd.text.transform", "1 0 0 1 0 0"}})));
}

TEST(TextWarpText, ParsesWhatItWritesAndDefaultsTheRest) {
    TextWarp warp;
    warp.style = "warpArc";
    warp.bend = 50.5;
    warp.horizontal_distortion = -1e-3;
    warp.right = 123.25;
    // 7/3 has no exact decimal form, so the round trip succeeds only if enough digits are written
    // to restore the same double.
    warp.baseline = 7.0 / 3.0;
    EXPECT_EQ(parse_text_warp(serialize_text_warp(warp)), warp);
    EXPECT_FALSE(parse_text_warp("").has_value());
    // A style alone isn't a warp; an orientation must follow it. Numbers may be missing and then
    // keep their defaults.
    EXPECT_FALSE(parse_text_warp("   warpArc  ").has_value());
    // Extra spaces and a plus sign are accepted. Reading stops at "x", so the 3 is never taken as
    // the vertical distortion.
    const std::optional<TextWarp> partial = parse_text_warp("  warpFlag  Vrtc +12 x 3");
    ASSERT_TRUE(partial.has_value());
    EXPECT_EQ(partial->style, "warpFlag");
    EXPECT_EQ(partial->orientation, "Vrtc");
    EXPECT_EQ(partial->bend, 12.0);
    EXPECT_EQ(partial->horizontal_distortion, 0.0);
    EXPECT_EQ(partial->vertical_distortion, 0.0) << "reading stays at the unreadable word";
    // A bend of nan is read as a number and isn't equal to 0, so such a warp doesn't count as
    // identity.
    EXPECT_TRUE(std::isnan(parse_text_warp("warpArc Hrzn nan")->bend));
    EXPECT_FALSE(text_warp_is_identity(*parse_text_warp("warpArc Hrzn nan")));
    // With bend and both distortions at 0 the bounds don't matter. In the next check the warpNone
    // style alone is enough, despite a bend of 50.
    EXPECT_TRUE(text_warp_is_identity(*parse_text_warp("warpArc Hrzn 0 0 0 5 5 9 9")));
    EXPECT_TRUE(text_warp_is_identity(*parse_text_warp("warpNone Hrzn 50")));
}

}  // namespace
}  // namespace velmor::ui

namespace velmor::ui {
namespace {

TEST(TextLayerPlacement, CalibrationFindsTheWidthTheStoredPixelsWereDrawnAt) {
    std::string words;
    // Each pass adds 44 characters, so the loop ends after seven with 308. That is enough to wrap
    // over many lines in a 300-pixel box, giving the calibration rows to compare.
    while (words.size() < 300) {
        words += "the quick brown fox jumps over the lazy dog ";
    }
    Layer layer = text_layer({{"velmor.text", words},
                              {"velmor.text.font", "DejaVu Sans"},
                              {"velmor.text.size", "16"},
                              {"velmor.text.flow", "box"},
                              {"velmor.text.box_width", "300"},
                              {"velmor.text.box_height", "300"},
                              {"velmor.text.layout", "photoshop"}});
    const std::optional<LayerTextRenderInputs> inputs = text_render_inputs_from_layer(layer);
    ASSERT_TRUE(inputs.has_value());
    // Captures the layer by reference, so each call works on the pixels stored last. The
    // set_pixels calls and the checks between them must therefore keep their order.
    const auto calibrate = [&] {
        return calibrated_box_text_metric_scale(layer, inputs->settings, inputs->color, inputs->point_width,
                                                inputs->paragraph_runs, inputs->runs, std::nullopt, 1.0);
    };
    EXPECT_FALSE(calibrate().has_value()) << "no stored pixels";
    TextToolSettings stored = inputs->settings;
    // Lines that run past the box stay in the stored pixels, so the box can't hide rows from the
    // comparison.
    stored.draw_overflow = true;
    // Stands in for pixels drawn elsewhere with narrower or wider glyph metrics, using the same
    // settings and runs but a chosen width scale.
    const auto stored_at = [&](double width_scale) {
        return render_text_pixels_with_local_rect(stored, inputs->color, inputs->point_width, inputs->paragraph_runs,
                                                  inputs->runs, std::nullopt, width_scale, QTransform(), 1.0)
            .pixels;
    };
    layer.set_pixels(stored_at(1.0));
    // Stored pixels that match the normal layout give no value instead of a scale of 1.0, so
    // callers can tell that no correction is needed.
    EXPECT_FALSE(calibrate().has_value()) << "the text already fits";
    layer.set_pixels(stored_at(0.8));
    const std::optional<double> scale = calibrate();
    ASSERT_TRUE(scale.has_value());
    // The search has to recover the 0.8 used for drawing from the pixels alone, and anything from
    // 0.77 to 0.83 is close enough.
    EXPECT_NEAR(*scale, 0.8, 0.03);
}

}  // namespace
}  // namespace velmor::ui
