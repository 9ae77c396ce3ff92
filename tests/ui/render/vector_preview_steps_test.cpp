// The steps of a vector preview render one by one: the budget, the two
// resamplers, view patterns, the move into view space with its margins and
// culling, the scene snapshot and the tile rasterisation.

#include <gtest/gtest.h>

#include <QImage>

#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/model/layer_effects_reference.h"
#include "core/model/layer_style.h"
#include "core/vector/shape_layer_raster.h"
#include "core/vector/vector_content.h"
#include "ui/render/vector_preview_render.h"
#include "ui/render/vector_preview_render_p.h"

namespace velmor::ui {
namespace {

using namespace vector_preview;

// The defaults describe a 512 × 512 view without offset that uses the nearest resampler, so a test
// names just the values it depends on. A document point maps to the view as point · scale +
// offset: at scale 2 with offset 1, document x 2 lands on view x 5.
VectorPreviewView view_of(double scale, QPointF offset = {}, bool smooth = false, QSize size = QSize(512, 512)) {
    VectorPreviewView view;
    view.size = size;
    view.scale = scale;
    view.offset = offset;
    view.smooth = smooth;
    return view;
}

// Returns the fallback that fn throws, or None when fn returns normally. An exception of another
// type is not caught here, so it fails the test instead of passing for None.
template <class Fn>
VectorPreviewFallback thrown(Fn&& fn) {
    try {
        fn();
    } catch (const VectorPreviewFallback fallback) {
        return fallback;
    }
    return VectorPreviewFallback::None;
}

// Takes the pixels row by row, left to right. The offset i · 4 + c relies on rows without padding,
// and the list must not hold more than width · height entries, or the writes run past the buffer.
PixelBuffer rgba(int width, int height, const std::vector<std::array<std::uint8_t, 4>>& pixels) {
    PixelBuffer buffer(width, height, PixelFormat::rgba8());
    auto& bytes = buffer.mutable_bytes();
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        for (std::size_t c = 0; c < 4; ++c) {
            bytes[i * 4 + c] = pixels[i][c];
        }
    }
    return buffer;
}

// Works for buffers with four bytes per pixel: at width 4, pixel (1, 2) starts at byte (2 · 4 + 1)
// · 4 = 36. The pointer refers into the buffer and must not be used after the buffer is gone.
// Gray8 results are indexed directly instead.
const std::uint8_t* pixel(const PixelBuffer& buffer, int x, int y) {
    return buffer.const_bytes().data() + (static_cast<std::size_t>(y) * buffer.width() + x) * 4;
}

// ---- Budget

TEST(RasterBudget, ChargesAndFailsAtTheLimit) {
    constexpr std::uint64_t limit = kVectorPreviewMemoryBudget;
    RasterBudget budget;
    budget.raise_reserve(1000);
    EXPECT_EQ(budget.reserve, 1000u);
    // A smaller request must not lower the reserve. It holds the largest one so far, so 10 after
    // 1000 changes nothing.
    budget.raise_reserve(10);
    EXPECT_EQ(budget.reserve, 1000u);
    EXPECT_EQ(budget.peak, 1000u);
    // A check lifts the peak to the highest need seen but reserves nothing, which is why the
    // reserve is still 1000 afterwards.
    budget.check_fits(5000);
    EXPECT_EQ(budget.peak, 5000u);
    EXPECT_EQ(budget.reserve, 1000u);
    // 10 · 10 pixels of 4 bytes charge 400. The peak stays at 5000, because 400 used plus the
    // reserve of 1000 is far below it.
    const PixelBuffer buffer(10, 10, PixelFormat::rgba8());
    budget.keep(buffer);
    EXPECT_EQ(budget.used, 400u);
    EXPECT_EQ(budget.peak, 5000u);
    // With 400 bytes used, a need of limit - 399 adds up to limit + 1, so a single byte too many
    // is refused.
    EXPECT_EQ(thrown([&] { budget.check_fits(limit - 399); }), VectorPreviewFallback::MemoryLimit);
    EXPECT_EQ(thrown([&] { budget.raise_reserve(limit - 399); }), VectorPreviewFallback::MemoryLimit);

    // Once used plus the tile's reserve passes the limit, every keep fails.
    RasterBudget tight;
    // The 400-byte buffer on top of this reserve exceeds the limit by 100, although nothing has
    // been kept in this budget yet.
    tight.reserve = limit - 300;
    EXPECT_EQ(thrown([&] { tight.keep(buffer); }), VectorPreviewFallback::MemoryLimit);
    RasterBudget full;
    // Here the kept bytes alone go over: limit - 100 + 400 is 300 too many, with no reserve set.
    full.used = limit - 100;
    EXPECT_EQ(thrown([&] { full.keep(buffer); }), VectorPreviewFallback::MemoryLimit);
}

// ---- Resamplers

TEST(SamplePixels, NearestMapsTwoViewPixelsToEachDocumentPixelAtScaleTwo) {
    const PixelBuffer source = rgba(2, 1, {{10, 0, 0, 255}, {20, 0, 0, 255}});
    RasterBudget budget;
    // The first rectangle is the source's place in the document, the second the wanted part of the
    // view. The last two arguments select mask handling and give the fill value. At scale 2, view
    // columns 0 and 1 show document column 0, and columns 2 and 3 show column 1.
    const PixelBuffer out = sample_pixels(source, {0, 0, 2, 1}, {0, 0, 4, 2}, view_of(2.0), budget, false, 0);
    const std::vector<int> reds{pixel(out, 0, 0)[0], pixel(out, 1, 0)[0], pixel(out, 2, 0)[0], pixel(out, 3, 0)[0]};
    EXPECT_EQ(reds, (std::vector<int>{10, 10, 20, 20}));
    // Just the result is charged, here 4 · 2 · 4 = 32 bytes; the source is not counted again by
    // the resampler.
    EXPECT_EQ(budget.used, out.byte_size());
}

// A mask needs a value at every pixel, so rows the source does not reach take the fill, here 77. A
// colour result marks the same rows by alpha 0 and leaves the layers below visible.
TEST(SamplePixels, UncoveredRowsGetTheFillOrStayTransparent) {
    PixelBuffer mask(2, 2, PixelFormat::gray8());
    std::fill(mask.mutable_bytes().begin(), mask.mutable_bytes().end(), std::uint8_t{200});
    RasterBudget budget;
    // The source starts at document row 2: view rows 0..3 at scale 2 lie above it.
    const PixelBuffer masked = sample_pixels(mask, {0, 2, 2, 2}, {0, 0, 4, 8}, view_of(2.0), budget, true, 77);
    EXPECT_EQ(masked.const_bytes()[0], 77);
    // The mask result has one byte per pixel and is 4 wide, so byte 16 starts view row 4. That row
    // shows document row 2, the first one the source covers.
    EXPECT_EQ(masked.const_bytes()[static_cast<std::size_t>(4 * 4)], 200);
    const PixelBuffer colour = rgba(2, 2, {{1, 2, 3, 255}, {1, 2, 3, 255}, {1, 2, 3, 255}, {1, 2, 3, 255}});
    const PixelBuffer out = sample_pixels(colour, {0, 2, 2, 2}, {0, 0, 4, 8}, view_of(2.0), budget, false, 0);
    EXPECT_EQ(pixel(out, 0, 0)[3], 0);
    EXPECT_EQ(pixel(out, 0, 4)[3], 255);
}

// Neither resampler takes colour from sources in these two formats. The sources are filled with
// 255, so a sample that was read after all would show up as a byte other than 0.
TEST(SamplePixels, DeepAndGraySourcesAreTransparentForColour) {
    RasterBudget budget;
    for (const PixelFormat format : {PixelFormat::rgb16(), PixelFormat::gray8()}) {
        PixelBuffer source(2, 2, format);
        std::fill(source.mutable_bytes().begin(), source.mutable_bytes().end(), std::uint8_t{255});
        const PixelBuffer nearest = sample_pixels(source, {0, 0, 2, 2}, {0, 0, 4, 4}, view_of(2.0), budget, false, 0);
        const PixelBuffer smooth =
            sample_pixels_smooth(source, {0, 0, 2, 2}, {0, 0, 4, 4}, view_of(2.0), QSize(2, 2), budget, false, 0);
        for (const std::uint8_t byte : nearest.const_bytes()) {
            ASSERT_EQ(byte, 0);
        }
        for (const std::uint8_t byte : smooth.const_bytes()) {
            ASSERT_EQ(byte, 0);
        }
    }
}

// For each output pixel the axis holds the lower of two neighbouring source positions and the
// share of the upper one in 256ths. The position comes from the pixel centre: (start + i + 0.5 -
// offset) / scale - 0.5.
TEST(SmoothAxis, ClampsNearTheCanvasAndGivesUpFarOutside) {
    struct Case {
        int start, count;
        double offset, scale;
        // The canvas size along the axis. The last case below has 0, where no column exists to
        // clamp to; the axis must still answer with index 0 and weight 0.
        int extent;
        std::vector<int> index;
        std::vector<int> weight;
    };
    // In the scale 2 case, output column 1 lies at 1.5 / 2 - 0.5 = 0.25, which gives index 0 and
    // weight 64; column 2 lies at 0.75 and gets 192. Columns 0 and 3 lie at -0.25 and 1.25,
    // outside the two source centres, and are clamped to columns 0 and 1 with weight 0.
    const std::vector<Case> cases{
        // Pixel centres at scale 1 land on source centres: weight 0.
        {0, 3, 0.0, 1.0, 3, {0, 1, 2}, {0, 0, 0}},
        // At scale 2, centres fall a quarter pixel either side of source centres.
        {0, 4, 0.0, 2.0, 2, {0, 0, 0, 1}, {0, 64, 192, 0}},
        // Left of the canvas within one output pixel: clamped to column 0.
        {-1, 1, 0.0, 1.0, 3, {0}, {0}},
        // Further out: the nearest index, weight 0.
        {-5, 1, 0.0, 1.0, 3, {-5}, {0}},
        {0, 1, 0.0, 1.0, 0, {0}, {0}},
    };
    for (const Case& c : cases) {
        const SmoothAxis axis = smooth_axis(c.start, c.count, c.offset, c.scale, c.extent);
        EXPECT_EQ(axis.index, c.index) << c.start << " " << c.scale;
        EXPECT_EQ(std::vector<int>(axis.weight.begin(), axis.weight.end()), c.weight) << c.start << " " << c.scale;
    }
}

// Without offset at scale 1 the weights are 0, so no neighbour is mixed in. That is why the bytes
// have to match exactly and not just within a rounding step.
TEST(SamplePixelsSmooth, ExactCentresReproduceTheSource) {
    const PixelBuffer source = rgba(3, 1, {{10, 20, 30, 255}, {40, 50, 60, 255}, {70, 80, 90, 255}});
    RasterBudget budget;
    const PixelBuffer out =
        sample_pixels_smooth(source, {0, 0, 3, 1}, {0, 0, 3, 1}, view_of(1.0), QSize(3, 1), budget, false, 0);
    EXPECT_EQ(out.const_bytes(), source.const_bytes());
}

// Colour is weighted by alpha, so the transparent black pixel adds nothing and red stays 200; a
// plain mean would give 100. Alpha itself is the mean of both pixels, 255 / 2 = 127.5, hence the
// tolerance of 1.
TEST(SamplePixelsSmooth, TransparentCornersDoNotDarkenTheEdge) {
    const PixelBuffer source = rgba(2, 1, {{200, 100, 50, 255}, {0, 0, 0, 0}});
    RasterBudget budget;
    // Offset half a pixel: each output centre lies halfway between the two sources.
    const PixelBuffer out = sample_pixels_smooth(source, {0, 0, 2, 1}, {0, 0, 1, 1}, view_of(1.0, QPointF(-0.5, 0.0)),
                                                 QSize(2, 1), budget, false, 0);
    const std::uint8_t* p = pixel(out, 0, 0);
    EXPECT_EQ(p[0], 200);
    EXPECT_EQ(p[1], 100);
    EXPECT_EQ(p[2], 50);
    EXPECT_NEAR(p[3], 128, 1);
}

// In contrast to colour, a missing mask corner keeps its full weight and contributes the fill
// value: (0 + 255) / 2 = 127.5. Leaving it out would give 255 and a hard mask edge.
TEST(SamplePixelsSmooth, MasksCountMissingCornersAsTheFill) {
    PixelBuffer mask(1, 1, PixelFormat::gray8());
    mask.mutable_bytes()[0] = 255;
    RasterBudget budget;
    // The source pixel sits at document (1, 0) of a 2-pixel canvas; halfway
    // between it and the missing pixel 0 the fill 0 counts for half.
    const PixelBuffer out = sample_pixels_smooth(mask, {1, 0, 1, 1}, {0, 0, 1, 1}, view_of(1.0, QPointF(-0.5, 0.0)),
                                                 QSize(2, 1), budget, true, 0);
    EXPECT_NEAR(out.const_bytes()[0], 128, 1);
    // An empty source is valid input for a mask. No pixel is covered, so each of the 2 · 2 result
    // bytes holds the fill of 99.
    const PixelBuffer none = sample_pixels_smooth(PixelBuffer(), {0, 0, 0, 0}, {0, 0, 2, 2}, view_of(1.0), QSize(2, 2),
                                                  budget, true, 99);
    EXPECT_EQ(none.const_bytes(), (std::vector<std::uint8_t>{99, 99, 99, 99}));
}

// ---- View patterns

PatternStore store_with(const std::string& id, PixelFormat format) {
    PatternStore store;
    PatternResource resource;
    resource.id = id;
    // The tile's samples are not set. The tests that use this store look at ids and placement, and
    // there the format decides whether a pattern gets a view tile: rgba8 and rgb8 do, rgb16 and
    // gray8 do not.
    resource.pixels = PixelBuffer(4, 4, format);
    store.patterns.push_back(resource);
    return store;
}

// A usable pattern is recorded in the list with its source id and original placement, and the
// paint is pointed at a tile that will be made for this view. The tile itself is built later by
// add_view_pattern.
TEST(TransformPaint, UsablePatternsBecomeViewPatterns) {
    const PatternStore store = store_with("dots", PixelFormat::rgba8());
    VectorFill paint;
    paint.kind = VectorFillKind::pattern;
    paint.pattern_id = "dots";
    paint.pattern_scale = 0.5;
    paint.pattern_angle = 30.0;
    paint.pattern_offset_x = 3.0;
    std::vector<VectorPreviewPattern> patterns;
    transform_paint(paint, view_of(2.0), &patterns, 42, "stroke", store);
    ASSERT_EQ(patterns.size(), 1u);
    // The id joins the layer id and the role of the paint. The fill and the stroke of one layer
    // therefore get separate tiles even when they share a source pattern.
    EXPECT_EQ(patterns[0].view_id, "velmor-view-pattern:42:stroke");
    EXPECT_EQ(patterns[0].source_id, "dots");
    EXPECT_FLOAT_EQ(patterns[0].scale, 0.5f);
    EXPECT_FLOAT_EQ(patterns[0].angle_degrees, 30.0f);
    EXPECT_TRUE(patterns[0].from_vector_paint);
    EXPECT_EQ(paint.pattern_id, "velmor-view-pattern:42:stroke");
    // Scale and angle are now held by the recorded pattern, so the paint goes back to neutral
    // values. Left in place, they would be applied a second time to a tile that already contains
    // them.
    EXPECT_EQ(paint.pattern_scale, 1.0);
    EXPECT_EQ(paint.pattern_angle, 0.0);
    EXPECT_FALSE(paint.pattern_linked);
    EXPECT_EQ(paint.pattern_offset_x, 0.0);
}

// Patterns in these formats get no view tile. The paint keeps its source id and takes on the
// view's scale itself, so its scale grows from the default 1 to 2.
TEST(TransformPaint, OtherPatternsOnlyMoveTheirPlacement) {
    for (const PixelFormat format : {PixelFormat::rgb16(), PixelFormat::gray8()}) {
        const PatternStore store = store_with("dots", format);
        VectorFill paint;
        paint.kind = VectorFillKind::pattern;
        paint.pattern_id = "dots";
        paint.pattern_linked = false;
        paint.pattern_offset_x = 3.0;
        paint.pattern_offset_y = 4.0;
        std::vector<VectorPreviewPattern> patterns;
        transform_paint(paint, view_of(2.0, QPointF(10.0, 20.0)), &patterns, 42, "fill", store);
        EXPECT_TRUE(patterns.empty());
        EXPECT_EQ(paint.pattern_id, "dots");
        EXPECT_DOUBLE_EQ(paint.pattern_scale, 2.0);
        // The unlinked offset is scaled, moved by the view offset and shifted by half a pixel: 3 ·
        // 2 + 10 + 0.5 = 16.5, and for y 4 · 2 + 20 + 0.5 = 28.5.
        EXPECT_DOUBLE_EQ(paint.pattern_offset_x, 16.5);
        EXPECT_DOUBLE_EQ(paint.pattern_offset_y, 28.5);
    }
    // Linked: no view offset; without a list nothing is recorded.
    const PatternStore store = store_with("dots", PixelFormat::rgba8());
    VectorFill linked;
    linked.kind = VectorFillKind::pattern;
    linked.pattern_id = "dots";
    linked.pattern_linked = true;
    linked.pattern_offset_x = 3.0;
    // Without a list even a usable rgba8 pattern takes the placement route. The view offset of 10
    // and 20 is left out because the pattern is linked: x becomes 3 · 2 + 0.5 and y 0 · 2 + 0.5.
    transform_paint(linked, view_of(2.0, QPointF(10.0, 20.0)), nullptr, 42, "fill", store);
    EXPECT_DOUBLE_EQ(linked.pattern_offset_x, 6.5);
    EXPECT_DOUBLE_EQ(linked.pattern_offset_y, 0.5);
    VectorFill far = linked;
    // At scale 2 this offset becomes about 1200000, which is outside the coordinate range, so the
    // call throws instead of going on with the value.
    far.pattern_offset_x = 600000.0;
    EXPECT_EQ(thrown([&] { transform_paint(far, view_of(2.0), nullptr, 1, "fill", store); }),
              VectorPreviewFallback::CoordinateRange);
}

TEST(AddViewPattern, AlignsTheTileToTheViewOrigin) {
    // A 4 × 1 tile of distinct reds, unscaled, at view scale 1: view column X
    // shows tile column X mod 4.
    PatternStore store;
    PatternResource resource;
    resource.id = "ramp";
    resource.pixels = rgba(4, 1, {{0, 0, 0, 255}, {1, 0, 0, 255}, {2, 0, 0, 255}, {3, 0, 0, 255}});
    store.patterns.push_back(resource);
    VectorPreviewPattern pattern;
    pattern.view_id = "velmor-view-pattern:7:fill";
    pattern.source_id = "ramp";
    RasterBudget budget;
    // The negative start that is no multiple of 256 makes the tile wrap. View column -300 goes to
    // tile column 212, columns 212 to 255 hold view columns -300 to -257, and column 0 continues
    // with -256.
    const Rect target{-300, 0, 256, 2};
    add_view_pattern(pattern, {}, target, view_of(1.0), QSize(1000, 1000), store, budget);
    ASSERT_EQ(store.patterns.size(), 2u);
    // This reference points into the store's vector. It must not be used after a call that appends
    // a pattern, since the vector may then move its elements.
    const PixelBuffer& tile = store.patterns[1].pixels;
    ASSERT_EQ(tile.width(), 256);
    // sx = -300 mod 256 = 212: column 0 holds view column -256, whose tile column is 0.
    EXPECT_EQ(pixel(tile, 0, 0)[0], 0);
    for (int x = 0; x < 256; ++x) {
        // The remainder is taken twice because % keeps the sign of its left side in C++: for x =
        // 0, -212 % 256 is -212, and adding 256 gives 44, so the view column is -300 + 44 = -256.
        const int view_x = -300 + ((x - 212) % 256 + 256) % 256;
        ASSERT_EQ(pixel(tile, x, 0)[0], ((view_x % 4) + 4) % 4) << x;
    }
    // Missing sources and empty targets add nothing.
    pattern.source_id = "missing";
    add_view_pattern(pattern, {}, target, view_of(1.0), QSize(1000, 1000), store, budget);
    pattern.source_id = "ramp";
    add_view_pattern(pattern, {}, Rect{0, 0, 0, 4}, view_of(1.0), QSize(1000, 1000), store, budget);
    EXPECT_EQ(store.patterns.size(), 2u);
}

// ---- View-space transform

VectorPreviewNode pixel_node(std::uint64_t id, Rect bounds) {
    VectorPreviewNode node;
    node.layer = Layer(id, std::string(), LayerKind::pixel);
    node.layer.pixels() = PixelBuffer(bounds.width, bounds.height, PixelFormat::rgba8());
    node.layer.set_bounds(bounds);
    // The node's own rectangle and both paint rectangles start out equal to the layer's bounds, in
    // document coordinates. transform_nodes then converts them to the view.
    node.bounds = bounds;
    node.fill_paint_bounds = bounds;
    node.stroke_paint_bounds = bounds;
    return node;
}

// Supplies a throwaway context, budget and empty pattern store for tests that care about the
// changed nodes and the returned margin. The nodes are changed in place, so a second call on the
// same vector would scale them twice.
int transform(std::vector<VectorPreviewNode>& nodes, const VectorPreviewView& view, int incoming = 0) {
    render_detail::RasterViewContext context;
    RasterBudget budget;
    const PatternStore patterns;
    return transform_nodes(nodes, view, Rect{0, 0, 100, 100}, context, budget, patterns, incoming);
}

TEST(TransformNodes, ScalesEffectsAndReturnsTheirMargin) {
    std::vector<VectorPreviewNode> nodes{pixel_node(1, {0, 0, 10, 10})};
    LayerDropShadow shadow;
    shadow.enabled = true;
    shadow.distance = 10.0f;
    shadow.size = 5.0f;
    nodes[0].layer.layer_style().drop_shadows.push_back(shadow);
    // The margin is in view pixels and rests on the scaled effect: distance 20 and size 10 agree
    // with 20 + 2 · 10 + 4 = 44.
    EXPECT_EQ(transform(nodes, view_of(2.0)), 44);
    EXPECT_FLOAT_EQ(nodes[0].layer.layer_style().drop_shadows[0].distance, 20.0f);
    EXPECT_FLOAT_EQ(nodes[0].layer.layer_style().drop_shadows[0].size, 10.0f);
}

TEST(TransformNodes, VectorMaskFeatherAddsToTheMargin) {
    std::vector<VectorPreviewNode> nodes{pixel_node(1, {0, 0, 10, 10})};
    LayerVectorMask mask;
    // Each anchor repeats its point for both handles, which makes the three edges straight.
    mask.path.subpaths.push_back(PathSubpath{{PathAnchor{1, 1, 1, 1, 1, 1}, PathAnchor{5, 1, 5, 1, 5, 1},
                                              PathAnchor{5, 5, 5, 5, 5, 5}}});
    mask.feather = 1.5;
    nodes[0].layer.set_vector_mask(mask);
    // The layer has no style, so this margin comes from the vector mask. Its feather is a length
    // and doubles from 1.5 to 3, just as the path's x of 5 becomes 10.
    EXPECT_EQ(transform(nodes, view_of(2.0)), 20);
    EXPECT_DOUBLE_EQ(nodes[0].layer.vector_mask()->feather, 3.0);
    EXPECT_DOUBLE_EQ(nodes[0].layer.vector_mask()->path.subpaths[0].anchors[1].x, 10.0);
}

TEST(TransformNodes, ChildrenReceiveTheGroupsMargin) {
    VectorPreviewNode group;
    group.layer = Layer(5, std::string(), LayerKind::group);
    group.bounds = {0, 0, 20, 20};
    LayerOuterGlow glow;
    glow.enabled = true;
    glow.size = 3.0f;
    group.layer.layer_style().outer_glows.push_back(glow);  // 2 · 3 + 4 = 10
    VectorPreviewNode child = pixel_node(6, {0, 0, 10, 10});
    LayerStroke stroke;
    stroke.enabled = true;
    stroke.size = 1.0f;
    child.layer.layer_style().strokes.push_back(stroke);  // 2 · 1 + 4 = 6
    // The child is copied here, so its stroke has to be set before this line. The group is copied
    // in the same way on the next one.
    group.children.push_back(child);
    std::vector<VectorPreviewNode> nodes{group};
    // Margins add up along the way down: the child needs its own 6 and the 10 of the group's glow,
    // whose result depends on pixels just outside the view.
    EXPECT_EQ(transform(nodes, view_of(1.0)), 16);
}

TEST(TransformNodes, CullsNodesOutsideTheViewByTheirMargin) {
    struct Case {
        float stroke_size;
        bool hidden;
    };
    // The node's view rectangle ends 100 pixels left of the view.
    for (const Case c : {Case{0.0f, true}, Case{47.0f, true}, Case{47.5f, false}}) {
        std::vector<VectorPreviewNode> nodes{pixel_node(1, {0, 0, 10, 10})};
        if (c.stroke_size > 0.0f) {
            LayerStroke stroke;
            stroke.enabled = true;
            stroke.size = c.stroke_size;  // margin ⌈2 · size + 4⌉
            nodes[0].layer.layer_style().strokes.push_back(stroke);
        }
        (void)transform(nodes, view_of(1.0, QPointF(-110.0, 0.0)));
        // A culled node stays in the list and merely has its layer switched to invisible, so the
        // positions of its siblings do not change.
        EXPECT_EQ(!nodes[0].layer.visible(), c.hidden) << c.stroke_size;
    }
    // Groups and adjustment layers are never culled.
    VectorPreviewNode adjustment;
    adjustment.layer = Layer(2, std::string(), LayerKind::adjustment);
    adjustment.bounds = {0, 0, 10, 10};
    std::vector<VectorPreviewNode> nodes{adjustment};
    (void)transform(nodes, view_of(1.0, QPointF(-500.0, 0.0)));
    EXPECT_TRUE(nodes[0].layer.visible());
}

TEST(TransformNodes, PatternOverlaysBecomeViewPatternsAboveScaleOne) {
    PatternStore patterns = store_with("tile", PixelFormat::rgb8());
    std::vector<VectorPreviewNode> nodes{pixel_node(9, {0, 0, 10, 10})};
    LayerPatternOverlay overlay;
    overlay.enabled = true;
    overlay.pattern_id = "tile";
    overlay.scale = 0.5f;
    overlay.angle_degrees = 15.0f;
    // Two equal overlays check that the position in the list enters the id, so that the second one
    // does not share the tile of the first.
    nodes[0].layer.layer_style().pattern_overlays = {overlay, overlay};
    render_detail::RasterViewContext context;
    RasterBudget budget;
    // The copy has to be taken before the first call, which overwrites ids, scales and angles in
    // place.
    std::vector<VectorPreviewNode> at_one = nodes;
    (void)transform_nodes(nodes, view_of(2.0), Rect{0, 0, 100, 100}, context, budget, patterns, 0);
    ASSERT_EQ(nodes[0].patterns.size(), 2u);
    EXPECT_EQ(nodes[0].patterns[1].view_id, "velmor-view-pattern:9:overlay1");
    EXPECT_FLOAT_EQ(nodes[0].layer.layer_style().pattern_overlays[1].scale, 1.0f);
    EXPECT_FLOAT_EQ(nodes[0].layer.layer_style().pattern_overlays[1].angle_degrees, 0.0f);
    // The context is keyed by layer id, and both runs use layer 9. A second context keeps their
    // entries apart.
    render_detail::RasterViewContext other;
    (void)transform_nodes(at_one, view_of(1.0), Rect{0, 0, 100, 100}, other, budget, patterns, 0);
    EXPECT_TRUE(at_one[0].patterns.empty());
    EXPECT_EQ(at_one[0].layer.layer_style().pattern_overlays[0].pattern_id, "tile");
}

TEST(TransformNodes, RecordsAppearancesAndMovesReferencePoints) {
    std::vector<VectorPreviewNode> nodes{pixel_node(3, {2, 3, 10, 10})};
    set_layer_effects_reference_point(nodes[0].layer, 4.0, 5.0);
    render_detail::RasterViewContext context;
    RasterBudget budget;
    const PatternStore patterns;
    (void)transform_nodes(nodes, view_of(2.0, QPointF(1.0, 0.0)), Rect{0, 0, 100, 100}, context, budget, patterns,
                          0);
    ASSERT_EQ(context.count(3), 1u);
    // The rectangle is scaled, then moved: x 2 · 2 + 1 = 5, y 3 · 2 = 6, and both sides 10 · 2 =
    // 20.
    EXPECT_EQ(context.at(3).paint, (Rect{5, 6, 20, 20}));
    // The node keeps the reference point in document coordinates, while the layer receives the
    // view position: 4 · 2 + 1 = 9 and 5 · 2 = 10.
    EXPECT_EQ(nodes[0].effects_reference_point, QPointF(4.0, 5.0));
    EXPECT_EQ(layer_effects_reference_point(nodes[0].layer), (std::array<double, 2>{9.0, 10.0}));
}

TEST(TransformNodes, ArtboardsMoveAndKeepAtLeastOnePixel) {
    VectorPreviewNode group;
    group.layer = Layer(5, std::string(), LayerKind::group);
    group.bounds = {0, 0, 10, 10};
    LayerArtboard artboard;
    // At scale 0.25 this side of 1 shrinks to a quarter pixel. The transform must not let it round
    // to an empty artboard.
    artboard.bounds = {10, 10, 1, 1};
    group.layer.set_artboard(artboard);
    std::vector<VectorPreviewNode> nodes{group};
    (void)transform(nodes, view_of(0.25));
    EXPECT_EQ(nodes[0].layer.artboard()->bounds.width, 1);
}

// The pad counts as part of the coordinate: 999999 + 1 reaches 1000000 and is still accepted,
// 999999 + 2 is refused. A negative pad is refused even though it would bring the point back into
// range.
TEST(CheckPath, RefusesPointsBeyondTheRangeWithTheirPad) {
    VectorPath path;
    path.subpaths.push_back(PathSubpath{{PathAnchor{999999, 0, 999999, 0, 999999, 0}}});
    EXPECT_EQ(thrown([&] { check_path(path, 2.0); }), VectorPreviewFallback::CoordinateRange);
    EXPECT_EQ(thrown([&] { check_path(path, 1.0); }), VectorPreviewFallback::None);
    EXPECT_EQ(thrown([&] { check_path(path, -1.0); }), VectorPreviewFallback::CoordinateRange);
    // Handles are checked as well as the anchor itself, and an infinite value fails even with a
    // pad of 0.
    path.subpaths[0].anchors[0].in_y = std::numeric_limits<double>::infinity();
    EXPECT_EQ(thrown([&] { check_path(path, 0.0); }), VectorPreviewFallback::CoordinateRange);
}

TEST(NativeGradientBounds, MeasurementsPastTheirCapFail) {
    VectorShapeContent content;
    content.path.subpaths.push_back(PathSubpath{{PathAnchor{0, 0, 0, 0, 0, 0}, PathAnchor{4000, 0, 4000, 0, 4000, 0},
                                                 PathAnchor{4000, 4000, 4000, 4000, 4000, 4000}}});
    RasterBudget budget;
    EXPECT_EQ(thrown([&] { (void)native_gradient_bounds(content, Rect{0, 0, 4000, 4000}, false, budget); }),
              VectorPreviewFallback::MemoryLimit);
    VectorShapeContent modest = content;
    // Moving two anchors turns the 4000-pixel triangle into one of 40 pixels, small enough to be
    // measured. The same budget is used again after the refusal.
    modest.path.subpaths[0].anchors[1] = PathAnchor{40, 0, 40, 0, 40, 0};
    modest.path.subpaths[0].anchors[2] = PathAnchor{40, 40, 40, 40, 40, 40};
    Rect small{};
    // The result is assigned inside the lambda. If the call threw, the rectangle would stay zero
    // and both checks would fail.
    EXPECT_EQ(thrown([&] { small = native_gradient_bounds(modest, Rect{0, 0, 100, 100}, false, budget); }),
              VectorPreviewFallback::None);
    EXPECT_EQ(small, (Rect{0, 0, 40, 40}));
}

// ---- Scene

Layer shape_layer(Document& document, double left, double right) {
    // Builds a rectangle from y 2 to 8 with a blue fill and a stroke of width 1. The layer takes
    // its id from the document but is not added to it; that is left to the caller.
    VectorShapeContent content;
    const auto anchor = [](double x, double y) { return PathAnchor{x, y, x, y, x, y}; };
    content.path.subpaths.push_back(
        PathSubpath{{anchor(left, 2.0), anchor(right, 2.0), anchor(right, 8.0), anchor(left, 8.0)}});
    content.fill.color = RgbColor{0, 0, 255};
    content.stroke.enabled = true;
    content.stroke.width = 1.0;
    content.stroke.join = VectorStrokeJoin::round;
    Layer layer(document.allocate_layer_id(), "Shape", PixelBuffer());
    layer.metadata()["velmor.vector.shape"] = "1";
    layer.set_vector_shape(std::move(content));
    // The raster is made from the vector shape, so it has to be updated after set_vector_shape.
    // The content was moved into the layer there and must not be read again.
    update_vector_shape_raster(layer, Rect{0, 0, document.width(), document.height()},
                               &document.metadata().pattern_store);
    return layer;
}

TEST(BuildVectorPreviewScene, CopiesLayersReducedWithTheirShapes) {
    Document document(20, 10, PixelFormat::rgba8());
    document.add_layer(shape_layer(document, 2.0, 6.0));
    // Hidden and locked layers still become nodes, which keeps the stacking order, but they carry
    // no shape and are shown from their pixels.
    Layer hidden = shape_layer(document, 2.0, 6.0);
    hidden.set_visible(false);
    document.add_layer(hidden);
    Layer locked = shape_layer(document, 2.0, 6.0);
    locked.metadata()["velmor.vector.lock"] = "placed";
    document.add_layer(locked);
    const VectorPreviewScene scene = build_vector_preview_scene(document);
    ASSERT_EQ(scene.nodes.size(), 3u);
    EXPECT_TRUE(scene.has_vector_content);
    EXPECT_EQ(scene.document_size, QSize(20, 10));
    const VectorPreviewNode& shape = scene.nodes[0];
    ASSERT_TRUE(shape.shape.has_value());
    ASSERT_TRUE(shape.extent.has_value());
    // Round join: the pad is twice the stroke width.
    EXPECT_EQ(*shape.extent, QRectF(0.0, 0.0, 8.0, 10.0));
    // The node's layer copy is stripped: the name is dropped and the vector content is held by the
    // node's own shape field instead. The extent above is the path 2 to 6 by 2 to 8, widened by a
    // pad of 2 on each side.
    EXPECT_TRUE(shape.layer.name().empty());
    EXPECT_EQ(shape.layer.vector_shape(), nullptr);
    EXPECT_EQ(shape.fill_paint_bounds, shape.bounds);
    EXPECT_FALSE(scene.nodes[1].shape.has_value());
    EXPECT_FALSE(scene.nodes[1].extent.has_value());
    EXPECT_FALSE(scene.nodes[2].shape.has_value());
}

TEST(BuildVectorPreviewScene, InvertedShapesHaveNoExtentAndVectorMasksCount) {
    Document document(20, 10, PixelFormat::rgba8());
    Layer inverted = shape_layer(document, 2.0, 6.0);
    VectorShapeContent content = *inverted.vector_shape();
    // An inverted shape paints everything outside its path, so no rectangle around the path could
    // bound it and the extent stays unset.
    content.path_inverted = true;
    inverted.set_vector_shape(content);
    document.add_layer(inverted);
    const VectorPreviewScene scene = build_vector_preview_scene(document);
    ASSERT_TRUE(scene.nodes[0].shape.has_value());
    EXPECT_FALSE(scene.nodes[0].extent.has_value());

    Document masks(20, 10, PixelFormat::rgba8());
    Layer* paper = masks.add_pixel_layer("Paper", PixelBuffer(20, 10, PixelFormat::rgba8()));
    LayerVectorMask mask;
    // A disabled vector mask does not count as vector content. The second half of the test sets
    // the same mask enabled, and the scene then reports content.
    mask.disabled = true;
    paper->set_vector_mask(mask);
    EXPECT_FALSE(build_vector_preview_scene(masks).has_vector_content);
    mask.disabled = false;
    masks.layers().front().set_vector_mask(mask);
    EXPECT_TRUE(build_vector_preview_scene(masks).has_vector_content);
}

TEST(BuildVectorPreviewScene, PaletteEditingAndGrayFallBack) {
    Document gray(4, 4, PixelFormat::gray8());
    const VectorPreviewScene scene = build_vector_preview_scene(gray);
    EXPECT_EQ(scene.fallback, VectorPreviewFallback::UnsupportedDocument);
    EXPECT_TRUE(scene.patterns.empty());
    EXPECT_FALSE(scene.has_vector_content);
    Document palette(4, 4, PixelFormat::rgba8());
    // The mere presence of palette editing state is enough to refuse the document, even though its
    // rgba8 format is otherwise accepted.
    palette.palette_editing().emplace();
    EXPECT_EQ(build_vector_preview_scene(palette).fallback, VectorPreviewFallback::UnsupportedDocument);
}

// ---- Rasterisation and the whole render

TEST(RasterNodes, PixelLayersLandNearestOrSmooth) {
    VectorPreviewNode node = pixel_node(1, {10, 10, 2, 2});
    std::fill(node.layer.pixels().mutable_bytes().begin(), node.layer.pixels().mutable_bytes().end(),
              std::uint8_t{255});
    const std::vector<VectorPreviewNode> nodes{node};
    for (const bool smooth : {false, true}) {
        std::vector<Layer> out;
        PatternStore store;
        RasterBudget budget;
        // The tile, the document size and the document's rectangle in the view are given
        // separately: 100 · 4 = 400 pixels of document, of which this tile shows the first 256.
        raster_nodes(nodes, out, Rect{0, 0, 256, 256}, view_of(4.0, {}, smooth), QSize(100, 100),
                     Rect{0, 0, 400, 400}, store, budget, 0, nullptr);
        ASSERT_EQ(out.size(), 1u);
        // The nearest result is exactly 10 · 4 = 40 with side 2 · 4 = 8. Smoothing reaches half a
        // document pixel, here 2 view pixels, beyond each edge: start 38, side 12.
        EXPECT_EQ(out[0].bounds(), smooth ? (Rect{38, 38, 12, 12}) : (Rect{40, 40, 8, 8})) << smooth;
        EXPECT_GT(budget.used, 0u);
    }
}

TEST(RasterNodes, SkipsNodesWhoseExtentMissesTheTile) {
    struct Case {
        double gap;
        bool drawn;
    };
    for (const Case c : {Case{3.0, false}, Case{1.0, true}}) {
        VectorPreviewNode node = pixel_node(1, {0, 0, 2, 2});
        // The node's pixels lie inside the tile, so the extent alone decides. It starts right of
        // the tile's edge at 256: a gap of 3 pixels skips the node, a gap of 1 still draws it.
        node.extent = QRectF(256.0 + c.gap, 0.0, 4.0, 4.0);
        std::vector<Layer> out;
        PatternStore store;
        RasterBudget budget;
        raster_nodes({node}, out, Rect{0, 0, 256, 256}, view_of(1.0), QSize(100, 100), Rect{0, 0, 100, 100}, store,
                     budget, 0, nullptr);
        // A skipped node still yields a layer, though without pixels, so the output stays aligned
        // with the nodes.
        ASSERT_EQ(out.size(), 1u);
        EXPECT_EQ(!out[0].pixels().empty(), c.drawn) << c.gap;
    }
}

TEST(RasterNodes, MasksKeepDensityAndDefaultAndScaleTheirFeather) {
    VectorPreviewNode node = pixel_node(1, {0, 0, 4, 4});
    LayerMask mask;
    mask.bounds = {0, 0, 4, 4};
    mask.pixels = PixelBuffer(4, 4, PixelFormat::gray8());
    mask.density = 128;
    mask.default_color = 0;
    mask.feather = 3.0;
    node.layer.set_mask(mask);
    std::vector<Layer> out;
    PatternStore store;
    RasterBudget budget;
    raster_nodes({node}, out, Rect{0, 0, 64, 64}, view_of(4.0), QSize(16, 16), Rect{0, 0, 64, 64}, store, budget, 0,
                 nullptr);
    ASSERT_TRUE(out[0].mask().has_value());
    EXPECT_EQ(out[0].mask()->density, 128);
    EXPECT_EQ(out[0].mask()->default_color, 0);
    EXPECT_DOUBLE_EQ(out[0].mask()->feather, 12.0);
    // The mask is resampled for the whole tile, not just for its own 4 · 4 = 16 pixels. Its
    // feather is a length and grows from 3 to 12, while density and default stay as they are.
    EXPECT_EQ(out[0].mask()->bounds, (Rect{0, 0, 64, 64}));
}

TEST(RasterNodes, ACancelBetweenNodesKeepsWhatWasDone) {
    // The flag is already set when the first node is due, so the call returns without an exception
    // and without any layer.
    std::atomic<bool> cancel{true};
    std::vector<Layer> out;
    PatternStore store;
    RasterBudget budget;
    raster_nodes({pixel_node(1, {0, 0, 2, 2}), pixel_node(2, {0, 0, 2, 2})}, out, Rect{0, 0, 8, 8}, view_of(1.0),
                 QSize(8, 8), Rect{0, 0, 8, 8}, store, budget, 0, &cancel);
    EXPECT_TRUE(out.empty());
}

TEST(RenderVectorPreview, EmptyScenesRenderTransparentTilesOfTheView) {
    VectorPreviewScene scene;
    scene.document_size = QSize(100, 10);
    const VectorPreviewResult result = render_vector_preview(scene, view_of(1.0, {}, false, QSize(300, 10)), 0, nullptr);
    ASSERT_EQ(result.fallback, VectorPreviewFallback::None);
    ASSERT_EQ(result.image.size(), QSize(300, 10));
    EXPECT_EQ(result.image.format(), QImage::Format_RGBA8888);
    EXPECT_EQ(qAlpha(result.image.pixel(299, 9)), 0);
    // The peak is the finished image of 300 · 10 · 4 bytes plus a reserve of 64 bytes per pixel
    // for the largest tile, 256 × 10. The remaining 44 columns form a smaller tile that does not
    // raise it.
    EXPECT_EQ(result.peak_bytes, 300u * 10u * 4u + 256u * 10u * 64u);
}

TEST(RenderVectorPreview, FarCoordinatesAndBudgetsFallBackCleanly) {
    VectorPreviewScene scene;
    // 2000 document pixels at scale 1000 reach view x 2000000, beyond the range. At scale 1 the
    // same scene is within range, so the second call can get as far as the budget.
    scene.document_size = QSize(2000, 10);
    EXPECT_EQ(render_vector_preview(scene, view_of(1000.0, {}, false, QSize(10, 10)), 0, nullptr).fallback,
              VectorPreviewFallback::CoordinateRange);
    // The third argument is a number of bytes already in use. Failures come back as a fallback
    // code with a null image instead of an exception.
    const VectorPreviewResult over = render_vector_preview(scene, view_of(1.0), kVectorPreviewMemoryBudget + 1, nullptr);
    EXPECT_EQ(over.fallback, VectorPreviewFallback::MemoryLimit);
    EXPECT_TRUE(over.image.isNull());
}

}  // namespace
}  // namespace velmor::ui
