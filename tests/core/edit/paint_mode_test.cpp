/*
 * Checks how one paint colour is combined with one destination pixel, in 8-bit and in float form,
 * and how a whole block of pixels is painted onto a layer. Tables of cases drive both compositing
 * functions with the same kinds of input: mode, coverage, presence of alpha and transparency lock.
 * Dissolve is judged by counting over an area, since a single pixel says little about it. The
 * block tests go through a Layer instead and look at the returned rectangle, the stored pixels and
 * the layer bounds.
 */
#include "core/edit/paint_mode.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>

#include "core/model/layer.h"
#include "core/model/pixel_format.h"

namespace velmor {
namespace {

using Rgba8 = std::array<std::uint8_t, 4>;
using Rgb8 = std::array<std::uint8_t, 3>;

// Relies on the default member values of PaintMode, which the tables below expect to act as a
// plain normal blend.
constexpr PaintMode kNormal{};
constexpr PaintMode kBehind{PaintModeKind::behind, BlendMode::normal};
constexpr PaintMode kClear{PaintModeKind::clear, BlendMode::normal};
constexpr PaintMode kMultiply{PaintModeKind::blend, BlendMode::multiply};

TEST(PaintModeTest, EveryModeButPassThroughPaints) {
    EXPECT_FALSE(blend_mode_is_paint_mode(BlendMode::pass_through));
    EXPECT_TRUE(blend_mode_is_paint_mode(BlendMode::normal));
    EXPECT_TRUE(blend_mode_is_paint_mode(BlendMode::dissolve));
    EXPECT_TRUE(blend_mode_is_paint_mode(BlendMode::multiply));
}

TEST(PaintModeTest, EightBitCompositesByModeAlphaAndLock) {
    struct Case {
        const char* name;
        Rgba8 destination;
        Rgb8 color;
        float coverage;
        PaintMode mode;
        bool has_alpha;
        // With the lock on, alpha must come out unchanged: behind and clear then do nothing, while
        // blend modes may still change the colour.
        bool lock;
        Rgba8 expected;
    };
    // Expected bytes are rounded to nearest. Behind half: alpha 128 shows 128/255 of the old
    // colour and lets 127/255 of the paint through, so red is 50.2 + 99.6 ≈ 150 and green 50.
    // Multiply opaque: 100 × 200 / 255 ≈ 78. Multiply locked: coverage 0.5 goes halfway from 100
    // to 78.4, which gives 89. On a transparent pixel there is nothing to multiply with, so the
    // paint colour is stored as it is. The faint case has alpha 0.255 and still must store 1, not
    // 0.
    const Case cases[] = {
        {"behind opaque", {10, 20, 30, 255}, {200, 0, 0}, 1.0f, kBehind, true, false, {10, 20, 30, 255}},
        {"behind half", {100, 100, 100, 128}, {200, 0, 0}, 1.0f, kBehind, true, false, {150, 50, 50, 255}},
        {"behind transparent", {9, 9, 9, 0}, {200, 0, 0}, 0.5f, kBehind, true, false, {200, 0, 0, 128}},
        {"behind locked", {100, 100, 100, 128}, {200, 0, 0}, 1.0f, kBehind, true, true, {100, 100, 100, 128}},
        {"behind no alpha", {100, 100, 100, 255}, {200, 0, 0}, 1.0f, kBehind, false, false, {100, 100, 100, 255}},
        {"clear full", {10, 20, 30, 200}, {1, 2, 3}, 1.0f, kClear, true, false, {10, 20, 30, 0}},
        {"clear half", {10, 20, 30, 200}, {1, 2, 3}, 0.5f, kClear, true, false, {10, 20, 30, 100}},
        {"clear locked", {10, 20, 30, 200}, {1, 2, 3}, 1.0f, kClear, true, true, {10, 20, 30, 200}},
        {"clear no alpha", {10, 20, 30, 255}, {1, 2, 3}, 1.0f, kClear, false, false, {10, 20, 30, 255}},
        {"normal faint on transparent", {0, 0, 0, 0}, {7, 8, 9}, 0.001f, kNormal, true, false, {7, 8, 9, 1}},
        {"normal half over black", {0, 0, 0, 255}, {255, 255, 255}, 0.5f, kNormal, true, false,
         {128, 128, 128, 255}},
        {"coverage above one", {1, 2, 3, 255}, {200, 100, 50}, 2.0f, kNormal, true, false, {200, 100, 50, 255}},
        {"coverage zero", {1, 2, 3, 4}, {200, 100, 50}, 0.0f, kNormal, true, false, {1, 2, 3, 4}},
        {"negative coverage", {1, 2, 3, 4}, {200, 100, 50}, -1.0f, kClear, true, false, {1, 2, 3, 4}},
        {"multiply opaque", {100, 200, 255, 255}, {200, 100, 50}, 1.0f, kMultiply, true, false,
         {78, 78, 50, 255}},
        {"multiply locked recolours", {100, 200, 255, 77}, {200, 100, 50}, 0.5f, kMultiply, true, true,
         {89, 139, 153, 77}},
        {"multiply on transparent", {5, 5, 5, 0}, {200, 100, 50}, 0.5f, kMultiply, true, false, {200, 100, 50, 128}},
    };
    for (const Case& c : cases) {
        // The position (3, 4) is fixed because no case in this table uses dissolve, whose result
        // depends on the position.
        EXPECT_EQ(composite_paint_rgba8(c.destination, c.color, c.coverage, c.mode, 3, 4, c.has_alpha, c.lock),
                  c.expected)
            << c.name;
    }
}

TEST(PaintModeTest, DeepCompositesWithoutRounding) {
    using Rgba = std::array<float, 4>;
    struct Case {
        const char* name;
        Rgba destination;
        std::array<float, 3> color;
        float coverage;
        PaintMode mode;
        bool has_alpha;
        bool lock;
        Rgba expected;
    };
    // The half-transparent cases use alpha 127.5, exactly half of 255, so the results are exact:
    // behind half gives 0.5 × 100 + 0.5 × 200 = 150. Normal locked moves a quarter of the way from
    // 100 to 200, which is 125, and from 100 to 0, which is 75. Values above 255 are legal here
    // and must not be clipped, as the 510 and the alpha of 300 show.
    const Case cases[] = {
        {"behind opaque", {10, 20, 30, 255}, {200, 0, 0}, 1.0f, kBehind, true, false, {10, 20, 30, 255}},
        {"behind half", {100, 100, 100, 127.5f}, {200, 0, 0}, 1.0f, kBehind, true, false, {150, 50, 50, 255}},
        {"behind transparent", {9, 9, 9, 0}, {200, 0, 0}, 0.5f, kBehind, true, false, {200, 0, 0, 127.5f}},
        {"behind locked", {100, 100, 100, 127.5f}, {200, 0, 0}, 1.0f, kBehind, true, true, {100, 100, 100, 127.5f}},
        {"clear full keeps colour", {10, 20, 30, 200}, {1, 2, 3}, 1.0f, kClear, true, false, {10, 20, 30, 0}},
        {"clear no alpha", {10, 20, 30, 255}, {1, 2, 3}, 1.0f, kClear, false, false, {10, 20, 30, 255}},
        {"faint paint may stay at alpha near 0", {0, 0, 0, 0}, {7, 8, 9}, 0.001f, kNormal, true, false,
         {7, 8, 9, 0.255f}},
        {"alpha above 255 counts as opaque", {10, 20, 30, 300}, {0, 0, 0}, 1.0f, kBehind, true, false,
         {10, 20, 30, 300}},
        {"normal locked", {100, 100, 100, 50}, {200, 0, 0}, 0.25f, kNormal, true, true, {125, 75, 75, 50}},
        {"linear colour above white", {0, 0, 0, 255}, {510, 0, 0}, 1.0f, kNormal, true, false, {510, 0, 0, 255}},
    };
    for (const Case& c : cases) {
        const Rgba out = composite_paint_deep(c.destination, c.color, c.coverage, c.mode, 0, 0, c.has_alpha, c.lock,
                                              DeepDomain::linear);
        for (int i = 0; i < 4; ++i) {
            // The margin only absorbs float error; it is far smaller than a rounding step, so a
            // result rounded to whole numbers would fail on 127.5 or 0.255.
            EXPECT_NEAR(out[i], c.expected[i], 1e-3f) << c.name << " channel " << i;
        }
    }
}

TEST(PaintModeTest, DissolveWritesAboutHalfTheAreaAtFullStrength) {
    // Both depths go through the same loop and the same bounds, with fresh counters for each.
    for (const bool deep : {false, true}) {
        int full = 0;
        int untouched = 0;
        for (int y = 0; y < 64; ++y) {
            for (int x = 0; x < 64; ++x) {
                float alpha = 0.0f;
                if (deep) {
                    const auto out = composite_paint_deep({0, 0, 0, 0}, {10, 20, 30}, 0.5f,
                                                          {PaintModeKind::blend, BlendMode::dissolve}, x, y, true,
                                                          false, DeepDomain::display);
                    alpha = out[3];
                } else {
                    const auto out = composite_paint_rgba8({0, 0, 0, 0}, {10, 20, 30}, 0.5f,
                                                           {PaintModeKind::blend, BlendMode::dissolve}, x, y, true,
                                                           false);
                    alpha = out[3];
                    // The pattern is a function of the position and the coverage only.
                    EXPECT_EQ(out, composite_paint_rgba8({0, 0, 0, 0}, {10, 20, 30}, 0.5f,
                                                         {PaintModeKind::blend, BlendMode::dissolve}, x, y, true,
                                                         false));
                }
                // Exact float comparison is intended: dissolve must give either full alpha or
                // none, never a blend of the two.
                full += alpha == 255.0f ? 1 : 0;
                untouched += alpha == 0.0f ? 1 : 0;
            }
        }
        // Any in-between alpha is counted in neither total, so the sum would fall short of 4096.
        EXPECT_EQ(full + untouched, 64 * 64) << deep;
        // Of 4096 pixels, 1639 to 2456 may be painted, about 40 to 60 percent around the coverage
        // of 0.5.
        EXPECT_GT(full, 64 * 64 * 4 / 10) << deep;
        EXPECT_LT(full, 64 * 64 * 6 / 10) << deep;
    }
}

// The arguments run in reading order: a and b form the top row, c and d the bottom row.
PixelBuffer block_2x2(std::array<std::uint8_t, 4> a, std::array<std::uint8_t, 4> b, std::array<std::uint8_t, 4> c,
                      std::array<std::uint8_t, 4> d) {
    PixelBuffer block(2, 2, PixelFormat::rgba8());
    const std::array<std::array<std::uint8_t, 4>, 4> pixels{a, b, c, d};
    for (int i = 0; i < 4; ++i) {
        // For i = 2 the column is 0 and the row 1, so c lands at the bottom left.
        std::copy(pixels[i].begin(), pixels[i].end(), block.pixel(i % 2, i / 2));
    }
    return block;
}

TEST(PaintModeTest, PixelBlockPaintsByBlockAlphaAndSelection) {
    Layer layer(1, "Layer 1", PixelBuffer(4, 4, PixelFormat::rgba8()));
    const PixelBuffer block = block_2x2({200, 10, 20, 255}, {1, 2, 3, 0}, {200, 10, 20, 128}, {50, 60, 70, 255});
    EditOptions options;
    options.paint_mode = kClear;  // not used by block paints
    const Rect changed = paint_pixel_block(layer, block, {1, 1, 2, 2}, options);
    EXPECT_EQ(changed, (Rect{1, 1, 2, 2}));
    // The const view picks the read-only overload of pixels(), so looking at the result does not
    // ask for writable access.
    const PixelBuffer& pixels = std::as_const(layer).pixels();
    const auto at = [&](int x, int y) {
        const std::uint8_t* p = pixels.pixel(x, y);
        return Rgba8{p[0], p[1], p[2], p[3]};
    };
    EXPECT_EQ(at(1, 1), (Rgba8{200, 10, 20, 255}));
    // The block pixel here has alpha 0, so its colour 1, 2, 3 must not reach the layer either.
    EXPECT_EQ(at(2, 1), (Rgba8{0, 0, 0, 0}));
    EXPECT_EQ(at(1, 2), (Rgba8{200, 10, 20, 128}));
    EXPECT_EQ(at(2, 2), (Rgba8{50, 60, 70, 255}));
    EXPECT_EQ(at(0, 0), (Rgba8{0, 0, 0, 0}));

    Layer selected(2, "Layer 2", PixelBuffer(4, 4, PixelFormat::rgba8()));
    // Only columns 0 and 1 are selected, so the block paints column 1 and leaves column 2 clear.
    // The returned rectangle still spans both block columns.
    options.selection_bounds = Rect{0, 0, 2, 4};
    EXPECT_EQ(paint_pixel_block(selected, block, {1, 1, 2, 2}, options), (Rect{1, 1, 2, 2}));
    EXPECT_EQ(std::as_const(selected).pixels().pixel(1, 1)[3], 255);
    EXPECT_EQ(std::as_const(selected).pixels().pixel(2, 2)[3], 0);
}

TEST(PaintModeTest, PixelBlockRefusesMismatchesAndGrowsTheLayer) {
    const PixelBuffer block = block_2x2({9, 9, 9, 255}, {9, 9, 9, 255}, {9, 9, 9, 255}, {9, 9, 9, 255});
    const EditOptions options;
    Layer layer(1, "Layer 1", PixelBuffer(4, 4, PixelFormat::rgba8()));
    // The target rectangle is 3 × 2 while the block is 2 × 2; blocks are not scaled to fit.
    EXPECT_TRUE(paint_pixel_block(layer, block, {0, 0, 3, 2}, options).empty());
    EXPECT_TRUE(paint_pixel_block(layer, PixelBuffer(2, 2, PixelFormat::rgb8()), {0, 0, 2, 2}, options).empty());
    // An 8-bit block is refused on a 16-bit layer instead of being converted.
    Layer deep(2, "Layer 2", PixelBuffer(4, 4, with_bit_depth(PixelFormat::rgba8(), BitDepth::u16)));
    EXPECT_TRUE(paint_pixel_block(deep, block, {0, 0, 2, 2}, options).empty());

    EXPECT_EQ(paint_pixel_block(layer, block, {5, 6, 2, 2}, options), (Rect{5, 6, 2, 2}));
    // The bounds become the union of the old 4 × 4 area and the block, which ends at x = 5 + 2 and
    // y = 6 + 2.
    EXPECT_EQ(layer.bounds(), (Rect{0, 0, 7, 8}));
    EXPECT_EQ(std::as_const(layer).pixels().pixel(6, 7)[0], 9);
    // The same block again changes nothing.
    EXPECT_TRUE(paint_pixel_block(layer, block, {5, 6, 2, 2}, options).empty());
}

}  // namespace
}  // namespace velmor
