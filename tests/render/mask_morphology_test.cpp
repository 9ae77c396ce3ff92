/*
 * Checks the mask-plane routines on small grids whose answers can be worked out by hand, plus one
 * large plane compared with a brute-force search. Planes are row-major float vectors, so pixel (x,
 * y) sits at y * width + x. A test fills a plane, runs one routine that either rewrites it or
 * fills output vectors, then reads chosen indices back. Some cases reuse an output or run the
 * routine again with a neutral input, such as radius 0, to pin down what must stay unchanged.
 */
#include "render/mask_morphology.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <vector>

namespace velmor::render_detail {
namespace {

// Seeds are row-major indices and must lie inside the plane, since they are written without a
// range check. A pixel that is not a seed starts at kEdtUnreached.
std::vector<float> seeds_plane(int width, int height, const std::vector<int>& seeds) {
    std::vector<float> plane(static_cast<std::size_t>(width) * height, kEdtUnreached);
    for (const int s : seeds) {
        plane[static_cast<std::size_t>(s)] = 0.0f;
    }
    return plane;
}

TEST(ExactDistanceTransform, CentreSeedGivesSquaredDistancesAndNamesTheSeed) {
    std::vector<float> plane = seeds_plane(5, 5, {12});
    std::vector<std::int32_t> nearest;
    exact_squared_distance_transform(plane, 5, 5, &nearest);
    // Index 12 is (2, 2). The corner (0, 0) is two columns and two rows away, so its squared
    // distance is 4 + 4 = 8.
    const float expected[25] = {8, 5, 4, 5, 8, 5, 2, 1, 2, 5, 4, 1, 0, 1, 4, 5, 2, 1, 2, 5, 8, 5, 4, 5, 8};
    for (int i = 0; i < 25; ++i) {
        EXPECT_FLOAT_EQ(plane[static_cast<std::size_t>(i)], expected[i]) << i;
        EXPECT_EQ(nearest[static_cast<std::size_t>(i)], 12) << i;
    }
}

TEST(ExactDistanceTransform, NoSeedStaysUnreachedAndEmptyPlanesAreUntouched) {
    std::vector<float> plane = seeds_plane(4, 3, {});
    std::vector<std::int32_t> nearest;
    exact_squared_distance_transform(plane, 4, 3, &nearest);
    for (std::size_t i = 0; i < plane.size(); ++i) {
        EXPECT_GE(plane[i], 1e19f);
        EXPECT_EQ(nearest[i], -1);
    }
    std::vector<float> untouched{3.0f, 4.0f};
    // A width of 0 makes the plane empty whatever the vector holds, so the two values must
    // survive. The nearest-seed output is optional and left out here.
    exact_squared_distance_transform(untouched, 0, 2);
    EXPECT_EQ(untouched, (std::vector<float>{3.0f, 4.0f}));
}

// The chunked run over a large plane agrees with a brute-force distance.
TEST(ExactDistanceTransform, LargePlaneMatchesBruteForceNearestSeed) {
    const int w = 600;
    const int h = 520;
    const std::vector<int> seeds{0, 7 * w + 300, 400 * w + 599, 519 * w + 10, 260 * w + 260};
    std::vector<float> plane = seeds_plane(w, h, seeds);
    std::vector<std::int32_t> nearest;
    exact_squared_distance_transform(plane, w, h, &nearest);
    for (int y = 0; y < h; y += 13) {
        for (int x = 0; x < w; x += 17) {
            // A value of -1 means no seed has been measured yet, because a squared distance cannot
            // be negative.
            long long best = -1;
            for (const int s : seeds) {
                const long long dx = x - s % w;
                const long long dy = y - s / w;
                const long long d = dx * dx + dy * dy;
                best = best < 0 ? d : std::min(best, d);
            }
            const std::size_t i = static_cast<std::size_t>(y) * w + x;
            ASSERT_FLOAT_EQ(plane[i], static_cast<float>(best)) << x << ',' << y;
            // Two seeds can be equally near, so the test measures the distance to the named seed
            // instead of expecting one particular index.
            const int s = nearest[i];
            const long long dx = x - s % w;
            const long long dy = y - s / w;
            ASSERT_EQ(dx * dx + dy * dy, best);
        }
    }
}

TEST(LineChunks, SmallWorkRunsInlineAndChunksCoverEveryLineOnce) {
    int calls = 0;
    for_each_line_chunk(511, 511LL * 512, [&](int first, int end) {
        ++calls;
        EXPECT_EQ(first, 0);
        EXPECT_EQ(end, 511);
    });
    EXPECT_EQ(calls, 1);
    // The counters are atomic so that the counts hold even if chunks run on different threads.
    std::vector<std::atomic<int>> seen(1000);
    for_each_line_chunk(1000, 1000LL * 1000, [&](int first, int end) {
        for (int i = first; i < end; ++i) {
            seen[static_cast<std::size_t>(i)].fetch_add(1);
        }
    });
    for (const auto& s : seen) {
        EXPECT_EQ(s.load(), 1);
    }
}

TEST(LineChunks, FailureOfAChunkReachesTheCaller) {
    EXPECT_THROW(for_each_line_chunk(1000, 1000LL * 1000,
                                     [](int first, int) {
                                         if (first == 0) {
                                             throw std::runtime_error("chunk");
                                         }
                                     }),
                 std::runtime_error);
}

TEST(Chamfer, TieCarriesTheStrongerSourceAndEmptyMaskIsUnreached) {
    // Sources at x = 0 (0.4) and x = 4 (0.9); x = 2 is two steps from both.
    const std::vector<float> mask{0.4f, 0, 0, 0, 0.9f};
    std::vector<float> distance;
    std::vector<float> strength;
    chamfer_distance_and_strengths(mask, 5, 1, distance, strength, nullptr);
    EXPECT_FLOAT_EQ(distance[2], 2.0f);
    EXPECT_FLOAT_EQ(strength[2], 0.9f);
    EXPECT_FLOAT_EQ(strength[1], 0.4f);
    // The vectors still hold five results from the first call, so this call must resize them and
    // overwrite the old values.
    chamfer_distance_and_strengths(std::vector<float>(6, 0.0f), 3, 2, distance, strength, nullptr);
    for (std::size_t i = 0; i < 6; ++i) {
        EXPECT_FLOAT_EQ(distance[i], 1e20f);
        EXPECT_FLOAT_EQ(strength[i], 0.0f);
    }
}

TEST(SourceStrengths, EightConnectedComponentsTakeTheirStrongestValue) {
    // (0,0)=0.2 touches (1,1)=0.7 diagonally; (3,0)=0.3 stands alone.
    const std::vector<float> mask{0.2f, 0, 0, 0.3f, 0, 0.7f, 0, 0, 0, 0, 0, 0};
    const std::vector<float> s = layer_style_source_strengths(mask, 4, 3);
    EXPECT_FLOAT_EQ(s[0], 0.7f);
    EXPECT_FLOAT_EQ(s[5], 0.7f);
    EXPECT_FLOAT_EQ(s[3], 0.3f);
    // Index 1 lies between the two components but is 0 in the mask, so it joins neither.
    EXPECT_FLOAT_EQ(s[1], 0.0f);
}

TEST(RingOffsets, RadiusOneAndOrderByDistance) {
    const RingOffsets one = ring_offsets(1);
    const std::vector<std::int16_t> dx{0, 0, -1, 1, 0};
    const std::vector<std::int16_t> dy{0, -1, 0, 0, 1};
    EXPECT_EQ(one.dx, dx);
    EXPECT_EQ(one.dy, dy);
    // Ring k runs from ring_start[k] up to ring_start[k + 1]: the origin is entry 0, and the four
    // neighbours are entries 1 to 4.
    EXPECT_EQ(one.ring_start, (std::vector<std::uint32_t>{0, 1, 5}));
    const RingOffsets three = ring_offsets(3);
    // Eleven fits one start for each squared distance 0 to 9 plus an end, with empty rings at 3, 6
    // and 7.
    EXPECT_EQ(three.ring_start.size(), 11u);
    EXPECT_EQ(three.dx.size(), 29u);
    for (std::size_t i = 1; i < three.distance.size(); ++i) {
        EXPECT_LE(three.distance[i - 1], three.distance[i]);
    }
}

TEST(Dilation, RadiusZeroCopiesAndRadiusOneMakesAPlus) {
    std::vector<float> src(25, 0.0f);
    src[12] = 1.0f;
    src[0] = 0.25f;
    EXPECT_EQ(dilate_mask(src, 5, 5, 0), src);
    const std::vector<float> d = dilate_mask(src, 5, 5, 1);
    for (int i : {7, 11, 12, 13, 17}) {
        EXPECT_FLOAT_EQ(d[static_cast<std::size_t>(i)], 1.0f) << i;
    }
    // These are the four diagonal neighbours of the centre and (2, 0), which is two rows above it.
    for (int i : {6, 8, 16, 18, 2}) {
        EXPECT_FLOAT_EQ(d[static_cast<std::size_t>(i)], 0.0f) << i;
    }
    EXPECT_FLOAT_EQ(d[1], 0.25f);
    EXPECT_FLOAT_EQ(d[5], 0.25f);
}

TEST(Expansion, SinglePixelRadiusThreeRampsBetweenThreeAndFour) {
    const int w = 11;
    std::vector<float> mask(static_cast<std::size_t>(w) * w, 0.0f);
    mask[5 * w + 5] = 1.0f;
    expand_layer_style_mask_in_place(mask, w, w, nullptr, 3.0f, 1.0f);
    EXPECT_FLOAT_EQ(mask[5 * w + 8], 1.0f);                      // three straight steps
    EXPECT_NEAR(mask[6 * w + 8], 4.0f - (2.0f + 1.4142135f), 1e-5f);  // two straight and one diagonal
    EXPECT_NEAR(mask[6 * w + 8], 0.586f, 1e-3f);
    // Four straight steps give 4 - 4 = 0, and the next pixel would go negative, so it is clamped.
    EXPECT_FLOAT_EQ(mask[5 * w + 9], 0.0f);
    EXPECT_FLOAT_EQ(mask[5 * w + 10], 0.0f);
    std::vector<float> untouched = mask;
    expand_layer_style_mask_in_place(untouched, w, w, nullptr, 0.0f, 1.0f);
    EXPECT_EQ(untouched, mask);
}

}  // namespace
}  // namespace velmor::render_detail
