/*
 * Checks the surface blur against a slow direct version of its formula and against hand-made cases
 * for edges, rounding, transparency, bad input and threading. The filter takes pixels, matching
 * bounds, a radius and a threshold, and returns a new buffer while leaving the input as it was.
 * Its result has to be exact to the byte, so the slow version fixes both the weights and the
 * rounding. The thread comparison relies on an environment variable set during static
 * initialisation, before the tests run.
 */
#include "filters/kernels/surface_blur.h"

#include "core/process/worker_threads.h"
#include "filters/kernels/surface_blur_p.h"
#include "kernel_test_pixels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <stdexcept>
#include <tuple>
#include <vector>

namespace velmor {
namespace {

// The last argument 0 keeps a value already present in the environment, and setenv still returns 0
// then. The flag therefore says only that the call succeeded, not that the value is 8.
const bool kThreadsChosen = setenv("VELMOR_RENDER_THREADS", "8", 0) == 0;

Rect bounds_of(const PixelBuffer& b) { return Rect::from_size(b.width(), b.height()); }

// The plain formula on an opaque image, every channel the same way.
PixelBuffer reference_surface_blur(const PixelBuffer& source, int r, int t) {
    // Gives the result its size and format. The window below reads from source and never from this
    // copy, so pixels already filtered don't feed into later ones.
    PixelBuffer out = source;
    (void)out.mutable_bytes();
    const int w = source.width();
    const int h = source.height();
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            for (int c = 0; c < 4; ++c) {
                const int u = source.pixel(x, y)[c];
                std::int64_t sw = 0;
                std::int64_t sv = 0;
                for (int dy = -r; dy <= r; ++dy) {
                    for (int dx = -r; dx <= r; ++dx) {
                        // Clamping repeats the border pixels, so the window always holds (2r + 1)²
                        // samples. On a 1 x 1 image with r = 3 the same pixel is read 49 times.
                        const int n = source.pixel(std::clamp(x + dx, 0, w - 1), std::clamp(y + dy, 0, h - 1))[c];
                        // The weight falls in a straight line from 5t at equal values to 0 at a
                        // difference of 2.5t. With t = 20 it is 100 for an equal sample, 40 at a
                        // difference of 30 and 0 from 50 on. The centre sample always has 5t, so
                        // for positive t the sum of weights can't be zero.
                        const int weight = std::max(0, 5 * t - 2 * std::abs(u - n));
                        sw += weight;
                        sv += static_cast<std::int64_t>(weight) * n;
                    }
                }
                const double exact = static_cast<double>(sv) / static_cast<double>(sw);
                // Under the default rounding mode nearbyint sends exact halves to the even
                // neighbour, which the filter has to match.
                out.pixel(x, y)[c] = static_cast<std::uint8_t>(std::min(255.0, std::nearbyint(exact)));
            }
        }
    }
    return out;
}

TEST(SurfaceBlur, BothPathsMatchThePlainFormula) {
    // Each row holds the radius passed in and the whole radius r it must act as: 2.5 becomes 3,
    // 8.49 becomes 8 and 8.5 becomes 9. Several windows are larger than the image, such as r = 14
    // on 5 x 3, so the border handling is compared too.
    for (const auto& [w, h, radius, r, t] : std::vector<std::tuple<int, int, double, int, int>>{
             {1, 1, 3.0, 3, 20}, {9, 7, 1.0, 1, 2}, {17, 5, 2.5, 3, 40}, {12, 13, 8.49, 8, 255},
             {12, 13, 8.5, 9, 255}, {30, 21, 11.0, 11, 25}, {5, 3, 14.0, 14, 3}}) {
        const PixelBuffer source = test::noise_pixels(w, h, static_cast<std::uint32_t>(w * 13 + h + t), true);
        const FilterRenderResult got = render_photoshop_surface_blur(source, bounds_of(source), radius, t, nullptr);
        EXPECT_EQ(test::all_bytes(got.pixels), test::all_bytes(reference_surface_blur(source, r, t)))
            << w << "x" << h << " radius " << radius << " threshold " << t;
    }
}

TEST(SurfaceBlur, EdgesStayBelowTheCutOffAndUniformAreasStay) {
    PixelBuffer source = test::filled_pixels(8, 3, {0, 0, 0, 255});
    for (int y = 0; y < 3; ++y) {
        for (int x = 4; x < 8; ++x) {
            test::set_pixel(source, x, y, {200, 200, 200, 255});
        }
    }
    for (const double radius : {2.0, 10.0}) {
        // The sides differ by 200. At threshold 50 the weight is 250 - 400, cut to 0, so neither
        // side sees the other, whatever the radius.
        EXPECT_EQ(test::all_bytes(render_photoshop_surface_blur(source, bounds_of(source), radius, 50, nullptr).pixels),
                  test::all_bytes(source));
        // At threshold 255 a sample across the edge weighs 1275 - 400 = 875 against 1275 on its
        // own side, so the pixels next to the edge move toward each other.
        const FilterRenderResult blended = render_photoshop_surface_blur(source, bounds_of(source), radius, 255, nullptr);
        EXPECT_GT(blended.pixels.pixel(3, 1)[0], 0);
        EXPECT_LT(blended.pixels.pixel(4, 1)[0], 200);
    }
    // All samples have equal weight and value, so the average is the value itself and no rounding
    // error may appear, even with a window far larger than the image.
    const PixelBuffer uniform = test::filled_pixels(6, 5, {17, 99, 250, 255});
    EXPECT_EQ(test::all_bytes(render_photoshop_surface_blur(uniform, bounds_of(uniform), 12, 2, nullptr).pixels),
              test::all_bytes(uniform));
}

TEST(SurfaceBlur, TiesRoundToEven) {
    // Rows of three values a, b, c at radius 1: the middle pixel's window is
    // each column three times. Search such rows for exact halves and check
    // that they go to the even neighbour.
    int even_ties = 0;
    int odd_ties = 0;
    for (int t = 2; t <= 6; ++t) {
        for (int a = 0; a < 12; ++a) {
            for (int c = a; c < 12; ++c) {
                const int b = 5;
                std::int64_t sw = 0;
                std::int64_t sv = 0;
                for (const int n : {a, b, c}) {
                    // Same weights as the plain formula, with b as the centre value. The image is
                    // one row high, so clamping reads that row three times; the factor 3 cancels
                    // in the average but keeps the sums equal to the real window's.
                    const int weight = std::max(0, 5 * t - 2 * std::abs(b - n));
                    sw += 3 * weight;
                    sv += 3 * static_cast<std::int64_t>(weight) * n;
                }
                // The average sv / sw is an exact half when 2 * sv / sw is a whole odd number. For
                // a = 5, c = 8, t = 2 the weights are 10, 10 and 4, so sv / sw = 396 / 72 = 5.5
                // and the doubled value is 11.
                if ((2 * sv) % sw != 0 || (2 * sv / sw) % 2 == 0) {
                    continue;
                }
                // Whole division gives the lower neighbour. 5.5 has 5 below it and must become 6,
                // while 4.5, from a = 2, c = 5, t = 2, must become 4.
                const std::int64_t below = sv / sw;
                (below % 2 == 0 ? even_ties : odd_ties) += 1;
                PixelBuffer source(3, 1, PixelFormat::rgba8());
                for (int x = 0; x < 3; ++x) {
                    const auto v = static_cast<std::uint8_t>(std::vector<int>{a, b, c}[static_cast<std::size_t>(x)]);
                    test::set_pixel(source, x, 0, {v, v, v, 255});
                }
                const FilterRenderResult got = render_photoshop_surface_blur(source, bounds_of(source), 1, t, nullptr);
                EXPECT_EQ(got.pixels.pixel(1, 0)[0], below % 2 == 0 ? below : below + 1) << a << " " << c << " t" << t;
            }
        }
    }
    // Both kinds must occur: always rounding halves up would pass the odd cases alone, always
    // rounding down the even ones.
    EXPECT_GT(even_ties, 0);
    EXPECT_GT(odd_ties, 0);
}

TEST(SurfaceBlur, TransparentInputsAndAlphaGain) {
    const PixelBuffer clear = test::filled_pixels(4, 3, {10, 20, 30, 0});
    std::vector<std::tuple<int, int, int>> reports;
    const FilterProgress record{[&](int done, int total, FilterProgressStage stage) {
        reports.emplace_back(done, total, static_cast<int>(stage));
        return true;
    }};
    // With nothing visible the bytes come back unchanged, hidden colours included, and the last
    // report is still a finished one, 1 of 1.
    EXPECT_EQ(test::all_bytes(render_photoshop_surface_blur(clear, bounds_of(clear), 2, 10, &record).pixels),
              test::all_bytes(clear));
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(reports.back(), std::make_tuple(1, 1, 0));
    // A transparent pixel beside opaque ones gains alpha only from threshold 103 on.
    PixelBuffer hole = test::filled_pixels(3, 3, {0, 0, 0, 255});
    test::set_pixel(hole, 1, 1, {255, 255, 255, 0});
    // The alphas differ by 255, so a neighbour weighs 5t - 510: 0 at threshold 102 and 5 at 103.
    // At 103 the plain formula gives 8 * 5 * 255 / (515 + 40), about 18.
    EXPECT_EQ(render_photoshop_surface_blur(hole, bounds_of(hole), 1, 102, nullptr).pixels.pixel(1, 1)[3], 0);
    EXPECT_GT(render_photoshop_surface_blur(hole, bounds_of(hole), 1, 103, nullptr).pixels.pixel(1, 1)[3], 0);
    // Its colour is the filtered borrowed black, not its stored white.
    EXPECT_EQ(test::pixel_bytes(render_photoshop_surface_blur(hole, bounds_of(hole), 1, 102, nullptr).pixels, 1, 1),
              (std::vector<std::uint8_t>{0, 0, 0, 0}));
}

TEST(SurfaceBlur, RefusesBadInput) {
    const PixelBuffer rgba = test::filled_pixels(4, 3, {1, 2, 3, 255});
    const PixelBuffer rgb(4, 3, PixelFormat::rgb8());
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Each row breaks one rule: pixel format, bounds that don't match the buffer, threshold just
    // outside 2 to 255, or a bad radius. NaN is listed because it makes ordered comparisons false,
    // so a check written as "too small or too large" would let it through.
    for (const auto& [pixels, bounds, radius, threshold] : std::vector<std::tuple<PixelBuffer, Rect, double, int>>{
             {rgb, {0, 0, 4, 3}, 2, 10}, {rgba, {0, 0, 4, 2}, 2, 10}, {rgba, {0, 0, 4, 3}, 2, 1},
             {rgba, {0, 0, 4, 3}, 100.01, 10}, {rgba, {0, 0, 4, 3}, 0.99, 10}, {rgba, {0, 0, 4, 3}, nan, 10},
             {rgba, {0, 0, 4, 3}, 2, 256}}) {
        try {
            (void)render_photoshop_surface_blur(pixels, bounds, radius, threshold, nullptr);
            ADD_FAILURE() << radius << " " << threshold;
        } catch (const std::invalid_argument& e) {
            EXPECT_STREQ(e.what(), "Invalid Photoshop Surface Blur input");
        }
    }
    // The inner function reports its own error type, which is no relative of invalid_argument. In
    // the plain formula threshold 0 leaves even the centre sample without weight, so there would
    // be nothing to divide by.
    EXPECT_THROW((void)kernel_detail::render_surface_blur({rgba, {0, 0, 4, 3}}, 2, 0, nullptr), std::runtime_error);
}

TEST(SurfaceBlur, SameBytesOnOneAndEightThreadsAndACancelLeavesTheInput) {
    ASSERT_TRUE(kThreadsChosen);
    const PixelBuffer source = test::noise_pixels(640, 480, 3);
    for (const double radius : {3.0, 12.0}) {
        std::vector<std::uint8_t> single;
        {
            // The inner block ends this scope before the eight-thread one begins; the result is
            // declared outside so that it survives.
            const BlockingFanoutBudgetScope one(1);
            single = test::all_bytes(render_photoshop_surface_blur(source, bounds_of(source), radius, 30, nullptr).pixels);
        }
        const BlockingFanoutBudgetScope eight(8);
        // Compared inside EXPECT_TRUE so that a mismatch doesn't print two lists of 1,228,800
        // bytes.
        EXPECT_TRUE(single == test::all_bytes(render_photoshop_surface_blur(source, bounds_of(source), radius, 30, nullptr).pixels));
        const std::vector<std::uint8_t> before = test::all_bytes(source);
        // Cancels once 2500 units are done, so the image must be large enough for the count to get
        // there at both radii. A smaller image would finish without throwing.
        const FilterProgress refuse{[](int done, int, FilterProgressStage) { return done < 2500; }};
        EXPECT_THROW((void)render_photoshop_surface_blur(source, bounds_of(source), radius, 30, &refuse), FilterCancelled);
        EXPECT_EQ(test::all_bytes(source), before);
    }
}

}  // namespace
}  // namespace velmor
