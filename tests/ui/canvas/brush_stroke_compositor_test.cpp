/*
 * Paints small documents through the stroke compositor and compares the pixels with worked values,
 * a second compositor or a second run. Two routes lead to a pixel: install() prepares a step's
 * EditOptions for the dab and segment painters, while composite_coverage_block takes a ready array
 * of coverages. Both rely on state kept for the stroke, a snapshot of the pre-stroke layer and a
 * map of the coverage so far, so overlaps raise a pixel's coverage instead of painting over
 * painted colour. clear_stroke drops the snapshot, and mixer strokes call begin_mixer_stroke
 * before their first dab.
 */
#include "ui/canvas/brush_stroke_compositor.h"

#include <gtest/gtest.h>

#include <QImage>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include "core/edit/brush_dab.h"
#include "core/edit/brush_segment.h"
#include "core/edit/edit_target_growth.h"
#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/model/layer_locks.h"
#include "core/model/sample_access.h"
#include "core/retouch/palette_lut.h"
#include "support/scoped_env.h"

namespace velmor::ui {
namespace {

using Rgba8 = std::array<std::uint8_t, 4>;
constexpr std::uint64_t kLayer = 2;
constexpr int kSide = 32;

// Builds a document with one layer of the given format, the document taking the layer's bit depth.
// The fill is on the 0 to 255 scale at every depth, as store_pixel expects. Columns from
// opaque_columns on are left as the buffer was created, which gives tests a border between filled
// and transparent pixels: 16 fills columns 0 to 15.
Document document_with(PixelFormat layer_format, Rgba8 fill = {0, 0, 0, 0}, int opaque_columns = kSide) {
    Document document(kSide, kSide, with_bit_depth(PixelFormat::rgb8(), layer_format.depth));
    PixelBuffer pixels(kSide, kSide, layer_format);
    for (int y = 0; y < kSide; ++y) {
        for (int x = 0; x < opaque_columns; ++x) {
            store_pixel(layer_format, pixels.pixel(x, y),
                        {static_cast<float>(fill[0]), static_cast<float>(fill[1]), static_cast<float>(fill[2]),
                         static_cast<float>(fill[3])});
        }
    }
    document.add_layer(Layer(kLayer, "Layer 1", std::move(pixels)));
    return document;
}

// Reads the buffer at x, y and converts to 8 bits for display. These are buffer coordinates, equal
// to document coordinates only while the layer's bounds start at (0, 0), so a test whose layer is
// offset or grows to the left or top needs another way to read.
Rgba8 pixel_at(const Document& document, int x, int y) {
    const PixelBuffer& pixels = document.find_layer(kLayer)->pixels();
    return display_rgba8_at(pixels, x, y);
}

// One stroke in progress: the compositor keeps its state between calls, so successive dabs and
// segments belong to the same stroke until clear_stroke. Tests change step and options first and
// then paint.
struct Painter {
    Document document;
    BrushStrokeCompositor compositor;
    BrushStrokeStep step;
    EditOptions options;

    explicit Painter(Document d) : document(std::move(d)) {
        compositor.clear_stroke();
        options.size = 10;
        options.color = {200, 0, 0, 255};
        options.secondary_color = {0, 255, 0, 255};
    }

    // Works on a copy of the options, because install prepares them for this one step and the
    // originals must stay as the test set them. The erase flag goes both into the step and to the
    // painter, and it is set anew each time since step outlives the dab. Returns the changed area,
    // empty when nothing was painted.
    Rect dab(double x, double y, bool erase = false) {
        EditOptions step_options = options;
        step.erase = erase;
        compositor.install(step_options, &document, document.find_layer(kLayer), step);
        return paint_brush_dab(document, kLayer, x, y, step_options, erase);
    }

    // Same order as in dab: copy, install, paint. It paints without erasing.
    Rect segment(double x0, double y0, double x1, double y1) {
        EditOptions step_options = options;
        compositor.install(step_options, &document, document.find_layer(kLayer), step);
        return paint_brush_segment(document, kLayer, x0, y0, x1, y1, step_options, false);
    }

    // The highest alpha of the layer shows whether a cap was exceeded at any pixel, not just at
    // the ones a test picks. It reads kSide by kSide pixels, so the layer must be at least that
    // large.
    [[nodiscard]] int max_alpha() const {
        int best = 0;
        for (int y = 0; y < kSide; ++y) {
            for (int x = 0; x < kSide; ++x) {
                best = std::max<int>(best, pixel_at(document, x, y)[3]);
            }
        }
        return best;
    }
};

// The colour's alpha of 128 is the limit for the whole stroke. Pixel 12 lies under both dabs and
// pixel 8 under the first alone, yet both end at 128; painting the second dab over the first would
// give about 192. The two segments cross at (16, 16) and must obey the same limit.
TEST(BrushStrokeCompositorTest, OpacityCapsOverlappingDabsAndCrossingStrokes) {
    for (const PixelFormat format :
         {PixelFormat::rgba8(), with_bit_depth(PixelFormat::rgba8(), BitDepth::u16),
          with_bit_depth(PixelFormat::rgba8(), BitDepth::f32)}) {
        Painter painter(document_with(format));
        painter.options.color.a = 128;
        painter.dab(10, 16);
        painter.dab(14, 16);
        EXPECT_EQ(pixel_at(painter.document, 12, 16)[3], 128);
        EXPECT_EQ(pixel_at(painter.document, 8, 16)[3], 128);
        painter.segment(4, 4, 28, 28);
        painter.segment(28, 4, 4, 28);
        EXPECT_EQ(painter.max_alpha(), 128) << static_cast<int>(format.depth);
        EXPECT_EQ(pixel_at(painter.document, 16, 16)[3], 128);
    }
}

TEST(BrushStrokeCompositorTest, FlowBuildsUpTowardsTheOpacity) {
    for (const PixelFormat format : {PixelFormat::rgba8(), with_bit_depth(PixelFormat::rgba8(), BitDepth::u16)}) {
        Painter painter(document_with(format));
        painter.step.flow = 50;
        std::vector<int> alphas;
        for (int i = 0; i < 4; ++i) {
            painter.dab(16, 16);
            alphas.push_back(pixel_at(painter.document, 16, 16)[3]);
        }
        // Each dab covers half of what is left: 0.5, 0.75, 0.875 and 0.9375 of 255, rounded to
        // 128, 191, 223 and 239.
        EXPECT_EQ(alphas, (std::vector<int>{128, 191, 223, 239}));
    }
    // With opacity 128 as well, twenty dabs come so close to the limit that the result rounds to
    // 128, and they must not pass it.
    Painter half(document_with(PixelFormat::rgba8()));
    half.step.flow = 50;
    half.options.color.a = 128;
    for (int i = 0; i < 20; ++i) {
        half.dab(16, 16);
    }
    EXPECT_EQ(pixel_at(half.document, 16, 16)[3], 128);
}

TEST(BrushStrokeCompositorTest, LockTransparencyLeavesTransparentPixelsAlone) {
    for (const PixelFormat format : {PixelFormat::rgba8(), with_bit_depth(PixelFormat::rgba8(), BitDepth::u16)}) {
        // Columns 0 to 15 are opaque and the rest transparent. The two dabs of size 20 reach from
        // about column 6 to 27, so they cover both sides: pixel 10 takes the colour and pixel 20
        // stays empty.
        Painter painter(document_with(format, {100, 100, 100, 255}, 16));
        painter.options.lock_transparency = true;
        painter.options.size = 20;
        painter.dab(16, 16);
        painter.dab(17, 16);
        EXPECT_EQ(pixel_at(painter.document, 10, 16), (Rgba8{200, 0, 0, 255}));
        EXPECT_EQ(pixel_at(painter.document, 20, 16), (Rgba8{0, 0, 0, 0}));
        EXPECT_EQ(painter.document.find_layer(kLayer)->bounds(), (Rect{0, 0, kSide, kSide}));
    }
}

// With transparency locked an eraser cannot lower alpha, so it paints the secondary colour, here
// green. Unlocked, it takes alpha to 0 and leaves the colour channels, which is why the expected
// pixel is {255, 0, 0, 0} and not all zero. The channel count shows that neither way converts the
// layer.
TEST(BrushStrokeCompositorTest, ErasingWhereAlphaCannotChangePaintsTheSecondaryColour) {
    struct Case {
        const char* name;
        PixelFormat format;
        bool lock;
        Rgba8 expected;
    };
    const Case cases[] = {
        {"locked 8-bit", PixelFormat::rgba8(), true, {0, 255, 0, 255}},
        {"locked 16-bit", with_bit_depth(PixelFormat::rgba8(), BitDepth::u16), true, {0, 255, 0, 255}},
        {"unlocked 8-bit erases", PixelFormat::rgba8(), false, {255, 0, 0, 0}},
        {"unlocked 32-bit erases", with_bit_depth(PixelFormat::rgba8(), BitDepth::f32), false, {255, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        Painter painter(document_with(c.format, {255, 0, 0, 255}));
        painter.options.lock_transparency = c.lock;
        painter.dab(16, 16, true);
        EXPECT_EQ(pixel_at(painter.document, 16, 16), c.expected) << c.name;
        EXPECT_EQ(painter.document.find_layer(kLayer)->pixels().format().channel_count, 4) << c.name;
    }
}

// Three channels leave no alpha to lower, so the lock makes no difference and both rounds expect
// the secondary colour. The block covers columns 8 to 11: pixel 9 changes, while pixel 12, the
// first one past it, keeps its red.
TEST(BrushStrokeCompositorTest, ErasingALayerWithoutAlphaPaintsTheSecondaryColourAndAddsNoAlpha) {
    for (const bool lock : {false, true}) {
        Painter painter(document_with(PixelFormat::rgb8(), {255, 0, 0, 255}));
        painter.options.lock_transparency = lock;
        std::vector<float> coverage(4 * 4, 1.0f);
        // Copied before install prepares the other set, so the block call gets the plain settings.
        // What it needs of the step comes from the compositor, and the last argument of the call
        // asks for erasing.
        const EditOptions options = painter.options;
        painter.compositor.install(painter.options, &painter.document, painter.document.find_layer(kLayer),
                                   painter.step);
        const Rect changed = painter.compositor.composite_coverage_block(painter.document, kLayer, {8, 8, 4, 4},
                                                                         coverage, options, true);
        EXPECT_EQ(changed, (Rect{8, 8, 4, 4}));
        EXPECT_EQ(pixel_at(painter.document, 9, 9), (Rgba8{0, 255, 0, 255}));
        EXPECT_EQ(pixel_at(painter.document, 12, 9), (Rgba8{255, 0, 0, 255}));
        EXPECT_EQ(painter.document.find_layer(kLayer)->pixels().format().channel_count, 3);
    }
    // The writer itself on a three-channel pixel.
    BrushStrokeCompositor compositor;
    std::array<std::uint8_t, 3> pixel{255, 0, 0};
    // The paint colour {9, 9, 9} differs from the secondary colour, so the result tells which of
    // the two was used. Full coverage replaces the red entirely, and just three bytes exist to be
    // written.
    EXPECT_TRUE(compositor.render_pixel_from_snapshot_target(0, 0, pixel.data(), 3, {9, 9, 9, 255}, {0, 255, 0, 255},
                                                             false, 1.0f, true));
    EXPECT_EQ(pixel, (std::array<std::uint8_t, 3>{0, 255, 0}));
}

TEST(BrushStrokeCompositorTest, PaintModesCompositeFromThePreStrokePixel) {
    struct Case {
        const char* name;
        PaintMode mode;
        CanvasTool tool;
        Rgba8 fill;
        Rgba8 expected;
    };
    const Case cases[] = {
        {"behind on half alpha", {PaintModeKind::behind, BlendMode::normal}, CanvasTool::Brush, {100, 100, 100, 128},
         {150, 100, 75, 255}},
        {"behind on opaque", {PaintModeKind::behind, BlendMode::normal}, CanvasTool::Brush, {100, 100, 100, 255},
         {100, 100, 100, 255}},
        {"clear", {PaintModeKind::clear, BlendMode::normal}, CanvasTool::Brush, {100, 100, 100, 200},
         {100, 100, 100, 0}},
        {"multiply", {PaintModeKind::blend, BlendMode::multiply}, CanvasTool::Brush, {100, 200, 255, 255},
         {78, 78, 50, 255}},
        {"pass-through paints normally", {PaintModeKind::blend, BlendMode::pass_through}, CanvasTool::Brush,
         {100, 200, 255, 255}, {200, 100, 50, 255}},
        {"other tools paint normally", {PaintModeKind::clear, BlendMode::normal}, CanvasTool::PatternStamp,
         {100, 200, 255, 255}, {200, 100, 50, 255}},
    };
    for (const Case& c : cases) {
        for (const PixelFormat format :
             {PixelFormat::rgba8(), with_bit_depth(PixelFormat::rgba8(), BitDepth::u16)}) {
            Painter painter(document_with(format, c.fill));
            painter.step.tool = c.tool;
            painter.step.brush_paint_mode = c.mode;
            painter.options.color = {200, 100, 50, 255};
            painter.dab(16, 16);
            painter.dab(16, 16);  // the same place again composites the pre-stroke pixel once more, not twice
            // A neighbouring dab that also covers pixel 16. Had multiply worked on the painted
            // value, red would fall from 78 to about 61.
            painter.dab(17, 16);
            const Rgba8 got = pixel_at(painter.document, 16, 16);
            for (int i = 0; i < 4; ++i) {
                // The 8-bit results must match exactly; at 16 bits the conversion for display may
                // differ by one.
                EXPECT_NEAR(got[i], c.expected[i], format.depth == BitDepth::u8 ? 0 : 1)
                    << c.name << " depth " << static_cast<int>(format.depth) << " channel " << i;
            }
        }
    }
}

// A gain of 2 takes red to 255 * 2 = 510 on the 0 to 255 scale. The value is read with load_pixel
// because the 8-bit display pixel cannot hold it. Alpha does not take the gain and stays at 255.
TEST(BrushStrokeCompositorTest, ThirtyTwoBitStrokesPaintLinearColourWithTheGain) {
    Painter painter(document_with(with_bit_depth(PixelFormat::rgba8(), BitDepth::f32)));
    painter.options.color = {255, 0, 0, 255};
    painter.step.primary_gain = 2.0f;
    painter.dab(16, 16);
    const PixelBuffer& pixels = painter.document.find_layer(kLayer)->pixels();
    const auto value = load_pixel(pixels.format(), pixels.pixel(16, 16));
    EXPECT_NEAR(value[0], 510.0f, 1e-3f);
    EXPECT_NEAR(value[3], 255.0f, 1e-3f);
}

TEST(BrushStrokeCompositorTest, ZeroOpacityPaintsNothing) {
    Painter painter(document_with(PixelFormat::rgba8()));
    // This opacity belongs to the step and is separate from the alpha of the colour. At 0 the dab
    // reports an empty area, and the step cannot be batched.
    painter.step.brush_opacity = 0;
    EXPECT_TRUE(painter.dab(16, 16).empty());
    EXPECT_FALSE(painter.compositor.batchable());
    EXPECT_EQ(painter.max_alpha(), 0);
}

// Softness 100, an alpha of 200 and half flow would normally leave mixed colours and partial
// alpha. With the snap set, a pixel is either painted in a whole palette colour or left alone:
// {230, 20, 10} becomes the red {255, 0, 0}. The blue columns 0 to 9 put both opaque and
// transparent pixels under the stroke.
TEST(BrushStrokeCompositorTest, PaletteStrokesPaintWholePaletteColours) {
    PaletteLut lut;
    const std::vector<RgbColor> palette{{0, 0, 0}, {255, 255, 255}, {255, 0, 0}, {0, 0, 255}};
    lut.build(palette);
    // The options hold a pointer to this context, and the context one to the table, so both are
    // declared outside the loop and outlive the painters.
    const PaletteSnapContext snap{&lut, 128, 0.5f};
    for (const int flow : {100, 50}) {
        Painter painter(document_with(PixelFormat::rgba8(), {0, 0, 255, 255}, 10));
        painter.options.palette_snap = &snap;
        painter.options.color = {230, 20, 10, 200};
        painter.options.softness = 100;
        painter.options.size = 20;
        painter.step.flow = flow;
        painter.dab(12, 16);
        painter.segment(12, 16, 24, 10);
        for (int y = 0; y < kSide; ++y) {
            for (int x = 0; x < kSide; ++x) {
                const Rgba8 p = pixel_at(painter.document, x, y);
                // Untouched pixels are transparent black or opaque blue, both palette colours.
                ASSERT_TRUE(p[3] == 0 || p[3] == 255) << x << "," << y;
                EXPECT_TRUE(lut.contains({p[0], p[1], p[2]})) << x << "," << y;
            }
        }
        EXPECT_EQ(pixel_at(painter.document, 12, 16), (Rgba8{255, 0, 0, 255})) << flow;
    }
}

// Paints the same three blocks twice, once with the environment variable set to 1, and compares
// the bytes of the layer. Dividing the work among threads must not change a single rounding.
TEST(BrushStrokeCompositorTest, BlockBytesOfOneThreadEqualThoseOfAll) {
    const auto paint = [](bool single) {
        // Set before the compositor is created and kept until the lambda returns, so it covers all
        // the painting of this run.
        const test::ScopedEnv env("VELMOR_RENDER_SINGLE_THREADED", single ? "1" : nullptr);
        Document document(300, 300, PixelFormat::rgb8());
        document.add_layer(Layer(kLayer, "Layer 1", PixelBuffer(300, 300, PixelFormat::rgba8())));
        BrushStrokeCompositor compositor;
        EditOptions options;
        options.color = {40, 90, 200, 180};
        options.size = 280;
        options.softness = 60;
        BrushStrokeStep step;
        step.flow = 40;
        compositor.install(options, &document, document.find_layer(kLayer), step);
        std::vector<float> coverage(280 * 280);
        for (int y = 0; y < 280; ++y) {
            for (int x = 0; x < 280; ++x) {
                // Coverage is stored row by row with the block's width of 280 as the stride.
                // Adding 0.5 takes the pixel's centre, and subtracting 140 puts the dab's centre
                // in the middle of the block: columns 139 and 140 lie at -0.5 and 0.5.
                coverage[static_cast<std::size_t>(y * 280 + x)] = brush_dab_coverage(x + 0.5 - 140, y + 0.5 - 140, options);
            }
        }
        Rect changed;
        // The offsets overlap the blocks, so coverage builds up at 40 percent flow across them.
        // The last block starts at (19, 38) and ends at row 318, past the 300 rows of the layer,
        // so the part outside is tried too.
        for (const int offset : {0, 7, 19}) {
            changed = unite_rect(changed, compositor.composite_coverage_block(document, kLayer,
                                                                              {offset, offset * 2, 280, 280},
                                                                              coverage, options, false));
        }
        // Without this check two runs that painted nothing would compare equal.
        EXPECT_FALSE(changed.empty());
        const auto bytes = document.find_layer(kLayer)->pixels().data();
        // The document ends with the lambda, so its bytes are copied out.
        return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
    };
    EXPECT_EQ(paint(true), paint(false));
}

// A dab of size 1 and a block of one pixel with coverage 1 should be the same paint. Column 11 is
// the last opaque one and column 12 the first transparent one, so both kinds of pixel are
// compared.
TEST(BrushStrokeCompositorTest, BlockPathAgreesWithTheInstalledCallbacks) {
    Painter by_callbacks(document_with(PixelFormat::rgba8(), {10, 200, 10, 255}, 12));
    Painter by_block(document_with(PixelFormat::rgba8(), {10, 200, 10, 255}, 12));
    for (Painter* p : {&by_callbacks, &by_block}) {
        p->options.size = 1;
        p->options.color = {200, 0, 0, 160};
        p->step.flow = 60;
    }
    std::vector<float> one{1.0f};
    for (int i = 0; i < 3; ++i) {
        // Column 11 is painted twice per round and column 12 once, six and three times in all.
        // Coming back to 11 after 12 shows that both routes keep each pixel's coverage apart.
        for (const auto& [x, y] : {std::pair{11, 5}, std::pair{12, 5}, std::pair{11, 5}}) {
            by_callbacks.dab(x, y);
            EditOptions options = by_block.options;
            by_block.compositor.install(options, &by_block.document, by_block.document.find_layer(kLayer),
                                        by_block.step);
            by_block.compositor.composite_coverage_block(by_block.document, kLayer, {x, y, 1, 1}, one, options, false);
        }
    }
    EXPECT_EQ(pixel_at(by_callbacks.document, 11, 5), pixel_at(by_block.document, 11, 5));
    EXPECT_EQ(pixel_at(by_callbacks.document, 12, 5), pixel_at(by_block.document, 12, 5));
    // Rules out that the two agree because neither painted.
    EXPECT_NE(pixel_at(by_block.document, 12, 5), (Rgba8{0, 0, 0, 0}));
}

// The snapshot keeps pre-stroke pixels tile by tile as the stroke first
// writes there. Soft, half-flow crossings over tile seams, over the layer's
// old edge (which grows the layer) and overlapping blocks must still leave
// every pixel as its pre-stroke value painted at the stroke's total coverage,
// as a compositor reading an untouched copy of the document renders it.
TEST(BrushStrokeCompositorTest, CrossingsOverTileSeamsAndGrowthPaintFromThePreStrokePixel) {
    struct Case {
        const char* name;
        PixelFormat format;
        bool blocks;
    };
    const Case cases[] = {
        {"8-bit segments", PixelFormat::rgba8(), false},
        {"16-bit segments", with_bit_depth(PixelFormat::rgba8(), BitDepth::u16), false},
        {"8-bit blocks", PixelFormat::rgba8(), true},
        {"16-bit blocks", with_bit_depth(PixelFormat::rgba8(), BitDepth::u16), true},
    };
    // Tile seams of the layer fall at x = 94, 158 and y = 84, 148.
    constexpr Rect kLayerArea{30, 20, 200, 140};
    for (const Case& c : cases) {
        Document document(300, 220, with_bit_depth(PixelFormat::rgb8(), c.format.depth));
        PixelBuffer gray(kLayerArea.width, kLayerArea.height, c.format);
        for (int y = 0; y < gray.height(); ++y) {
            for (int x = 0; x < gray.width(); ++x) {
                // Red varies with the column and blue with the row. Tiles are 64 pixels apart, and
                // neither channel repeats at that distance, so a pixel restored from the wrong
                // tile would show. The highest values, 149 and 179, stay within range.
                store_pixel(c.format, gray.pixel(x, y),
                            {static_cast<float>(60 + x % 90), 100.0f, static_cast<float>(40 + y), 255.0f});
            }
        }
        Layer layer(kLayer, "Layer 1", std::move(gray));
        layer.set_bounds(kLayerArea);
        document.add_layer(std::move(layer));
        // The copy has to be taken before the document moves into the painter, as the reference
        // compositor reads its pixels afterwards.
        const Document pristine = document;
        Painter painter(std::move(document));
        painter.options.size = 13;
        painter.options.softness = 70;
        painter.options.color = {200, 0, 30, 200};
        painter.step.flow = 50;
        // Composites one area at an even coverage of 0.6. With half flow a single block stays
        // partial, so overlapping blocks have to add up in the coverage map.
        const auto block = [&](Rect area) {
            const std::vector<float> coverage(static_cast<std::size_t>(area.width) * area.height, 0.6f);
            EditOptions options = painter.options;
            painter.compositor.install(options, &painter.document, painter.document.find_layer(kLayer), painter.step);
            // Blocks do not grow the layer themselves.
            expand_layer_to_include_rect(*painter.document.find_layer(kLayer), area, c.format.depth);
            painter.compositor.composite_coverage_block(painter.document, kLayer, area, coverage, options, false);
        };
        if (c.blocks) {
            // The first three overlap around the seams at x = 94 and y = 84. The last two reach
            // past x = 230 and y = 160, the layer's old right and bottom edges.
            for (const Rect area : {Rect{80, 70, 30, 30}, Rect{90, 80, 30, 30}, Rect{85, 60, 20, 40},
                                    Rect{215, 140, 30, 30}, Rect{225, 150, 30, 30}}) {
                block(area);
            }
        } else {
            // The first two cross at (95, 85), next to a corner where tiles meet, and the third
            // runs along the seam x = 94. The fourth and fifth cross at (230, 160), the layer's
            // old bottom right corner, and the last one passes x = 158 on its way out over the
            // right edge.
            painter.segment(60, 60, 130, 110);
            painter.segment(60, 110, 130, 60);
            painter.segment(94, 30, 94, 150);
            painter.segment(200, 130, 260, 190);
            painter.segment(200, 190, 260, 130);
            painter.segment(150, 100, 240, 160);
        }

        BrushStrokeCompositor reference;
        // This compositor paints no stroke of its own. It needs the snapshot of the untouched
        // layer, from which it renders each pixel once at the total coverage.
        reference.ensure_layer_snapshot(pristine, *pristine.find_layer(kLayer));
        const Layer& painted = *painter.document.find_layer(kLayer);
        const PixelFormat format = painted.pixels().format();
        const std::size_t step = bytes_per_pixel(format);
        int checked = 0;
        int mismatched = 0;
        for (int y = painted.bounds().y; y < painted.bounds().y + painted.bounds().height; ++y) {
            for (int x = painted.bounds().x; x < painted.bounds().x + painted.bounds().width; ++x) {
                // The map is addressed in document coordinates and gives null where the stroke has
                // not been. Those pixels, and those touched with zero coverage, have no painted
                // value to compare.
                const float* total = painter.compositor.coverage_map().touched_value(x, y);
                if (total == nullptr || !(*total > 0.0f)) {
                    continue;
                }
                // Growth can change the bounds, so the current origin is subtracted to get from
                // document to buffer coordinates.
                const std::uint8_t* got = painted.pixels().pixel(x - painted.bounds().x, y - painted.bounds().y);
                std::vector<std::uint8_t> expected(got, got + step);
                // One application of the total must give the same bytes as the many partial ones
                // of the stroke. That holds only if each of those started from the pre-stroke
                // pixel, without rounding errors piling up.
                static_cast<void>(reference.render_pixel_from_snapshot_target(
                    x, y, expected.data(), format.channel_count, painter.options.color,
                    painter.options.secondary_color, false, *total, false));
                ++checked;
                mismatched += std::equal(expected.begin(), expected.end(), got) ? 0 : 1;
            }
        }
        // Guards against a loop that skipped nearly all pixels; the first block alone covers 900.
        EXPECT_GT(checked, 2000) << c.name;
        EXPECT_EQ(mismatched, 0) << c.name;
        // Confirms that the layer did grow past x = 230, or the case would not have tested growth.
        EXPECT_GT(painted.bounds().x + painted.bounds().width, kLayerArea.x + kLayerArea.width) << c.name;
    }
}

// The functions return the share to apply on top of what is already there, not the new total. At
// (5, 3) the first call covers half; going on to full coverage must fill all of the remaining
// half, so the second returns 1.0. At (3, 3) the limit of 0.5 is reached by the first call, and
// later ones add nothing. A limit of 0 yields 0.
TEST(BrushStrokeCompositorTest, CoverageRulesCapAndAccumulate) {
    BrushStrokeCompositor compositor;
    EXPECT_FLOAT_EQ(compositor.capped_coverage(3, 3, 1.0f, 0.5f), 1.0f);
    EXPECT_EQ(compositor.capped_coverage(3, 3, 1.0f, 0.5f), 0.0f);
    EXPECT_EQ(compositor.capped_coverage(3, 3, 0.5f, 0.5f), 0.0f);
    EXPECT_EQ(compositor.capped_coverage(4, 3, 1.0f, 0.0f), 0.0f);
    EXPECT_FLOAT_EQ(compositor.capped_coverage(5, 3, 0.5f, 1.0f), 0.5f);
    EXPECT_FLOAT_EQ(compositor.capped_coverage(5, 3, 1.0f, 1.0f), 1.0f);

    // Both calls return the flow, 0.5, while the map holds the sum: 0.5 + 0.5 * 0.5 = 0.75.
    EXPECT_FLOAT_EQ(compositor.accumulating_coverage(0, 0, 1.0f, 1.0f, 0.5f), 0.5f);
    EXPECT_FLOAT_EQ(compositor.accumulating_coverage(0, 0, 1.0f, 1.0f, 0.5f), 0.5f);
    EXPECT_FLOAT_EQ(*compositor.coverage_map().touched_value(0, 0), 0.75f);
    EXPECT_EQ(compositor.accumulating_coverage(1, 0, 1.0f, 1.0f, 0.0f), 0.0f);
    // Under a cap of 0.5 the total stops at the cap.
    EXPECT_GT(compositor.accumulating_coverage(2, 0, 1.0f, 0.5f, 1.0f), 0.0f);
    // The first call reached the limit, so a repeat at full flow has nothing to add.
    EXPECT_EQ(compositor.accumulating_coverage(2, 0, 1.0f, 0.5f, 1.0f), 0.0f);
}

// Red and green hold ten times the column and row of the pattern, so a painted pixel tells which
// pattern pixel it came from. With the origin at (3, 3), pixel (2, 2) is at offset -1, which must
// wrap to 9 and gives 90. Pixel (13, 4) is at offset (10, 1), which wraps to (0, 1) and gives 0
// and 10.
TEST(BrushStrokeCompositorTest, PatternStampTilesFromItsOrigin) {
    PixelBuffer pattern(10, 10, PixelFormat::rgba8());
    for (int y = 0; y < 10; ++y) {
        for (int x = 0; x < 10; ++x) {
            std::uint8_t* p = pattern.pixel(x, y);
            p[0] = static_cast<std::uint8_t>(x * 10);
            p[1] = static_cast<std::uint8_t>(y * 10);
            p[2] = 7;
            p[3] = 255;
        }
    }
    Painter painter(document_with(PixelFormat::rgba8()));
    painter.step.tool = CanvasTool::PatternStamp;
    // The step holds a pointer to the buffer, so the pattern has to live as long as the painting
    // goes on.
    painter.step.pattern = &pattern;
    painter.step.pattern_origin = QPoint(3, 3);
    painter.options.size = 1;
    painter.dab(2, 2);
    painter.dab(13, 4);
    EXPECT_EQ(pixel_at(painter.document, 2, 2), (Rgba8{90, 90, 7, 255}));
    EXPECT_EQ(pixel_at(painter.document, 13, 4), (Rgba8{0, 10, 7, 255}));
    EXPECT_FALSE(painter.compositor.batchable());
}

TEST(BrushStrokeSnapshotTest, PreStrokePixelsInsideAndOutsideTheLayer) {
    Document document(8, 8, PixelFormat::rgb8());
    Layer background(1, "Background", PixelBuffer(8, 8, PixelFormat::rgb8()));
    // The first layer has these locks and no alpha channel, while the second has the name without
    // them. Their different answers outside the bounds show that the name alone does not make a
    // background.
    background.set_lock_flags(kLayerLockPosition | kLayerLockImagePixels);
    std::fill_n(background.pixels().pixel(2, 2), 3, std::uint8_t{77});
    document.add_layer(background);
    Layer named(2, "Background", PixelBuffer(4, 4, PixelFormat::rgba8()));
    document.add_layer(named);
    // Gray pixels are expected back with their one value in red, green and blue. The alpha comes
    // from the second channel, or is 255 where there is none.
    PixelBuffer gray_alpha(2, 2, PixelFormat{ColorMode::gray, BitDepth::u8, 2});
    gray_alpha.pixel(1, 1)[0] = 90;
    gray_alpha.pixel(1, 1)[1] = 40;
    document.add_layer(Layer(3, "Gray", gray_alpha));
    PixelBuffer deep_gray(2, 2, PixelFormat{ColorMode::gray, BitDepth::u16, 1});
    store_pixel(deep_gray.format(), deep_gray.pixel(0, 1), {60.0f, 0.0f, 0.0f, 255.0f});
    document.add_layer(Layer(4, "Deep gray", deep_gray));

    // Takes a new snapshot for each question from a document that is not painted here, so the
    // cases do not depend on one another.
    const auto original = [&](std::uint64_t id, int x, int y) {
        const BrushStrokeLayerSnapshot snapshot =
            make_brush_stroke_layer_snapshot(document, *document.find_layer(id));
        return brush_stroke_original_pixel(&snapshot, x, y);
    };
    struct Case {
        const char* name;
        EditColor got;
        EditColor expected;
    };
    const Case cases[] = {
        {"background inside", original(1, 2, 2), {77, 77, 77, 255}},
        {"background outside: opaque white", original(1, -1, 3), {255, 255, 255, 255}},
        {"a layer only named Background: transparent outside", original(2, 5, 5), {0, 0, 0, 0}},
        {"gray with alpha", original(3, 1, 1), {90, 90, 90, 40}},
        {"deep gray", original(4, 0, 1), {60, 60, 60, 255}},
        {"no snapshot", brush_stroke_original_pixel(nullptr, 2, 2), {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.got, c.expected) << c.name;
    }
}

// The snapshot has to answer with the pixel from before the stroke even after the dab has turned
// the layer red. After clear_stroke the next dab starts a new stroke, and the red left by the
// first becomes the original. That dab lies away from (16, 16), so it does not paint the pixel
// being asked about.
TEST(BrushStrokeSnapshotTest, SnapshotKeepsThePreStrokeLayerForTheWholeStroke) {
    Painter painter(document_with(PixelFormat::rgba8()));
    painter.dab(16, 16);
    ASSERT_TRUE(painter.compositor.snapshot().has_value());
    EXPECT_EQ(painter.compositor.original_pixel(16, 16), (EditColor{0, 0, 0, 0}));
    EXPECT_EQ(pixel_at(painter.document, 16, 16), (Rgba8{200, 0, 0, 255}));
    painter.compositor.clear_stroke();
    EXPECT_FALSE(painter.compositor.snapshot().has_value());
    painter.dab(30, 30);
    EXPECT_EQ(painter.compositor.original_pixel(16, 16), (EditColor{200, 0, 0, 255}));
}

TEST(MixerPickupTest, PickupAveragesTheDiscByAlpha) {
    Painter painter(document_with(PixelFormat::rgba8(), {0, 0, 255, 255}, 16));
    BrushStrokeCompositor& compositor = painter.compositor;
    // No dab is painted here to provide the snapshot, so it is taken directly. With an empty image
    // the pickup then samples the layer.
    compositor.ensure_layer_snapshot(painter.document, *painter.document.find_layer(kLayer));
    compositor.begin_mixer_stroke(QImage());
    EXPECT_EQ(compositor.sample_mixer_pickup(6, 16, 6), (EditColor{0, 0, 255, 255}));
    EXPECT_EQ(compositor.sample_mixer_pickup(26, 16, 6), (EditColor{0, 0, 0, 0}));
    // About half of the disc lies over the transparent columns. Colours are weighted by alpha, so
    // blue stays at 255 and is not darkened by transparent black, while alpha drops to roughly
    // half.
    const EditColor edge = compositor.sample_mixer_pickup(15.5, 16, 8);
    EXPECT_EQ(edge.b, 255);
    EXPECT_GT(edge.a, 90);
    EXPECT_LT(edge.a, 170);
    // Sizes up to 1 all sample the disc of radius 0.5.
    EXPECT_EQ(compositor.sample_mixer_pickup(15.6, 3, 0), compositor.sample_mixer_pickup(15.6, 3, 1));

    QImage all_layers(kSide, kSide, QImage::Format_RGBA8888);
    all_layers.fill(QColor(0, 200, 0, 255));
    // From here the pickup reads the given image instead of the layer.
    compositor.begin_mixer_stroke(all_layers);
    // Centred on the left border, half of the disc falls outside the image. That half counts as
    // transparent: it lowers alpha and leaves the green at 200.
    const EditColor half_outside = compositor.sample_mixer_pickup(0, 16, 10);
    EXPECT_EQ(half_outside.g, 200);
    EXPECT_GT(half_outside.a, 110);
    EXPECT_LT(half_outside.a, 170);
}

TEST(MixerPickupTest, MixerStrokesMixTheBrushWithThePickup) {
    Painter painter(document_with(PixelFormat::rgba8(), {0, 0, 255, 255}, 16));
    painter.step.tool = CanvasTool::MixerBrush;
    painter.step.mixer_wet = 50;
    painter.step.mixer_mix = 50;
    painter.options.color = {255, 0, 0, 255};
    painter.compositor.begin_mixer_stroke(QImage());
    painter.dab(6, 16);
    // The brush keeps 135 of its red and the pickup adds 120 of blue, together 255. The canvas
    // under the dab is opaque, so alpha stays full.
    EXPECT_EQ(pixel_at(painter.document, 6, 16), (Rgba8{135, 0, 120, 255}));
    // Over transparent canvas with wet 100 and mix 100 the dab takes the pickup's alpha 0.
    Painter dry(document_with(PixelFormat::rgba8()));
    dry.step.tool = CanvasTool::MixerBrush;
    // Nothing sets the wet and mix values for this painter, so the result depends on the defaults
    // of the step.
    dry.compositor.begin_mixer_stroke(QImage());
    dry.dab(16, 16);
    EXPECT_EQ(dry.max_alpha(), 0);
}

}  // namespace
}  // namespace velmor::ui
