/*
 * Checks the median and Dust & Scratches filters against a plainly sorted reference, hand-worked
 * pixels, refused input, different thread counts and cancelling. The render functions take a pixel
 * buffer with bounds of the same size and return new pixels, so the tests flatten both sides to
 * bytes and demand exact equality. The last test goes a level lower and holds the window kernels
 * to the histogram pass, which writes one channel of an interleaved buffer. The thread test relies
 * on an environment variable that is set before main runs.
 */
#include "filters/kernels/median.h"

#include "core/process/worker_threads.h"
#include "filters/kernels/median_p.h"
#include "kernel_test_pixels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <vector>

namespace velmor {
namespace {

// Set during static initialization, before a test body can start the workers. The last argument 0
// keeps a value already in the environment, and setenv returns 0 in that case too, so true means
// only that the variable exists.
const bool kThreadsChosen = setenv("VELMOR_RENDER_THREADS", "8", 0) == 0;

// The k-th smallest of every clamped window, sorted plainly.
PixelBuffer reference_median(const PixelBuffer& source, int r) {
    PixelBuffer out = source;
    (void)out.mutable_bytes();
    const int w = source.width();
    const int h = source.height();
    // The sample count is the square of an odd number and so odd itself, which gives one exact
    // middle: r = 1 has 9 samples and index 4, the fifth smallest.
    const std::size_t n = static_cast<std::size_t>(2 * r + 1) * static_cast<std::size_t>(2 * r + 1);
    std::vector<std::uint8_t> window;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            for (int c = 0; c < 4; ++c) {
                window.clear();
                for (int j = -r; j <= r; ++j) {
                    for (int i = -r; i <= r; ++i) {
                        // Clamping repeats the border pixels, so a window holds n samples even
                        // where it hangs over the edge. With r = 1 the corner pixel of an image at
                        // least two pixels each way counts four times in its own window.
                        window.push_back(source.pixel(std::clamp(x + i, 0, w - 1), std::clamp(y + j, 0, h - 1))[c]);
                    }
                }
                // Only the middle element has to land in its sorted place, so a full sort is not
                // needed.
                std::nth_element(window.begin(), window.begin() + static_cast<std::ptrdiff_t>(n / 2), window.end());
                out.pixel(x, y)[c] = window[n / 2];
            }
        }
    }
    return out;
}

Rect bounds_of(const PixelBuffer& b) { return Rect::from_size(b.width(), b.height()); }

TEST(Median, MatchesSortedWindowsOnOpaquePixels) {
    // Both r and radius are listed because the filter drops the fraction: 2.5 must act as 2 and
    // 6.9 as 6. In the 5x9 case the window is 13 pixels wide, so each one reaches past both sides
    // of the image.
    for (const auto& [w, h, r, radius] : std::vector<std::tuple<int, int, int, double>>{
             {1, 1, 1, 1.0}, {7, 5, 1, 1.5}, {16, 3, 2, 2.5}, {17, 15, 3, 3.0}, {5, 9, 6, 6.9}}) {
        // The pixels must be opaque, since the reference ranks colours without looking at alpha
        // while the filter leaves transparent colours out.
        const PixelBuffer source = test::noise_pixels(w, h, static_cast<std::uint32_t>(w * 31 + h), true);
        const FilterRenderResult got = render_photoshop_median(source, bounds_of(source), radius, nullptr);
        EXPECT_EQ(test::all_bytes(got.pixels), test::all_bytes(reference_median(source, r))) << w << "x" << h << " r" << radius;
        EXPECT_EQ(got.bounds, bounds_of(source));
    }
}

TEST(Median, RankIsTheMiddleSample) {
    kernel_detail::WindowValueHistogram histogram;
    for (const int v : {200, 3, 3, 17, 255, 0, 90, 91, 16}) {
        histogram.add(static_cast<std::uint8_t>(v));
    }
    // Sorted: 0 3 3 16 17 90 91 200 255.
    EXPECT_EQ(histogram.median(5), 17);
    // The argument is a rank counted from 1, so 1 gives the smallest sample and 9 the largest of
    // the nine. Rank 3 lands on the second 3, which shows that duplicates are counted separately.
    EXPECT_EQ(histogram.median(1), 0);
    EXPECT_EQ(histogram.median(3), 3);
    EXPECT_EQ(histogram.median(9), 255);
    // Without 17 the order is 0 3 3 16 90 91 200 255, so the fifth sample moves up to 90.
    histogram.remove(17);
    EXPECT_EQ(histogram.median(5), 90);
}

TEST(Median, TransparentColoursDoNotLeakAndAlphaIsFiltered) {
    // A visible grey field with a transparent black column one pixel wide.
    PixelBuffer source = test::filled_pixels(7, 5, {100, 150, 200, 255});
    for (int y = 0; y < 5; ++y) {
        test::set_pixel(source, 3, y, {0, 0, 0, 0});
    }
    // Near the column at most 3 of the 9 alpha samples are 0, so the fifth smallest is 255 and the
    // line turns opaque. Its colour comes from visible neighbours; if the hidden black took part,
    // it would weigh on the ranking.
    const FilterRenderResult median = render_photoshop_median(source, bounds_of(source), 1.0, nullptr);
    const FilterRenderResult dust = render_photoshop_dust_and_scratches(source, bounds_of(source), 1, 0, nullptr);
    for (int y = 0; y < 5; ++y) {
        for (int x = 0; x < 7; ++x) {
            EXPECT_EQ(test::pixel_bytes(median.pixels, x, y), (std::vector<std::uint8_t>{100, 150, 200, 255}));
            // Dust & Scratches keeps alpha; the transparent line takes the borrowed colour.
            const std::uint8_t alpha = x == 3 ? 0 : 255;
            EXPECT_EQ(test::pixel_bytes(dust.pixels, x, y), (std::vector<std::uint8_t>{100, 150, 200, alpha}));
        }
    }
}

// With no visible sample in a window there is no colour to borrow, so the hidden 10, 20, 30 must
// come back unchanged instead of turning black.
TEST(Median, FullyTransparentInputs) {
    const PixelBuffer source = test::filled_pixels(4, 3, {10, 20, 30, 0});
    EXPECT_EQ(test::all_bytes(render_photoshop_median(source, bounds_of(source), 2, nullptr).pixels), test::all_bytes(source));
    EXPECT_EQ(test::all_bytes(render_photoshop_dust_and_scratches(source, bounds_of(source), 2, 10, nullptr).pixels),
              test::all_bytes(source));
}

// The largest channel difference decides for the whole pixel. At threshold 79 the red difference
// of 80 is greater, so green returns to 50 as well, although it differs by only 10; at 80 the
// difference is not greater and the pixel stays.
TEST(DustAndScratches, AnIsolatedPixelGoesOnlyWhenItDiffersByMoreThanTheThreshold) {
    PixelBuffer source = test::filled_pixels(5, 5, {50, 50, 50, 255});
    test::set_pixel(source, 2, 2, {130, 60, 50, 255});  // differs by 80 at most
    struct Case {
        int threshold;
        std::vector<std::uint8_t> centre;
    };
    for (const Case& c : {Case{0, {50, 50, 50, 255}}, Case{79, {50, 50, 50, 255}}, Case{80, {130, 60, 50, 255}},
                          Case{255, {130, 60, 50, 255}}}) {
        const FilterRenderResult got = render_photoshop_dust_and_scratches(source, bounds_of(source), 1, c.threshold, nullptr);
        EXPECT_EQ(test::pixel_bytes(got.pixels, 2, 2), c.centre) << c.threshold;
        EXPECT_EQ(test::pixel_bytes(got.pixels, 0, 0), (std::vector<std::uint8_t>{50, 50, 50, 255}));
    }
    // Median has no threshold, and eight of the nine samples are 50, so the odd pixel goes.
    EXPECT_EQ(test::pixel_bytes(render_photoshop_median(source, bounds_of(source), 1, nullptr).pixels, 2, 2),
              (std::vector<std::uint8_t>{50, 50, 50, 255}));
    // Threshold 255 leaves noise as it is.
    const PixelBuffer noise = test::noise_pixels(9, 8, 4, true);
    EXPECT_EQ(test::all_bytes(render_photoshop_dust_and_scratches(noise, bounds_of(noise), 3, 255, nullptr).pixels),
              test::all_bytes(noise));
}

TEST(Median, RefusesBadInput) {
    const PixelBuffer rgba = test::filled_pixels(4, 3, {1, 2, 3, 255});
    const PixelBuffer rgb(4, 3, PixelFormat::rgb8());
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // A radius below 1, above 500 or not finite is refused, as are bounds of another size than the
    // pixels and a format without alpha. NaN needs its own case because ordered comparisons with
    // it are false, so a plain range test can let it through.
    for (const auto& [pixels, bounds, radius] : std::vector<std::tuple<PixelBuffer, Rect, double>>{
             {rgba, {0, 0, 4, 3}, 0.99}, {rgba, {0, 0, 4, 3}, 500.5}, {rgba, {0, 0, 4, 3}, nan}, {rgba, {0, 0, 4, 3}, inf},
             {rgba, {0, 0, 4, 4}, 2.0}, {rgb, {0, 0, 4, 3}, 2.0}}) {
        try {
            (void)render_photoshop_median(pixels, bounds, radius, nullptr);
            // Reached only when nothing was thrown. An exception of another type is not caught
            // here and fails the test through the framework.
            ADD_FAILURE() << radius;
        } catch (const std::invalid_argument& e) {
            EXPECT_STREQ(e.what(), "Invalid Photoshop Median input");
        }
    }
    // Radius 0 and 501 and threshold -1 and 256 lie just outside the accepted ranges. Bounds are
    // tried both wider and shorter than the pixels, since either mismatch must be refused.
    for (const auto& [bounds, radius, threshold] : std::vector<std::tuple<Rect, int, int>>{
             {{0, 0, 4, 3}, 0, 10}, {{0, 0, 4, 3}, 501, 10}, {{0, 0, 4, 3}, 2, -1}, {{0, 0, 4, 3}, 2, 256},
             {{0, 0, 5, 3}, 2, 10}, {{0, 0, 4, 2}, 2, 10}}) {
        try {
            (void)render_photoshop_dust_and_scratches(rgba, bounds, radius, threshold, nullptr);
            ADD_FAILURE() << radius << " " << threshold;
        } catch (const std::invalid_argument& e) {
            EXPECT_STREQ(e.what(), "Invalid Photoshop Dust & Scratches input");
        }
    }
    // The bounds' position is not examined.
    EXPECT_NO_THROW((void)render_photoshop_median(rgba, {-7, 12, 4, 3}, 1.0, nullptr));
}

TEST(Median, SameBytesOnOneAndEightThreadsAndACancelLeavesTheInput) {
    ASSERT_TRUE(kThreadsChosen);
    const PixelBuffer source = test::noise_pixels(700, 600, 11);
    std::vector<std::uint8_t> single;
    std::vector<std::uint8_t> single_dust;
    {
        // The budget holds until the closing brace, so both single-thread renders finish before
        // the budget of eight begins.
        const BlockingFanoutBudgetScope one(1);
        single = test::all_bytes(render_photoshop_median(source, bounds_of(source), 4, nullptr).pixels);
        single_dust = test::all_bytes(render_photoshop_dust_and_scratches(source, bounds_of(source), 4, 20, nullptr).pixels);
    }
    const BlockingFanoutBudgetScope eight(8);
    // A plain comparison keeps a failure from printing 1680000 bytes.
    EXPECT_TRUE(single == test::all_bytes(render_photoshop_median(source, bounds_of(source), 4, nullptr).pixels));
    EXPECT_TRUE(single_dust ==
                test::all_bytes(render_photoshop_dust_and_scratches(source, bounds_of(source), 4, 20, nullptr).pixels));
    const std::vector<std::uint8_t> before = test::all_bytes(source);
    for (const int refuse_at : {0, 1500, 3500}) {
        // Returning false cancels. Testing with less-than instead of equality still refuses when
        // the reported count jumps past refuse_at, and 0 refuses the very first report.
        const FilterProgress refuse{[&](int done, int, FilterProgressStage) { return done < refuse_at; }};
        EXPECT_THROW((void)render_photoshop_median(source, bounds_of(source), 4, &refuse), FilterCancelled);
        EXPECT_THROW((void)render_photoshop_dust_and_scratches(source, bounds_of(source), 4, 20, &refuse), FilterCancelled);
        EXPECT_EQ(test::all_bytes(source), before);
    }
}

// Every window kernel against the histogram pass, bit for bit: widths
// around the lane counts, heights shorter and taller than the window, every
// radius the kernels take, on noise, on few distinct values (many ties) and
// on the extremes 0 and 255.
TEST(Median, WindowKernelsMatchTheHistogramPassBitForBit) {
    std::vector<const kernel_detail::MedianWindowKernels*> forms = {
        &kernel_detail::portable_median_window_kernels(), &kernel_detail::median_window_kernels()};
    // These return null where the form is not available, so the list depends on the build and
    // machine; the portable form is present regardless.
    for (const auto* built :
         {kernel_detail::avx2_median_window_kernels(), kernel_detail::avx512_median_window_kernels()}) {
        if (built != nullptr) {
            forms.push_back(built);
        }
    }
    // The state runs on through sizes and patterns, so the planes differ from each other yet
    // repeat from run to run.
    std::uint32_t state = 5;
    for (const auto& [w, h] : std::vector<std::pair<int, int>>{
             {1, 1}, {1, 9}, {7, 3}, {15, 16}, {16, 1}, {17, 11}, {31, 2}, {32, 7}, {33, 5}, {63, 4}, {64, 13}, {65, 6},
             {130, 3}, {301, 9}}) {
        for (const int pattern : {0, 1, 2}) {
            std::vector<std::uint8_t> plane(static_cast<std::size_t>(w) * h);
            for (std::uint8_t& v : plane) {
                state = state * 1664525u + 1013904223u;
                // The top byte is taken because the low bits of such a generator repeat after
                // short periods.
                const std::uint32_t bits = state >> 24;
                v = static_cast<std::uint8_t>(pattern == 0 ? bits : pattern == 1 ? bits % 3 * 100 : (bits & 1) * 255);
            }
            for (int r = 1; r <= 7; ++r) {
                for (const int channel : {0, 3}) {
                    // The filler 7 exposes stray writes: a kernel that touches one of the other
                    // three channels no longer matches the expected buffer.
                    std::vector<std::uint8_t> expected(plane.size() * 4, 7);
                    kernel_detail::median_pass_histogram(plane.data(), w, h, r, expected.data(), channel, nullptr);
                    for (const kernel_detail::MedianWindowKernels* kernels : forms) {
                        std::vector<std::uint8_t> got(plane.size() * 4, 7);
                        kernel_detail::median_pass_windows(*kernels, plane.data(), w, h, r, got.data(), channel,
                                                           nullptr);
                        ASSERT_EQ(got, expected) << w << "x" << h << " r" << r << " pattern " << pattern << ", "
                                                 << kernels->lanes << " lanes";
                    }
                }
            }
        }
    }
}

}  // namespace
}  // namespace velmor
