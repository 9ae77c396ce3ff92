/*
 * Checks how a mask mixes an unfiltered and a filtered image, when a mask counts as having an
 * effect, and how saved masks work at 16 bits. The helpers build small masks and images.
 * apply_stack_mask takes the two images with their own bounds and returns one result, while
 * apply_saved_smart_filter_mask returns an optional that is empty for inputs it does not support.
 * In both, mask value 0 selects the unfiltered pixel and the full value the filtered one.
 */
#include "filters/kernels/smart_filter_mask.h"

#include "filters/kernels/smart_filter_mask_p.h"
#include "kernel_test_pixels.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace velmor {
namespace {

using kernel_detail::apply_stack_mask;

PixelBuffer gray8(int w, int h, std::uint8_t v) {
    PixelBuffer b(w, h, PixelFormat::gray8());
    std::fill(b.mutable_bytes().begin(), b.mutable_bytes().end(), v);
    return b;
}

// The mask starts out extended with white, so the area beyond its bounds counts as fully filtered.
// Tests that need another outside value must clear extend_with_white and set outside_value
// themselves.
SmartFilterMask mask_of(PixelBuffer pixels, Rect bounds, bool enabled = true) {
    SmartFilterMask m;
    m.bounds = bounds;
    m.pixels = std::move(pixels);
    m.enabled = enabled;
    m.extend_with_white = true;
    return m;
}

TEST(SmartFilterMask, MixesByTheMaskValue) {
    const FilterRenderResult unfiltered{test::filled_pixels(2, 1, {10, 100, 250, 255}), {0, 0, 2, 1}};
    const FilterRenderResult filtered{test::filled_pixels(2, 1, {200, 0, 50, 255}), {0, 0, 2, 1}};
    struct Case {
        std::uint8_t m;
        std::vector<std::uint8_t> pixel;
    };
    // m = 128: (f · 32640 + u · 32385 + 32512) / 65025 per colour, alpha 255.
    const auto mixed = [](int f, int u) { return static_cast<std::uint8_t>((f * 32640 + u * 32385 + 32512) / 65025); };
    // The end values must be exact copies: 255 gives the filtered pixel and 0 the unfiltered one,
    // with no rounding drift.
    for (const Case& c : {Case{255, {200, 0, 50, 255}}, Case{0, {10, 100, 250, 255}},
                          Case{128, {mixed(200, 10), mixed(0, 100), mixed(50, 250), 255}}}) {
        const FilterRenderResult got = apply_stack_mask(unfiltered, filtered, mask_of(gray8(2, 1, c.m), {0, 0, 2, 1}), nullptr);
        EXPECT_EQ(test::pixel_bytes(got.pixels, 0, 0), c.pixel) << int{c.m};
        EXPECT_EQ(got.bounds, (Rect{0, 0, 2, 1}));
    }
}

TEST(SmartFilterMask, DisabledBlackAndDefaultMasks) {
    // The filter moved the layer: filtered at x 1 … 2, unfiltered at 0 … 1.
    const FilterRenderResult unfiltered{test::filled_pixels(2, 1, {10, 20, 30, 255}), {0, 0, 2, 1}};
    const FilterRenderResult filtered{test::filled_pixels(2, 1, {90, 80, 70, 255}), {1, 0, 2, 1}};
    // The mask is black but switched off, so the filtered image must come through untouched at its
    // own, moved bounds.
    const FilterRenderResult disabled =
        apply_stack_mask(unfiltered, filtered, mask_of(gray8(3, 1, 0), {0, 0, 3, 1}, false), nullptr);
    EXPECT_EQ(disabled.bounds, (Rect{1, 0, 2, 1}));
    EXPECT_EQ(test::all_bytes(disabled.pixels), test::all_bytes(filtered.pixels));
    // With the same mask switched on, x 2, which only the filtered image covers, is masked out.
    // The result must therefore end where the unfiltered image ends.
    const FilterRenderResult black = apply_stack_mask(unfiltered, filtered, mask_of(gray8(3, 1, 0), {0, 0, 3, 1}), nullptr);
    EXPECT_EQ(black.bounds, (Rect{0, 0, 2, 1}));
    EXPECT_EQ(test::all_bytes(black.pixels), test::all_bytes(unfiltered.pixels));
    // A mask without pixels takes its value from outside_value everywhere, so 0 hides the filter
    // just as a painted black mask does.
    SmartFilterMask empty_black = mask_of(PixelBuffer(0, 0, PixelFormat::gray8()), {});
    empty_black.extend_with_white = false;
    empty_black.outside_value = 0;
    EXPECT_EQ(test::all_bytes(apply_stack_mask(unfiltered, filtered, empty_black, nullptr).pixels),
              test::all_bytes(unfiltered.pixels));
    // Nothing visible: transparent, at the unfiltered bounds.
    const FilterRenderResult clear{test::filled_pixels(2, 1, {1, 2, 3, 0}), {0, 0, 2, 1}};
    const FilterRenderResult none = apply_stack_mask(clear, clear, mask_of(gray8(2, 1, 128), {0, 0, 2, 1}), nullptr);
    EXPECT_EQ(none.bounds, (Rect{0, 0, 2, 1}));
    // Two RGBA pixels make eight bytes, and they must be zero: the colours 1, 2, 3 under alpha 0
    // are not carried over.
    EXPECT_EQ(test::all_bytes(none.pixels), std::vector<std::uint8_t>(8, 0));
}

TEST(SmartFilterMask, Modulates) {
    // A disabled mask does not modulate, even when it is black. Once enabled, a value of 254 is
    // already enough to count.
    EXPECT_FALSE(smart_filter_mask_modulates(mask_of(gray8(2, 2, 0), {0, 0, 2, 2}, false)));
    EXPECT_TRUE(smart_filter_mask_modulates(mask_of(gray8(2, 2, 254), {0, 0, 2, 2})));
    EXPECT_FALSE(smart_filter_mask_modulates(mask_of(gray8(2, 2, 255), {0, 0, 2, 2})));
    // White pixels alone do not settle the answer: with extend_with_white off, an outside value of
    // 0 still hides the filter beyond the bounds, and only 255 there makes the mask neutral.
    SmartFilterMask outside = mask_of(gray8(2, 2, 255), {0, 0, 2, 2});
    outside.extend_with_white = false;
    outside.outside_value = 0;
    EXPECT_TRUE(smart_filter_mask_modulates(outside));
    outside.outside_value = 255;
    EXPECT_FALSE(smart_filter_mask_modulates(outside));
}

// The vector must hold four values, since each step copies 8 bytes, four channels of two bytes, in
// the machine's byte order. Pixels are written back to back, without row padding.
PixelBuffer rgba16(int w, int h, std::vector<std::uint16_t> pixel) {
    PixelBuffer b(w, h, PixelFormat{ColorMode::rgb, BitDepth::u16, 4});
    for (int i = 0; i < w * h; ++i) {
        std::memcpy(b.mutable_bytes().data() + static_cast<std::size_t>(i) * 8, pixel.data(), 8);
    }
    return b;
}

TEST(SmartFilterMask, SavedMasksAtSixteenBits) {
    const FilterRenderResult unfiltered{rgba16(2, 1, {1000, 2000, 3000, 65535}), {0, 0, 2, 1}};
    const FilterRenderResult filtered{rgba16(2, 1, {60000, 0, 30000, 65535}), {0, 0, 2, 1}};
    PixelBuffer mask16(2, 1, PixelFormat{ColorMode::gray, BitDepth::u16, 1});
    const std::uint16_t values[2] = {0, 65535};
    std::memcpy(mask16.mutable_bytes().data(), values, 4);
    // The mask is 0 on the first pixel and 65535 on the second, so the output must be the first
    // unfiltered pixel followed by the second filtered one, exact at 16 bits.
    const std::optional<FilterRenderResult> got =
        apply_saved_smart_filter_mask(unfiltered, filtered, mask_of(mask16, {0, 0, 2, 1}), 67108864);
    ASSERT_TRUE(got.has_value());
    std::uint16_t out[8];
    std::memcpy(out, got->pixels.data().data(), 16);
    EXPECT_EQ(std::vector<std::uint16_t>(out, out + 8),
              (std::vector<std::uint16_t>{1000, 2000, 3000, 65535, 60000, 0, 30000, 65535}));
    // An 8-bit mask on the 16-bit image: 8-bit scale.
    const std::optional<FilterRenderResult> half =
        apply_saved_smart_filter_mask(unfiltered, filtered, mask_of(gray8(2, 1, 0), {0, 0, 2, 1}), 67108864);
    ASSERT_TRUE(half.has_value());
    std::memcpy(out, half->pixels.data().data(), 16);
    EXPECT_EQ(out[0], 1000);
    // Unsupported inputs give no value.
    const FilterRenderResult eight{test::filled_pixels(2, 1, {1, 2, 3, 255}), {0, 0, 2, 1}};
    // The pairing works one way only: an 8-bit mask is taken on 16-bit images, but a 16-bit mask
    // on 8-bit images is not.
    EXPECT_FALSE(apply_saved_smart_filter_mask(eight, eight, mask_of(mask16, {0, 0, 2, 1}), 67108864).has_value());
    const FilterRenderResult wide{test::filled_pixels(1, 1, {1, 2, 3, 255}), {0, 0, 1, 1}};
    // The box around both images is 8192 × 8193 = 67117056 pixels, which is 8192 more than the
    // 67108864 passed as the last argument. Depths match here, so size is what rules this pair
    // out.
    const FilterRenderResult far{test::filled_pixels(1, 1, {1, 2, 3, 255}), {8191, 8192, 1, 1}};
    EXPECT_FALSE(apply_saved_smart_filter_mask(wide, far, mask_of(gray8(1, 1, 0), {0, 0, 1, 1}), 67108864).has_value());
}

}  // namespace
}  // namespace velmor
