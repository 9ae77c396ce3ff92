/*
 * Tests the way from a painted destination pixel back to a colour of the clone source. A transform
 * is normalised, a mapping built from it turns destination coordinates into source positions in
 * 1/256 pixel, `clone_source_taps` picks the neighbouring pixels with their weights, and the
 * sampler blends them. Matrix entries are fixed-point with 16777216 (2^24) for 1.0. The matrix
 * leads from destination to source, so a scale of 200 percent gives 0.5, which is 8388608.
 */
#include "core/retouch/clone_source_transform.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace velmor {
namespace {

TEST(CloneSourceMappingTest, NormalisesScaleAndRotation) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double scale;
        double rotation;
        double scale_after;
        double rotation_after;
    };
    // Scale is held between 10 and 400, rotation above -180 and up to 180 degrees: 540 - 360 = 180
    // and -190 + 360 = 170. A NaN scale becomes 100, and a rotation that is not finite becomes 0.
    const Case cases[] = {
        {5.0, 0.0, 10.0, 0.0},        {1000.0, 0.0, 400.0, 0.0},     {nan, nan, 100.0, 0.0},
        {100.0, 540.0, 100.0, 180.0}, {100.0, -180.0, 100.0, 180.0}, {100.0, 360.0, 100.0, 0.0},
        {100.0, -0.0, 100.0, 0.0},    {100.0, -190.0, 100.0, 170.0}, {100.0, INFINITY, 100.0, 0.0},
    };
    for (const Case& c : cases) {
        const CloneSourceTransform n = CloneSourceTransform{c.scale, c.rotation, true, false}.normalized();
        EXPECT_EQ(n.scale_percent, c.scale_after) << c.scale;
        EXPECT_EQ(n.rotation_degrees, c.rotation_after) << c.rotation;
        // `EXPECT_EQ` takes -0.0 and 0.0 as equal, so the sign needs a check of its own.
        EXPECT_FALSE(std::signbit(n.rotation_degrees)) << c.rotation;
        EXPECT_TRUE(n.flip_horizontal);
    }
    EXPECT_TRUE((CloneSourceTransform{100.0, 360.0, false, false}.is_identity()));
    EXPECT_FALSE((CloneSourceTransform{100.0, 0.0, false, true}.is_identity()));
}

TEST(CloneSourceMappingTest, MatricesAndSteps) {
    struct Case {
        const char* what;
        CloneSourceTransform transform;
        std::int64_t m00, m01, m10, m11;
        // Source step (Q8) of destination steps (1, 0) and (0, 1) from the stroke start.
        std::int64_t step_x[2];
        std::int64_t step_y[2];
    };
    const Case cases[] = {
        {"turned 90", {100, 90, false, false}, 0, 16777216, -16777216, 0, {0, -256}, {256, 0}},
        {"turned -90", {100, -90, false, false}, 0, -16777216, 16777216, 0, {0, 256}, {-256, 0}},
        {"scaled 200", {200, 0, false, false}, 8388608, 0, 0, 8388608, {128, 0}, {0, 128}},
        {"scaled 50", {50, 0, false, false}, 33554432, 0, 0, 33554432, {512, 0}, {0, 512}},
        {"flipped across", {100, 0, true, false}, -16777216, 0, 0, 16777216, {-256, 0}, {0, 256}},
        {"flipped both", {100, 0, true, true}, -16777216, 0, 0, -16777216, {-256, 0}, {0, -256}},
    };
    for (const Case& c : cases) {
        // Source (20, 30); the stroke began at (10, 10).
        const CloneSourceMapping m(20, 30, 10, 20, c.transform);
        EXPECT_FALSE(m.identity) << c.what;
        EXPECT_EQ(m.m00, c.m00) << c.what;
        EXPECT_EQ(m.m01, c.m01) << c.what;
        EXPECT_EQ(m.m10, c.m10) << c.what;
        EXPECT_EQ(m.m11, c.m11) << c.what;
        // The stroke start must land exactly on the source point. A step from there equals one
        // matrix column, brought from 2^24 down to 256 for 1.0: 33554432 becomes 512.
        const auto start = m.map_q8(10, 10);
        EXPECT_EQ(start.first, 20 * 256) << c.what;
        EXPECT_EQ(start.second, 30 * 256) << c.what;
        const auto right = m.map_q8(11, 10);
        const auto down = m.map_q8(10, 11);
        EXPECT_EQ(right.first - start.first, c.step_x[0]) << c.what;
        EXPECT_EQ(right.second - start.second, c.step_x[1]) << c.what;
        EXPECT_EQ(down.first - start.first, c.step_y[0]) << c.what;
        EXPECT_EQ(down.second - start.second, c.step_y[1]) << c.what;
    }
}

TEST(CloneSourceMappingTest, IdentityIsAPlainOffset) {
    // A full turn normalises to 0, so only the offset (-3, 4) remains: 7 - 3 = 4 and 8 + 4 = 12.
    const CloneSourceMapping m(5, 6, -3, 4, CloneSourceTransform{100.0, 360.0, false, false});
    EXPECT_TRUE(m.identity);
    EXPECT_EQ(m.map_q8(7, 8), (std::pair<std::int64_t, std::int64_t>(4 * 256, 12 * 256)));
    EXPECT_EQ(m.map_nearest(7, 8), (std::pair<int, int>(4, 12)));
    // Half-way goes to the higher pixel: scale 200 puts (11, 10) at 20.5 source pixels.
    const CloneSourceMapping half(20, 30, 10, 20, CloneSourceTransform{200, 0, false, false});
    EXPECT_EQ(half.map_nearest(11, 10), (std::pair<int, int>(21, 30)));
    EXPECT_EQ(half.map_nearest(9, 10), (std::pair<int, int>(20, 30)));
}

TEST(CloneSourceMappingTest, TapsAtTheEdges) {
    const int width = 4;
    struct Case {
        long long qx;
        bool present;
        int x0, x1, fx;
    };
    // A position up to half a pixel outside still gets taps, both clamped to the edge pixel: -128
    // lies in pixel -1 with fraction 128, and both taps become 0. At -129 there are none. On the
    // right, 3 × 256 + 127 is the last position that counts.
    const Case cases[] = {
        {-128, true, 0, 0, 128},
        {-129, false, 0, 0, 0},
        {(width - 1) * 256 + 127, true, width - 1, width - 1, 127},
        {(width - 1) * 256 + 128, false, 0, 0, 0},
        {256 + 64, true, 1, 2, 64},
    };
    for (const Case& c : cases) {
        const std::optional<CloneSourceTaps> taps = clone_source_taps(c.qx, 256, width, 3);
        ASSERT_EQ(taps.has_value(), c.present) << c.qx;
        if (taps) {
            EXPECT_EQ(taps->x0, c.x0) << c.qx;
            EXPECT_EQ(taps->x1, c.x1) << c.qx;
            EXPECT_EQ(taps->fx, c.fx) << c.qx;
            EXPECT_EQ(taps->y0, 1);
            EXPECT_EQ(taps->y1, 2);
        }
    }
    EXPECT_FALSE(clone_source_taps(0, 0, 0, 3).has_value());
}

TEST(CloneSourceMappingTest, SampleWeighsColourByAlpha) {
    // Two pixels: opaque red and transparent green; half-way lends no green.
    const std::vector<unsigned char> row = {255, 0, 0, 255, 0, 255, 0, 0};
    // Half-way between the two pixels alpha is 127.5, rounded to 128. Red stays at 255 because the
    // transparent pixel has a colour weight of 0.
    CloneSourceTaps taps{0, 0, 1, 0, 128, 0};
    EXPECT_EQ(sample_clone_source_rgba8(row.data(), row.size(), taps), (std::array<std::uint8_t, 4>{255, 0, 0, 128}));
    // With no alpha anywhere there is no weight to divide by: the result is all zeros, and the
    // hidden 9s do not come through.
    const std::vector<unsigned char> clear = {9, 9, 9, 0, 9, 9, 9, 0};
    EXPECT_EQ(sample_clone_source_rgba8(clear.data(), clear.size(), taps), (std::array<std::uint8_t, 4>{0, 0, 0, 0}));
    const std::vector<unsigned char> grey = {0, 0, 0, 255, 255, 255, 255, 255};
    // A quarter of the way: 255 × 64 / 256 = 63.75, rounded to 64.
    taps.fx = 64;
    EXPECT_EQ(sample_clone_source_rgba8(grey.data(), grey.size(), taps),
              (std::array<std::uint8_t, 4>{64, 64, 64, 255}));
}

}  // namespace
}  // namespace velmor
