/*
 * Compares the Gaussian blur renderers byte for byte with a plain reference that filters one row
 * and then one column at a time. Two kinds of render are covered: a premultiplied one that blurs
 * alpha with the colours, and a straight one that blurs only the colours and keeps the source
 * alpha. Seeded noise makes the inputs repeatable, and the sizes and radii are picked to reach
 * tile edges, leftover columns and kernels wider than the image. Further tests cover input checks,
 * progress, equal output on one and eight threads, and cancelling without leaving threads behind.
 */
#include "filters/kernels/gaussian_blur.h"

#include "core/process/worker_threads.h"
#include "filters/kernels/gaussian_blur_p.h"
#include "filters/kernels/gaussian_line_plan_p.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <thread>
#include <tuple>
#include <vector>

namespace velmor {
namespace {

using kernel_detail::render_gaussian;
using kernel_detail::render_straight_gaussian;

// Set during static initialisation, ahead of the test bodies. The last argument 0 keeps a value
// already in the environment, and setenv returns 0 in that case too.
const bool kThreadsChosen = setenv("VELMOR_RENDER_THREADS", "8", 0) == 0;

// A linear congruential generator whose unsigned state wraps at 32 bits. The top byte is used
// because the low bits of such a generator repeat after short periods. The state also advances for
// alpha bytes, so the opaque and the faint variant of one seed have the same colours.
PixelBuffer noise(int width, int height, std::uint32_t seed, bool opaque = false) {
    PixelBuffer b(width, height, PixelFormat::rgba8());
    std::uint32_t state = seed;
    std::vector<std::uint8_t>& bytes = b.mutable_bytes();
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        state = state * 1664525u + 1013904223u;
        bytes[i] = opaque && i % 4 == 3 ? 255 : static_cast<std::uint8_t>(state >> 24);
    }
    return b;
}

// The pixel must hold exactly four bytes, since it is copied whole into an rgba8 pixel.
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

std::vector<std::uint8_t> pixel_of(const PixelBuffer& b, int x, int y) { return {b.pixel(x, y), b.pixel(x, y) + 4}; }

// Rounds halves up and clamps to 0..255. Writing the first test as !(v > 0) also sends NaN to 0,
// where a cast to an integer would be undefined.
std::uint8_t to_byte(double v) { return !(v > 0) ? 0 : v >= 255 ? 255 : static_cast<std::uint8_t>(std::floor(v + 0.5)); }

// The whole render written plainly: one row and one column at a time through
// the reference line filter.
PixelBuffer reference_gaussian(const PixelBuffer& source, double radius, bool premultiplied, bool unsharp_plan) {
    using namespace kernel_detail;
    // The two kinds of render use different line plans; unsharp_plan only matters for the straight
    // one.
    const GaussianLinePlan plan =
        premultiplied ? make_gaussian_line_plan(radius, gaussian_half_width(radius))
                      : make_line_plan(unsharp_plan ? PhotoshopLineKernel::unsharp_mask : PhotoshopLineKernel::high_pass,
                                       radius);
    const int w = source.width();
    const int h = source.height();
    // The straight render filters three channels, because its alpha is not blurred.
    const int n = premultiplied ? 4 : 3;
    // The row pass is stored as rounded bytes, not doubles. This rounding is part of the expected
    // result: keeping full precision between the passes would change some bytes.
    std::vector<std::uint8_t> mid(static_cast<std::size_t>(w) * h * n);
    for (int y = 0; y < h; ++y) {
        std::vector<double> line(static_cast<std::size_t>(w) * n);
        std::vector<double> scratch(line.size());
        for (int x = 0; x < w; ++x) {
            const std::uint8_t* p = source.pixel(x, y);
            for (int c = 0; c < n; ++c) {
                // Colours are scaled by alpha but not rounded before filtering; alpha itself,
                // channel 3, enters as it is.
                line[static_cast<std::size_t>(x * n + c)] = premultiplied && c < 3 ? p[c] * static_cast<double>(p[3]) / 255.0 : p[c];
            }
        }
        const double* out = filter_gaussian_lines_reference<0>(line.data(), scratch.data(), w, n, plan);
        for (std::size_t i = 0; i < line.size(); ++i) {
            mid[static_cast<std::size_t>(y) * w * n + i] = to_byte(out[i]);
        }
    }
    // Starting from a copy of the source gives the straight result its unchanged alpha.
    PixelBuffer result = premultiplied ? PixelBuffer(w, h, PixelFormat::rgba8()) : source;
    for (int x = 0; x < w; ++x) {
        std::vector<double> line(static_cast<std::size_t>(h) * n);
        std::vector<double> scratch(line.size());
        for (int y = 0; y < h; ++y) {
            for (int c = 0; c < n; ++c) {
                line[static_cast<std::size_t>(y * n + c)] = mid[(static_cast<std::size_t>(y) * w + x) * n + c];
            }
        }
        const double* out = filter_gaussian_lines_reference<0>(line.data(), scratch.data(), h, n, plan);
        for (int y = 0; y < h; ++y) {
            std::uint8_t* p = result.pixel(x, y);
            const double* v = out + static_cast<std::size_t>(y) * n;
            if (premultiplied) {
                // Alpha has to be stored first, because the colours below are divided by its
                // rounded value.
                p[3] = to_byte(v[3]);
                for (int c = 0; c < 3; ++c) {
                    // The filtered colour is rounded to a byte before the division and once more
                    // after it. Zero alpha has no colour to recover, so the pixel becomes all zero
                    // and the division by zero is avoided.
                    p[c] = p[3] == 0 ? 0 : to_byte(to_byte(v[c]) * 255.0 / p[3]);
                }
            } else {
                for (int c = 0; c < 3; ++c) {
                    p[c] = to_byte(v[c]);
                }
            }
        }
    }
    return result;
}

TEST(GaussianBlur, OnePixelRoundsPremultipliedColour) {
    // One pixel has nothing to mix with, so only the rounding shows: 200 * 128 / 255 = 100.4
    // becomes 100, and 100 * 255 / 128 = 199.2 becomes 199. For 100 the way is 50.2 to 50, then
    // 99.6 back to 100.
    const FilterRenderResult out = render_photoshop_gaussian_blur(filled(1, 1, {200, 100, 50, 128}), {4, 5, 1, 1}, 1.0, nullptr);
    EXPECT_EQ(pixel_of(out.pixels, 0, 0), (std::vector<std::uint8_t>{199, 100, 50, 128}));
    EXPECT_EQ(out.bounds, (Rect{4, 5, 1, 1}));
}

TEST(GaussianBlur, UniformOpaqueImagesStayTheSame) {
    const PixelBuffer flat = filled(37, 23, {12, 200, 77, 255});
    // At radius 300 the kernel reaches far beyond a 37x23 image, so the samples taken past the
    // edges must keep a flat colour flat as well.
    for (const double radius : {0.5, 8.0, 8.5, 300.0}) {
        EXPECT_EQ(bytes_of(render_photoshop_gaussian_blur(flat, {0, 0, 37, 23}, radius, nullptr).pixels), bytes_of(flat))
            << radius;
        for (const bool unsharp : {false, true}) {
            // A progress object without a callback has to be accepted as no listener.
            const FilterProgress none;
            EXPECT_EQ(bytes_of(render_straight_gaussian({flat, {0, 0, 37, 23}}, radius, &none, unsharp).pixels),
                      bytes_of(flat))
                << radius;
        }
    }
}

TEST(GaussianBlur, MatchesThePlainRenderForEveryWidthAndPlan) {
    struct Case {
        int width, height;
        double radius;
    };
    // Includes a single column, widths at and just past multiples of 16, and a 5x41 image whose
    // radius of 30 is larger than its width.
    for (const Case& c : {Case{1, 9, 1.0}, Case{16, 5, 2.5}, Case{17, 12, 0.3}, Case{33, 20, 8.0}, Case{40, 3, 8.5},
                          Case{5, 41, 30.0}, Case{21, 21, 10.0}}) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " radius " << c.radius);
        const PixelBuffer source = noise(c.width, c.height, static_cast<std::uint32_t>(c.width * 31 + c.height));
        // The origin away from zero must come back in the bounds without having any effect on the
        // pixels.
        const Rect bounds{-3, 7, c.width, c.height};
        EXPECT_EQ(bytes_of(render_gaussian({source, bounds}, c.radius, nullptr).pixels),
                  bytes_of(reference_gaussian(source, c.radius, true, false)));
        const FilterProgress none;
        for (const bool unsharp : {false, true}) {
            const FilterRenderResult straight = render_straight_gaussian({source, bounds}, c.radius, &none, unsharp);
            EXPECT_EQ(straight.bounds, bounds);
            EXPECT_EQ(bytes_of(straight.pixels), bytes_of(reference_gaussian(source, c.radius, false, unsharp)));
        }
    }
}

// Sizes around the vector widths, the tiles (64 columns, 512 rows) and the
// edges, every kind of plan: each render equals the plain one byte for byte.
TEST(GaussianBlur, MatchesThePlainRenderOverAGridOfSizes) {
    // Six widths, six heights and seven radii make 252 inputs, each rendered premultiplied and
    // with both straight plans.
    const std::vector<int> sides = {1, 7, 15, 16, 17, 301};
    for (const double radius : {0.3, 1.0, 2.0, 2.5, 5.0, 8.0, 9.0}) {
        for (const int width : sides) {
            for (const int height : sides) {
                SCOPED_TRACE(testing::Message() << width << "x" << height << " radius " << radius);
                const PixelBuffer source = noise(width, height, static_cast<std::uint32_t>(width * 977 + height));
                const Rect bounds = Rect::from_size(width, height);
                EXPECT_EQ(bytes_of(render_gaussian({source, bounds}, radius, nullptr).pixels),
                          bytes_of(reference_gaussian(source, radius, true, false)));
                const FilterProgress none;
                for (const bool unsharp : {false, true}) {
                    EXPECT_EQ(bytes_of(render_straight_gaussian({source, bounds}, radius, &none, unsharp).pixels),
                              bytes_of(reference_gaussian(source, radius, false, unsharp)));
                }
            }
        }
    }
    // Tiles meeting across columns and rows, opaque and faint pixels.
    for (const auto& [width, height, radius] : {std::tuple{129, 1100, 8.0}, std::tuple{200, 530, 2.0}}) {
        // 129 columns are two tiles of 64 and one single column, and 1100 rows are two tiles of
        // 512 and 76 more. 200x530 leaves 8 columns and 18 rows over.
        SCOPED_TRACE(testing::Message() << width << "x" << height << " radius " << radius);
        for (const bool opaque : {false, true}) {
            const PixelBuffer source = noise(width, height, 3, opaque);
            EXPECT_EQ(bytes_of(render_gaussian({source, Rect::from_size(width, height)}, radius, nullptr).pixels),
                      bytes_of(reference_gaussian(source, radius, true, false)));
        }
    }
}

TEST(GaussianBlur, TransparentPixelsGiveNoColourUnlessStraight) {
    // Left half transparent red, right half opaque blue.
    PixelBuffer source = filled(8, 3, {0, 0, 255, 255});
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 4; ++x) {
            const std::uint8_t clear_red[4] = {255, 0, 0, 0};
            std::copy(clear_red, clear_red + 4, source.pixel(x, y));
        }
    }
    const FilterRenderResult premultiplied = render_gaussian({source, {0, 0, 8, 3}}, 0.5, nullptr);
    const FilterProgress none;
    const FilterRenderResult straight = render_straight_gaussian({source, {0, 0, 8, 3}}, 0.5, &none, false);
    for (int x = 0; x < 8; ++x) {
        const std::vector<std::uint8_t> p = pixel_of(premultiplied.pixels, x, 1);
        // Red stored under alpha 0 is multiplied to zero before the blur, so none of it can reach
        // a neighbour.
        EXPECT_EQ(p[0], 0) << x;
        if (p[3] != 0) {
            // For opaque blue the premultiplied blue equals alpha and stays equal through both
            // passes, so dividing by alpha gives exactly 255 however faint the pixel is.
            EXPECT_EQ(p[2], 255) << x;
        }
        EXPECT_EQ(straight.pixels.pixel(x, 1)[3], source.pixel(x, 1)[3]) << x;
    }
    // Column 0 is four columns away from the opaque half, too far at radius 0.5 for any alpha to
    // survive rounding.
    EXPECT_EQ(pixel_of(premultiplied.pixels, 0, 1), (std::vector<std::uint8_t>{0, 0, 0, 0}));
    EXPECT_GT(straight.pixels.pixel(4, 1)[0], 0);  // the stored red bleeds into the blue
    // Column 3 was transparent and touches the opaque half, so it must gain some alpha.
    EXPECT_GT(premultiplied.pixels.pixel(3, 1)[3], 0);
}

TEST(GaussianBlur, AlphaRoundingToZeroClearsColour) {
    PixelBuffer source(9, 9, PixelFormat::rgba8());
    // White at alpha 1 premultiplies to 1 in all four channels. At radius 3 that is spread so
    // thinly that each share stays below one half and rounds to 0, and the colour has to vanish
    // together with the alpha.
    const std::uint8_t faint[4] = {255, 255, 255, 1};
    std::copy(faint, faint + 4, source.pixel(4, 4));
    const FilterRenderResult out = render_gaussian({source, {0, 0, 9, 9}}, 3.0, nullptr);
    for (int y = 0; y < 9; ++y) {
        for (int x = 0; x < 9; ++x) {
            EXPECT_EQ(pixel_of(out.pixels, x, y), (std::vector<std::uint8_t>{0, 0, 0, 0})) << x << "," << y;
        }
    }
}

TEST(GaussianBlur, EmptyBoundsReportOneStepPerPass) {
    std::vector<std::pair<int, int>> calls;
    FilterProgress listener{[&](int done, int total, FilterProgressStage stage) {
        EXPECT_EQ(stage, FilterProgressStage::Blurring);
        calls.emplace_back(done, total);
        return true;
    }};
    const FilterRenderResult out =
        render_photoshop_gaussian_blur(PixelBuffer(0, 5, PixelFormat::rgba8()), {2, 2, 0, 5}, 3.0, &listener);
    EXPECT_EQ(out.pixels.width(), 0);
    // The empty bounds come back with their origin and their height of 5.
    EXPECT_EQ(out.bounds, (Rect{2, 2, 0, 5}));
    // The row pass has 5 rows of no pixels; the column pass has no blocks.
    EXPECT_EQ(calls.back(), (std::pair<int, int>{2000000, 2000000}));
}

TEST(GaussianBlur, PublicEntryChecksItsInput) {
    const PixelBuffer rgba = noise(4, 3, 1);
    // Both ends of the allowed radius range are themselves valid.
    for (const double radius : {0.1, 1000.0}) {
        EXPECT_NO_THROW((void)render_photoshop_gaussian_blur(rgba, {0, 0, 4, 3}, radius, nullptr)) << radius;
    }
    // True only for invalid_argument with exactly this text. A render that succeeds gives false,
    // and any other exception type leaves the lambda and fails the test.
    const auto refused = [](const PixelBuffer& pixels, Rect bounds, double radius) {
        try {
            (void)render_photoshop_gaussian_blur(pixels, bounds, radius, nullptr);
        } catch (const std::invalid_argument& e) {
            return std::string(e.what()) == "Invalid Photoshop Gaussian Blur input";
        }
        return false;
    };
    // The values just outside the range come first. NaN needs its own case because it compares
    // false with both limits, so a test for too small or too large would let it through.
    for (const double radius : {0.09, 1000.5, std::numeric_limits<double>::quiet_NaN(),
                                std::numeric_limits<double>::infinity()}) {
        EXPECT_TRUE(refused(rgba, {0, 0, 4, 3}, radius)) << radius;
    }
    // Bounds that are smaller than the pixels are refused just like larger ones.
    EXPECT_TRUE(refused(rgba, {0, 0, 4, 2}, 1.0));
    EXPECT_TRUE(refused(rgba, {0, 0, 5, 3}, 1.0));
    EXPECT_TRUE(refused(PixelBuffer(4, 3, PixelFormat::gray8()), {0, 0, 4, 3}, 1.0));
    // Four channels are not enough: the samples must be 8 bits wide as well.
    EXPECT_TRUE(refused(PixelBuffer(4, 3, PixelFormat{ColorMode::rgb, BitDepth::u16, 4}), {0, 0, 4, 3}, 1.0));
    // The file-local renderers refuse pixels that do not fill their bounds.
    EXPECT_THROW((void)render_gaussian({rgba, {0, 0, 4, 4}}, 1.0, nullptr), std::invalid_argument);
    const FilterProgress none;
    EXPECT_THROW((void)render_straight_gaussian({rgba, {0, 0, 3, 3}}, 1.0, &none, true), std::invalid_argument);
    try {
        (void)render_straight_gaussian({rgba, {0, 0, 4, 3}}, std::numeric_limits<double>::quiet_NaN(), &none, false);
        // The size is right here, so the NaN radius is what gets refused, with a message of its
        // own.
        ADD_FAILURE();
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "Invalid Gaussian Smart Filter radius");
    }
}

// Linux lists one directory entry per thread of the process here, so the count includes the
// calling thread.
int running_threads() {
    int count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) {
        ++count;
    }
    return count;
}

TEST(GaussianBlur, SameBytesOnOneAndOnEightThreads) {
    ASSERT_TRUE(kThreadsChosen);
    const PixelBuffer source = noise(2048, 2048, 99);
    struct Case {
        PixelBuffer pixels;
        double radius;
    };
    for (const Case& c : {Case{source, 2.5}, Case{noise(300, 257, 7), 20.0}}) {
        std::vector<std::uint8_t> single;
        {
            // The inner block ends this scope before the budget of eight is set, so the two limits
            // do not nest.
            const BlockingFanoutBudgetScope one(1);
            single = bytes_of(render_photoshop_gaussian_blur(c.pixels, Rect::from_size(c.pixels.width(), c.pixels.height()),
                                                             c.radius, nullptr)
                                  .pixels);
        }
        const BlockingFanoutBudgetScope eight(8);
        const std::vector<std::uint8_t> many = bytes_of(
            render_photoshop_gaussian_blur(c.pixels, Rect::from_size(c.pixels.width(), c.pixels.height()), c.radius, nullptr)
                .pixels);
        // The blur must not depend on how the work is divided, so the bytes have to be identical,
        // without any tolerance.
        EXPECT_TRUE(single == many) << c.radius;
    }
}

TEST(GaussianBlur, ACancelLeavesTheInputAndNoThreadBehind) {
    ASSERT_TRUE(kThreadsChosen);
    const PixelBuffer source = noise(1024, 1024, 5);
    const std::vector<std::uint8_t> before = bytes_of(source);
    // A sanitizer's runtime starts a thread of its own with the first thread
    // a program starts: one started and ended first is in both counts.
    std::thread([] {}).join();
    const int threads_before = running_threads();
    // With 1000000 steps per pass, 0 refuses the very first report, 300000 stops within the row
    // pass and 1500000 within the column pass.
    for (const int refuse_at : {0, 300000, 1500000}) {
        FilterProgress refuse{[&](int done, int, FilterProgressStage) { return done < refuse_at; }};
        EXPECT_THROW((void)render_photoshop_gaussian_blur(source, {0, 0, 1024, 1024}, 4.0, &refuse), FilterCancelled)
            << refuse_at;
        // The exception must not leave a half-blurred source, wherever the render was stopped.
        EXPECT_EQ(bytes_of(source), before);
    }
    // Threads that have ended may linger in the listing for a moment.
    for (int i = 0; i < 100 && running_threads() > threads_before; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(running_threads(), threads_before);
}

}  // namespace
}  // namespace velmor
