/*
 * Runs the cloud, edge, native table and fibers filters on small buffers and checks exact bytes
 * where the result can be worked out by hand. Each filter test builds a registry, an invocation
 * and a buffer, then calls execute_builtin_filter, which rewrites the buffer in place. Expected
 * bytes come from filter_cloud_noise, from arithmetic on the input or from a second run to compare
 * with. Progress is observed by a callback that records its calls, and a pixel format that a
 * filter does not take must throw std::invalid_argument.
 */
#include "filters/builtin/builtin_filter_executor.h"

#include "filters/filter_registry.h"
#include "filters/kernels/premultiplied_sampling.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

namespace velmor {
namespace {

// Repeats the pixel by byte index modulo 4, so it needs four entries and a row length divisible by
// 4. It also builds expected images, which lets a test compare whole buffers.
PixelBuffer filled(int width, int height, std::vector<std::uint8_t> pixel) {
    PixelBuffer buffer(width, height, PixelFormat::rgba8());
    std::vector<std::uint8_t>& bytes = buffer.mutable_bytes();
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = pixel[i % 4];
    }
    return buffer;
}

// Steps 4 bytes per pixel, so it fits 8-bit RGBA only. Nothing checks x and y, and the pointer
// lasts no longer than the buffer's storage.
const std::uint8_t* at(const PixelBuffer& buffer, int x, int y) {
    return buffer.data().data() + static_cast<std::size_t>(y) * buffer.stride_bytes() + static_cast<std::size_t>(x) * 4;
}

// Sets only the id and the given parameters. The colours keep the defaults of FilterInvocation,
// which the cloud tests rely on as black on white.
FilterInvocation invocation_of(const char* id, FilterParameterMap parameters = {}) {
    FilterInvocation invocation;
    invocation.filter_id = id;
    invocation.parameters = std::move(parameters);
    return invocation;
}

// Maps the low 16 bits of the hash to 0 … 1 with both ends included: 0xFFFF gives exactly 1.0.
double corner(int i, int j, std::uint32_t seed) { return (position_noise_hash(i, j, seed) & 0xFFFFu) / 65535.0; }

TEST(CloudNoise, IsValueNoiseOfTheStatedOctaves) {
    // One octave at a cell corner is the corner's hash; halfway along a cell
    // edge the smoothstep gives the mean of its two corners.
    EXPECT_NEAR(filter_cloud_noise(0, 0, 96, 1, 0, 7), corner(0, 0, 7), 1e-12);
    // With a cell of 96, the point (192, 96) lies on lattice corner (2, 1).
    EXPECT_NEAR(filter_cloud_noise(192, 96, 96, 1, 0, 7), corner(2, 1, 7), 1e-12);
    EXPECT_NEAR(filter_cloud_noise(48, 0, 96, 1, 0, 7), (corner(0, 0, 7) + corner(1, 0, 7)) / 2.0, 1e-12);
    // Two octaves: the second has half the cell, half the weight, seed + 101.
    EXPECT_NEAR(filter_cloud_noise(96, 0, 96, 2, 0, 7), (corner(1, 0, 7) + 0.5 * corner(2, 0, 108)) / 1.5, 1e-12);
    // Contrast stretches around 0.5 by 1 + q / 65 and clips.
    const double m = corner(3, 0, 7);
    // At q = 100 the factor is about 2.54, so m = 0.6 becomes about 0.75, while m = 0.9 would
    // reach 1.52 and is clipped to 1.
    EXPECT_NEAR(filter_cloud_noise(288, 0, 96, 1, 100, 7),
                std::clamp((m - 0.5) * (1.0 + 100.0 / 65.0) + 0.5, 0.0, 1.0), 1e-12);
    // Out-of-range settings clamp; the function is pure.
    for (int y = -3; y < 40; y += 7) {
        // Both loops start below zero, so cells left of and above the origin are covered too.
        for (int x = -5; x < 60; x += 11) {
            // The lower limits: cell 5 is raised to 12 and octaves 0 to 1, while contrast 200
            // drops to 100.
            EXPECT_EQ(filter_cloud_noise(x, y, 5, 0, 200, 3), filter_cloud_noise(x, y, 12, 1, 100, 3));
            // The upper limits: cell 900 drops to 512 and octaves 12 to 8.
            EXPECT_EQ(filter_cloud_noise(x, y, 900, 12, 40, 3), filter_cloud_noise(x, y, 512, 8, 40, 3));
            const double n = filter_cloud_noise(x, y, 30, 6, 40, 3);
            EXPECT_EQ(n, filter_cloud_noise(x, y, 30, 6, 40, 3));
            EXPECT_GE(n, 0.0);
            EXPECT_LE(n, 1.0);
        }
    }
}

TEST(CloudFilters, PaintWithTheInvocationColours) {
    const FilterRegistry registry;
    FilterInvocation flat = invocation_of("velmor.filters.clouds");
    // With equal colours any mix is that colour, so the noise drops out and the result is known.
    // Alpha must still rise from 0 to 255.
    flat.foreground = flat.background = RgbColor{12, 130, 250};
    PixelBuffer pixels = filled(9, 7, {1, 2, 3, 0});
    execute_builtin_filter(registry, flat, pixels, nullptr);
    EXPECT_EQ(pixels.const_bytes(), filled(9, 7, {12, 130, 250, 255}).const_bytes());

    // Black on white: the noise decides, high noise gives the foreground;
    // seed 0 runs as seed 1.
    FilterInvocation clouds = invocation_of("velmor.filters.clouds", {{"seed", std::int64_t{0}}});
    PixelBuffer a = filled(20, 20, {0, 0, 0, 255});
    execute_builtin_filter(registry, clouds, a, nullptr);
    clouds.parameters["seed"] = std::int64_t{1};
    // The input differs from a in colour and alpha, so equal results also show that the filter
    // ignores the pixels it replaces.
    PixelBuffer b = filled(20, 20, {90, 0, 0, 10});
    execute_builtin_filter(registry, clouds, b, nullptr);
    EXPECT_EQ(a.const_bytes(), b.const_bytes());
    // Noise n is the weight of the black foreground, which leaves 255 · (1 − n): n = 0.25 gives
    // 191.25, rounded to 191. Settings missing from the invocation run as cell 96, 6 octaves and
    // contrast 40.
    const int k = static_cast<int>(std::lround(255.0 * (1.0 - filter_cloud_noise(5, 4, 96, 6, 40, 1))));
    EXPECT_EQ(at(a, 5, 4)[0], k);
    EXPECT_EQ(at(a, 5, 4)[2], k);

    // Difference Clouds: the plain clouds on transparent pixels, |v − k| on
    // opaque ones.
    const struct {
        std::vector<std::uint8_t> pixel;
        // With k = 60 the three cases expect 60, 195 and 60. Their invocations carry no seed but
        // expect the same k, so a missing seed must run as 1 too.
        int expected;
    } cases[] = {{{200, 40, 9, 0}, k}, {{255, 255, 255, 255}, 255 - k}, {{0, 0, 0, 255}, k}};
    for (const auto& c : cases) {
        PixelBuffer d = filled(20, 20, c.pixel);
        execute_builtin_filter(registry, invocation_of("velmor.filters.difference_clouds"), d, nullptr);
        EXPECT_EQ(std::vector<int>(at(d, 5, 4), at(d, 5, 4) + 4), (std::vector<int>{c.expected, c.expected,
                                                                                       c.expected, 255}));
    }
}

TEST(CloudFilters, ReportRowsWhileGeneratingAndRunDeep) {
    const FilterRegistry registry;
    std::vector<std::tuple<int, int, FilterProgressStage>> seen;
    const FilterProgress progress{[&](int done, int total, FilterProgressStage stage) {
        seen.emplace_back(done, total, stage);
        return true;
    }};
    PixelBuffer pixels = filled(6, 5, {0, 0, 0, 255});
    execute_builtin_filter(registry, invocation_of("velmor.filters.clouds"), pixels, &progress);
    // Five rows give six reports, because (0, 5) comes before the first finished row. ASSERT ends
    // the test here on a wrong count, before the loop could index past the end.
    ASSERT_EQ(seen.size(), 6U);
    for (int y = 0; y <= 5; ++y) {
        EXPECT_EQ(seen[y], std::make_tuple(y, 5, FilterProgressStage::GeneratingClouds));
    }
    // 16 bits: the same noise, full scale; 32 bits: the mix decoded to linear light.
    for (const BitDepth depth : {BitDepth::u16, BitDepth::f32}) {
        PixelBuffer deep(6, 5, PixelFormat{ColorMode::rgb, depth, 4});
        execute_builtin_filter(registry, invocation_of("velmor.filters.clouds"), deep, nullptr);
        // The reference is a fresh buffer of the same format, so this checks that something was
        // written and leaves the exact values open.
        EXPECT_NE(deep.const_bytes(), PixelBuffer(6, 5, deep.format()).const_bytes());
    }
    PixelBuffer refused(6, 5, PixelFormat{ColorMode::rgb, BitDepth::f32, 4});
    EXPECT_THROW(execute_builtin_filter(registry, invocation_of("velmor.filters.difference_clouds"), refused, nullptr),
                 std::invalid_argument);
}

TEST(EdgeFilters, SobelMagnitudeOnLuma) {
    const FilterRegistry registry;
    PixelBuffer flat = filled(5, 4, {90, 140, 30, 77});
    execute_builtin_filter(registry, invocation_of("velmor.filters.edge_detect"), flat, nullptr);
    // The border pixels must be black as well, so neighbours outside the image may not count as
    // black pixels. Alpha 77 passes through.
    EXPECT_EQ(flat.const_bytes(), filled(5, 4, {0, 0, 0, 77}).const_bytes());

    // Black columns 0 … 2, white 3 … 5: columns 2 and 3 see gx = 4 · 255.
    const auto edge = [] {
        PixelBuffer b = filled(6, 3, {0, 0, 0, 255});
        std::vector<std::uint8_t>& bytes = b.mutable_bytes();
        for (int y = 0; y < 3; ++y) {
            for (int x = 3; x < 6; ++x) {
                // Writes three bytes per pixel and leaves alpha alone. The index assumes rows of 6
                // pixels without padding.
                std::fill_n(bytes.begin() + (y * 6 + x) * 4, 3, 255);
            }
        }
        return b;
    };
    // The column weights 1 + 2 + 1 give 4 · 255 = 1020, scaled by strength / 100 and clipped:
    // strength 100 ends at 255, strength 20 at 204.
    const struct {
        std::int64_t strength;
        std::vector<int> row;
    } cases[] = {{100, {0, 0, 255, 255, 0, 0}}, {0, {0, 0, 0, 0, 0, 0}}, {20, {0, 0, 204, 204, 0, 0}}};
    for (const auto& c : cases) {
        PixelBuffer b = edge();
        execute_builtin_filter(registry, invocation_of("velmor.filters.edge_detect", {{"strength", c.strength}}), b,
                               nullptr);
        std::vector<int> row;
        for (int x = 0; x < 6; ++x) {
            row.push_back(at(b, x, 1)[1]);
        }
        EXPECT_EQ(row, c.row) << c.strength;
    }
}

TEST(EdgeFilters, GlowingEdgesDarkensFlatAreasAndReportsItsPhases) {
    const FilterRegistry registry;
    for (const std::int64_t smoothness : {std::int64_t{0}, std::int64_t{3}}) {
        std::vector<std::tuple<int, int, FilterProgressStage>> seen;
        const FilterProgress progress{[&](int done, int total, FilterProgressStage stage) {
            seen.emplace_back(done, total, stage);
            return true;
        }};
        PixelBuffer flat = filled(5, 4, {200, 100, 50, 99});
        execute_builtin_filter(registry,
                               invocation_of("velmor.filters.glowing_edges", {{"smoothness", smoothness}}), flat,
                               &progress);
        EXPECT_EQ(flat.const_bytes(), filled(5, 4, {0, 0, 0, 99}).const_bytes());
        // Smoothing adds one unit of work per row to the total, so four rows count to 8 instead of
        // 4.
        const int total = smoothness > 0 ? 8 : 4;
        EXPECT_EQ(seen.back(), std::make_tuple(total, total, FilterProgressStage::DetectingEdges));
        const auto blurring = std::count_if(seen.begin(), seen.end(), [](const auto& s) {
            return std::get<2>(s) == FilterProgressStage::Blurring;
        });
        EXPECT_EQ(blurring, smoothness > 0 ? 2 : 0);
        // Without smoothing there are five reports for four rows, the start included. Smoothing
        // adds just two, so the blur reports less often than once a row.
        EXPECT_EQ(seen.size(), static_cast<std::size_t>(smoothness > 0 ? 7 : 5));
    }
}

TEST(NativeTableFilters, RunAsTheirSmartFiltersAtEightAndSixteenBits) {
    const FilterRegistry registry;
    // Solarize inverts values above 127.
    PixelBuffer solarized = filled(4, 3, {200, 100, 0, 255});
    execute_builtin_filter(registry, invocation_of("velmor.filters.solarize"), solarized, nullptr);
    // 200 becomes 255 − 200 = 55. Alpha is above 127 as well but must not be inverted.
    EXPECT_EQ(std::vector<int>(at(solarized, 1, 1), at(solarized, 1, 1) + 4), (std::vector<int>{55, 100, 0, 255}));
    for (const char* id : {"velmor.filters.trace_contour", "velmor.filters.find_edges", "velmor.filters.diffuse"}) {
        PixelBuffer deep(6, 5, PixelFormat{ColorMode::rgb, BitDepth::u16, 4});
        std::vector<std::uint8_t>& bytes = deep.mutable_bytes();
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            // 53 is odd, so the products modulo 256 do not repeat within 256 steps, and the 240
            // bytes of 6 × 5 pixels all differ. A flat image could pass through an edge or
            // diffusion filter with no visible change.
            bytes[i] = static_cast<std::uint8_t>(i * 53);
        }
        // This has to be a copy, since bytes refers to the storage that the filter is about to
        // overwrite.
        const std::vector<std::uint8_t> before = bytes;
        execute_builtin_filter(registry, invocation_of(id), deep, nullptr);
        EXPECT_NE(deep.const_bytes(), before) << id;
        PixelBuffer f32(6, 5, PixelFormat{ColorMode::rgb, BitDepth::f32, 4});
        EXPECT_THROW(execute_builtin_filter(registry, invocation_of(id), f32, nullptr), std::invalid_argument) << id;
    }
    // Fibers draws from scratch with the invocation's colours: the input does
    // not matter, equal colours give a flat fill.
    FilterInvocation fibers = invocation_of("velmor.filters.fibers", {{"variance", std::int64_t{64}}});
    fibers.foreground = RgbColor{200, 10, 0};
    fibers.background = RgbColor{0, 0, 250};
    PixelBuffer a = filled(40, 30, {1, 2, 3, 4});
    PixelBuffer b = filled(40, 30, {90, 80, 70, 0});
    execute_builtin_filter(registry, fibers, a, nullptr);
    execute_builtin_filter(registry, fibers, b, nullptr);
    EXPECT_EQ(a.const_bytes(), b.const_bytes());
    EXPECT_NE(a.const_bytes(), filled(40, 30, {1, 2, 3, 4}).const_bytes());
    for (std::size_t i = 0; i < a.const_bytes().size(); i += 4) {
        const std::uint8_t* p = a.data().data() + i;
        ASSERT_EQ(p[3], 255);
        // On the line between the colours: R / 200 + B / 250 = 1, up to rounding.
        ASSERT_LE(std::abs(p[0] * 250 + p[2] * 200 - 50000), 450) << i;
    }
    fibers.background = fibers.foreground;
    PixelBuffer flat = filled(40, 30, {1, 2, 3, 4});
    execute_builtin_filter(registry, fibers, flat, nullptr);
    EXPECT_EQ(flat.const_bytes(), filled(40, 30, {200, 10, 0, 255}).const_bytes());
}

}  // namespace
}  // namespace velmor
