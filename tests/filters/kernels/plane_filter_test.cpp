/*
 * Checks the in-place filter for planes of floats, which runs a Gaussian-like line filter over
 * rows and then columns. A slow reference here does the same through the reference line filter,
 * one row and one column at a time, and the results must agree bit for bit however the fast code
 * groups its columns. Other tests show which kinds and radii share a plan, that values outside 0
 * to 1 survive, which input leaves the plane alone, and that the thread count does not matter.
 */
#include "filters/kernels/plane_filter.h"

#include "core/process/worker_threads.h"
#include "filters/kernels/gaussian_line_plan_p.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

namespace velmor {
namespace {

// Ready before main, so the eight-thread test finds its workers; the final 0 respects a value set
// by the caller.
const bool kThreadsChosen = setenv("VELMOR_RENDER_THREADS", "8", 0) == 0;

std::vector<float> noise_plane(std::size_t values, std::uint32_t seed) {
    std::vector<float> plane(values);
    std::uint32_t state = seed;
    for (float& v : plane) {
        state = state * 1664525u + 1013904223u;
        // The upper 24 bits fit a float exactly, and dividing by 2 to the 24th gives 0 up to but
        // not including 1. Scaling then spreads the values from -1 to just under 2, so that
        // clamping to 0 to 1 would show up.
        v = static_cast<float>(state >> 8) / 16777216.0f * 3.0f - 1.0f;
    }
    return plane;
}

// Rows, then one column at a time, through the reference line filter.
std::vector<float> reference_filter(std::vector<float> plane, int width, int height, double radius,
                                    PhotoshopLineKernel kind, std::size_t channels) {
    using namespace kernel_detail;
    // One plan serves both directions, so rows and columns get the same weights.
    const GaussianLinePlan plan = make_line_plan(kind, radius);
    const std::size_t w = static_cast<std::size_t>(width);
    const std::size_t h = static_cast<std::size_t>(height);
    for (std::size_t y = 0; y < h; ++y) {
        std::vector<double> line(plane.begin() + static_cast<std::ptrdiff_t>(y * w * channels),
                                 plane.begin() + static_cast<std::ptrdiff_t>((y + 1) * w * channels));
        std::vector<double> scratch(line.size());
        // The result is read through the returned pointer, without assuming which of the two
        // buffers it lies in.
        const double* out = filter_gaussian_lines_reference<0>(line.data(), scratch.data(), w, channels, plan);
        for (std::size_t i = 0; i < line.size(); ++i) {
            // Rows are rounded to float before the columns read them. Carrying doubles over would
            // change the last bits and break the exact comparison.
            plane[y * w * channels + i] = static_cast<float>(out[i]);
        }
    }
    for (std::size_t x = 0; x < w; ++x) {
        std::vector<double> line(h * channels);
        std::vector<double> scratch(line.size());
        for (std::size_t y = 0; y < h; ++y) {
            for (std::size_t c = 0; c < channels; ++c) {
                // Gathers one column with its channels side by side, the layout a row already has.
                // With w = 17 and 4 channels, x = 2, y = 1, c = 3 reads value (17 + 2) * 4 + 3 =
                // 79.
                line[y * channels + c] = plane[(y * w + x) * channels + c];
            }
        }
        const double* out = filter_gaussian_lines_reference<0>(line.data(), scratch.data(), h, channels, plan);
        for (std::size_t y = 0; y < h; ++y) {
            for (std::size_t c = 0; c < channels; ++c) {
                plane[(y * w + x) * channels + c] = static_cast<float>(out[y * channels + c]);
            }
        }
    }
    return plane;
}

bool same_bits(const std::vector<float>& a, const std::vector<float>& b) {
    // Comparing bytes is stricter than comparing floats: 0 and -0 differ, while equal NaN patterns
    // match. The empty check comes first because data() may then be null, which memcmp must not
    // receive.
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0);
}

TEST(PlaneFilter, MatchesRowsThenSingleColumnsForEveryBlockSplit) {
    struct Case {
        int width, height;
        std::size_t channels;
        double radius;
        PhotoshopLineKernel kind;
    };
    using enum PhotoshopLineKernel;
    // Widths of 17, 33 and 65 leave one column over after blocks of 16, 32 or 64, and 64 and 65
    // channels test very wide pixels. The last case passes a kind outside the named ones.
    for (const Case& c : {Case{1, 7, 4, 2.0, gaussian_blur}, Case{17, 9, 4, 2.5, unsharp_mask}, Case{22, 5, 3, 10.0, high_pass},
                          Case{65, 4, 1, 0.7, gaussian_blur}, Case{33, 6, 2, 9.0, gaussian_blur},
                          Case{5, 12, 5, 30.0, unsharp_mask}, Case{3, 3, 64, 1.0, gaussian_blur},
                          Case{4, 3, 65, 1.0, high_pass}, Case{21, 20, 3, 2.5, static_cast<PhotoshopLineKernel>(7)}}) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << "x" << c.channels << " radius " << c.radius);
        std::vector<float> plane = noise_plane(static_cast<std::size_t>(c.width) * c.height * c.channels,
                                               static_cast<std::uint32_t>(c.width * 7 + c.channels));
        // Must come before the filter call, which overwrites the plane; the reference works on its
        // own copy.
        const std::vector<float> expected = reference_filter(plane, c.width, c.height, c.radius, c.kind, c.channels);
        filter_plane_with_photoshop_kernel(plane, c.width, c.height, c.radius, c.kind, c.channels);
        EXPECT_TRUE(same_bits(plane, expected));
    }
}

// The deep filters' planes over sizes around the vector widths and both
// kinds of plan.
TEST(PlaneFilter, MatchesRowsThenSingleColumnsOverAGridOfSizes) {
    for (const double radius : {2.0, 8.0, 12.0}) {
        for (const int width : {1, 7, 15, 16, 17, 301}) {
            for (const int height : {1, 7, 16, 17, 301}) {
                // Only 301 by 301 exceeds the limit of 5117 pixels, so that size runs at radius 2
                // alone while the others run at each radius.
                if (width * height > 301 * 17 && radius > 2.0) {
                    continue;
                }
                SCOPED_TRACE(testing::Message() << width << "x" << height << " radius " << radius);
                std::vector<float> plane = noise_plane(static_cast<std::size_t>(width) * height * 4,
                                                       static_cast<std::uint32_t>(width * 31 + height));
                const std::vector<float> expected =
                    reference_filter(plane, width, height, radius, PhotoshopLineKernel::gaussian_blur, 4);
                filter_plane_with_photoshop_kernel(plane, width, height, radius, PhotoshopLineKernel::gaussian_blur, 4);
                EXPECT_TRUE(same_bits(plane, expected));
            }
        }
    }
}

TEST(PlaneFilter, KindsChooseTheirPlans) {
    const std::vector<float> source = noise_plane(20 * 20 * 3, 5);
    // Each call starts from a fresh copy of the source, so one filtering does not feed the next.
    const auto filtered = [&](PhotoshopLineKernel kind, double radius) {
        std::vector<float> plane = source;
        filter_plane_with_photoshop_kernel(plane, 20, 20, radius, kind, 3);
        return plane;
    };
    using enum PhotoshopLineKernel;
    // The kind matters only in part of the radius range: unsharp_mask has its own result at 2.5
    // but equals gaussian_blur at 2.4, and high_pass differs at 10 but not at 13. An unknown kind
    // such as -1 falls back to gaussian_blur.
    EXPECT_FALSE(same_bits(filtered(unsharp_mask, 2.5), filtered(gaussian_blur, 2.5)));
    EXPECT_TRUE(same_bits(filtered(unsharp_mask, 2.4), filtered(gaussian_blur, 2.4)));
    EXPECT_FALSE(same_bits(filtered(high_pass, 10.0), filtered(gaussian_blur, 10.0)));
    EXPECT_TRUE(same_bits(filtered(high_pass, 13.0), filtered(gaussian_blur, 13.0)));
    EXPECT_TRUE(same_bits(filtered(static_cast<PhotoshopLineKernel>(-1), 2.5), filtered(gaussian_blur, 2.5)));
}

TEST(PlaneFilter, ConstantPlanesStayAndValuesAreNotClamped) {
    for (const std::size_t channels : {1u, 2u, 3u, 4u, 5u}) {
        std::vector<float> plane(13 * 11 * channels);
        for (std::size_t i = 0; i < plane.size(); ++i) {
            // The first channel gets 4 and the rest -0.5, so mixing between channels would show as
            // clearly as clamping.
            plane[i] = i % channels == 0 ? 4.0f : -0.5f;
        }
        for (const double radius : {0.4, 3.0, 20.0}) {
            std::vector<float> out = plane;
            filter_plane_with_photoshop_kernel(out, 13, 11, radius, PhotoshopLineKernel::gaussian_blur, channels);
            for (std::size_t i = 0; i < out.size(); ++i) {
                // A tolerance is used because weighted sums of a constant can be off by a rounding
                // error.
                EXPECT_NEAR(out[i], plane[i], 1e-5) << channels << " channels, radius " << radius << ", value " << i;
            }
        }
    }
    // A step from 4.0 to −0.5 overshoots neither way but keeps both ends.
    std::vector<float> step(40);
    for (std::size_t i = 0; i < 40; ++i) {
        step[i] = i < 20 ? 4.0f : -0.5f;
    }
    filter_plane_with_photoshop_kernel(step, 40, 1, 2.0, PhotoshopLineKernel::gaussian_blur, 1);
    // The ends lie about 20 samples from the step, far beyond the reach of radius 2, so they
    // change only if the border is not extended with the edge value.
    EXPECT_NEAR(step.front(), 4.0f, 1e-5);
    EXPECT_NEAR(step.back(), -0.5f, 1e-5);
    // Sample 19 is the last one at 4.0, so a value strictly between both levels proves that the
    // step was blurred at all.
    EXPECT_GT(step[19], -0.5f);
    EXPECT_LT(step[19], 4.0f);
}

TEST(PlaneFilter, WrongSizesAndBadRadiiLeaveThePlane) {
    const std::vector<float> source = noise_plane(6 * 5 * 4 + 1, 2);
    struct Case {
        std::size_t values;
        int width, height;
        std::size_t channels;
    };
    // The valid size is 6 * 5 * 4 = 120, and 121 and 119 miss it by one. In the last case -5 * -1
    // * 4 is 20 and matches the value count, so comparing the product alone would accept negative
    // sizes.
    for (const Case& c : {Case{6 * 5 * 4 + 1, 6, 5, 4}, Case{6 * 5 * 4 - 1, 6, 5, 4}, Case{0, 0, 5, 4}, Case{20, 5, 0, 4},
                          Case{20, 5, 1, 0}, Case{20, -5, -1, 4}}) {
        std::vector<float> plane(source.begin(), source.begin() + static_cast<std::ptrdiff_t>(c.values));
        const std::vector<float> before = plane;
        filter_plane_with_photoshop_kernel(plane, c.width, c.height, 2.0, PhotoshopLineKernel::gaussian_blur, c.channels);
        EXPECT_TRUE(same_bits(plane, before)) << c.values;
    }
    // Dropping the extra value leaves exactly 120, so the radius is the only thing wrong below.
    std::vector<float> plane(source.begin(), source.end() - 1);
    const std::vector<float> before = plane;
    for (const double radius : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
        // Unlike a wrong size, which is ignored silently, a radius that is not finite throws, and
        // it must do so before the first value is written.
        EXPECT_THROW(filter_plane_with_photoshop_kernel(plane, 6, 5, radius, PhotoshopLineKernel::high_pass, 4),
                     std::invalid_argument);
        EXPECT_TRUE(same_bits(plane, before));
    }
}

TEST(PlaneFilter, SameBitsOnOneAndOnEightThreads) {
    ASSERT_TRUE(kThreadsChosen);
    const std::vector<float> source = noise_plane(700 * 600 * 4, 8);
    for (const double radius : {3.0, 25.0}) {
        std::vector<float> one = source;
        std::vector<float> eight = source;
        {
            // Each budget lives in its own block, so the limit of one is gone before the
            // eight-thread run starts.
            const BlockingFanoutBudgetScope single(1);
            filter_plane_with_photoshop_kernel(one, 700, 600, radius, PhotoshopLineKernel::gaussian_blur, 4);
        }
        {
            const BlockingFanoutBudgetScope many(8);
            filter_plane_with_photoshop_kernel(eight, 700, 600, radius, PhotoshopLineKernel::gaussian_blur, 4);
        }
        // Bits must match, not just values within a tolerance, so the way work is divided among
        // threads may not affect the order of additions within a line.
        EXPECT_TRUE(same_bits(one, eight)) << radius;
    }
}

}  // namespace
}  // namespace velmor
