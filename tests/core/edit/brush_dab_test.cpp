/*
 * Checks how a brush dab gets from a distance to changed pixels. The coverage functions are tried
 * first on bare offsets, for computed round and square tips and for sampled masks. Whole dabs are
 * then painted into small one-layer documents and judged by the returned rectangle and the pixels
 * read back. The walk tests split a dab into its steps: begin the walk, check that it is valid,
 * take the span of a row, ask for coverage and write the pixel. The last tests cover the colour,
 * texture and dual-brush factors that change a dab's colour or coverage.
 */
#include "core/edit/brush_dab.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <set>
#include <utility>
#include <vector>

#include "core/edit/brush_dab_p.h"
#include "core/edit/edit_target_growth.h"
#include "core/edit/edit_target_p.h"
#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/model/sample_access.h"
#include "core/process/parallel_rows.h"

namespace velmor {
namespace {

using Pixel = std::pair<int, int>;

// The id shared by the helpers and the dabs. An id such as 42 therefore stands for a layer the
// document does not have.
constexpr std::uint64_t kLayer = 1;

// A document with one transparent RGBA layer covering the canvas.
Document canvas_document(int width, int height, PixelFormat layer_format = PixelFormat::rgba8()) {
    // The document takes the layer's bit depth, so painting is not mixed up with a depth
    // conversion.
    Document document(width, height, with_bit_depth(PixelFormat::rgb8(), layer_format.depth));
    document.add_layer(Layer(kLayer, "Layer 1", PixelBuffer(width, height, layer_format)));
    return document;
}

// A document whose only layer has no pixels yet.
Document empty_layer_document(int width, int height, BitDepth depth) {
    Document document(width, height, with_bit_depth(PixelFormat::rgb8(), depth));
    document.add_layer(Layer(kLayer, "Layer 1", LayerKind::pixel));
    return document;
}

// The document must contain kLayer. The reference points into the document and is only good while
// that document lives.
const Layer& layer_of(const Document& document) { return *document.find_layer(kLayer); }

// Document pixels whose alpha (8-bit) is not zero.
std::set<Pixel> painted(const Document& document) {
    const Layer& layer = layer_of(document);
    const PixelBuffer& buffer = layer.pixels();
    std::set<Pixel> out;
    for (int y = 0; y < buffer.height(); ++y) {
        for (int x = 0; x < buffer.width(); ++x) {
            // Index 3 is alpha only in a four-channel 8-bit buffer, so this helper is not for RGB
            // or deeper layers.
            if (buffer.pixel(x, y)[3] != 0) {
                // Buffer coordinates start at the layer's corner. The bounds are added so that the
                // result can be compared with document positions even for a layer that has grown
                // away from (0, 0).
                out.insert({x + layer.bounds().x, y + layer.bounds().y});
            }
        }
    }
    return out;
}

ScaledBrushTip solid_tip(int width, int height, std::uint8_t value = 255) {
    ScaledBrushTip tip;
    tip.width = width;
    tip.height = height;
    // Half the size puts the mask's middle on the dab centre: a 6 × 4 tip has its origin at (3,
    // 2), a corner between pixels and not a pixel centre.
    tip.origin_x = width * 0.5;
    tip.origin_y = height * 0.5;
    tip.mask.assign(static_cast<std::size_t>(width * height), value);
    return tip;
}

TEST(BrushCoverageTest, SoftEdgeTable) {
    struct Case {
        double d;
        std::int32_t radius;
        std::int32_t softness;
        float expected;
    };
    // A hard edge includes its radius, so 5.0 is covered and 5.01 is not. With radius 0 only the
    // exact centre is covered, whatever the softness.
    const Case cases[] = {
        {0.0, 0, 0, 1.0f},  {0.5, 0, 50, 0.0f},  {5.0, 5, 0, 1.0f},   {5.01, 5, 0, 0.0f},
        // Softness 100: no hard core, the smoothstep from the centre.
        {0.0, 10, 100, 1.0f}, {5.0, 10, 100, 0.5f}, {10.0, 10, 100, 0.0f},
        // Softness 10 on a radius of 5: a feather of one pixel (never less).
        {4.0, 5, 10, 1.0f}, {4.5, 5, 10, 0.5f},   {5.0, 5, 10, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.d << " " << c.radius << " " << c.softness);
        // The function takes the squared distance, so callers pass dx² + dy² without a root.
        // Passing d itself would shrink or stretch the falloff.
        EXPECT_FLOAT_EQ(brush_coverage(c.d * c.d, c.radius, c.softness), c.expected);
    }
    // The falloff only goes down.
    float previous = 1.0f;
    for (double d = 0.0; d <= 10.0; d += 0.25) {
        const float c = brush_coverage(d * d, 10, 60);
        // Equal neighbours are allowed because the curve may have flat stretches, such as a hard
        // core at full coverage.
        EXPECT_LE(c, previous);
        previous = c;
    }
}

TEST(BrushShapeCoverageTest, SquaresEllipsesAndPixels) {
    EditOptions square;
    square.square_tip = true;
    square.size = 9;
    const std::int32_t r = 4;
    // Right-angle turns map the square onto itself. Offsets of exactly 4 must stay covered even
    // though sine and cosine of these angles are rounded, or a row or column of the 9 × 9 = 81
    // pixels would drop out.
    for (double angle : {0.0, 90.0, -180.0}) {
        square.angle = angle;
        int covered = 0;
        for (int dy = -8; dy <= 8; ++dy) {
            for (int dx = -8; dx <= 8; ++dx) {
                const float c = brush_shape_coverage(dx, dy, r, square);
                covered += c > 0.0f;
                EXPECT_EQ(c > 0.0f, std::abs(dx) <= r && std::abs(dy) <= r);
            }
        }
        EXPECT_EQ(covered, 81);
    }
    // At 45 degrees the square stands on a corner.
    square.angle = 45.0;
    // The corner (4, 4) turns to about 5.66 along one axis, past the half side of 4. The point
    // (5.6, 0) turns to about 3.96 on both axes and stays inside.
    EXPECT_EQ(brush_shape_coverage(4, 4, r, square), 0.0f);
    EXPECT_EQ(brush_shape_coverage(5.6, 0, r, square), 1.0f);
    EXPECT_EQ(brush_shape_coverage(0, -5.6, r, square), 1.0f);

    EditOptions ellipse;
    // Roundness is the short radius in percent of the long one, 5 of 10 here. Turning by 90
    // degrees swaps which axis is long.
    ellipse.roundness = 50;
    EXPECT_EQ(brush_shape_coverage(10, 0, 10, ellipse), 1.0f);
    EXPECT_EQ(brush_shape_coverage(0, 5, 10, ellipse), 1.0f);
    EXPECT_EQ(brush_shape_coverage(0, 5.5, 10, ellipse), 0.0f);
    ellipse.angle = 90.0;
    EXPECT_EQ(brush_shape_coverage(0, 10, 10, ellipse), 1.0f);
    EXPECT_EQ(brush_shape_coverage(5.5, 0, 10, ellipse), 0.0f);

    // Below size 2 the computed tip is the one pixel around the centre.
    EditOptions pixel;
    // The covered range is half open: an offset of 0.5 is in and -0.5 is out. A centre midway
    // between two pixels therefore paints one of them and not both or neither.
    pixel.size = 1;
    EXPECT_EQ(brush_dab_coverage(0.5, -0.49, pixel), 1.0f);
    EXPECT_EQ(brush_dab_coverage(-0.5, 0.0, pixel), 0.0f);
}

TEST(TipDabCoverageTest, BilinearAroundTheOrigin) {
    ScaledBrushTip tip = solid_tip(1, 1);
    const TipDabTransform plain;
    struct Case {
        double dx;
        double dy;
        float expected;
    };
    // The one mask pixel has its centre at offset 0 and the outside of the mask reads as 0. At
    // 0.25 on both axes the weights multiply, 0.75 · 0.75 = 0.5625.
    const Case cases[] = {{0.0, 0.0, 1.0f}, {-0.5, 0.0, 0.5f}, {0.5, 0.0, 0.5f}, {1.0, 0.0, 0.0f},
                          {-1.0, 0.0, 0.0f}, {0.25, 0.25, 0.5625f}};
    for (const Case& c : cases) {
        EXPECT_FLOAT_EQ(tip_dab_coverage(tip, plain, c.dx, c.dy), c.expected) << c.dx << " " << c.dy;
    }
    // A left-to-right ramp read through a horizontal flip runs the other way.
    ScaledBrushTip ramp;
    ramp.width = 2;
    ramp.height = 1;
    ramp.origin_x = 1.0;
    ramp.origin_y = 0.5;
    // The offset 0.5 reads mask position 1.5, the centre of the second pixel with 255. Flipped, it
    // reads 0.5, the centre of the first pixel with 0.
    ramp.mask = {0, 255};
    TipDabTransform flipped;
    flipped.flip_x = -1.0;
    EXPECT_FLOAT_EQ(tip_dab_coverage(ramp, plain, 0.5, 0.0), 1.0f);
    EXPECT_FLOAT_EQ(tip_dab_coverage(ramp, flipped, 0.5, 0.0), 0.0f);
    // Half scale reads the tip at twice the distance.
    TipDabTransform half;
    half.scale = 0.5;
    // The offset is multiplied by the scale on its way into the tip: 1.0 · 0.5 = 0.5, where the
    // plain table gives 0.5 and not the 0 it gives at 1.0. A scale below 1 thus spreads the tip
    // over more pixels.
    EXPECT_FLOAT_EQ(tip_dab_coverage(tip, half, 1.0, 0.0), 0.5f);
}

TEST(PaintBrushDabTest, SmallSizesPaintTheNearestPixel) {
    const std::pair<double, double> centres[] = {{3.4, 7.6}, {2.5, 2.5}, {0.49, -0.5}};
    // Halves go up on both axes, which follows from the half-open pixel range: 2.5 paints 3, and
    // -0.5 paints 0 and not -1.
    const Pixel expected[] = {{3, 8}, {3, 3}, {0, 0}};
    for (int size : {0, 1}) {
        for (std::size_t i = 0; i < std::size(centres); ++i) {
            Document document = canvas_document(16, 16);
            EditOptions options;
            options.size = size;
            const Rect changed = paint_brush_dab(document, kLayer, centres[i].first, centres[i].second, options, false);
            EXPECT_EQ(changed, (Rect{expected[i].first, expected[i].second, 1, 1}));
            EXPECT_EQ(painted(document), std::set<Pixel>{expected[i]});
        }
    }
}

TEST(PaintBrushDabTest, HardSquareCoversItsSide) {
    Document document = canvas_document(32, 32);
    EditOptions options;
    options.size = 10;
    options.square_tip = true;
    options.angle = 90.0;
    const Rect changed = paint_brush_dab(document, kLayer, 15.0, 12.0, options, false);
    // The radius is half the size in whole pixels, 5, and both ends count, so a size of 10 covers
    // 11 pixels a side: x from 10 to 20 and y from 7 to 17.
    EXPECT_EQ(changed, (Rect{10, 7, 11, 11}));
    EXPECT_EQ(painted(document).size(), 121u);
}

TEST(PaintBrushDabTest, EmptyLayerGrowsToTheDabAtTheDocumentDepth) {
    for (BitDepth depth : {BitDepth::u8, BitDepth::u16, BitDepth::f32}) {
        SCOPED_TRACE(static_cast<int>(depth));
        Document document = empty_layer_document(100, 100, depth);
        EditOptions options;
        // The deep colour is set while the ordinary colour stays black, so the stored red shows
        // which of the two was written.
        options.deep_color = std::array<float, 4>{100.5f, 0.0f, 0.0f, 255.0f};
        const Rect changed = paint_brush_dab(document, kLayer, 20.0, 20.0, options, false);
        const Layer& layer = layer_of(document);
        // The default brush reaches 6 pixels from its centre, 14 to 26 on both axes. A layer
        // without pixels gets just that area and not the whole canvas.
        EXPECT_EQ(layer.bounds(), (Rect{14, 14, 13, 13}));
        EXPECT_EQ(layer.pixels().format(), with_bit_depth(PixelFormat::rgba8(), depth));
        EXPECT_EQ(changed, (Rect{14, 14, 13, 13}));
        // The first stroke keeps the precision of the deep colour.
        const std::array<float, 4> centre = load_pixel(layer.pixels().format(), layer.pixels().pixel(6, 6));
        if (depth == BitDepth::u8) {
            EXPECT_EQ(centre[0], 0.0f);  // 8-bit writes paint `color`
        } else if (depth == BitDepth::u16) {
            // 16-bit levels are 257 times the 8-bit scale: 100.5 · 257 = 25828.5, stored as 25829.
            // Reading back divides by 257 again.
            EXPECT_FLOAT_EQ(centre[0], 25829.0f / 257.0f);
        } else {
            EXPECT_FLOAT_EQ(centre[0], 100.5f);
        }
        EXPECT_EQ(centre[3], 255.0f);
    }
}

TEST(PaintBrushDabTest, OutsideTheCanvasPaintsNothingAndDoesNotGrow) {
    Document document = empty_layer_document(50, 50, BitDepth::u8);
    EditOptions options;
    options.size = 10;
    // With a radius of 5 the dab ends at x = -25. The canvas test has to come before the growth,
    // or this call would leave an allocated layer that shows nothing.
    EXPECT_TRUE(paint_brush_dab(document, kLayer, -30.0, 10.0, options, false).empty());
    EXPECT_TRUE(layer_of(document).pixels().empty());
    EXPECT_TRUE(paint_brush_dab(document, 42, 10.0, 10.0, options, false).empty());
    // A walk for an unknown layer is marked invalid, so callers must test the flag before using
    // its rectangle or spans.
    EXPECT_FALSE(begin_brush_dab_walk(document, 42, 10.0, 10.0, options, false).valid);
}

TEST(PaintBrushDabTest, FilterRefusingEverythingStillObserves) {
    Document document = canvas_document(40, 40);
    EditOptions options;
    options.size = 12;
    options.softness = 50;
    std::set<Pixel> observed;
    // The observer is called for covered pixels before the filter has its say. It learns the dab's
    // shape even when nothing may be written, and pixels with zero coverage are not reported.
    options.pixel_observer = [&observed](int x, int y, float coverage, const EditColor&) {
        EXPECT_GT(coverage, 0.0f);
        observed.insert({x, y});
    };
    options.pixel_filter = [](int, int) { return false; };
    EXPECT_TRUE(paint_brush_dab(document, kLayer, 20.3, 19.6, options, false).empty());
    EXPECT_TRUE(painted(document).empty());
    // The expected set comes from the coverage function over the whole canvas, independent of the
    // painting loop, so pixels missed or added at the rim would show up.
    std::set<Pixel> expected;
    for (int y = 0; y < 40; ++y) {
        for (int x = 0; x < 40; ++x) {
            if (brush_dab_coverage(x - 20.3, y - 19.6, options) > 0.0f) {
                expected.insert({x, y});
            }
        }
    }
    EXPECT_EQ(observed, expected);
}

TEST(PaintBrushDabTest, LockedTransparentPixelsCountAsChanged) {
    Document document = canvas_document(30, 30);
    EditOptions options;
    options.size = 6;
    options.lock_transparency = true;
    const Rect changed = paint_brush_dab(document, kLayer, 10.0, 10.0, options, false);
    // The rectangle follows coverage and not a comparison of pixel values: radius 3 around 10
    // gives 7 to 13, although the lock left these transparent pixels as they were.
    EXPECT_EQ(changed, (Rect{7, 7, 7, 7}));
    EXPECT_TRUE(painted(document).empty());
}

TEST(PaintBrushDabTest, DabColourSelectionAndTicks) {
    Document document = canvas_document(30, 30);
    EditOptions options;
    options.size = 8;
    int colour_calls = 0;
    // The colour is asked for once per dab, with the dab centre and the current colour, and its
    // answer is used for the whole dab.
    options.dab_color = [&colour_calls](double x, double y, const EditColor& current) {
        ++colour_calls;
        EXPECT_EQ(x, 12.0);
        EXPECT_EQ(y, 13.0);
        EXPECT_EQ(current, (EditColor{0, 0, 0, 255}));
        return EditColor{10, 20, 30, 255};
    };
    options.selection_coverage = [](int x, int) { return x < 12 ? 0.0f : 0.5f; };
    int ticks = 0;
    options.tick = [&ticks] { ++ticks; };
    const Rect changed = paint_brush_dab(document, kLayer, 12.0, 13.0, options, false);
    EXPECT_EQ(colour_calls, 1);
    // The count follows the rows from 9 to 17 and is not lowered by the columns the selection
    // leaves out.
    EXPECT_EQ(ticks, 9);  // one per row of the walk
    // Radius 4 would give x from 8 to 16. The selection drops the columns below 12, and the
    // rectangle shrinks with them to 12 to 16.
    EXPECT_EQ(changed, (Rect{12, 9, 5, 9}));
    const std::uint8_t* centre = layer_of(document).pixels().pixel(12, 13);
    EXPECT_EQ(centre[0], 10);
    // Half selected means half the opaque colour, 0.5 · 255 = 127.5, rounded up.
    EXPECT_EQ(centre[3], 128);

    // Erasing asks for no colour.
    paint_brush_dab(document, kLayer, 12.0, 13.0, options, true);
    EXPECT_EQ(colour_calls, 1);
}

TEST(PaintBrushDabTest, ErasingAnRgbLayerAddsAlphaFirst) {
    Document document(20, 20, PixelFormat::rgb8());
    PixelBuffer white(20, 20, PixelFormat::rgb8());
    white.clear(255);
    document.add_layer(Layer(kLayer, "Layer 1", std::move(white)));
    EditOptions options;
    options.size = 4;
    paint_brush_dab(document, kLayer, 5.0, 5.0, options, true);
    // The pixels are looked up after the dab because erasing changes the layer's format from three
    // to four channels.
    const PixelBuffer& pixels = layer_of(document).pixels();
    EXPECT_EQ(pixels.format(), PixelFormat::rgba8());
    EXPECT_EQ(pixels.pixel(5, 5)[3], 0);
    // Pixels outside the dab must become opaque when alpha is added, otherwise the rest of the
    // layer would vanish with the first erasing dab.
    EXPECT_EQ(pixels.pixel(15, 15)[3], 255);

    // With locked transparency the secondary colour is painted instead.
    Document locked(20, 20, PixelFormat::rgb8());
    locked.add_layer(Layer(kLayer, "Layer 1", PixelBuffer(20, 20, PixelFormat::rgb8())));
    options.lock_transparency = true;
    options.secondary_color = {0, 200, 0, 255};
    paint_brush_dab(locked, kLayer, 5.0, 5.0, options, true);
    // No alpha is needed when transparency is locked, so the RGB format stays and the secondary
    // colour goes into the existing channels.
    EXPECT_EQ(layer_of(locked).pixels().format(), PixelFormat::rgb8());
    EXPECT_EQ(layer_of(locked).pixels().pixel(5, 5)[1], 200);
}

// The canvas paints one walk in row bands; any band count gives the pixels
// of the serial dab.
TEST(BrushDabWalkTest, BandsMatchTheSerialDab) {
    // Full roundness gives a circular walk and 40 an elliptical one. Both are compared, as the
    // walk tells them apart by a flag.
    for (int roundness : {100, 40}) {
        EditOptions options;
        // A soft edge, a centre between pixels and a partly transparent colour give many different
        // blend results, so a wrong row, a skipped pixel or one painted twice would change bytes.
        options.size = 37;
        options.softness = 70;
        options.roundness = roundness;
        options.angle = 30.0;
        options.color = {200, 40, 90, 180};
        Document serial = canvas_document(64, 64);
        paint_brush_dab(serial, kLayer, 31.3, 30.8, options, false);
        for (int bands : {1, 2, 3, 7, 16}) {
            Document banded = canvas_document(64, 64);
            const BrushDabWalk walk = begin_brush_dab_walk(banded, kLayer, 31.3, 30.8, options, false);
            ASSERT_TRUE(walk.valid);
            EXPECT_EQ(walk.circular, roundness == 100);
            // Taken after the walk has begun and shared by the bands. They write separate rows, so
            // no two of them touch the same pixel and no lock is needed.
            PixelBuffer& buffer = banded.find_layer(kLayer)->pixels();
            parallel_for_row_bands(walk.rect.height, bands, 1, [&](int begin, int end) {
                for (int row = begin; row < end; ++row) {
                    // Bands count rows from 0 within the walk's rectangle, while spans and
                    // coverage use document rows.
                    const int y = walk.rect.y + row;
                    const auto [first, last] = walk.row_span(y);
                    for (int x = first; x < last; ++x) {
                        const float k = walk.coverage(x, y, options);
                        // A span may hold pixels without coverage, so the value has to be tested
                        // before writing.
                        if (k > 0.0f) {
                            // Document coordinates serve directly as buffer coordinates here only
                            // because the layer covers the canvas from (0, 0). A layer placed
                            // elsewhere needs its bounds subtracted.
                            write_pixel(buffer, buffer.pixel(x, y), options, false, k);
                        }
                    }
                }
            });
            // The sizes are compared first so that memcmp reads no further than both buffers
            // reach.
            EXPECT_TRUE(layer_of(banded).pixels().data().size() == layer_of(serial).pixels().data().size() &&
                        std::memcmp(layer_of(banded).pixels().data().data(), layer_of(serial).pixels().data().data(),
                                    layer_of(serial).pixels().data().size()) == 0)
                << "bands " << bands << " roundness " << roundness;
        }
    }
}

TEST(BrushDabWalkTest, RowSpanHoldsEveryCoveredPixel) {
    EditOptions options;
    options.size = 21;
    options.softness = 30;
    Document document = canvas_document(64, 64);
    const BrushDabWalk walk = begin_brush_dab_walk(document, kLayer, 30.5, 31.25, options, false);
    for (int y = walk.rect.y; y < walk.rect.y + walk.rect.height; ++y) {
        const auto [first, end] = walk.row_span(y);
        // A span is half open, so first equal to end is a valid row with nothing to paint.
        EXPECT_LE(first, end);
        for (int x = walk.rect.x; x < walk.rect.x + walk.rect.width; ++x) {
            if (walk.coverage(x, y, options) > 0.0f) {
                // Only one direction is required: the span may be wider than the coverage but must
                // not cut off a covered pixel, or the dab would lose part of its soft edge.
                EXPECT_TRUE(x >= first && x < end) << x << "," << y;
            }
        }
    }
}

TEST(PaintTipDabTest, EmptyMaskPaintsNothing) {
    Document document = canvas_document(20, 20);
    ScaledBrushTip tip;
    tip.width = 4;
    tip.height = 4;
    EditOptions options;
    // The options hold a pointer to the tip and not a copy, so the tip has to outlive the calls
    // that use them. A tip with a size but no mask paints nothing and does not fall back to the
    // round brush.
    options.tip = &tip;
    EXPECT_TRUE(paint_brush_dab(document, kLayer, 10.0, 10.0, options, false).empty());
    EXPECT_EQ(brush_dab_coverage(0.0, 0.0, options), 0.0f);
    EXPECT_TRUE(painted(document).empty());
}

TEST(PaintTipDabTest, StampsTheTipWithStrength) {
    Document document = canvas_document(40, 40);
    const ScaledBrushTip tip = solid_tip(6, 4);
    EditOptions options;
    options.tip = &tip;
    options.color = {255, 0, 0, 255};
    const Rect changed =
        paint_tip_dab(document, kLayer, 20.0, 10.0, options, false, TipDabTransform{}, 0.5f, nullptr);
    // Whole pixels fully inside the 6 × 4 tip, plus the half-covered rim.
    EXPECT_EQ(changed, (Rect{17, 8, 7, 5}));
    const PixelBuffer& pixels = layer_of(document).pixels();
    // The strength multiplies the mask: 0.5 · 255 rounds to 128 inside, and a rim pixel with half
    // coverage gets 0.25 · 255 = 63.75, stored as 64.
    EXPECT_EQ(pixels.pixel(20, 10)[3], 128);
    EXPECT_EQ(pixels.pixel(17, 10)[3], 64);

    // A quarter turn swaps the footprint.
    Document turned = canvas_document(40, 40);
    TipDabTransform quarter;
    quarter.cos = 0.0;
    quarter.sin = 1.0;
    EXPECT_EQ(paint_tip_dab(turned, kLayer, 20.0, 10.0, options, false, quarter, 1.0f, nullptr),
              (Rect{18, 7, 5, 7}));
}

TEST(PaintTipDabTest, ColourDynamicsNeedAVariation) {
    const ScaledBrushTip tip = solid_tip(3, 3);
    EditOptions options;
    options.tip = &tip;
    options.color = {255, 0, 0, 255};
    options.secondary_color = {0, 0, 255, 255};
    // The switch is on for both documents and they differ only in the variation passed. Without
    // one the main colour is used, and a full mix gives the secondary colour.
    options.dynamics.color_dynamics_enabled = true;
    BrushDabVariation variation;
    variation.color_mix = 1.0;

    Document with = canvas_document(10, 10);
    paint_tip_dab(with, kLayer, 5.0, 5.0, options, false, TipDabTransform{}, 1.0f, &variation);
    EXPECT_EQ(layer_of(with).pixels().pixel(5, 5)[2], 255);
    Document without = canvas_document(10, 10);
    paint_tip_dab(without, kLayer, 5.0, 5.0, options, false, TipDabTransform{}, 1.0f, nullptr);
    EXPECT_EQ(layer_of(without).pixels().pixel(5, 5)[0], 255);
}

TEST(PaintTipDabTest, TextureAndDualBrushShapeTheCoverage) {
    const ScaledBrushTip tip = solid_tip(20, 20);
    EditOptions options;
    options.tip = &tip;
    options.size = 20;
    options.dynamics.texture_enabled = true;
    options.dynamics.texture_style = brush_texture_canvas;
    options.dynamics.texture_depth = 1.0;
    Document textured = canvas_document(40, 40);
    paint_tip_dab(textured, kLayer, 15.0, 15.0, options, false, TipDabTransform{}, 1.0f, nullptr);
    const PixelBuffer& pixels = layer_of(textured).pixels();
    // The weave is fixed to the document and not to the dab, so neighbouring dabs share one
    // pattern: column 12 is a multiple of 6 and lies on a thread, while 15 is midway between two.
    EXPECT_EQ(pixels.pixel(12, 14)[3], 242);  // on a thread of the weave: 0.95
    EXPECT_EQ(pixels.pixel(15, 15)[3], 71);   // between threads: 0.28

    // The dual brush repeats a 10-pixel disc on a 10-pixel grid centred off the dab centre.
    options.dynamics = BrushDynamics{};
    options.dynamics.dual_brush_enabled = true;
    Document dual = canvas_document(40, 40);
    paint_tip_dab(dual, kLayer, 15.0, 15.0, options, false, TipDabTransform{}, 1.0f, nullptr);
    // The discs are laid out from the dab centre, unlike the texture. The offset (5, 5) is the
    // middle of a 10-pixel cell, and offset (0, 0) is a cell corner, about 7.07 from the nearest
    // disc centre with a radius of 5.
    EXPECT_EQ(layer_of(dual).pixels().pixel(20, 20)[3], 255);
    EXPECT_EQ(layer_of(dual).pixels().pixel(15, 15)[3], 0);
}

TEST(DynamicsDabColorTest, MixShiftsAndPurity) {
    const EditColor red{255, 0, 0, 255};
    // The secondary colour is transparent, so the mix can be seen in the alpha too.
    const EditColor blue{0, 0, 255, 0};
    struct Case {
        const char* name;
        BrushDabVariation variation;
        double purity;
        EditColor expected;
    };
    BrushDabVariation mix;
    mix.color_mix = 1.0;
    BrushDabVariation quarter_mix;
    // A quarter of the way from red to blue: 255 · 0.75 = 191.25 gives 191 for red and alpha, and
    // 255 · 0.25 = 63.75 gives 64 for blue.
    quarter_mix.color_mix = 0.25;
    BrushDabVariation third_turn;
    third_turn.hue_shift = 1.0 / 3.0;
    BrushDabVariation back_turn;
    // The hue is a fraction of a full turn and wraps, so a third back from red at 0 lands at two
    // thirds, which is blue.
    back_turn.hue_shift = -1.0 / 3.0;
    BrushDabVariation darker;
    darker.brightness_shift = -0.5;
    BrushDabVariation grey;
    // Taking away all saturation keeps the brightness, so full red turns white and not mid-gray.
    // Purity adds to the same saturation, and +1 cancels this shift and brings the red back.
    grey.saturation_shift = -1.0;
    const Case cases[] = {
        {"neutral", BrushDabVariation{}, 0.0, {255, 0, 0, 255}},
        {"background", mix, 0.0, {0, 0, 255, 0}},
        {"quarter way", quarter_mix, 0.0, {191, 0, 64, 191}},
        {"hue to green", third_turn, 0.0, {0, 255, 0, 255}},
        {"hue to blue", back_turn, 0.0, {0, 0, 255, 255}},
        {"darker", darker, 0.0, {128, 0, 0, 255}},
        {"no saturation", grey, 0.0, {255, 255, 255, 255}},
        {"purity removes colour", BrushDabVariation{}, -1.0, {255, 255, 255, 255}},
        {"purity restores colour", grey, 1.0, {255, 0, 0, 255}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(dynamics_dab_color(red, blue, c.variation, c.purity), c.expected) << c.name;
    }
}

TEST(DabFactorTest, TextureStyles) {
    BrushDynamics dynamics;
    dynamics.texture_enabled = true;
    dynamics.texture_depth = 1.0;
    dynamics.texture_style = brush_texture_canvas;  // a 6-pixel weave with 1-pixel threads at scale 1
    EXPECT_DOUBLE_EQ(brush_texture_factor(dynamics, 0, 3), 0.95);
    EXPECT_DOUBLE_EQ(brush_texture_factor(dynamics, 3, 3), 0.28);
    EXPECT_DOUBLE_EQ(brush_texture_factor(dynamics, -3, 9), 0.28);
    // Negative positions continue the same weave: -5 is one pixel past the thread at -6 and still
    // counts as on it, while -3 is midway between two threads.
    EXPECT_DOUBLE_EQ(brush_texture_factor(dynamics, -5, 9), 0.95);
    dynamics.texture_invert = true;
    dynamics.texture_depth = 0.5;
    // Inverting turns 0.28 into 0.72, and a depth of 0.5 takes only half of the loss: 1 - 0.28 ·
    // 0.5 = 0.86.
    EXPECT_NEAR(brush_texture_factor(dynamics, 3, 3), 1.0 - 0.28 * 0.5, 1e-12);

    dynamics.texture_invert = false;
    dynamics.texture_depth = 1.0;
    for (std::uint8_t style : {brush_texture_fine_grain, brush_texture_speckle}) {
        dynamics.texture_style = style;
        std::set<double> values;
        for (int y = -20; y < 20; ++y) {
            for (int x = -20; x < 20; ++x) {
                const double f = brush_texture_factor(dynamics, x, y);
                EXPECT_GE(f, 0.0);
                EXPECT_LE(f, 1.0);
                // The same position must give the same value again, so the grain may depend on the
                // coordinates alone. Otherwise overlapping dabs and repeated strokes would each
                // get another pattern.
                EXPECT_EQ(f, brush_texture_factor(dynamics, x, y));
                values.insert(f);
            }
        }
        // Speckle knows two values, a dimmed 0.18 and full strength, while fine grain takes many
        // values in between.
        if (style == brush_texture_speckle) {
            ASSERT_EQ(values.size(), 2u);
            EXPECT_NEAR(*values.begin(), 0.18, 1e-12);
            EXPECT_EQ(*values.rbegin(), 1.0);
        } else {
            EXPECT_GT(values.size(), 100u);
        }
    }
    dynamics.texture_style = 9;
    // A style number without a pattern gives the factor 1 and leaves the coverage unchanged.
    EXPECT_EQ(brush_texture_factor(dynamics, 1, 1), 1.0);
}

TEST(DabFactorTest, DualBrushRepeatsOnAGrid) {
    BrushDynamics dynamics;
    dynamics.dual_brush_enabled = true;
    dynamics.dual_brush_size = 0.5;     // 6 pixels for a 12-pixel brush
    dynamics.dual_brush_spacing = 1.0;  // cells of 6
    dynamics.dual_brush_hardness = 0.5;
    const TipDabTransform plain;
    EXPECT_EQ(dual_brush_factor(dynamics, 12, plain, 3.0, 3.0), 1.0);
    // The grid repeats in both directions and across zero: (9, -3) is the middle of a neighbouring
    // cell, like (3, 3) in the first.
    EXPECT_EQ(dual_brush_factor(dynamics, 12, plain, 9.0, -3.0), 1.0);
    EXPECT_EQ(dual_brush_factor(dynamics, 12, plain, 0.0, 0.0), 0.0);
    // The disc has radius 3 and, with hardness 0.5, a full core up to 1.5. The point is 2.25 from
    // the centre, halfway through the feather, which gives 0.5.
    EXPECT_NEAR(dual_brush_factor(dynamics, 12, plain, 5.25, 3.0), 0.5, 1e-12);
}

}  // namespace
}  // namespace velmor
