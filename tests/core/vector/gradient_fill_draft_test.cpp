/*
 * Checks two renderers for layers filled with a gradient: a quick 8-bit draft that blends
 * positions over a grid and takes its colours from a table, and a cached raster at 16-bit or float
 * depth. Helpers build a gradient and a layer around it, and the draft tests compare pixels with
 * the table entry for the exactly computed position. The deep cache is shared between tests, so
 * those that count its entries empty it first. The last test covers the box over which a fill or
 * stroke gradient is laid.
 */
#include "core/vector/gradient_fill_draft.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

#include "core/model/layer.h"
#include "core/model/sample_access.h"
#include "core/process/worker_threads.h"
#include "core/vector/vector_content.h"
#include "vector_test_support.h"

namespace velmor {
namespace {

using namespace vector_test;

// Red turns to blue while the opacity falls from 1 to 0.5, so a wrong position shows in the red,
// blue and alpha channels.
LayerStyleGradient ramp(LayerStyleGradientType type = LayerStyleGradientType::linear, float angle = 0.0f) {
    LayerStyleGradient g;
    g.type = type;
    g.angle_degrees = angle;
    g.definition.color_stops = {{0.0f, {255, 0, 0}}, {1.0f, {0, 0, 255}}};
    g.definition.alpha_stops = {{0.0f, 1.0f}, {1.0f, 0.5f}};
    return g;
}

// Sets no path, so the content describes a plain fill layer; a test that needs a shape layer adds
// the path itself.
VectorShapeContent fill_content(bool aligned = true) {
    VectorShapeContent c;
    c.fill.kind = VectorFillKind::gradient;
    c.fill.gradient = ramp();
    c.fill.gradient.align_with_layer = aligned;
    return c;
}

Layer layer_with(VectorShapeContent c, Rect bounds = {0, 0, 8, 6}) {
    Layer layer(3, "Fill", LayerKind::pixel);
    layer.metadata()["velmor.vector.shape"] = "1";
    layer.set_vector_shape(std::move(c));
    layer.set_bounds(bounds);
    return layer;
}

// The colour table entry the draft would copy for position t.
std::array<std::uint8_t, 4> entry(const LayerStyleGradient& g, float t) {
    // The position is first rounded to one of 4096 entries, and the colour is then taken at i /
    // 4095. The expected value thus carries the same rounding as the table.
    const int i = gradient_draft_detail::draft_table_index(t);
    const float pos = static_cast<float>(i) / 4095.0f;
    const RgbColor c = gradient_color(g, pos, true, false);
    const float a = std::clamp(gradient_stop_opacity(g, pos, true) * 255.0f, 0.0f, 255.0f);
    return {c.r, c.g, c.b, static_cast<std::uint8_t>(std::lround(a))};
}

std::array<std::uint8_t, 4> pixel_of(const PixelBuffer& p, int x, int y) {
    const std::uint8_t* q = p.pixel(x, y);
    return {q[0], q[1], q[2], q[3]};
}

TEST(GradientFillDraft, SupportNeedsAPlainFillOverAMegapixel) {
    const Layer plain = layer_with(fill_content());
    // 1024 × 1024 and 2048 × 512 both make 1'048'576 pixels, which is just enough, while one row
    // fewer makes 1'047'552 and is refused. The proportions and the origin of the rectangle do not
    // matter.
    EXPECT_TRUE(gradient_fill_draft_supported(plain, {0, 0, 1024, 1024}));
    EXPECT_FALSE(gradient_fill_draft_supported(plain, {0, 0, 1024, 1023}));
    EXPECT_TRUE(gradient_fill_draft_supported(plain, {-5, 7, 2048, 512}));

    const std::vector<std::function<void(VectorShapeContent&)>> spoilers = {
        [](VectorShapeContent& c) { c.density = 254; },
        [](VectorShapeContent& c) { c.feather = 0.06; },
        [](VectorShapeContent& c) { c.path_inverted = true; },
        [](VectorShapeContent& c) { c.fill.kind = VectorFillKind::solid; },
        [](VectorShapeContent& c) { c.stroke.fill_enabled = false; },
        [](VectorShapeContent& c) { c.parts.push_back({}); },
        [](VectorShapeContent& c) { c.path = path_of({sharp_polygon({{0, 0}, {10, 0}, {10, 10}})}); },
    };
    // Each change on its own must rule out the draft. Those that leave the path empty must rule
    // out the deep raster too. The one that adds a path is skipped there, because shape layers
    // have conditions of their own, tested further down.
    for (std::size_t i = 0; i < spoilers.size(); ++i) {
        VectorShapeContent c = fill_content();
        spoilers[i](c);
        EXPECT_FALSE(gradient_fill_draft_supported(layer_with(c), {0, 0, 1024, 1024})) << i;
        if (c.path.empty()) {
            EXPECT_EQ(deep_gradient_fill_raster(layer_with(c), BitDepth::u16), nullptr) << i;
        }
    }
    VectorShapeContent disabled = fill_content();
    disabled.path = path_of({sharp_polygon({{0, 0}, {10, 0}, {10, 10}})});
    disabled.path_disabled = true;
    EXPECT_TRUE(gradient_fill_draft_supported(layer_with(disabled), {0, 0, 1024, 1024}));
    EXPECT_FALSE(gradient_fill_draft_supported(Layer(1, "Pixels", LayerKind::pixel), {0, 0, 1024, 1024}));
}

TEST(GradientFillDraft, TableIndexRoundsAndClamps) {
    struct Case {
        float t;
        int index;
    };
    // The index is t × 4095 rounded to the nearest whole number: 0.5 gives 2047.5 and goes up to
    // 2048. The last two cases lie just below and just above the middle between entries 0 and 1.
    for (const Case& c : {Case{0.0f, 0}, Case{-0.01f, 0}, Case{1.0f, 4095}, Case{1.5f, 4095}, Case{0.5f, 2048},
                          Case{1.0f / 4095.0f * 0.49f, 0}, Case{1.0f / 4095.0f * 0.51f, 1}}) {
        EXPECT_EQ(gradient_draft_detail::draft_table_index(c.t), c.index) << c.t;
    }
}

// Every draft pixel against the table entry of the exactly computed position:
// a linear gradient is linear in position, so blending grid positions moves
// an index by rounding, and a little more where positions clamp at the ends.
TEST(GradientFillDraft, DraftFollowsTheGradientAtEverySize) {
    const LayerStyleGradient g = ramp(LayerStyleGradientType::linear, 30.0f);
    const Rect box{3, -2, 57, 41};
    struct Case {
        int width, height, x0, y0, step;
    };
    for (const Case& c : {Case{1, 1, 0, 0, 1}, Case{5, 3, 2, 1, 1}, Case{4, 4, 0, 0, 0}, Case{37, 29, -4, 5, 1},
                          Case{13, 9, 1, 1, 4}, Case{10, 7, 0, 0, 3}}) {
        PixelBuffer out;
        render_gradient_fill_draft(g, box, c.x0, c.y0, c.step, c.width, c.height, out);
        ASSERT_EQ(out.width(), c.width);
        ASSERT_EQ(out.height(), c.height);
        ASSERT_EQ(out.format(), PixelFormat::rgba8());
        // A step of 0 must act like a step of 1. The sample lies s / 2 into its block with integer
        // division, so the offset is 0 at step 1, 1 at step 3 and 2 at step 4.
        const int s = std::max(c.step, 1);
        for (int y = 0; y < c.height; ++y) {
            for (int x = 0; x < c.width; ++x) {
                const float t = gradient_position(g, box, c.x0 + s * x + s / 2, c.y0 + s * y + s / 2,
                                                  GradientSpanBasis::chord);
                const std::array<std::uint8_t, 4> want = entry(g, t);
                const std::array<std::uint8_t, 4> got = pixel_of(out, x, y);
                for (int k = 0; k < 4; ++k) {
                    // Neighbouring table entries differ by about 255 / 4095 = 0.06 in red or blue,
                    // so a tolerance of 3 allows for roughly 48 entries.
                    EXPECT_NEAR(got[k], want[k], 3) << c.width << "x" << c.height << " at " << x << "," << y;
                }
            }
        }
    }
}

TEST(GradientFillDraft, StepFourSamplesTheMiddleOfEachBlock) {
    const LayerStyleGradient g = ramp(LayerStyleGradientType::radial);
    const Rect box{0, 0, 64, 64};
    PixelBuffer out;
    render_gradient_fill_draft(g, box, 10, 20, 4, 3, 3, out);
    // The first output pixel stands for columns 10 to 13 and rows 20 to 23 and is sampled at 10 +
    // 4 / 2 = 12 and 20 + 4 / 2 = 22. It has to match exactly, without the tolerance used above.
    EXPECT_EQ(pixel_of(out, 0, 0), entry(g, gradient_position(g, box, 12, 22, GradientSpanBasis::chord)));
}

TEST(GradientFillDraft, SeamCellsAreComputedExactly) {
    // The angle gradient jumps from 1 to 0 along a ray from the centre: cells
    // across it must not blend through the whole gradient.
    const LayerStyleGradient g = ramp(LayerStyleGradientType::angle);
    const Rect box{0, 0, 40, 40};
    PixelBuffer out;
    render_gradient_fill_draft(g, box, 0, 0, 1, 40, 40, out);
    int exact = 0;
    for (int y = 0; y < 40; ++y) {
        for (int x = 0; x < 40; ++x) {
            const float t = gradient_position(g, box, x, y, GradientSpanBasis::chord);
            const std::array<std::uint8_t, 4> want = entry(g, t);
            const std::array<std::uint8_t, 4> got = pixel_of(out, x, y);
            // The largest error of the four channels decides. Blending positions 1 and 0 across
            // the jump would give about 0.5, a mix of red and blue some 127 levels off and far
            // beyond the limit of 12.
            int worst = 0;
            for (int k = 0; k < 4; ++k) {
                worst = std::max(worst, std::abs(got[k] - want[k]));
            }
            exact += worst == 0;
            EXPECT_LE(worst, 12) << x << "," << y;
        }
    }
    EXPECT_GT(exact, 0);
}

TEST(GradientFillDraft, EmptySizesAndBufferReuse) {
    const LayerStyleGradient g = ramp();
    PixelBuffer out(4, 4, PixelFormat::rgba8());
    // A width of zero must empty a buffer that already held an image, not leave the old one in
    // place.
    render_gradient_fill_draft(g, {0, 0, 10, 10}, 0, 0, 1, 0, 5, out);
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(out.width(), 0);

    PixelBuffer reused(9, 6, PixelFormat::rgba8());
    const std::uint8_t* storage = reused.data().data();
    // Size and format already fit, so the same memory must be written again. The grey buffer below
    // fits in size only and has to become RGBA.
    render_gradient_fill_draft(g, {0, 0, 10, 10}, 0, 0, 1, 9, 6, reused);
    EXPECT_EQ(reused.data().data(), storage);

    PixelBuffer gray(9, 6, PixelFormat::gray8());
    render_gradient_fill_draft(g, {0, 0, 10, 10}, 0, 0, 1, 9, 6, gray);
    EXPECT_EQ(gray.format(), PixelFormat::rgba8());
}

TEST(GradientFillDraft, BandedDraftEqualsTheSingleThreadedOne) {
    const LayerStyleGradient g = ramp(LayerStyleGradientType::angle, 17.0f);
    const Rect box{-100, 50, 1500, 900};
    PixelBuffer banded;
    render_gradient_fill_draft(g, box, 0, 0, 1, 1280, 1024, banded);
    PixelBuffer single;
    {
        // The budget of one thread lasts until the end of the block. Equal bytes mean that the
        // blending must not depend on where the bands are cut.
        const ThreadFanoutBudgetScope one_thread(1);
        render_gradient_fill_draft(g, box, 0, 0, 1, 1280, 1024, single);
    }
    ASSERT_EQ(banded.byte_size(), single.byte_size());
    EXPECT_TRUE(std::equal(banded.data().begin(), banded.data().end(), single.data().begin()));
}

TEST(GradientFillDraft, DraftIntoALayerOnlyWhenSupported) {
    Layer layer = layer_with(fill_content());
    const Rect rect{0, 0, 1024, 1024};
    // Half as high as the layer rectangle, to keep the two apart: the rectangle becomes the
    // layer's bounds, while this box only places the gradient.
    const Rect box{0, 0, 1024, 512};
    ASSERT_TRUE(update_gradient_fill_draft_raster(layer, rect, box));
    EXPECT_EQ(layer.bounds(), rect);
    ASSERT_EQ(layer.pixels().width(), 1024);
    ASSERT_EQ(layer.pixels().height(), 1024);
    PixelBuffer direct;
    render_gradient_fill_draft(layer.vector_shape()->fill.gradient, box, 0, 0, 1, 1024, 1024, direct);
    EXPECT_TRUE(std::equal(direct.data().begin(), direct.data().end(), layer.pixels().data().begin()));
    EXPECT_EQ(layer.vector_shape()->fill.gradient, fill_content().fill.gradient);

    Layer small = layer_with(fill_content());
    EXPECT_FALSE(update_gradient_fill_draft_raster(small, {0, 0, 1024, 1023}, box));
    // After a refusal the layer must be as it was, with its old bounds and still without pixels.
    EXPECT_EQ(small.bounds(), (Rect{0, 0, 8, 6}));
    EXPECT_TRUE(small.pixels().empty());
}

TEST(GradientFillDraft, DeepRasterOfAFillLayer) {
    gradient_draft_detail::clear_deep_cache();
    const Rect bounds{2, 3, 16, 8};
    const Layer layer = layer_with(fill_content(), bounds);
    EXPECT_EQ(deep_gradient_fill_raster(layer, BitDepth::u8), nullptr);
    for (const BitDepth depth : {BitDepth::u16, BitDepth::f32}) {
        const std::shared_ptr<const PixelBuffer> deep = deep_gradient_fill_raster(layer, depth);
        ASSERT_NE(deep, nullptr);
        EXPECT_EQ(deep->width(), 16);
        EXPECT_EQ(deep->height(), 8);
        EXPECT_EQ(deep->format(), with_bit_depth(PixelFormat::rgba8(), depth));
        EXPECT_EQ(deep_gradient_fill_raster(layer, depth), deep);  // cached

        const LayerStyleGradient& g = layer.vector_shape()->fill.gradient;
        std::vector<float> row(16 * 4);
        // Row 5 of the raster is y = 3 + 5 = 8 on the canvas. The expected colour is computed at
        // the exact position, without the rounding to 4096 entries that the draft uses.
        load_rgba_row(*deep, 5, 0, 16, deep_domain_for(depth), row);
        for (int j = 0; j < 16; j += 5) {
            const float t = gradient_position(g, bounds, bounds.x + j, bounds.y + 5, GradientSpanBasis::chord);
            const std::array<double, 3> rgb = gradient_color_precise(g, t, true, depth == BitDepth::f32, false);
            EXPECT_NEAR(row[j * 4 + 0], rgb[0], 0.05) << j;
            EXPECT_NEAR(row[j * 4 + 2], rgb[2], 0.05) << j;
            EXPECT_NEAR(row[j * 4 + 3], gradient_stop_opacity(g, t, true) * 255.0f, 0.05) << j;
        }
    }
    // One entry for each of the two depths; the refused 8-bit request stored nothing.
    EXPECT_EQ(gradient_draft_detail::deep_cache_stats().entries, 2u);
}

TEST(GradientFillDraft, DeepRasterOfAShapeLayer) {
    gradient_draft_detail::clear_deep_cache();
    VectorShapeContent c = fill_content(true);
    // The rectangle runs from (2,3) to (18,11), exactly the bounds 2, 3, 16, 8 of the first layer
    // below, so its coverage has no gap inside them.
    c.path = path_of({sharp_polygon({{2, 3}, {18, 3}, {18, 11}, {2, 11}})});
    EXPECT_NE(deep_gradient_fill_raster(layer_with(c, {2, 3, 16, 8}), BitDepth::u16), nullptr);
    // Coverage that does not span the bounds, a gradient laid over the canvas, a drawn stroke.
    EXPECT_EQ(deep_gradient_fill_raster(layer_with(c, {0, 0, 20, 20}), BitDepth::u16), nullptr);
    VectorShapeContent canvas_laid = c;
    canvas_laid.fill.gradient.align_with_layer = false;
    EXPECT_EQ(deep_gradient_fill_raster(layer_with(canvas_laid, {2, 3, 16, 8}), BitDepth::u16), nullptr);
    VectorShapeContent stroked = c;
    stroked.stroke.enabled = true;
    stroked.stroke.width = 2.0;
    EXPECT_EQ(deep_gradient_fill_raster(layer_with(stroked, {2, 3, 16, 8}), BitDepth::u16), nullptr);
}

TEST(GradientFillDraft, DeepCacheEmptiesAtSixtyFourEntries) {
    gradient_draft_detail::clear_deep_cache();
    std::vector<std::shared_ptr<const PixelBuffer>> held;
    for (int i = 0; i < 64; ++i) {
        // A different left edge makes each layer a new entry. The 65th request below finds the
        // cache full, empties it and stores only its own raster, which leaves a count of 1.
        held.push_back(deep_gradient_fill_raster(layer_with(fill_content(), {i, 0, 4, 4}), BitDepth::u16));
        ASSERT_NE(held.back(), nullptr);
    }
    EXPECT_EQ(gradient_draft_detail::deep_cache_stats().entries, 64u);
    ASSERT_NE(deep_gradient_fill_raster(layer_with(fill_content(), {64, 0, 4, 4}), BitDepth::u16), nullptr);
    EXPECT_EQ(gradient_draft_detail::deep_cache_stats().entries, 1u);
    EXPECT_EQ(held[0]->width(), 4);  // handed-out rasters outlive the cache
}

TEST(GradientFillDraft, DeepCacheIsBoundedInBytesOldestFirst) {
    gradient_draft_detail::clear_deep_cache();
    // 100 pixels of 4 channels at 2 bytes make 800 bytes, so the limit set below is 2400.
    const std::size_t one = 10 * 10 * 4 * 2;  // a 10 × 10 raster at 16 bits
    const std::size_t old_limit = gradient_draft_detail::set_deep_cache_byte_limit(3 * one);
    std::vector<Layer> layers;
    for (int i = 0; i < 4; ++i) {
        layers.push_back(layer_with(fill_content(), {i, 0, 10, 10}));
    }
    std::vector<std::shared_ptr<const PixelBuffer>> first;
    for (const Layer& layer : layers) {
        // The fourth raster would bring the total to 3200 bytes, so the first one is dropped.
        // Holding on to every pointer keeps the dropped raster's memory in use, so a newly
        // rendered one cannot turn up at the same address and pass for a cache hit.
        first.push_back(deep_gradient_fill_raster(layer, BitDepth::u16));
    }
    gradient_draft_detail::DeepCacheStats stats = gradient_draft_detail::deep_cache_stats();
    EXPECT_EQ(stats.entries, 3u);
    EXPECT_EQ(stats.bytes, 3 * one);
    // Layer 0 is asked for last, because rendering it again stores it and pushes out another
    // entry.
    EXPECT_EQ(deep_gradient_fill_raster(layers[3], BitDepth::u16), first[3]);
    EXPECT_EQ(deep_gradient_fill_raster(layers[1], BitDepth::u16), first[1]);
    EXPECT_NE(deep_gradient_fill_raster(layers[0], BitDepth::u16), first[0]);  // the oldest left

    // A raster larger than the whole limit is rendered but not kept.
    const std::shared_ptr<const PixelBuffer> big =
        deep_gradient_fill_raster(layer_with(fill_content(), {0, 0, 40, 40}), BitDepth::u16);
    ASSERT_NE(big, nullptr);
    // The large raster takes 40 × 40 × 8 = 12800 bytes, more than five times the limit.
    EXPECT_LE(gradient_draft_detail::deep_cache_stats().bytes, 3 * one);
    gradient_draft_detail::set_deep_cache_byte_limit(old_limit);
}

TEST(GradientFillDraft, AlignmentBoxes) {
    const Rect canvas{0, 0, 40, 30};
    VectorShapeContent c = fill_content(true);
    c.path = path_of({sharp_polygon({{5, 6}, {25, 6}, {25, 16}, {5, 16}})});
    // The path runs from (5,6) to (25,16), hence 20 × 10. The box falls back to the canvas when
    // the gradient is not aligned with the layer, when the path is inverted or when there is no
    // path.
    EXPECT_EQ(gradient_fill_alignment_bounds(layer_with(c), canvas), (Rect{5, 6, 20, 10}));
    VectorShapeContent not_aligned = c;
    not_aligned.fill.gradient.align_with_layer = false;
    EXPECT_EQ(gradient_fill_alignment_bounds(layer_with(not_aligned), canvas), canvas);
    VectorShapeContent inverted = c;
    inverted.path_inverted = true;
    EXPECT_EQ(gradient_fill_alignment_bounds(layer_with(inverted), canvas), canvas);
    EXPECT_EQ(gradient_fill_alignment_bounds(layer_with(fill_content(true)), canvas), canvas);

    VectorShapeContent stroked = c;
    stroked.stroke.enabled = true;
    stroked.stroke.width = 4.0;
    stroked.stroke.paint = c.fill;
    // A stroke of width 4 reaches 2 beyond the path on each side: the origin moves from (5,6) to
    // (3,4) and the size grows from 20 × 10 to 24 × 14. The alignment flag of the stroke's own
    // paint decides: clearing it below gives the canvas although the fill is still aligned.
    EXPECT_EQ(gradient_stroke_alignment_bounds(layer_with(stroked), canvas), (Rect{3, 4, 24, 14}));
    stroked.stroke.paint.gradient.align_with_layer = false;
    EXPECT_EQ(gradient_stroke_alignment_bounds(layer_with(stroked), canvas), canvas);
    EXPECT_EQ(gradient_stroke_alignment_bounds(layer_with(c), canvas), canvas);
}

}  // namespace
}  // namespace velmor
