/*
 * Pins the exact numbers of the sampling helpers: the position hash, the integer and bilinear
 * luminance, the premultiplied accumulator and the progress report. The accumulator tests share
 * one path: pixels or bilinear samples are added with a weight, then write_accumulated_pixel turns
 * the sums into one output pixel. Colour is divided by the summed alpha and alpha by the summed
 * weight, which is why transparent pixels thin the result without tinting it.
 */
#include "filters/kernels/premultiplied_sampling.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace velmor {
namespace {

// Bytes are given row by row with interleaved channels. The list must not be longer than width ×
// height × channels, since std::copy does not check the room in the buffer.
PixelBuffer buffer_of(int width, int height, PixelFormat format, const std::vector<std::uint8_t>& bytes) {
    PixelBuffer b(width, height, format);
    std::copy(bytes.begin(), bytes.end(), b.data().begin());
    return b;
}

TEST(PositionNoiseHash, KnownValues) {
    struct Case {
        int x, y;
        unsigned seed;
        std::uint32_t hash;
    };
    // Negative coordinates are valid input, and all-zero input still gives a nonzero hash.
    for (const Case& c : {Case{0, 0, 0, 1019463918u}, Case{1, 2, 3, 767582776u}, Case{-1, -1, 0, 4221235661u}}) {
        EXPECT_EQ(position_noise_hash(c.x, c.y, c.seed), c.hash) << c.x << "," << c.y << "," << c.seed;
    }
}

TEST(IntegerLuminance, KnownValues) {
    struct Case {
        std::uint8_t r, g, b;
        int luminance;
    };
    // Grey must come back unchanged, at 1 as well as at 255, so the weights may not lose anything
    // in the integer division. Blue alone gives 28 of 255, a share of about 0.11.
    for (const Case& c : {Case{255, 255, 255, 255}, Case{1, 1, 1, 1}, Case{0, 0, 255, 28}, Case{10, 20, 30, 18}}) {
        const std::uint8_t pixel[3] = {c.r, c.g, c.b};
        EXPECT_EQ(integer_luminance(pixel), c.luminance);
    }
}

TEST(SampledLuminance, MixesBilinearlyAndClampsToTheEdges) {
    // Luminances 0, 100 / 50, 255.
    const PixelBuffer b = buffer_of(2, 2, PixelFormat::rgb8(), {0, 0, 0, 100, 100, 100, 50, 50, 50, 255, 255, 255});
    struct Case {
        double x, y, expected;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // At (0.5, 0.5) the four pixels count equally: 405 / 4 = 101.25. At (0.25, 1) the lower row
    // gives 0.75 · 50 + 0.25 · 255, also 101.25. (-3, 7) clamps to pixel (0, 1), and NaN ends at
    // pixel (0, 0) instead of reaching an index.
    for (const Case& c : {Case{0, 0, 0}, Case{0.5, 0, 50}, Case{0.5, 0.5, 101.25}, Case{1, 1, 255}, Case{-3, 7, 50},
                          Case{9, -2, 100}, Case{nan, nan, 0}, Case{0.25, 1, 101.25}}) {
        EXPECT_DOUBLE_EQ(sampled_luminance(b, c.x, c.y), c.expected) << c.x << "," << c.y;
    }
    // A buffer without columns has no edge pixel to clamp to, so the answer is 0.
    EXPECT_EQ(sampled_luminance(PixelBuffer(0, 3, PixelFormat::rgba8()), 1, 1), 0.0);
}

TEST(PremultipliedAccum, WritesAlphaWeightedMeans) {
    PixelBuffer out(1, 1, PixelFormat::rgba8());
    // The alphas 0, 255 and 85 stand for 0, 1 and 1/3, so the last pixel brings a third of its
    // blue.
    const PixelBuffer source = buffer_of(3, 1, PixelFormat::rgba8(), {200, 10, 0, 0, 100, 51, 20, 255, 0, 0, 255, 85});

    // The alpha sum stays 0 here, so there is nothing to divide the colour by; the pixel becomes
    // all zeros and the hidden 200 and 10 are lost.
    PremultipliedAccum all_clear;
    accumulate_premultiplied_pixel(all_clear, source, source.pixel(0, 0), 2.0);
    write_accumulated_pixel(out, 0, 0, all_clear);
    EXPECT_EQ(std::vector<std::uint8_t>(out.pixel(0, 0), out.pixel(0, 0) + 4), (std::vector<std::uint8_t>{0, 0, 0, 0}));

    // The transparent pixel adds weight but no colour; weight ≤ 0 adds nothing.
    PremultipliedAccum mixed;
    for (int x = 0; x < 3; ++x) {
        accumulate_premultiplied_pixel(mixed, source, source.pixel(x, 0), 1.0);
    }
    // If these two calls counted, the summed weight would drop from 3 to -1.
    accumulate_premultiplied_pixel(mixed, source, source.pixel(1, 0), 0.0);
    accumulate_premultiplied_pixel(mixed, source, source.pixel(1, 0), -4.0);
    write_accumulated_pixel(out, 0, 0, mixed);
    // Colour 100 / (4/3) = 75, 51 / (4/3) = 38.25, (20 + 255 / 3) / (4/3) = 78.75; alpha 255 · (4/3) / 3.
    EXPECT_EQ(std::vector<std::uint8_t>(out.pixel(0, 0), out.pixel(0, 0) + 4),
              (std::vector<std::uint8_t>{75, 38, 79, 113}));
}

TEST(PremultipliedAccum, RoundsHalfAwayFromZeroAndKeepsThreeChannelAlpha) {
    // Each channel pair has a mean ending in .5, so truncating would give 127, 127 and 9.
    const PixelBuffer source = buffer_of(2, 1, PixelFormat::rgb8(), {127, 0, 9, 128, 255, 10});
    PremultipliedAccum accum;
    accumulate_premultiplied_pixel(accum, source, source.pixel(0, 0), 1.0);
    accumulate_premultiplied_pixel(accum, source, source.pixel(1, 0), 1.0);
    // The starting bytes 1, 2, 3 would show up in the result if a channel were left unwritten.
    PixelBuffer out = buffer_of(1, 1, PixelFormat::rgb8(), {1, 2, 3});
    write_accumulated_pixel(out, 0, 0, accum);
    EXPECT_EQ(std::vector<std::uint8_t>(out.pixel(0, 0), out.pixel(0, 0) + 3),
              (std::vector<std::uint8_t>{128, 128, 10}));  // 127.5, 127.5, 9.5
    EXPECT_THROW(write_accumulated_pixel(out, 1, 0, accum), std::out_of_range);
}

TEST(PremultipliedAccum, BilinearSamplesTakeTheNearestEdgePixelOutside) {
    const PixelBuffer source = buffer_of(2, 1, PixelFormat::rgba8(), {0, 0, 0, 255, 200, 100, 40, 255});
    struct Case {
        double x, y;
        std::vector<std::uint8_t> expected;
    };
    // The source is one row high, so each y clamps to 0 and only x mixes: at 0.25 the red is 0.25
    // · 200 = 50.
    for (const Case& c : {Case{-5, 3, {0, 0, 0, 255}}, Case{7, -1, {200, 100, 40, 255}}, Case{0.5, 0.5, {100, 50, 20, 255}},
                          Case{0.25, 0, {50, 25, 10, 255}}}) {
        PremultipliedAccum accum;
        accumulate_bilinear_sample(accum, source, c.x, c.y, 1.0);
        // The bilinear shares add up to the weight passed in, even where clamping lands them on
        // the same pixel.
        EXPECT_DOUBLE_EQ(accum.weight, 1.0);
        PixelBuffer out(1, 1, PixelFormat::rgba8());
        write_accumulated_pixel(out, 0, 0, accum);
        EXPECT_EQ(std::vector<std::uint8_t>(out.pixel(0, 0), out.pixel(0, 0) + 4), c.expected) << c.x << "," << c.y;
    }
}

TEST(ReportKernelProgress, ClampsAndCancels) {
    std::vector<std::vector<int>> calls;
    FilterProgress progress{[&](int done, int total, FilterProgressStage stage) {
        calls.push_back({done, total, static_cast<int>(stage)});
        return done < 3;
    }};
    // A total of 0 is raised to 1 and -5 to 0, so the callback sees 0 of 1. The call with 7 of 3
    // below arrives as 3 of 3, which the callback refuses.
    report_kernel_progress(&progress, -5, 0, FilterProgressStage::Blurring);
    report_kernel_progress(&progress, 1, 1, FilterProgressStage::Embossing);
    EXPECT_THROW(report_kernel_progress(&progress, 7, 3, FilterProgressStage::Pixelating), FilterCancelled);
    EXPECT_EQ(calls, (std::vector<std::vector<int>>{{0, 1, 1}, {1, 1, 6}, {3, 3, 8}}));
    // Without a callback, or without a progress object at all, the report must return without
    // throwing.
    FilterProgress empty;
    report_kernel_progress(&empty, 1, 2, FilterProgressStage::Blurring);
    report_kernel_progress(nullptr, 1, 2, FilterProgressStage::Blurring);
}

}  // namespace
}  // namespace velmor
