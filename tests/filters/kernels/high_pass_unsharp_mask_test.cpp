/*
 * Tests the high-pass and unsharp-mask renderers, first as formulas on single bytes and then on
 * whole images. A rendered image should be the source combined byte by byte with its blurred copy,
 * with alpha carried over. The image test builds that expectation from the straight-alpha blur and
 * the two operation objects, which is why the formulas are pinned to fixed numbers on their own.
 * The remaining tests cover the accepted ranges, the progress reports and cancelling, which must
 * leave the source untouched.
 */
#include "filters/kernels/high_pass_unsharp_mask.h"

#include "filters/kernels/gaussian_blur_p.h"
#include "filters/kernels/high_pass_unsharp_mask_p.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <limits>
#include <vector>

namespace velmor {
namespace {

using kernel_detail::HighPassOperation;
using kernel_detail::UnsharpMaskOperation;

PixelBuffer noise(int width, int height, std::uint32_t seed) {
    PixelBuffer b(width, height, PixelFormat::rgba8());
    std::uint32_t state = seed;
    for (std::uint8_t& v : b.mutable_bytes()) {
        state = state * 1664525u + 1013904223u;
        // The top byte is taken because the low bits of such a sequence modulo 2^32 repeat after
        // very few steps.
        v = static_cast<std::uint8_t>(state >> 24);
    }
    return b;
}

// The pixel must hold exactly four bytes, since the copy takes its whole length without a check.
PixelBuffer filled(int width, int height, std::vector<std::uint8_t> pixel) {
    PixelBuffer b(width, height, PixelFormat::rgba8());
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            std::copy(pixel.begin(), pixel.end(), b.pixel(x, y));
        }
    }
    return b;
}

std::vector<std::uint8_t> bytes_of(const PixelBuffer& b) { return {b.data().begin(), b.data().end()}; }

TEST(HighPassUnsharpMask, CombiningRules) {
    struct Case {
        int s, l;
        double amount;
        int threshold;
        int expected;
    };
    // The difference s − l is scaled first, then reduced by the threshold and truncated towards
    // zero. For 200 and 180 at 150 percent, 20 becomes 30, less 10 leaves 20, so 220. At 290
    // percent, −3 becomes −8.7 and then −8, so 92. Results are clamped to 0 … 255.
    for (const Case& c : {Case{200, 180, 150, 10, 220}, Case{100, 103, 100, 5, 100}, Case{100, 40, 500, 0, 255},
                          Case{100, 99, 50, 0, 100}, Case{100, 98, 50, 0, 101}, Case{100, 103, 290, 0, 92},
                          Case{100, 70, 100, 10, 120}, Case{100, 130, 100, 10, 80}, Case{5, 200, 500, 0, 0}}) {
        EXPECT_EQ((UnsharpMaskOperation{c.amount, c.threshold}(c.s, c.l)), c.expected)
            << c.s << " " << c.l << " " << c.amount << " " << c.threshold;
    }
    // The rule is s − l + 128, clamped: 10 − 200 + 128 = −62 becomes 0, and equal inputs give the
    // middle grey 128.
    for (const auto& [s, l, expected] : std::vector<std::array<int, 3>>{{10, 200, 0}, {200, 10, 255}, {77, 77, 128},
                                                                        {0, 128, 0}, {0, 127, 1}, {255, 128, 255}}) {
        EXPECT_EQ(HighPassOperation{}(s, l), expected) << s << " " << l;
    }
    // Threshold 255 with amount ≤ 100 never moves a value.
    for (int s = 0; s < 256; s += 5) {
        for (int l = 0; l < 256; l += 3) {
            // At 100 percent a difference is at most 255, so nothing is left of it after the
            // threshold.
            EXPECT_EQ((UnsharpMaskOperation{100, 255}(s, l)), s);
        }
    }
}

TEST(HighPassUnsharpMask, UniformImages) {
    const PixelBuffer flat = filled(19, 13, {30, 60, 90, 77});
    // The origin away from zero shows that the bounds are passed through and do not shift the
    // pixels.
    const Rect bounds{5, -6, 19, 13};
    for (const double radius : {0.5, 2.5, 10.0, 50.0}) {
        const FilterRenderResult hp = render_photoshop_high_pass(flat, bounds, radius, nullptr);
        EXPECT_EQ(hp.bounds, bounds);
        // A flat image has no detail, so each colour byte becomes 128 whatever the source colour
        // was, while alpha stays 77.
        EXPECT_EQ(bytes_of(hp.pixels), bytes_of(filled(19, 13, {128, 128, 128, 77}))) << radius;
        const FilterRenderResult usm = render_photoshop_unsharp_mask(flat, bounds, 100, radius, 0, nullptr);
        EXPECT_EQ(usm.bounds, bounds);
        EXPECT_EQ(bytes_of(usm.pixels), bytes_of(flat)) << radius;
    }
}

TEST(HighPassUnsharpMask, CombineTheStraightBlurByteForByteAndKeepAlpha) {
    const PixelBuffer source = noise(23, 17, 4);
    const Rect bounds{0, 0, 23, 17};
    struct Case {
        bool high_pass;
        double amount, radius;
        int threshold;
    };
    // High-pass cases leave the amount and threshold at 0, as only the unsharp mask reads them.
    for (const Case& c : {Case{true, 0, 1.0, 0}, Case{true, 0, 10.0, 0}, Case{true, 0, 15.0, 0},
                          Case{false, 150, 2.5, 3}, Case{false, 80, 4.0, 0}, Case{false, 500, 20.0, 40}}) {
        SCOPED_TRACE(testing::Message() << c.high_pass << " radius " << c.radius);
        const FilterRenderResult out = c.high_pass
                                           ? render_photoshop_high_pass(source, bounds, c.radius, nullptr)
                                           : render_photoshop_unsharp_mask(source, bounds, c.amount, c.radius, c.threshold, nullptr);
        const FilterProgress none;
        // The last argument is false for high pass and true for unsharp mask. It has to follow the
        // filter under test, or the expected bytes would come from the other filter's blur.
        const FilterRenderResult low = kernel_detail::render_straight_gaussian({source, bounds}, c.radius, &none, !c.high_pass);
        const std::vector<std::uint8_t> s = bytes_of(source);
        const std::vector<std::uint8_t> l = bytes_of(low.pixels);
        const std::vector<std::uint8_t> o = bytes_of(out.pixels);
        ASSERT_EQ(o.size(), s.size());
        for (std::size_t i = 0; i < s.size(); ++i) {
            // Every fourth byte is alpha and must equal the source; only the colour bytes go
            // through the operation.
            const int expected = i % 4 == 3 ? s[i]
                                 : c.high_pass ? HighPassOperation{}(s[i], l[i])
                                               : UnsharpMaskOperation{c.amount, c.threshold}(s[i], l[i]);
            ASSERT_EQ(o[i], expected) << i;
        }
    }
}

TEST(HighPassUnsharpMask, PublicEntriesCheckTheirRanges) {
    const PixelBuffer rgba = noise(4, 3, 1);
    const Rect bounds{0, 0, 4, 3};
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // True only for an invalid_argument with exactly this text. A call that goes through or
    // carries another message gives false, and another type of exception escapes and fails the
    // test.
    const auto high_pass_refused = [&](const PixelBuffer& pixels, Rect b, double radius) {
        try {
            (void)render_photoshop_high_pass(pixels, b, radius, nullptr);
        } catch (const std::invalid_argument& e) {
            return std::string(e.what()) == "Invalid Photoshop High Pass input";
        }
        return false;
    };
    const auto unsharp_refused = [&](const PixelBuffer& pixels, Rect b, double amount, double radius, int threshold) {
        try {
            (void)render_photoshop_unsharp_mask(pixels, b, amount, radius, threshold, nullptr);
        } catch (const std::invalid_argument& e) {
            return std::string(e.what()) == "Invalid Photoshop Unsharp Mask input";
        }
        return false;
    };
    for (const double radius : {0.05, 1000.5, nan}) {
        EXPECT_TRUE(high_pass_refused(rgba, bounds, radius)) << radius;
        EXPECT_TRUE(unsharp_refused(rgba, bounds, 100, radius, 0)) << radius;
    }
    // The bounds must have the size of the buffer, so 4 × 4 is refused for 4 × 3 pixels.
    EXPECT_TRUE(high_pass_refused(rgba, {0, 0, 4, 4}, 1));
    EXPECT_TRUE(high_pass_refused(PixelBuffer(4, 3, PixelFormat::rgb8()), bounds, 1));
    EXPECT_TRUE(unsharp_refused(rgba, {0, 0, 3, 3}, 100, 1, 0));
    EXPECT_TRUE(unsharp_refused(rgba, bounds, 100, 1, 256));
    EXPECT_TRUE(unsharp_refused(rgba, bounds, 100, 1, -1));
    EXPECT_TRUE(unsharp_refused(rgba, bounds, 0.5, 1, 0));
    EXPECT_TRUE(unsharp_refused(rgba, bounds, 500.5, 1, 0));
    EXPECT_TRUE(unsharp_refused(rgba, bounds, nan, 1, 0));
    // The limits themselves are accepted: radius 0.1 and 1000, amount 1 and 500, threshold 0 and
    // 255.
    EXPECT_NO_THROW((void)render_photoshop_high_pass(rgba, bounds, 0.1, nullptr));
    EXPECT_NO_THROW((void)render_photoshop_high_pass(rgba, bounds, 1000, nullptr));
    EXPECT_NO_THROW((void)render_photoshop_unsharp_mask(rgba, bounds, 1, 0.1, 255, nullptr));
    EXPECT_NO_THROW((void)render_photoshop_unsharp_mask(rgba, bounds, 500, 1000, 0, nullptr));
}

TEST(HighPassUnsharpMask, ProgressInTwoPhasesAndCancel) {
    const PixelBuffer source = noise(30, 20, 8);
    const std::vector<std::uint8_t> before = bytes_of(source);
    std::vector<std::pair<int, int>> calls;
    bool sharpening_seen = false;
    FilterProgress listener{[&](int done, int total, FilterProgressStage stage) {
        sharpening_seen = sharpening_seen || stage == FilterProgressStage::Sharpening;
        calls.emplace_back(done, total);
        return true;
    }};
    (void)render_photoshop_unsharp_mask(source, {0, 0, 30, 20}, 120, 3, 1, &listener);
    ASSERT_FALSE(calls.empty());
    // Blur and combination share one scale of two million, so the count must not fall back when
    // the second phase begins.
    EXPECT_EQ(calls.back(), (std::pair<int, int>{2000000, 2000000}));
    EXPECT_TRUE(sharpening_seen);
    for (std::size_t i = 1; i < calls.size(); ++i) {
        EXPECT_LE(calls[i - 1].first, calls[i].first);
    }
    // Refused in the blur and in the combination.
    for (const int refuse_at : {0, 1000000, 1500000}) {
        // The listener says no from the first report that reaches refuse_at. With 0 that is the
        // very first report, with 1500000 it is halfway through the combination.
        FilterProgress refuse{[&](int done, int, FilterProgressStage) { return done < refuse_at; }};
        EXPECT_THROW((void)render_photoshop_high_pass(source, {0, 0, 30, 20}, 3, &refuse), FilterCancelled);
        // Cancelling must throw without having changed the caller's pixels.
        EXPECT_EQ(bytes_of(source), before);
    }
    // An empty source keeps its bounds.
    const FilterRenderResult empty = render_photoshop_high_pass(PixelBuffer(7, 0, PixelFormat::rgba8()), {1, 2, 7, 0}, 3, nullptr);
    EXPECT_EQ(empty.bounds, (Rect{1, 2, 7, 0}));
    EXPECT_TRUE(empty.pixels.empty());
}

}  // namespace
}  // namespace velmor
