/*
 * Checks how a coverage mask is turned into RGBA pixels by solid, gradient and pattern fills, and
 * how the pattern sampler picks tile pixels. The paint tests build a mask with known bounds, run
 * paint_coverage and compare single pixels with values worked out by hand or by a slow reference.
 * Output pixels are addressed from the corner of the bounds, while gradients and patterns are laid
 * out in canvas coordinates, so many cases depend on adding the offset of the bounds. The sampler
 * tests then drive the nearest, bilinear and box filters directly, using a tile whose colours
 * reveal which column and row were read.
 */
#include "core/vector/coverage_paint.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

#include "core/color/gradient.h"
#include "core/model/layer.h"
#include "core/vector/pattern_tile_sampler.h"

namespace velmor {
namespace {

using raster_detail::paint_coverage;

// The pixel buffer has exactly the size of the bounds; pixel (0, 0) stands for canvas point
// (bounds.x, bounds.y).
CoverageBuffer coverage_of(Rect bounds, std::uint8_t value) {
    CoverageBuffer c{bounds, PixelBuffer(bounds.width, bounds.height, PixelFormat::gray8())};
    c.pixels.clear(value);
    return c;
}

// Widening to int makes a failed comparison print numbers instead of characters. The buffer must
// have four channels, since q[3] is read.
std::array<int, 4> rgba(const PixelBuffer& p, int x, int y) {
    const std::uint8_t* q = p.pixel(x, y);
    return {q[0], q[1], q[2], q[3]};
}

// Colour bytes count as well as alpha, so a pixel with colour left under zero alpha fails. An
// empty buffer passes.
bool all_zero(const PixelBuffer& p) {
    for (const std::uint8_t b : p.data()) {
        if (b != 0) {
            return false;
        }
    }
    return true;
}

LayerStyleGradient ramp(float opacity = 1.0f) {
    LayerStyleGradient g;
    g.type = LayerStyleGradientType::linear;
    g.angle_degrees = 0.0f;
    g.definition.color_stops = {{0.0f, {0, 0, 0}}, {1.0f, {255, 255, 255}}};
    // Equal opacity at both ends keeps alpha independent of the position along the ramp, so tests
    // can predict it without knowing the position.
    g.definition.alpha_stops = {{0.0f, opacity}, {1.0f, opacity}};
    return g;
}

// A tile whose pixel (x, y) has red 10x + y, green 100 + y, blue 7 and the given alpha.
PixelBuffer tile(int w, int h, std::uint8_t alpha = 255, int channels = 4) {
    PixelBuffer p(w, h, {ColorMode::rgb, BitDepth::u8, static_cast<std::uint16_t>(channels)});
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            std::uint8_t* q = p.pixel(x, y);
            // With fewer than ten rows, red reads as column then row: 23 is column 2, row 3.
            // Larger tiles would make the values ambiguous and finally wrap at 256.
            q[0] = static_cast<std::uint8_t>(10 * x + y);
            q[1] = static_cast<std::uint8_t>(100 + y);
            q[2] = 7;
            if (channels == 4) {
                q[3] = alpha;
            }
        }
    }
    return p;
}

// It carries no reference point block, so linked and unlinked patterns both start at the canvas
// origin.
const Layer plain_layer(1, "Shape", LayerKind::pixel);

TEST(CoveragePaint, SolidColourWithCoverageAsAlpha) {
    VectorFill fill;
    fill.color = {10, 20, 30};
    for (const std::uint8_t v : {std::uint8_t{0}, std::uint8_t{200}, std::uint8_t{255}}) {
        const PixelBuffer out = paint_coverage(coverage_of({5, 5, 3, 2}, v), fill, {}, nullptr, nullptr, nullptr);
        ASSERT_EQ(out.format(), PixelFormat::rgba8());
        ASSERT_EQ(out.width(), 3);
        // The colour is stored without being multiplied by alpha: at coverage 0 the pixel is still
        // 10, 20, 30 with alpha 0. The indices are local, so (2, 1) is canvas (7, 6).
        EXPECT_EQ(rgba(out, 2, 1), (std::array<int, 4>{10, 20, 30, v}));
    }
    fill.kind = VectorFillKind::none;
    EXPECT_TRUE(all_zero(paint_coverage(coverage_of({0, 0, 4, 4}, 255), fill, {}, nullptr, nullptr, nullptr)));
    fill.kind = VectorFillKind::solid;
    EXPECT_TRUE(paint_coverage(CoverageBuffer{}, fill, {}, nullptr, nullptr, nullptr).empty());
}

TEST(CoveragePaint, GradientOpacityTimesCoverageRoundsHalvesUp) {
    VectorFill fill;
    fill.kind = VectorFillKind::gradient;
    fill.gradient = ramp(0.5f);
    const PixelBuffer out = paint_coverage(coverage_of({0, 0, 8, 1}, 255), fill, {}, nullptr, nullptr, nullptr);
    for (int x = 0; x < 8; ++x) {
        // 0.5 * 255 is 127.5, which must round up to 128.
        EXPECT_EQ(rgba(out, x, 0)[3], 128);
    }
    EXPECT_LT(rgba(out, 0, 0)[0], rgba(out, 7, 0)[0]);
}

TEST(CoveragePaint, BandedGradientsMatchThePixelByPixelReference) {
    VectorFill fill;
    fill.kind = VectorFillKind::gradient;
    fill.gradient = ramp(0.8f);
    fill.gradient.type = LayerStyleGradientType::radial;
    fill.gradient.dither = true;
    // Without alignment the gradient is laid out over layer_rect, so the same frame can be handed
    // to the reference below for each of the bounds.
    fill.gradient.align_with_layer = false;
    const Rect layer_rect{0, 0, 1200, 300};
    // The areas are 32512, 31744, 32768 and 65317 pixels, just under, exactly at and well over
    // 32768, and the negative x checks canvas offsets to the left of the origin.
    for (const Rect bounds : {Rect{3, 7, 256, 127}, Rect{-5, 2, 1024, 31}, Rect{0, 0, 1024, 32}, Rect{11, 13, 301, 217}}) {
        CoverageBuffer cov = coverage_of(bounds, 0);
        for (int y = 0; y < bounds.height; ++y) {
            for (int x = 0; x < bounds.width; ++x) {
                *cov.pixels.pixel(x, y) = static_cast<std::uint8_t>((x * 7 + y * 3) % 256);
            }
        }
        const PixelBuffer out = paint_coverage(cov, fill, layer_rect, nullptr, nullptr, nullptr);
        for (int y = 0; y < bounds.height; ++y) {
            for (int x = 0; x < bounds.width; ++x) {
                // Gradient position and dither both take canvas coordinates. Local ones would
                // shift the dither pattern with the bounds and no longer match the painted result.
                const int cx = bounds.x + x;
                const int cy = bounds.y + y;
                const float t = gradient_position(fill.gradient, layer_rect, cx, cy, GradientSpanBasis::chord);
                const RgbColor c = gradient_color_dithered(fill.gradient, t, cx, cy, true);
                // Opacity scales coverage before a single rounding. At local (10, 2) the coverage
                // is 76, and 0.8 * 76 = 60.8 gives alpha 61.
                const double a = std::round(static_cast<double>(gradient_stop_opacity(fill.gradient, t, true)) *
                                            *cov.pixels.pixel(x, y));
                ASSERT_EQ(rgba(out, x, y), (std::array<int, 4>{c.r, c.g, c.b, static_cast<int>(a)}))
                    << bounds.width << "x" << bounds.height << " at " << x << "," << y;
            }
        }
    }
}

TEST(CoveragePaint, AlignedGradientFollowsThePaintRectangle) {
    VectorFill fill;
    fill.kind = VectorFillKind::gradient;
    fill.gradient = ramp();
    const CoverageBuffer shape = coverage_of({10, 0, 20, 1}, 255);
    const CoverageBuffer spread = coverage_of({0, 0, 40, 1}, 255);
    const PixelBuffer a = paint_coverage(shape, fill, {}, nullptr, nullptr, nullptr);
    const PixelBuffer b = paint_coverage(spread, fill, {}, nullptr, nullptr, nullptr);
    // The last argument replaces the coverage bounds as the gradient frame. Local 5 in shape and
    // local 15 in spread are both canvas x 15, about a quarter of the way along 10 to 30 but three
    // eighths along 0 to 40. Passing the bounds of shape brings the two back together.
    const PixelBuffer c = paint_coverage(spread, fill, {}, nullptr, nullptr, &shape.bounds);
    EXPECT_NE(rgba(a, 5, 0), rgba(b, 15, 0));
    EXPECT_EQ(rgba(a, 5, 0), rgba(c, 15, 0));
    // Not aligned: laid out over the layer rectangle whatever the coverage.
    fill.gradient.align_with_layer = false;
    const Rect layer_rect{0, 0, 40, 1};
    EXPECT_EQ(rgba(paint_coverage(shape, fill, layer_rect, nullptr, nullptr, nullptr), 5, 0),
              rgba(paint_coverage(spread, fill, layer_rect, nullptr, nullptr, nullptr), 15, 0));
}

TEST(CoveragePaint, MissingPatternsPaintNothing) {
    VectorFill fill;
    fill.kind = VectorFillKind::pattern;
    fill.pattern_id = "p1";
    const CoverageBuffer cov = coverage_of({0, 0, 6, 6}, 255);
    PatternStore store;
    EXPECT_TRUE(all_zero(paint_coverage(cov, fill, {}, nullptr, nullptr, nullptr)));
    EXPECT_TRUE(all_zero(paint_coverage(cov, fill, {}, &store, nullptr, nullptr)));
    store.patterns.push_back({"p1", "empty", PixelBuffer()});
    store.patterns.push_back({"p2", "other", tile(2, 2)});
    // A usable tile under another id must not stand in for the empty one that matches.
    EXPECT_TRUE(all_zero(paint_coverage(cov, fill, {}, &store, nullptr, nullptr)));
    store.patterns[0].pixels = PixelBuffer(3, 3, PixelFormat::gray8());  // not an RGB tile
    EXPECT_TRUE(all_zero(paint_coverage(cov, fill, {}, &store, nullptr, nullptr)));
    // The result points into the patterns vector, so adding a pattern later can invalidate it. Ids
    // match in full, not by prefix.
    EXPECT_EQ(store.find("p2"), &store.patterns[1]);
    EXPECT_EQ(store.find("p"), nullptr);
}

TEST(CoveragePaint, PatternTilesFromTheFirstMatchingResource) {
    PatternStore store;
    store.patterns.push_back({"tile", "a", tile(4, 3, 51)});
    // This duplicate id is opaque, so picking it by mistake would give alpha 200 instead of 40.
    store.patterns.push_back({"tile", "b", tile(2, 2)});
    VectorFill fill;
    fill.kind = VectorFillKind::pattern;
    fill.pattern_id = "tile";
    fill.pattern_linked = false;
    const CoverageBuffer cov = coverage_of({-2, 1, 8, 4}, 200);
    const PixelBuffer out = paint_coverage(cov, fill, {}, &store, &plain_layer, nullptr);
    // Canvas (-2, 1) is tile (2, 1); alpha 0.2 over coverage 200.
    EXPECT_EQ(rgba(out, 0, 0), (std::array<int, 4>{21, 101, 7, 40}));
    // Local (2, 2) is canvas (0, 3), and 3 wraps to row 0 in a tile three rows high.
    EXPECT_EQ(rgba(out, 2, 2), (std::array<int, 4>{0, 100, 7, 40}));  // tile (0, 0)
}

TEST(CoveragePaint, LinkedPatternsFollowTheLayerReferencePoint) {
    PatternStore store;
    store.patterns.push_back({"tile", "", tile(4, 4)});
    VectorFill fill;
    fill.kind = VectorFillKind::pattern;
    fill.pattern_id = "tile";
    fill.pattern_linked = true;
    const CoverageBuffer cov = coverage_of({0, 0, 4, 4}, 255);
    Layer moved(2, "Moved", LayerKind::pixel);
    // x = 1.0, y = 0.0 as big-endian doubles.
    moved.unknown_psd_blocks().push_back({"fxrp", {0x3f, 0xf0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}});
    const PixelBuffer shifted = paint_coverage(cov, fill, {}, &store, &moved, nullptr);
    const PixelBuffer by_default = paint_coverage(cov, fill, {}, &store, nullptr, nullptr);
    const PixelBuffer plain = paint_coverage(cov, fill, {}, &store, &plain_layer, nullptr);
    // The reference point at x = 1 moves the tile one pixel to the right, so what was at column 0
    // now appears at column 1. A null layer and a layer without the block both mean no shift.
    EXPECT_EQ(rgba(shifted, 1, 0), rgba(by_default, 0, 0));
    EXPECT_EQ(rgba(plain, 0, 0), rgba(by_default, 0, 0));
    EXPECT_EQ(rgba(by_default, 3, 2), (std::array<int, 4>{32, 102, 7, 255}));
}

TEST(PatternTileSampler, UnitScaleReadsTheNearestPixelWithHalvesUp) {
    const PixelBuffer t = tile(4, 2);
    // The phase is subtracted from the output position. At x = 0 a phase of 0.5 gives -0.5, which
    // rounds up to column 0, while 0.6 gives -0.6, which rounds to -1 and wraps to column 3.
    const PatternTileSampler half(t, plain_layer, 1.0f, 0.0f, false, 0.5f, 0.0f);
    const PatternTileSampler more(t, plain_layer, 1.0f, 0.0f, false, 0.6f, 0.0f);
    EXPECT_FALSE(half.minified());
    for (const int x : {-5, -1, 0, 1, 3, 4, 9}) {
        // The % operator keeps the sign of its left side, so -5 % 4 is -1; adding 4 first brings
        // it to column 3.
        const int column = ((x % 4) + 4) % 4;
        EXPECT_EQ(half.sample_point(x, 0).color.r, 10 * column) << x;
        EXPECT_EQ(more.sample_point(x, 0).color.r, 10 * ((column + 3) % 4)) << x;
        EXPECT_EQ(half.sample(x, 1).color.g, 101);
    }
    EXPECT_EQ(half.sample_point(0, 0).alpha, 1.0f);
}

TEST(PatternTileSampler, FilterChoiceFollowsScaleAndAngle) {
    const PixelBuffer t = tile(8, 8);
    struct Case {
        float scale;
        float angle;
        bool minified;
        bool sums;
    };
    // One output pixel spans 1 / scale tile pixels: 4 at scale 0.25 still averages directly, 5 at
    // 0.2 uses the sums. Zero, negative and NaN scales behave like very small ones. An angle of
    // just 1e-5 already rules out the box filter, which needs unrotated tiles.
    for (const Case c : {Case{1.0f, 0.0f, false, false}, Case{0.5f, 0.0f, true, false}, Case{0.25f, 0.0f, true, false},
                         Case{0.2f, 0.0f, true, true}, Case{0.0f, 0.0f, true, true}, Case{-3.0f, 0.0f, true, true},
                         Case{0.5f, 1e-5f, false, false}, Case{2.0f, 0.0f, false, false},
                         Case{NAN, 0.0f, true, true}}) {
        const PatternTileSampler s(t, plain_layer, c.scale, c.angle, false, 0.0f, 0.0f);
        EXPECT_EQ(s.minified(), c.minified) << c.scale << " " << c.angle;
        EXPECT_EQ(s.has_sums(), c.sums) << c.scale << " " << c.angle;
    }
}

TEST(PatternTileSampler, HalfScaleAveragesTwoByTwoBlocks) {
    const PixelBuffer t = tile(4, 4);
    const PatternTileSampler s(t, plain_layer, 0.5f, 0.0f, false, 0.0f, 0.0f);
    const PatternTileSample p = s.sample(1, 0);  // tile columns 2..3, rows 0..1
    // Red alone cannot tell rounding halves up from rounding them to even, as 25.5 gives 26 either
    // way; green can, since 100.5 would become 100.
    EXPECT_EQ(p.color.r, 26);                     // (20 + 30 + 21 + 31) / 4 = 25.5
    EXPECT_EQ(p.color.g, 101);                    // 100.5 rounds away from zero
    EXPECT_EQ(p.alpha, 1.0f);
}

TEST(PatternTileSampler, BilinearWrapsAcrossTheTileEdge) {
    const PixelBuffer t = tile(4, 4);
    // Scale 2 maps output pixel 7 to tile x 3.5, between column 3 and column 0.
    const PatternTileSampler s(t, plain_layer, 2.0f, 0.0f, false, 0.0f, 0.0f);
    EXPECT_EQ(s.sample_point(7, 0).color.r, 15);  // (30 + 0) / 2
    // A rotation by a full turn keeps the tile in place but reads bilinearly.
    const PatternTileSampler turned(t, plain_layer, 1.0f, 360.0f, false, 0.0f, 0.0f);
    EXPECT_FALSE(turned.minified());
    // Red 23 is column 2, row 3. Any tiny error in the sine of a full turn only adds minute
    // neighbour weights, which vanish when rounding to a byte.
    EXPECT_EQ(turned.sample(2, 3).color.r, 23);
}

TEST(PatternTileSampler, BoxFiltersAgreeAndKeepAlpha) {
    PixelBuffer t(13, 9, PixelFormat::rgba8());
    for (int y = 0; y < 9; ++y) {
        for (int x = 0; x < 13; ++x) {
            std::uint8_t* q = t.pixel(x, y);
            q[0] = static_cast<std::uint8_t>((x * 37 + y * 11) % 256);
            q[1] = static_cast<std::uint8_t>((x * x + 3 * y) % 256);
            q[2] = static_cast<std::uint8_t>((y * 53) % 256);
            q[3] = static_cast<std::uint8_t>(90 + (x * 13 + y * 7) % 160);
        }
    }
    // The boxes are 5, about 7.7 and 20 tile pixels wide. The last is larger than the 13 by 9
    // tile, so it wraps around the tile within one sample, and the fractional phases keep box
    // edges off whole pixels.
    for (const float scale : {0.2f, 0.13f, 0.05f}) {
        const PatternTileSampler s(t, plain_layer, scale, 0.0f, false, -3.25f, 17.5f);
        // The comparison with sample_box_from_sums needs the sums to exist, so the test stops here
        // if they do not.
        ASSERT_TRUE(s.has_sums());
        for (int y = -20; y < 20; y += 3) {
            for (int x = -20; x < 20; x += 3) {
                const PatternTileSample a = s.sample_box_direct(x, y);
                const PatternTileSample b = s.sample_box_from_sums(x, y);
                EXPECT_NEAR(a.color.r, b.color.r, 1) << scale << " " << x << "," << y;
                EXPECT_NEAR(a.color.g, b.color.g, 1);
                EXPECT_NEAR(a.color.b, b.color.b, 1);
                EXPECT_NEAR(a.alpha, b.alpha, 1e-4);
            }
        }
    }
    // Opaque tiles give alpha exactly 1; transparent ones 0 with their average colour.
    const PixelBuffer opaque = tile(5, 5, 255);
    const PixelBuffer clear = tile(5, 5, 0);
    // These scales pass through the box, nearest and bilinear filters. The comparisons of alpha
    // are exact, so weights that add up to slightly less than 1 would fail.
    for (const float scale : {0.5f, 0.1f, 1.0f, 1.5f}) {
        const PatternTileSampler o(opaque, plain_layer, scale, 0.0f, false, 0.0f, 0.0f);
        const PatternTileSampler c(clear, plain_layer, scale, 0.0f, false, 0.0f, 0.0f);
        EXPECT_EQ(o.sample(3, 4).alpha, 1.0f) << scale;
        EXPECT_EQ(c.sample(3, 4).alpha, 0.0f) << scale;
        EXPECT_EQ(c.sample(3, 4).color.b, 7) << scale;
    }
}

TEST(PatternTileSampler, UnusableTilesAndAbsurdPhasesAreHarmless) {
    const PixelBuffer gray(4, 4, PixelFormat::gray8());
    // A gray tile has no RGB to read, so samples come back transparent and black even at a scale
    // that would otherwise call for sums.
    const PatternTileSampler g(gray, plain_layer, 0.1f, 0.0f, false, 0.0f, 0.0f);
    EXPECT_EQ(g.sample(1, 1).alpha, 0.0f);
    EXPECT_EQ(g.sample_point(1, 1).color.r, 0);
    const PixelBuffer t = tile(4, 4);
    // No values are checked; the test passes if the calls return. Infinity and NaN have no integer
    // equivalent, and 3.0e38 divided by a scale of 0.01 leaves the range of float, so tile indices
    // cannot come from a plain conversion.
    for (const float phase : {3.0e38f, -3.0e38f, INFINITY, NAN}) {
        for (const float scale : {1.0f, 0.5f, 0.01f, 3.0f}) {
            const PatternTileSampler s(t, plain_layer, scale, 0.0f, false, phase, phase);
            (void)s.sample(5, 5);
            (void)s.sample_point(-5, 5);
            (void)s.sample_box_direct(5, -5);
        }
        // Here the extreme value is the rotation angle instead of the phase.
        const PatternTileSampler r(t, plain_layer, 1.0f, phase, false, 0.0f, 0.0f);
        (void)r.sample(5, 5);
    }
}

}  // namespace
}  // namespace velmor
