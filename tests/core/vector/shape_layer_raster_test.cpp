/*
 * Checks how vector shape content becomes pixels, from plain fills up to the rasters stored on a
 * layer. Most tests build a path of boxes, render it within a request rectangle and compare single
 * canvas positions, using whole-pixel boxes for exact values and half-pixel ones for edges.
 * Expected values come from arithmetic in the test or from the lower-level coverage and paint
 * functions. Later tests go through the layer update, which renders over a domain that may exceed
 * the canvas and stores the pixels, fill, stroke and matte rasters. The matte is an opaque version
 * of the picture for shapes whose paint is partly transparent.
 */
#include "core/vector/shape_layer_raster.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "core/color/blend_maths.h"
#include "core/color/gradient.h"
#include "core/model/layer.h"
#include "core/model/layer_mask.h"
#include "core/vector/coverage_paint.h"
#include "core/vector/fill_rasterizer.h"
#include "core/vector/stroke_rasterizer.h"

namespace velmor {
namespace {

using Rgba = std::array<int, 4>;

constexpr RgbColor kRed{255, 0, 0};
constexpr RgbColor kBlue{0, 0, 255};

PathSubpath box(double x0, double y0, double x1, double y1, std::int32_t group = 0,
                PathCombineOp op = PathCombineOp::unite) {
    PathSubpath s;
    for (const auto& [x, y] : std::vector<std::pair<double, double>>{{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}) {
        // The point and both of its handles coincide, which makes the edges straight, so coverage
        // follows directly from the box coordinates.
        s.anchors.push_back({x, y, x, y, x, y, false});
    }
    s.shape_group = group;
    s.operation = op;
    return s;
}

VectorPath path_of(std::vector<PathSubpath> subpaths) {
    VectorPath p;
    p.subpaths = std::move(subpaths);
    return p;
}

VectorFill solid(RgbColor c) {
    VectorFill f;
    f.kind = VectorFillKind::solid;
    f.color = c;
    return f;
}

VectorShapeContent shape(VectorPath path, VectorFill fill = solid(kRed)) {
    VectorShapeContent c;
    c.path = std::move(path);
    c.fill = std::move(fill);
    return c;
}

// Changes only the stroke settings named here. Blend mode and fill_enabled keep their values, so a
// test may set those before or after the call.
void add_stroke(VectorShapeContent& c, double width, VectorStrokeAlignment alignment, RgbColor color = kBlue,
                double opacity = 1.0) {
    c.stroke.enabled = true;
    c.stroke.width = width;
    c.stroke.alignment = alignment;
    c.stroke.opacity = opacity;
    c.stroke.paint = solid(color);
}

// Black to white, left to right at angle 0. Both alpha stops have the same opacity, so the
// gradient is uniformly transparent, or fully opaque at 1.
LayerStyleGradient ramp(float opacity = 1.0f) {
    LayerStyleGradient g;
    g.type = LayerStyleGradientType::linear;
    g.angle_degrees = 0.0f;
    g.definition.color_stops = {{0.0f, {0, 0, 0}}, {1.0f, {255, 255, 255}}};
    g.definition.alpha_stops = {{0.0f, opacity}, {1.0f, opacity}};
    return g;
}

VectorFill gradient_fill(float opacity = 1.0f, bool aligned = true) {
    VectorFill f;
    f.kind = VectorFillKind::gradient;
    f.gradient = ramp(opacity);
    // Decides which box the ramp is stretched over: that of the shape or a larger one, as the
    // gradient layout test spells out.
    f.gradient.align_with_layer = aligned;
    return f;
}

// Canvas position (x, y) of a buffer laid at `bounds`; transparent outside.
Rgba at(const PixelBuffer& p, Rect bounds, int x, int y) {
    if (!bounds.contains(x, y)) {
        return {0, 0, 0, 0};
    }
    // Buffers start at (0, 0) whatever their bounds: with bounds at (2, 3), canvas position (4, 5)
    // is buffer pixel (2, 2).
    const std::uint8_t* q = p.pixel(x - bounds.x, y - bounds.y);
    return {q[0], q[1], q[2], q[3]};
}

Rgba at(const ShapeRasterResult& r, int x, int y) { return at(r.pixels, r.bounds, x, y); }

// Coverage has one byte per pixel, and positions outside its bounds count as uncovered, so it can
// be compared with alpha anywhere on the canvas.
int cov(const CoverageBuffer& c, int x, int y) { return c.bounds.contains(x, y) ? *c.pixels.pixel(x - c.bounds.x, y - c.bounds.y) : 0; }

// Compares addresses, not contents: equal pixels in separate storage give false. That is how the
// tests tell a shared raster from one rendered anew.
bool same_storage(const PixelBuffer& a, const PixelBuffer& b) { return a.data().data() == b.data().data(); }

// Size and format are compared first, since buffers of different shape can hold the same bytes.
// Two empty buffers of the same format and size are equal.
bool same_bytes(const PixelBuffer& a, const PixelBuffer& b) {
    return a.width() == b.width() && a.height() == b.height() && a.format() == b.format() &&
           std::equal(a.data().begin(), a.data().end(), b.data().begin(), b.data().end());
}

// Takes in the bounds and the four buffers, so a difference in a separate raster or in the matte
// is noticed even when the main pixels agree.
bool same_result(const ShapeRasterResult& a, const ShapeRasterResult& b) {
    return a.bounds == b.bounds && same_bytes(a.pixels, b.pixels) && same_bytes(a.fill_pixels, b.fill_pixels) &&
           same_bytes(a.stroke_pixels, b.stroke_pixels) && same_bytes(a.effect_matte, b.effect_matte);
}

// Leaving out the optional arguments means no patterns, no layer blocks and no paint bounds, so
// the request itself stands in as the layout box where one is needed.
ShapeRasterResult render(const VectorShapeContent& c, Rect r, const PatternStore* store = nullptr,
                         const Layer* layer = nullptr, const VectorPaintBounds* bounds = nullptr) {
    return rasterize_vector_shape(c, r, store, layer, bounds);
}

// Adds the metadata entry beside the content; the pixels stay unset until a test stores or renders
// them.
Layer shape_layer(VectorShapeContent c) {
    Layer layer(7, "Shape", LayerKind::pixel);
    layer.metadata()["velmor.vector.shape"] = "1";
    layer.set_vector_shape(std::move(c));
    return layer;
}

const Rect kCanvas{0, 0, 20, 20};

TEST(ShapeLayerRaster, SolidFillCoversItsPathExactly) {
    const ShapeRasterResult r = render(shape(path_of({box(2, 3, 8, 6)})), kCanvas);
    // The box runs from 2 to 8 and 3 to 6, so the bounds are 6 by 3: the result is trimmed to what
    // is drawn, not sized like the request.
    EXPECT_EQ(r.bounds, (Rect{2, 3, 6, 3}));
    ASSERT_EQ(r.pixels.format(), PixelFormat::rgba8());
    for (int y = 3; y < 6; ++y) {
        for (int x = 2; x < 8; ++x) {
            EXPECT_EQ(at(r, x, y), (Rgba{255, 0, 0, 255}));
        }
    }
    // Without a stroke there is nothing to separate, and a solid fill has no missing alpha for a
    // matte to restore.
    EXPECT_TRUE(r.fill_pixels.empty());
    EXPECT_TRUE(r.stroke_pixels.empty());
    EXPECT_TRUE(r.effect_matte.empty());

    // A half-covered column keeps its colour at half alpha.
    const ShapeRasterResult half = render(shape(path_of({box(2.5, 3, 8, 6)})), kCanvas);
    // The box covers half of column 2, which gives alpha 128. The red stays at 255 because the
    // result is not premultiplied.
    EXPECT_EQ(at(half, 2, 4), (Rgba{255, 0, 0, 128}));
}

TEST(ShapeLayerRaster, NothingDrawnGivesTheDefaultResult) {
    VectorShapeContent none = shape(path_of({box(2, 2, 8, 8)}), VectorFill{});
    none.fill.kind = VectorFillKind::none;
    VectorShapeContent fill_off = shape(path_of({box(2, 2, 8, 8)}));
    // The switch for the fill lives in the stroke settings; turning it off with no stroke enabled
    // leaves nothing to draw.
    fill_off.stroke.fill_enabled = false;
    const VectorShapeContent outside = shape(path_of({box(30, 30, 40, 40)}));
    const VectorShapeContent normal = shape(path_of({box(2, 2, 8, 8)}));
    for (const auto& [content, rect] : std::vector<std::pair<VectorShapeContent, Rect>>{
             {none, kCanvas}, {fill_off, kCanvas}, {outside, kCanvas}, {normal, Rect{}}}) {
        // The four ways to draw nothing, which are no fill paint, the fill switched off, a path
        // outside the request and an empty request, must give the same empty result, not a
        // transparent buffer with bounds.
        const ShapeRasterResult r = render(content, rect);
        EXPECT_TRUE(r.bounds.empty());
        EXPECT_TRUE(r.pixels.empty());
        EXPECT_TRUE(r.fill_pixels.empty() && r.stroke_pixels.empty() && r.effect_matte.empty());
    }
}

TEST(ShapeLayerRaster, DisabledPathFillsTheWholeRectAndDrawsNoStroke) {
    VectorShapeContent c = shape(path_of({box(2, 2, 5, 5)}));
    c.path_disabled = true;
    add_stroke(c, 2, VectorStrokeAlignment::center);
    // A request with a negative origin, partly outside the usual canvas, shows that the fill
    // follows the request and not the path or position 0.
    const Rect r{-3, 4, 9, 5};
    const ShapeRasterResult out = render(c, r);
    EXPECT_EQ(out.bounds, r);
    for (int y = r.y; y < r.y + r.height; ++y) {
        for (int x = r.x; x < r.x + r.width; ++x) {
            EXPECT_EQ(at(out, x, y), (Rgba{255, 0, 0, 255}));
        }
    }
    // The stroke is enabled but has no outline to follow while the path is disabled.
    EXPECT_TRUE(out.stroke_pixels.empty());
}

TEST(ShapeLayerRaster, InvertedPathPaintsTheOutsideAndStrokesAlongThePath) {
    VectorShapeContent c = shape(path_of({box(4, 4, 12, 12)}));
    c.path_inverted = true;
    const ShapeRasterResult fill = render(c, kCanvas);
    // The painted area reaches the edges of the request, so the bounds are the whole request. The
    // hole covers pixels 4 to 11, since the box ends at 12.
    EXPECT_EQ(fill.bounds, kCanvas);
    EXPECT_EQ(at(fill, 0, 0), (Rgba{255, 0, 0, 255}));
    EXPECT_EQ(at(fill, 3, 5)[3], 255);
    EXPECT_EQ(at(fill, 4, 4)[3], 0);
    EXPECT_EQ(at(fill, 11, 11)[3], 0);
    EXPECT_EQ(at(fill, 12, 7)[3], 255);

    // An inside stroke lies inside the path, clipped to the uninverted fill.
    add_stroke(c, 2, VectorStrokeAlignment::inside);
    // The two-pixel band takes columns 4 and 5, within the hole. Column 6 stays empty and column 3
    // keeps the inverted fill.
    const ShapeRasterResult inside = render(c, kCanvas);
    EXPECT_EQ(at(inside, 4, 7), (Rgba{0, 0, 255, 255}));
    EXPECT_EQ(at(inside, 5, 7), (Rgba{0, 0, 255, 255}));
    EXPECT_EQ(at(inside, 6, 7)[3], 0);
    EXPECT_EQ(at(inside, 3, 7), (Rgba{255, 0, 0, 255}));
    // Outside: over the inverted fill, the shape's inside stays empty.
    c.stroke.alignment = VectorStrokeAlignment::outside;
    // The band moves to columns 2 and 3, on top of the inverted fill, whose red resumes at column
    // 1.
    const ShapeRasterResult outside = render(c, kCanvas);
    EXPECT_EQ(at(outside, 2, 7), (Rgba{0, 0, 255, 255}));
    EXPECT_EQ(at(outside, 3, 7), (Rgba{0, 0, 255, 255}));
    EXPECT_EQ(at(outside, 1, 7), (Rgba{255, 0, 0, 255}));
    EXPECT_EQ(at(outside, 4, 7)[3], 0);
}

TEST(ShapeLayerRaster, DensityRaisesTheFillOutsideTheShape) {
    struct Case {
        std::uint8_t density;
        int outside;
        int half_edge;
    };
    // ⌊(v n + (255 − n) 255 + 127) / 255⌋ for v = 0, 128, 255 (the last stays 255).
    for (const Case k : {Case{0, 255, 255}, Case{128, 127, 191}, Case{254, 1, 128}}) {
        // The box starts at 4.5, so column 4 has v = 128. With density 128 it becomes (128 × 128 +
        // 127 × 255 + 127) / 255 = 191, and an uncovered pixel becomes 127. With density 254 the
        // same two pixels become 128 and 1.
        VectorShapeContent c = shape(path_of({box(4.5, 4, 8, 8)}));
        c.density = k.density;
        const ShapeRasterResult r = render(c, kCanvas);
        // Uncovered pixels gain alpha too, so the result can no longer be trimmed to the box.
        EXPECT_EQ(r.bounds, kCanvas);
        EXPECT_EQ(at(r, 0, 0), (Rgba{255, 0, 0, k.outside}));
        EXPECT_EQ(at(r, 19, 19)[3], k.outside);
        EXPECT_EQ(at(r, 4, 5)[3], k.half_edge);
        EXPECT_EQ(at(r, 6, 6)[3], 255);
        EXPECT_TRUE(vector_shape_density_spreads(c));
    }
}

TEST(ShapeLayerRaster, DensityLaysAnAlignedGradientOverTheShapeBox) {
    VectorShapeContent c = shape(path_of({box(4, 4, 12, 8)}), gradient_fill());
    c.density = 100;
    const ShapeRasterResult r = render(c, kCanvas);
    // Painted as paint_coverage does over the original coverage's box.
    const CoverageBuffer full = raster_detail::full_coverage(kCanvas);
    // Although density makes the fill cover the canvas, the ramp must still run across the
    // original box, from x = 4 to 12.
    const Rect shape_box{4, 4, 8, 4};
    const PixelBuffer expected =
        raster_detail::paint_coverage(full, c.fill, kCanvas, nullptr, nullptr, &shape_box);
    for (const int x : {0, 4, 8, 11, 15}) {
        // Only the colour is compared: the reference is painted at full coverage, while outside
        // the box the rendered alpha is just what density 100 leaves, 155. Positions 0 and 15 test
        // the ramp beyond both ends.
        const Rgba e = at(expected, kCanvas, x, 5);
        const Rgba got = at(r, x, 5);
        EXPECT_EQ((std::array<int, 3>{got[0], got[1], got[2]}), (std::array<int, 3>{e[0], e[1], e[2]})) << x;
    }
}

TEST(ShapeLayerRaster, CentreStrokeOverFillWithSeparateRasters) {
    VectorShapeContent c = shape(path_of({box(4, 4, 10, 10)}));
    add_stroke(c, 2, VectorStrokeAlignment::center, kBlue, 0.5);
    const ShapeRasterResult r = render(c, kCanvas);
    // Half of the width of 2 lies on each side of the edge, so the box from 4 to 10 grows to 3 to
    // 11.
    EXPECT_EQ(r.bounds, (Rect{3, 3, 8, 8}));
    // s = 0.5 over the opaque fill: an even mix; outside the fill half alpha.
    EXPECT_EQ(at(r, 4, 6), (Rgba{128, 0, 128, 255}));
    EXPECT_EQ(at(r, 3, 6), (Rgba{0, 0, 255, 128}));
    EXPECT_EQ(at(r, 6, 6), (Rgba{255, 0, 0, 255}));
    ASSERT_FALSE(r.fill_pixels.empty());
    ASSERT_FALSE(r.stroke_pixels.empty());
    // Both separate rasters use the bounds of the combined result. The fill raster is wholly zero
    // where there is no fill, whereas the stroke raster keeps its colour at alpha 0 within the
    // shape, so tests on it should not expect black there.
    EXPECT_EQ(at(r.fill_pixels, r.bounds, 4, 6), (Rgba{255, 0, 0, 255}));
    EXPECT_EQ(at(r.fill_pixels, r.bounds, 3, 6), (Rgba{0, 0, 0, 0}));
    EXPECT_EQ(at(r.stroke_pixels, r.bounds, 4, 6), (Rgba{0, 0, 255, 128}));
    EXPECT_EQ(at(r.stroke_pixels, r.bounds, 6, 6), (Rgba{0, 0, 255, 0}));
    EXPECT_TRUE(r.effect_matte.empty());
}

TEST(ShapeLayerRaster, InsideAndOutsideStrokesStayOnTheirSide) {
    for (const auto alignment : {VectorStrokeAlignment::inside, VectorStrokeAlignment::outside}) {
        VectorShapeContent c = shape(path_of({box(4, 4, 10, 10)}));
        add_stroke(c, 2, alignment);
        const ShapeRasterResult r = render(c, kCanvas);
        const bool inside = alignment == VectorStrokeAlignment::inside;
        // An inside stroke leaves the 6 by 6 box as it is; an outside stroke adds its full width
        // on each side, from 2 to 12.
        EXPECT_EQ(r.bounds, inside ? (Rect{4, 4, 6, 6}) : (Rect{2, 2, 10, 10}));
        const Rgba blue{0, 0, 255, 255};
        const Rgba red{255, 0, 0, 255};
        const Rgba clear{0, 0, 0, 0};
        EXPECT_EQ(at(r, 2, 6), (inside ? clear : blue));
        EXPECT_EQ(at(r, 3, 6), (inside ? clear : blue));
        EXPECT_EQ(at(r, 4, 6), (inside ? blue : red));
        EXPECT_EQ(at(r, 5, 6), (inside ? blue : red));
        // Column 6 lies beyond the inside band, which ends after 5, so the fill shows with either
        // alignment.
        EXPECT_EQ(at(r, 6, 6), red);
    }
}

TEST(ShapeLayerRaster, EdgePixelsShareTheirAlphaBetweenFillAndStroke) {
    // Column 4 is half covered by the fill; the inside stroke replaces the
    // fill there and the outside stroke completes it to full alpha.
    VectorShapeContent c = shape(path_of({box(4.5, 4, 10, 10)}));
    add_stroke(c, 2, VectorStrokeAlignment::inside);
    const ShapeRasterResult inside = render(c, kCanvas);
    // The band is rasterized on its own as a reference, so the test compares alpha with real
    // stroke coverage and not just with a number.
    const CoverageBuffer band =
        raster_detail::rasterize_stroke_band(c.path, c.stroke, VectorRasterOptions{kCanvas, false, false}, nullptr)
            .coverage;
    // The pixel is pure blue at 128. If the fill were also blended in, red would show and the
    // alpha would exceed the coverage of the edge.
    EXPECT_EQ(at(inside, 4, 6), (Rgba{0, 0, 255, cov(band, 4, 6)}));
    EXPECT_EQ(cov(band, 4, 6), 128);

    c.stroke.alignment = VectorStrokeAlignment::outside;
    const ShapeRasterResult outside = render(c, kCanvas);
    const CoverageBuffer outer =
        raster_detail::rasterize_stroke_band(c.path, c.stroke, VectorRasterOptions{kCanvas, false, false}, nullptr)
            .coverage;
    // The outer band supplies the 127 that the fill's 128 leaves over. Plain compositing of two
    // such layers would end at about 191 and leave a see-through seam along the edge.
    ASSERT_EQ(cov(outer, 4, 6), 127);
    // s = 127/255 beside d = 128/255: o = 1, colour weighted 127 : 128.
    EXPECT_EQ(at(outside, 4, 6), (Rgba{128, 0, 127, 255}));
    EXPECT_EQ(at(outside, 3, 6), (Rgba{0, 0, 255, 255}));
}

TEST(ShapeLayerRaster, BlendedStrokeMakesNoSeparateRasters) {
    VectorShapeContent c = shape(path_of({box(4, 4, 10, 10)}), solid({128, 255, 255}));
    add_stroke(c, 2, VectorStrokeAlignment::center, {255, 128, 0});
    c.stroke.blend_mode = BlendMode::multiply;
    const ShapeRasterResult r = render(c, kCanvas);
    // The stroke's colour now depends on the fill below it, so a stroke raster made without that
    // fill could not be recombined to the same picture.
    EXPECT_TRUE(r.fill_pixels.empty());
    EXPECT_TRUE(r.stroke_pixels.empty());
    const ByteRgb blended = composite_blended_rgb({255, 128, 0}, {128, 255, 255}, BlendMode::multiply, 1.0f, 1.0f);
    EXPECT_EQ(at(r, 4, 6), (Rgba{blended[0], blended[1], blended[2], 255}));
    // Column 3 lies outside the fill, where there is nothing to multiply with, so the stroke keeps
    // its own colour.
    EXPECT_EQ(at(r, 3, 6), (Rgba{255, 128, 0, 255}));
}

TEST(ShapeLayerRaster, EffectMatteOnlyWhereGradientOrPatternAlphaFallsShort) {
    const VectorPath path = path_of({box(4, 4, 10, 10)});
    // Solid fills, and gradients opaque everywhere without a stroke, have none.
    EXPECT_TRUE(render(shape(path), kCanvas).effect_matte.empty());
    EXPECT_TRUE(render(shape(path, gradient_fill()), kCanvas).effect_matte.empty());

    // The gradient's alpha of 0.5 gives 128 in the picture, while the matte repeats the same
    // colours at the full coverage of the shape.
    const ShapeRasterResult half = render(shape(path, gradient_fill(0.5f)), kCanvas);
    ASSERT_FALSE(half.effect_matte.empty());
    EXPECT_EQ(at(half, 6, 6)[3], 128);
    const Rgba m = at(half.effect_matte, half.bounds, 6, 6);
    const Rgba p = at(half, 6, 6);
    EXPECT_EQ(m, (Rgba{p[0], p[1], p[2], 255}));

    // An opaque gradient under a half-opaque stroke: raised to the stroke coverage.
    VectorShapeContent stroked = shape(path, gradient_fill());
    // The gradient itself is opaque here. The stroke alone causes the matte: at column 3, outside
    // the fill, its alpha is 128 where its coverage is 255.
    add_stroke(stroked, 2, VectorStrokeAlignment::center, kBlue, 0.5);
    const ShapeRasterResult s = render(stroked, kCanvas);
    ASSERT_FALSE(s.effect_matte.empty());
    EXPECT_EQ(at(s, 3, 6)[3], 128);
    EXPECT_EQ(at(s.effect_matte, s.bounds, 3, 6), (Rgba{0, 0, 255, 255}));
    EXPECT_EQ(at(s.fill_pixels, s.bounds, 6, 6)[3], 255);
}

TEST(ShapeLayerRaster, SeparateFillRasterIsRaisedWithTheMatte) {
    VectorShapeContent c = shape(path_of({box(4, 4, 10, 10)}), gradient_fill(0.5f));
    add_stroke(c, 2, VectorStrokeAlignment::center);
    const ShapeRasterResult r = render(c, kCanvas);
    ASSERT_FALSE(r.fill_pixels.empty());
    // Position (6, 6) lies past the stroke band, which ends after column 4. The half-transparent
    // fill is raised to 255 in its separate raster and in the matte, but the combined picture
    // keeps the true 128.
    EXPECT_EQ(at(r.fill_pixels, r.bounds, 6, 6)[3], 255);
    EXPECT_EQ(at(r.effect_matte, r.bounds, 6, 6)[3], 255);
    EXPECT_EQ(at(r, 6, 6)[3], 128);
}

TEST(ShapeLayerRaster, GradientLayoutFollowsAlignmentAndPaintBounds) {
    const VectorPath path = path_of({box(4, 4, 12, 8)});
    const Rect layer_rect{0, 0, 40, 20};
    const Rect fill_rect{0, 0, 16, 10};
    // Two different rectangles, so a mix-up between the layer box and the fill box would change
    // the ramp.
    const VectorPaintBounds pb{layer_rect, fill_rect, std::nullopt};
    struct Case {
        bool aligned;
        const VectorPaintBounds* bounds;
        Rect expected_box;
    };
    // Without paint bounds an aligned gradient spans the shape's box and an unaligned one the
    // request. With them the aligned one spans fill_rect and the unaligned one layer_rect.
    for (const Case& k : {Case{true, nullptr, Rect{4, 4, 8, 4}}, Case{false, nullptr, kCanvas},
                          Case{false, &pb, layer_rect}, Case{true, &pb, fill_rect}}) {
        const VectorShapeContent c = shape(path, gradient_fill(1.0f, k.aligned));
        const ShapeRasterResult r = render(c, kCanvas, nullptr, nullptr, k.bounds);
        // The box lies on whole pixels, so its coverage is full throughout the result bounds and
        // the reference can be compared byte by byte, alpha included.
        const CoverageBuffer cover = raster_detail::full_coverage(r.bounds);
        const PixelBuffer expected =
            raster_detail::paint_coverage(cover, c.fill, k.expected_box, nullptr, nullptr, &k.expected_box);
        EXPECT_TRUE(same_bytes(r.pixels, expected)) << k.aligned;
    }
}

TEST(ShapeLayerRaster, PatternFillUsesTheStoreAndTheLayerAnchor) {
    PixelBuffer tile(2, 2, PixelFormat::rgba8());
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 2; ++x) {
            std::uint8_t* q = tile.pixel(x, y);
            // Red tells the tile column, 10 or 110, and green the row, 20 or 120, so a single
            // pixel shows which tile cell was used.
            q[0] = static_cast<std::uint8_t>(10 + 100 * x);
            q[1] = static_cast<std::uint8_t>(20 + 100 * y);
            q[2] = 7;
            q[3] = 255;
        }
    }
    PatternStore store;
    store.patterns.push_back({"p1", "Dots", tile});
    VectorFill fill;
    fill.kind = VectorFillKind::pattern;
    fill.pattern_id = "p1";
    const VectorShapeContent c = shape(path_of({box(4, 4, 8, 8)}), fill);
    const ShapeRasterResult r = render(c, kCanvas, &store);
    // Tiles repeat from the canvas origin, not from the corner of the shape: canvas (4, 4) is cell
    // (0, 0) because 4 mod 2 is 0, and (5, 4) is cell (1, 0).
    EXPECT_EQ(at(r, 4, 4), (Rgba{10, 20, 7, 255}));
    EXPECT_EQ(at(r, 5, 4), (Rgba{110, 20, 7, 255}));
    EXPECT_EQ(at(r, 5, 5), (Rgba{110, 120, 7, 255}));
    EXPECT_TRUE(r.effect_matte.empty());

    // Linked patterns move with the layer's effects reference point.
    Layer layer(1, "L", LayerKind::pixel);
    // The block holds two big-endian doubles, x and then y. The bytes 3F F0 followed by zeros are
    // 1.0, and the eight zero bytes after them leave y at 0.
    std::vector<std::uint8_t> fxrp(16, 0);
    fxrp[0] = 0x3f;
    fxrp[1] = 0xf0;  // x = 1.0
    layer.unknown_psd_blocks().push_back({"fxrp", fxrp});
    const ShapeRasterResult moved = render(c, kCanvas, &store, &layer);
    // With the anchor at x = 1, column 5 takes tile column (5 − 1) mod 2 = 0, so the colour seen
    // before at column 4 appears here.
    EXPECT_EQ(at(moved, 5, 4), (Rgba{10, 20, 7, 255}));

    // Without a store the fill is transparent, and the matte keeps the shape.
    const ShapeRasterResult missing = render(c, kCanvas);
    // A missing pattern does not count as nothing drawn: the bounds stay those of the shape, so
    // that the matte has somewhere to keep it.
    EXPECT_EQ(missing.bounds, (Rect{4, 4, 4, 4}));
    EXPECT_EQ(at(missing, 5, 5)[3], 0);
    ASSERT_FALSE(missing.effect_matte.empty());
    EXPECT_EQ(at(missing.effect_matte, missing.bounds, 5, 5)[3], 255);
}

TEST(ShapeLayerRaster, SmallFeathersDoNotFeather) {
    // Edges off the pixel grid give partial coverage, where even a slight blur would change the
    // bytes.
    VectorShapeContent c = shape(path_of({box(4.25, 4, 10, 10.5)}));
    const ShapeRasterResult plain = render(c, kCanvas);
    for (const double feather : {0.05, 0.5}) {
        c.feather = feather;
        EXPECT_TRUE(same_result(render(c, kCanvas), plain)) << feather;
        // The domain must not grow either, otherwise extra area would be rendered for a feather
        // that does nothing.
        EXPECT_EQ(vector_shape_coverage_domain(c, kCanvas), kCanvas);
    }
}

// Premultiplied 16-bit planes (red, green, blue, alpha) of an opaque square
// of one colour, each blurred by the three box passes.
std::array<std::vector<std::uint16_t>, 4> feathered_square(Rect work, Rect square, RgbColor color,
                                                           const std::array<int, 3>& radii) {
    // Widens 8-bit values to 16 bits with rounding; as 65535 / 255 is 257, 250 becomes 64250. The
    // square is opaque, so its premultiplied colour is the colour itself, and the fourth plane
    // holds full alpha.
    const std::array<std::uint16_t, 4> values{static_cast<std::uint16_t>((color.r * 65535u + 127u) / 255u),
                                              static_cast<std::uint16_t>((color.g * 65535u + 127u) / 255u),
                                              static_cast<std::uint16_t>((color.b * 65535u + 127u) / 255u), 65535};
    std::array<std::vector<std::uint16_t>, 4> planes;
    for (std::size_t c = 0; c < 4; ++c) {
        planes[c].assign(static_cast<std::size_t>(work.width) * work.height, 0);
        for (int y = square.y; y < square.y + square.height; ++y) {
            for (int x = square.x; x < square.x + square.width; ++x) {
                // Rows are work.width long and positions are relative to the origin of the work
                // rectangle, which is negative in the test that uses this.
                planes[c][static_cast<std::size_t>(y - work.y) * work.width + (x - work.x)] = values[c];
            }
        }
        // Colour planes are blurred in the same premultiplied form as alpha; dividing by alpha
        // afterwards gives back the colour, without darkening from the empty surroundings.
        mask_feather_blur(planes[c], work.width, work.height, radii);
    }
    return planes;
}

TEST(ShapeLayerRaster, FeatherBlursOverTheGrownRectAndCropsToTheRequest) {
    const std::array<int, 3> radii = mask_feather_box_radii(2.0);
    // The reach of the blur is the sum of the radii, 1 + 1 + 2 = 4 pixels. The rectangles below
    // depend on it, so the test stops here if it differs.
    ASSERT_EQ(radii, (std::array<int, 3>{1, 1, 2}));
    // A square at the request's corner: the blur reaches 4 pixels out, also
    // beyond the request, and the result is cut back to it.
    const Rect request{0, 0, 8, 8};
    const RgbColor color{250, 100, 50};
    VectorShapeContent c = shape(path_of({box(0, 0, 3, 3)}), solid(color));
    c.feather = 2.0;
    // The box with its margin of 2 spans -2 to 5, and joined with the request -2 to 8. Adding the
    // reach of 4 on each side gives -6 to 12, which is 18 wide.
    EXPECT_EQ(vector_shape_coverage_domain(c, request), (Rect{-6, -6, 18, 18}));
    const ShapeRasterResult r = render(c, request);
    // The blurred square spans -4 to 7; the crop to the request cuts off what lies below 0 and
    // leaves 7 pixels.
    EXPECT_EQ(r.bounds, (Rect{0, 0, 7, 7}));
    // Covers the square and its full reach, -4 to 7 on both axes. A smaller rectangle would let
    // the blur meet an edge and change the values within the request.
    const Rect work{-4, -4, 11, 11};
    const auto planes = feathered_square(work, {0, 0, 3, 3}, color, radii);
    for (int y = 0; y < 7; ++y) {
        for (int x = 0; x < 7; ++x) {
            // Adding 4 turns request positions into work positions, so (0, 0) is index 4 × 11 + 4
            // = 48.
            const std::size_t k = static_cast<std::size_t>(y + 4) * 11 + (x + 4);
            const unsigned a16 = planes[3][k];
            // Brings alpha back to 8 bits with rounding: 65535 gives 255. Colours stay 0 where
            // alpha is 0.
            Rgba expected{0, 0, 0, static_cast<int>((a16 + 128) / 257)};
            for (std::size_t ch = 0; ch < 3 && a16 != 0; ++ch) {
                // Undoes the premultiplication: adding half of the divisor rounds to nearest, and
                // the cap holds back a rounded result above 255. The loop condition on a16
                // prevents a division by zero.
                expected[ch] = static_cast<int>(std::min(255u, (planes[ch][k] * 255u + a16 / 2) / a16));
            }
            EXPECT_EQ(at(r, x, y), expected) << x << "," << y;
        }
    }
    // The corner of the square has lost alpha to its surroundings, and (5, 5), outside the square,
    // has gained some. The colour of a pixel within it survives the blur unchanged.
    EXPECT_LT(at(r, 0, 0)[3], 255);
    EXPECT_GT(at(r, 5, 5)[3], 0);
    EXPECT_EQ(at(r, 1, 1), (Rgba{250, 100, 50, at(r, 1, 1)[3]}));
}

TEST(ShapeLayerRaster, FeatherAppliesToEveryBufferOfTheResult) {
    VectorShapeContent c = shape(path_of({box(6, 6, 12, 12)}), gradient_fill(0.5f));
    add_stroke(c, 2, VectorStrokeAlignment::center);
    c.feather = 2.0;
    const ShapeRasterResult r = render(c, kCanvas);
    // The stroke widens the box to 5 to 13 and the feather adds 4 on each side, so 1 to 17.
    EXPECT_EQ(r.bounds, (Rect{1, 1, 16, 16}));
    // Fill, stroke and matte share the bounds of the picture, so each has to grow with it or its
    // pixels would no longer line up.
    for (const PixelBuffer* b : {&r.pixels, &r.fill_pixels, &r.stroke_pixels, &r.effect_matte}) {
        ASSERT_EQ(b->width(), 16);
        ASSERT_EQ(b->height(), 16);
    }
    // Shape wholly outside the request but within the feather's reach: the
    // blur still carries some of it in.
    VectorShapeContent near = shape(path_of({box(20, 5, 22, 8)}));
    near.feather = 2.0;
    const ShapeRasterResult n = render(near, kCanvas);
    // The box starts at the right edge of the canvas. Its reach of 4 gives x from 16 and y from 1
    // to 12, and the crop at x = 20 leaves a strip 4 wide.
    EXPECT_EQ(n.bounds, (Rect{16, 1, 4, 11}));
    EXPECT_GT(at(n, 19, 6)[3], 0);
}

TEST(ShapeLayerRaster, SpreadStrokePaintsTheWholeRequestAtTheRemainingStrength) {
    VectorShapeContent c = shape(path_of({box(4, 4, 10, 10)}));
    add_stroke(c, 2, VectorStrokeAlignment::center);
    c.density = 128;
    const ShapeRasterResult r = render(c, kCanvas);
    // Density 128 leaves 255 − 128 = 127 for the area outside the shape, and with a stroke enabled
    // this remainder is painted with the stroke's paint across the whole request.
    EXPECT_EQ(r.bounds, kCanvas);
    EXPECT_EQ(at(r, 0, 0), (Rgba{0, 0, 255, 127}));     // the paint alone
    EXPECT_EQ(at(r, 6, 6), (Rgba{128, 0, 127, 255}));   // fill 128 : paint 127
    EXPECT_EQ(at(r, 4, 6), (Rgba{0, 0, 255, 255}));     // stroke 128 : paint 127
    ASSERT_FALSE(r.fill_pixels.empty());
    // The fill raster shows the fill alone at full alpha, without the share that the spread paint
    // takes in the combined picture.
    EXPECT_EQ(at(r.fill_pixels, r.bounds, 6, 6), (Rgba{255, 0, 0, 255}));
    EXPECT_EQ(at(r.fill_pixels, r.bounds, 0, 0), (Rgba{0, 0, 0, 0}));
    // The stroke raster takes the paint only under the fill.
    EXPECT_EQ(at(r.stroke_pixels, r.bounds, 6, 6), (Rgba{0, 0, 255, 127}));
    EXPECT_EQ(at(r.stroke_pixels, r.bounds, 0, 0), (Rgba{0, 0, 0, 0}));

    // A shape outside the request still spreads its stroke paint.
    VectorShapeContent away = c;
    away.path = path_of({box(40, 40, 44, 44)});
    away.stroke.opacity = 0.5;
    const ShapeRasterResult a = render(away, kCanvas);
    EXPECT_EQ(a.bounds, kCanvas);
    EXPECT_EQ(at(a, 10, 10), (Rgba{0, 0, 255, 64}));  // 255 × 0.5 → 128, × 127/255
    // No fill falls within the request, so there is no fill raster, although pixels were drawn.
    EXPECT_TRUE(a.fill_pixels.empty());
}

TEST(ShapeLayerRaster, CompoundPartsStackInOrder) {
    VectorShapeContent c;
    c.path = path_of({box(2, 2, 8, 8, 1), box(5, 5, 12, 12, 2)});
    VectorShapePart bottom;
    bottom.groups = {1};
    bottom.fill = solid(kRed);
    VectorShapePart top;
    top.groups = {2};
    top.fill = solid(kBlue);
    top.opacity = 0.5f;
    // Later parts lie on top. In the overlap at (6, 6) blue at half opacity over opaque red gives
    // an even mix, while at (10, 10), where blue is alone, the opacity becomes alpha 128.
    c.parts = {bottom, top};
    const ShapeRasterResult r = render(c, kCanvas);
    EXPECT_EQ(r.bounds, (Rect{2, 2, 10, 10}));
    EXPECT_EQ(at(r, 3, 3), (Rgba{255, 0, 0, 255}));
    EXPECT_EQ(at(r, 6, 6), (Rgba{128, 0, 128, 255}));
    EXPECT_EQ(at(r, 10, 10), (Rgba{0, 0, 255, 128}));
    // Separate rasters and the matte are not produced for content made of parts.
    EXPECT_TRUE(r.fill_pixels.empty() && r.stroke_pixels.empty() && r.effect_matte.empty());

    // Reversed, the opaque red part covers the overlap.
    std::swap(c.parts[0], c.parts[1]);
    EXPECT_EQ(at(render(c, kCanvas), 6, 6), (Rgba{255, 0, 0, 255}));

    for (auto& part : c.parts) {
        // With both parts at fill opacity 0 the outcome is the default result with empty bounds,
        // not a transparent buffer.
        part.fill_opacity = 0.0f;
    }
    const ShapeRasterResult none = render(c, kCanvas);
    EXPECT_TRUE(none.bounds.empty());
    EXPECT_TRUE(none.pixels.empty());
}

TEST(ShapeLayerRaster, CompoundPartsAnchorPatternsAtTheirReferencePoint) {
    PixelBuffer tile(2, 1, PixelFormat::rgba8());
    // The two tile columns differ only in red, 11 and 22, enough to read a shift of one pixel.
    tile.pixel(0, 0)[0] = 11;
    tile.pixel(0, 0)[3] = 255;
    tile.pixel(1, 0)[0] = 22;
    tile.pixel(1, 0)[3] = 255;
    PatternStore store;
    store.patterns.push_back({"t", "T", tile});
    VectorFill fill;
    fill.kind = VectorFillKind::pattern;
    fill.pattern_id = "t";
    VectorShapeContent c;
    c.path = path_of({box(4, 4, 8, 8, 1)});
    VectorShapePart part;
    part.groups = {1};
    part.fill = fill;
    c.parts = {part};
    EXPECT_EQ(at(render(c, kCanvas, &store), 4, 4)[0], 11);
    // Column 4 now takes tile column (4 − 1) mod 2 = 1. Parts carry their own anchor, so no layer
    // is passed here.
    c.parts[0].effects_reference_point = {1.0, 0.0};
    EXPECT_EQ(at(render(c, kCanvas, &store), 4, 4)[0], 22);
}

TEST(ShapeLayerRaster, SnappingFollowsTheFirstCompleteSn2PBlock) {
    // The edges and the width of 1.5 are off the pixel grid, so snapping has something to move.
    VectorShapeContent c = shape(path_of({box(3.3, 3.3, 12.7, 12.7)}));
    // With the fill off, the alpha of the result is the stroke's coverage and can be compared with
    // it directly.
    c.stroke.fill_enabled = false;
    add_stroke(c, 1.5, VectorStrokeAlignment::center);
    const VectorRasterOptions plain{kCanvas, false, false};
    VectorRasterOptions snapped = plain;
    snapped.snap_to_pixels = true;
    const CoverageBuffer off = rasterize_vector_stroke(c.path, c.stroke, plain);
    const CoverageBuffer on = rasterize_vector_stroke(c.path, c.stroke, snapped);
    // If both coverages were alike, the cases below would pass whatever the blocks said.
    ASSERT_FALSE(same_bytes(off.pixels, on.pixels));

    // Bounds are compared first, since snapping may change them; after that each alpha value must
    // equal the coverage.
    auto alpha_matches = [&](const ShapeRasterResult& r, const CoverageBuffer& expected) {
        if (r.bounds != expected.bounds) {
            return false;
        }
        for (int y = r.bounds.y; y < r.bounds.y + r.bounds.height; ++y) {
            for (int x = r.bounds.x; x < r.bounds.x + r.bounds.width; ++x) {
                if (at(r, x, y)[3] != cov(expected, x, y)) {
                    return false;
                }
            }
        }
        return true;
    };
    struct Case {
        std::vector<std::vector<std::uint8_t>> payloads;
        bool snaps;
    };
    // A payload needs at least four bytes to count, and the first that has them decides: non-zero
    // switches snapping on, zero off. {1, 1, 1} is too short, so the zeros after it win, while {0,
    // 1, 0, 0, 0} counts although it is longer than four bytes. No block at all means no snapping.
    for (const Case& k : {Case{{}, false}, Case{{{0, 0, 0, 1}}, true}, Case{{{0, 0, 0, 0}, {1, 1, 1, 1}}, false},
                          Case{{{1, 1, 1}, {0, 0, 0, 0}}, false}, Case{{{0, 0, 0}, {0, 1, 0, 0, 0}}, true}}) {
        Layer layer(1, "L", LayerKind::pixel);
        for (const auto& p : k.payloads) {
            layer.unknown_psd_blocks().push_back({"sn2P", p});
        }
        EXPECT_TRUE(alpha_matches(render(c, kCanvas, nullptr, &layer), k.snaps ? on : off)) << k.payloads.size();
    }
    // Without a layer there are no blocks to read, and the result is unsnapped.
    EXPECT_TRUE(alpha_matches(render(c, kCanvas), off));
}

TEST(ShapeLayerRaster, BakeDomainReachesTheShapeWithinLimits) {
    const Rect canvas{0, 0, 100, 100};
    struct Case {
        VectorShapeContent content;
        Rect expected;
    };
    VectorShapeContent stroked = shape(path_of({box(90, 10, 150.5, 20)}));
    stroked.stroke.enabled = true;
    stroked.stroke.width = 3;
    VectorShapeContent disabled = shape(path_of({box(90, 10, 150, 20)}));
    disabled.path_disabled = true;
    VectorShapeContent inverted = shape(path_of({box(90, 10, 150, 20)}));
    inverted.path_inverted = true;
    // The domain is the canvas joined with the path's box, rounded outwards and widened by 2. For
    // -30.5 that is -31 − 2 = -33, and for 150.5 it is 151 + 2 = 153. The stroke of width 3 raises
    // the margin to 14, giving 151 + 14 = 165 and 10 − 14 = -4. Where the path is disabled,
    // inverted, empty or only subtracts, or where a limit is passed, the answer is the plain
    // canvas.
    std::vector<Case> cases{
        {shape(path_of({box(10, 10, 20, 20)})), canvas},
        {shape(path_of({box(-30.5, 10, 20, 20)})), Rect{-33, 0, 133, 100}},
        {shape(path_of({box(90, 10, 150.5, 110)})), Rect{0, 0, 153, 112}},
        {stroked, Rect{0, -4, 165, 104}},  // margin 2 + 4 × 3
        {shape(path_of({box(90, 10, 150, 20, 0, PathCombineOp::subtract)})), canvas},
        {disabled, canvas},
        {inverted, canvas},
        {shape(VectorPath{}), canvas},
        {shape(path_of({box(90, 10, 536'870'911, 20)})), canvas},           // past 2^29 with the margin
        {shape(path_of({box(-536'870'911, 10, 0, 20)})), canvas},
        {shape(path_of({box(0, 0, 4097, 4097)})), canvas},                   // over 2^24 pixels
        {shape(path_of({box(0, 0, 4090, 4090)})), Rect{-2, -2, 4094, 4094}},  // within it
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(raster_detail::shape_bake_domain(cases[i].content, canvas), cases[i].expected) << i;
        // None of these shapes has a feather, so the coverage domain has nothing to add to the
        // bake domain.
        EXPECT_EQ(vector_shape_coverage_domain(cases[i].content, canvas), cases[i].expected) << i;
    }
    // The budget grows with the request: four times its area.
    const Rect big{0, 0, 3000, 3000};
    // A 3000 by 3000 request allows 36,000,000 pixels. The result needs 5004 × 5004, about
    // 25,040,000, which is above 2^24 and would be refused for a small canvas.
    EXPECT_EQ(raster_detail::shape_bake_domain(shape(path_of({box(0, 0, 5000, 5000)})), big),
              (Rect{-2, -2, 5004, 5004}));
}

TEST(ShapeLayerRaster, DensitySpreadsOnlyWithSomethingDrawn) {
    VectorShapeContent c = shape(path_of({box(1, 1, 4, 4)}));
    EXPECT_FALSE(vector_shape_density_spreads(c));
    c.density = 10;
    EXPECT_TRUE(vector_shape_density_spreads(c));
    // With neither fill nor stroke there is no paint to spread, whatever the density; a stroke
    // alone is enough. Disabling the path ends the spreading again, even with that stroke enabled.
    c.fill.kind = VectorFillKind::none;
    EXPECT_FALSE(vector_shape_density_spreads(c));
    add_stroke(c, 1, VectorStrokeAlignment::center);
    EXPECT_TRUE(vector_shape_density_spreads(c));
    c.path_disabled = true;
    EXPECT_FALSE(vector_shape_density_spreads(c));
}

TEST(ShapeLayerRaster, LayerUpdateStoresPixelsRastersAndStatus) {
    // The box starts left of the canvas, so the stored pixels show whether the update is clipped
    // to it.
    VectorShapeContent c = shape(path_of({box(-6, 4, 10, 10)}));
    add_stroke(c, 2, VectorStrokeAlignment::center);
    Layer layer = shape_layer(c);
    // The centred stroke adds 1 on each side, so the box from -6 to 10 becomes -7 to 11, which is
    // 18 wide, and y runs from 3 to 11.
    update_vector_shape_raster(layer, kCanvas, nullptr);
    // The bake domain reaches past the canvas, so the pixels do too.
    EXPECT_EQ(layer.bounds(), (Rect{-7, 3, 18, 8}));
    EXPECT_EQ(layer.kind(), LayerKind::pixel);
    EXPECT_EQ(layer.pixels().width(), 18);
    EXPECT_EQ(layer.metadata().at("velmor.vector.raster_status"), "velmor_raster");
    // The reference uses the same domain and layer as the update; a render limited to the canvas
    // would be narrower and would not match.
    const ShapeRasterResult direct = render(c, raster_detail::shape_bake_domain(c, kCanvas), nullptr, &layer);
    EXPECT_TRUE(same_bytes(layer.pixels(), direct.pixels));
    ASSERT_NE(layer.vector_shape(), nullptr);
    EXPECT_TRUE(same_bytes(layer.vector_shape()->fill_raster, direct.fill_pixels));
    EXPECT_TRUE(same_bytes(layer.vector_shape()->stroke_raster, direct.stroke_pixels));
    // The fill and the stroke are both opaque, so there is no matte to store.
    EXPECT_TRUE(layer.vector_shape()->effect_matte.empty());
    EXPECT_EQ(layer.vector_shape()->path, c.path);

    // Kind 4 stays kind 4.
    Layer vector(3, "V", LayerKind::vector);
    vector.set_vector_shape(c);
    // The kind is kept as it was, as for the pixel layer above; the update does not convert one
    // into the other.
    update_vector_shape_raster(vector, kCanvas, nullptr);
    EXPECT_EQ(vector.kind(), LayerKind::vector);

    // Nothing drawn: empty pixels and bounds.
    VectorShapeContent gone = c;
    gone.path = path_of({box(5000, 5000, 6000, 6000)});
    gone.fill.kind = VectorFillKind::none;
    gone.stroke.enabled = false;
    layer.set_vector_shape(gone);
    // The layer still holds pixels from the first update. Drawing nothing must clear them together
    // with the stored fill raster, or the old picture would stay visible.
    update_vector_shape_raster(layer, kCanvas, nullptr);
    EXPECT_TRUE(layer.bounds().empty());
    EXPECT_TRUE(layer.pixels().empty());
    EXPECT_TRUE(layer.vector_shape()->fill_raster.empty());
}

TEST(ShapeLayerRaster, LayerWithoutContentIsLeftAlone) {
    Layer layer(1, "Pixels", PixelBuffer(3, 3, PixelFormat::rgba8()));
    // Revisions are taken before the calls: for a layer without vector content, both functions
    // must return without marking a change or adding the raster status to the metadata.
    const std::uint64_t render_rev = layer.render_revision();
    const std::uint64_t content_rev = layer.content_revision();
    update_vector_shape_raster(layer, kCanvas, nullptr);
    refresh_vector_shape_effect_matte(layer, kCanvas, nullptr);
    EXPECT_EQ(layer.render_revision(), render_rev);
    EXPECT_EQ(layer.content_revision(), content_rev);
    EXPECT_TRUE(layer.metadata().empty());
}

TEST(ShapeLayerRaster, CachedRastersTravelWithTheContentUntilTheNextUpdate) {
    // A half-transparent gradient under a stroke fills the three cached rasters at once, so
    // sharing can be checked on each.
    VectorShapeContent c = shape(path_of({box(4, 4, 10, 10)}), gradient_fill(0.5f));
    add_stroke(c, 2, VectorStrokeAlignment::center);
    Layer layer = shape_layer(c);
    update_vector_shape_raster(layer, kCanvas, nullptr);
    const VectorShapeContent& stored = *layer.vector_shape();
    ASSERT_FALSE(stored.fill_raster.empty());
    ASSERT_FALSE(stored.stroke_raster.empty());
    ASSERT_FALSE(stored.effect_matte.empty());

    // A copy for undo shares the rasters' storage.
    const Layer undo = layer;
    // The pointers are equal: copying the layer shares the content object, not just equal content.
    EXPECT_EQ(undo.vector_shape(), layer.vector_shape());
    EXPECT_TRUE(same_storage(undo.pixels(), layer.pixels()));
    EXPECT_TRUE(same_storage(undo.vector_shape()->effect_matte, stored.effect_matte));

    // Content stored by other means keeps the rasters it carried.
    VectorShapeContent edited = stored;
    // The path moves by 3 but the rasters in the copied content still show the old place. Setting
    // content does not refresh them; the caller has to run the update afterwards.
    translate_vector_path(edited.path, 3, 0);
    layer.set_vector_shape(edited);
    EXPECT_TRUE(same_storage(layer.vector_shape()->fill_raster, undo.vector_shape()->fill_raster));
    EXPECT_TRUE(same_storage(layer.vector_shape()->stroke_raster, undo.vector_shape()->stroke_raster));
    EXPECT_TRUE(same_storage(layer.vector_shape()->effect_matte, undo.vector_shape()->effect_matte));

    // The next update renders them anew from the moved path.
    update_vector_shape_raster(layer, kCanvas, nullptr);
    // The stroked box was 3 to 11 and is now 6 to 14. New storage is required, because the undo
    // copy still refers to the old rasters.
    EXPECT_EQ(layer.bounds(), (Rect{6, 3, 8, 8}));
    EXPECT_FALSE(same_storage(layer.vector_shape()->fill_raster, undo.vector_shape()->fill_raster));
    const ShapeRasterResult fresh = render(edited, kCanvas, nullptr, &layer);
    EXPECT_TRUE(same_bytes(layer.vector_shape()->fill_raster, fresh.fill_pixels));
    EXPECT_TRUE(same_bytes(layer.vector_shape()->stroke_raster, fresh.stroke_pixels));
    EXPECT_TRUE(same_bytes(layer.vector_shape()->effect_matte, fresh.effect_matte));
    // The undo copy still holds the old ones.
    EXPECT_EQ(undo.bounds(), (Rect{3, 3, 8, 8}));
    // The undo copy must keep its bounds and its matte in step; at (4, 6) that matte is still
    // opaque.
    EXPECT_EQ(at(undo.vector_shape()->effect_matte, undo.bounds(), 4, 6)[3], 255);
}

TEST(ShapeLayerRaster, FillLayerMaskBoundsLayOutAnAlignedGradient) {
    VectorShapeContent c = shape(VectorPath{}, gradient_fill());
    // A disabled path makes this a fill layer, so there is no shape box for the aligned gradient,
    // and the mask supplies one.
    c.path_disabled = true;
    Layer layer = shape_layer(c);
    LayerMask mask;
    mask.bounds = {2, 3, 10, 10};
    mask.pixels = PixelBuffer(10, 10, PixelFormat::gray8());
    // Outside its bounds the mask hides the layer, so the visible area is limited to the painted
    // pixels.
    mask.default_color = 0;
    for (int y = 2; y < 5; ++y) {
        for (int x = 1; x < 7; ++x) {
            *mask.pixels.pixel(x, y) = 200;
        }
    }
    layer.set_mask(mask);
    // The mask is painted in columns 1 to 6 and rows 2 to 4. Adding its origin (2, 3) gives canvas
    // columns 3 to 8 and rows 5 to 7.
    EXPECT_EQ(raster_detail::fill_layer_mask_bounds(layer, c, kCanvas), (Rect{3, 5, 6, 3}));
    // The box is cut to the canvas given: columns 3 and 4 and row 5 remain of it. If nothing
    // remains, as with the 3 by 3 canvas, there is no box.
    EXPECT_EQ(raster_detail::fill_layer_mask_bounds(layer, c, Rect{0, 0, 5, 6}), (Rect{3, 5, 2, 1}));
    EXPECT_FALSE(raster_detail::fill_layer_mask_bounds(layer, c, Rect{0, 0, 3, 3}));
    VectorShapeContent with_path = shape(path_of({box(0, 0, 4, 4)}), gradient_fill());
    // Content with an enabled path has its own box, so the mask is not consulted.
    EXPECT_FALSE(raster_detail::fill_layer_mask_bounds(layer, with_path, kCanvas));

    update_vector_shape_raster(layer, kCanvas, nullptr);
    // The mask only lays out the gradient: the pixels still cover the whole canvas and are not cut
    // to the masked area.
    EXPECT_EQ(layer.bounds(), kCanvas);
    const Rect box{3, 5, 6, 3};
    const PixelBuffer expected =
        raster_detail::paint_coverage(raster_detail::full_coverage(kCanvas), c.fill, kCanvas, nullptr, nullptr, &box);
    EXPECT_TRUE(same_bytes(layer.pixels(), expected));

    // Each change removes one condition for a usable box: the mask must be enabled, hide what lies
    // outside it and have some non-zero pixel.
    for (const auto& change : std::vector<void (*)(LayerMask&)>{
             [](LayerMask& m) { m.disabled = true; }, [](LayerMask& m) { m.default_color = 255; },
             [](LayerMask& m) { m.pixels.clear(0); }}) {
        // Works on a copy, so that one change does not carry over into the next round.
        Layer other = layer;
        LayerMask m = *other.mask();
        change(m);
        other.set_mask(m);
        EXPECT_FALSE(raster_detail::fill_layer_mask_bounds(other, c, kCanvas));
    }
}

TEST(ShapeLayerRaster, EffectMatteRefreshRaisesTheFilePixels) {
    VectorShapeContent c = shape(path_of({box(4, 4, 10, 10)}), gradient_fill(0.5f));
    Layer layer = shape_layer(c);
    // Pixels "read from a file": the shape's box at alpha 60 in one row.
    PixelBuffer pixels(8, 8, PixelFormat::rgba8());
    // The buffer sits at (3, 3), so its row 2 is canvas row 5. Its other rows stay wholly
    // transparent.
    for (int x = 0; x < 8; ++x) {
        pixels.pixel(x, 2)[3] = 60;
        pixels.pixel(x, 2)[0] = 9;
    }
    layer.pixels() = pixels;
    layer.set_bounds({3, 3, 8, 8});
    refresh_vector_shape_effect_matte(layer, kCanvas, nullptr);
    const PixelBuffer& matte = layer.vector_shape()->effect_matte;
    ASSERT_EQ(matte.width(), 8);
    // Within the shape, alpha 60 is raised to 255 while the colour from the pixels stays 9, not
    // that of the gradient. A pixel with no alpha at all becomes opaque black, as at (5, 7).
    EXPECT_EQ(at(matte, layer.bounds(), 5, 5), (Rgba{9, 0, 0, 255}));
    EXPECT_EQ(at(matte, layer.bounds(), 3, 5), (Rgba{9, 0, 0, 60}));  // outside the shape
    EXPECT_EQ(at(matte, layer.bounds(), 5, 7), (Rgba{0, 0, 0, 255}));
    // Unlike the full update, the refresh changes just the matte: it neither repaints the pixels
    // nor sets the raster status that marks them as rendered here.
    EXPECT_TRUE(same_bytes(layer.pixels(), pixels));
    EXPECT_FALSE(layer.metadata().contains("velmor.vector.raster_status"));

    // A solid fill has no matte: a stored one is dropped, none stays none.
    VectorShapeContent flat = *layer.vector_shape();
    flat.fill = solid(kRed);
    layer.set_vector_shape(flat);
    refresh_vector_shape_effect_matte(layer, kCanvas, nullptr);
    EXPECT_TRUE(layer.vector_shape()->effect_matte.empty());
    // No matte is stored any more and none is needed, so another refresh must not count as a
    // change of content.
    const std::uint64_t rev = layer.content_revision();
    refresh_vector_shape_effect_matte(layer, kCanvas, nullptr);
    EXPECT_EQ(layer.content_revision(), rev);
}

}  // namespace
}  // namespace velmor
