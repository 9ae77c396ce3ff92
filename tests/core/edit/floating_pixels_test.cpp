// Lifting selected pixels into a floating buffer and compositing them back:
// holes and fills at every depth, masks that cannot be used, and the strips
// and byte copies of the plain forms against the row-by-row reference.

#include "core/edit/floating_pixels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "core/model/sample_access.h"
#include "support/scoped_env.h"

namespace velmor {
namespace {

// Makes a repeatable random image: the same seed gives the same pixels, so a failing comparison
// can be run again. 32-bit float goes through store_rgba_row with real numbers, because random
// bytes read as floats could be NaN or infinite. Other depths take random bytes directly, which
// for 16 bits covers the whole sample range.
PixelBuffer noise(int width, int height, PixelFormat format, unsigned seed) {
    PixelBuffer buffer(width, height, format);
    std::mt19937 random(seed);
    if (format.depth == BitDepth::f32) {
        std::vector<float> row(static_cast<std::size_t>(width) * 4);
        for (int y = 0; y < height; ++y) {
            for (float& v : row) {
                // Colours run from 0 to 299, so some lie above 255, the value of white here, and
                // the float path is tested with samples beyond the eight-bit range.
                v = static_cast<float>(random() % 300);
            }
            for (int x = 0; x < width; ++x) {
                // Every fourth value is redrawn as alpha, which unlike colour must stay within 0
                // to 255.
                row[4 * x + 3] = static_cast<float>(random() % 256);
            }
            store_rgba_row(buffer, y, 0, width, DeepDomain::linear, row);
        }
        return buffer;
    }
    for (std::uint8_t& b : buffer.data()) {
        b = static_cast<std::uint8_t>(random());
    }
    return buffer;
}

// An 8-bit, one-channel mask with the same value everywhere: 255 selects a pixel fully, 0 not at
// all.
PixelBuffer coverage(int width, int height, std::uint8_t value) {
    PixelBuffer mask(width, height, PixelFormat::gray8());
    mask.clear(value);
    return mask;
}

// Reads one pixel as RGBA floats in the buffer's own coordinates, not the document's. The domain
// follows the depth, so a 32-bit buffer yields linear values while 8 bits give the stored numbers,
// both on the scale where 255 is full.
std::array<float, 4> rgba_at(const PixelBuffer& buffer, int x, int y) {
    std::array<float, 4> v{};
    load_rgba_row(buffer, y, x, 1, deep_domain_for(buffer.format().depth), v);
    return v;
}

TEST(FloatingPixels, AnRgbLayerGainsAlphaWithAHole) {
    PixelBuffer layer(4, 2, PixelFormat::rgb8());
    layer.clear(100);
    PixelBuffer mask(2, 1, PixelFormat::gray8());
    mask.data()[0] = 255;
    mask.data()[1] = 128;
    // Both rectangles are in document coordinates. The mask starts one pixel right of and one
    // below the layer's origin (11 - 10, 21 - 20), so its two pixels fall on layer pixels (1, 1)
    // and (2, 1).
    const LiftedSelection lifted = lift_selected_pixels(layer, {10, 20, 4, 2}, mask, {11, 21, 2, 1}, std::nullopt);
    ASSERT_EQ(lifted.layer_pixels.format(), PixelFormat::rgba8());
    EXPECT_EQ(lifted.bounds, (Rect{11, 21, 2, 1}));
    // A fully lifted pixel loses only its alpha; the colour stays behind under alpha 0.
    EXPECT_EQ(rgba_at(lifted.layer_pixels, 1, 1), (std::array<float, 4>{100, 100, 100, 0}));
    // Coverage 128 splits the opaque pixel: 255 - 128 = 127 stays in the layer and 128 goes to the
    // floating buffer, so the two alphas still add up to 255.
    EXPECT_EQ(rgba_at(lifted.layer_pixels, 2, 1)[3], 127.0f);
    EXPECT_EQ(rgba_at(lifted.layer_pixels, 0, 0), (std::array<float, 4>{100, 100, 100, 255}));
    EXPECT_EQ(rgba_at(lifted.floating, 0, 0), (std::array<float, 4>{100, 100, 100, 255}));
    EXPECT_EQ(rgba_at(lifted.floating, 1, 0)[3], 128.0f);
}

TEST(FloatingPixels, AFillColourPatchesTheHoleAndKeepsAlpha) {
    PixelBuffer layer(2, 1, PixelFormat::rgba8());
    layer.clear(255);
    // With a fill colour the lifted area is painted over instead of cut out, so alpha stays 255
    // where the case without a fill would leave 0.
    const LiftedSelection lifted =
        lift_selected_pixels(layer, {0, 0, 2, 1}, coverage(2, 1, 255), {0, 0, 2, 1}, RgbColor{10, 20, 30});
    EXPECT_EQ(rgba_at(lifted.layer_pixels, 1, 0), (std::array<float, 4>{10, 20, 30, 255}));
    // 32 bits fill with the linear values of the colour.
    PixelBuffer deep(1, 1, PixelFormat{ColorMode::rgb, BitDepth::f32, 4});
    const LiftedSelection linear =
        lift_selected_pixels(deep, {0, 0, 1, 1}, coverage(1, 1, 255), {0, 0, 1, 1}, RgbColor{200, 100, 50});
    // The fill is given in sRGB bytes but a 32-bit layer stores linear light. 200 decodes to about
    // 0.578, or 147 on the 255 scale, and 50 to about 8, so writing the bytes unconverted would
    // miss by far more than the tolerance.
    EXPECT_NEAR(rgba_at(linear.layer_pixels, 0, 0)[0], srgb_decode(200 / 255.0) * 255.0, 1e-3);
    EXPECT_NEAR(rgba_at(linear.layer_pixels, 0, 0)[2], srgb_decode(50 / 255.0) * 255.0, 1e-3);
}

TEST(FloatingPixels, UnusableMasksLiftNothing) {
    const PixelBuffer layer(3, 3, PixelFormat::rgb8());
    // Each case breaks one condition: the mask must be 8-bit, its size must equal that of its
    // rectangle, and the rectangle must overlap the layer.
    const struct {
        const char* name;
        PixelBuffer mask;
        Rect rect;
    } cases[] = {
        {"16-bit mask", PixelBuffer(3, 3, PixelFormat{ColorMode::gray, BitDepth::u16, 1}), {0, 0, 3, 3}},
        {"size differs", coverage(2, 2, 255), {0, 0, 3, 3}},
        {"outside the layer", coverage(3, 3, 255), {50, 50, 3, 3}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const LiftedSelection lifted = lift_selected_pixels(layer, {0, 0, 3, 3}, c.mask, c.rect, std::nullopt);
        // Nothing floats, yet the layer still comes back converted to RGBA. A caller has to look
        // at the floating buffer, not the layer, to learn whether anything was lifted.
        EXPECT_TRUE(lifted.floating.empty());
        EXPECT_EQ(lifted.layer_pixels.format(), PixelFormat::rgba8());
    }
    // A grey layer is refused altogether: even layer_pixels is empty, unlike the mask failures
    // above.
    EXPECT_TRUE(lift_selected_pixels(PixelBuffer(2, 2, PixelFormat::gray8()), {0, 0, 2, 2}, coverage(2, 2, 255),
                                     {0, 0, 2, 2}, std::nullopt)
                    .layer_pixels.empty());
}

TEST(FloatingPixels, CompositingBlendsSourceOverOrKeepsTheBaseAlpha) {
    PixelBuffer base(2, 1, PixelFormat::rgba8());
    // The base holds a fully transparent pixel and an opaque blue one. Over them go an opaque red
    // pixel and a red one with alpha 0, so each column tests a different rule.
    const std::uint8_t base_bytes[] = {0, 0, 0, 0, 0, 0, 200, 255};
    std::copy(std::begin(base_bytes), std::end(base_bytes), base.data().begin());
    PixelBuffer floating(2, 1, PixelFormat::rgba8());
    const std::uint8_t float_bytes[] = {255, 0, 0, 255, 255, 0, 0, 0};
    std::copy(std::begin(float_bytes), std::end(float_bytes), floating.data().begin());
    const PixelBuffer over = composite_floating_pixels(base, {0, 0, 2, 1}, floating, {0, 0, 2, 1}, {0, 0, 2, 1}, false);
    EXPECT_EQ(rgba_at(over, 0, 0), (std::array<float, 4>{255, 0, 0, 255}));
    EXPECT_EQ(rgba_at(over, 1, 0), (std::array<float, 4>{0, 0, 200, 255})) << "alpha 0 is skipped";
    const PixelBuffer kept = composite_floating_pixels(base, {0, 0, 2, 1}, floating, {0, 0, 2, 1}, {0, 0, 2, 1}, true);
    // The last argument keeps the base's alpha: the red colour is written, but the pixel stays at
    // alpha 0 and remains invisible.
    EXPECT_EQ(rgba_at(kept, 0, 0), (std::array<float, 4>{255, 0, 0, 0}));
    EXPECT_TRUE(composite_floating_pixels(PixelBuffer(), {}, floating, {}, {0, 0, 2, 1}, false).empty());
}

// Large enough for strips; the plain forms equal the reference at every depth.
TEST(FloatingPixels, StripsAndByteCopiesMatchTheReference) {
    const PixelFormat formats[] = {PixelFormat::rgba8(), PixelFormat::rgb8(),
                                   PixelFormat{ColorMode::rgb, BitDepth::u16, 4},
                                   PixelFormat{ColorMode::rgb, BitDepth::f32, 4}};
    PixelBuffer mask(300, 200, PixelFormat::gray8());
    std::mt19937 random(7);
    for (std::uint8_t& b : mask.data()) {
        // Random coverage mixes empty, partial and full values within a row, so shortcuts for
        // whole runs of pixels and the blending between them both get used.
        b = static_cast<std::uint8_t>(random());
    }
    for (const bool single : {false, true}) {
        // The optional lives for the whole pass of the loop, so the variable stays set through
        // every format, fill and composite of the single-threaded round.
        std::optional<test::ScopedEnv> env;
        if (single) {
            env.emplace("VELMOR_RENDER_SINGLE_THREADED", "1");
        }
        for (const PixelFormat format : formats) {
            SCOPED_TRACE(testing::Message() << "depth " << int(format.depth) << " channels " << format.channel_count
                                            << (single ? " single" : ""));
            const PixelBuffer layer = noise(400, 300, format, 3);
            const Rect layer_rect{-20, 10, 400, 300};
            const Rect mask_rect{30, 40, 300, 200};
            for (const std::optional<RgbColor> fill : {std::optional<RgbColor>(), std::optional(RgbColor{9, 99, 199})}) {
                const LiftedSelection a = lift_selected_pixels(layer, layer_rect, mask, mask_rect, fill);
                const LiftedSelection b = lift_selected_pixels_reference(layer, layer_rect, mask, mask_rect, fill);
                ASSERT_EQ(a.bounds, b.bounds);
                // The comparison is exact, even for floats, and the form with four iterators also
                // fails when the buffers differ in length.
                EXPECT_TRUE(std::equal(a.floating.data().begin(), a.floating.data().end(),
                                       b.floating.data().begin(), b.floating.data().end()));
                EXPECT_TRUE(std::equal(a.layer_pixels.data().begin(), a.layer_pixels.data().end(),
                                       b.layer_pixels.data().begin(), b.layer_pixels.data().end()));
                // The output reaches past the layer on all sides: 10 pixels left, right and above,
                // 20 below. Areas covered by neither input are therefore compared too.
                const Rect out{-30, 0, 420, 330};
                for (const bool keep : {false, true}) {
                    // The floating pixels are placed 30 right of and 30 below where they were
                    // lifted, so they no longer line up with their own hole. Both forms get the
                    // same lifted buffers, which keeps a difference in lifting out of this
                    // comparison.
                    const PixelBuffer p =
                        composite_floating_pixels(a.layer_pixels, layer_rect, a.floating, {60, 70, 300, 200}, out, keep);
                    const PixelBuffer r = composite_floating_pixels_reference(a.layer_pixels, layer_rect, a.floating,
                                                                              {60, 70, 300, 200}, out, keep);
                    EXPECT_TRUE(std::equal(p.data().begin(), p.data().end(), r.data().begin(), r.data().end()));
                }
            }
        }
    }
}

}  // namespace
}  // namespace velmor
