/*
 * Checks the motion blur from its fixed-point line geometry up to whole rendered images. The line
 * helpers are compared with exact integers, and the public render function runs with the automatic
 * choice or with a forced kernel, so that the tap list serves as reference for the other paths.
 * Axis lines must match it byte for byte, while running sums on slanted lines may differ by a few
 * levels. Further tests cover refused input, empty images, progress totals, thread counts and
 * cancelling.
 */
#include "filters/kernels/motion_blur.h"

#include "core/process/worker_threads.h"
#include "filters/kernels/motion_blur_p.h"
#include "kernel_test_pixels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <tuple>
#include <vector>

namespace velmor {
namespace {

using kernel_detail::motion_blur_cells;
using kernel_detail::motion_blur_line;

// Has to happen before the first render, as the worker count comes from the environment; an
// existing value is kept.
const bool kThreadsChosen = setenv("VELMOR_RENDER_THREADS", "8", 0) == 0;

Rect bounds_of(const PixelBuffer& b) { return Rect::from_size(b.width(), b.height()); }

std::vector<std::uint8_t> blur(const PixelBuffer& source, int angle, int distance,
                               MotionBlurKernel kernel = MotionBlurKernel::automatic) {
    return test::all_bytes(render_photoshop_motion_blur(source, bounds_of(source), angle, distance, nullptr, kernel).pixels);
}

TEST(MotionBlur, LineGeometry) {
    // Steps are in units of 1/65536 pixel, and y is negated because rows grow downwards: at 30
    // degrees the cosine 0.866 gives 56756 and the sine 0.5 gives -32768. A distance d has d + 1
    // taps, and an odd one leans forward, so 3 runs from -1 to 2.
    for (const auto& [angle, distance, sx, sy, first, last] : std::vector<std::tuple<int, int, int, int, int, int>>{
             {30, 100, 56756, -32768, -50, 50}, {45, 3, 46341, -46341, -1, 2}, {90, 4, 0, -65536, -2, 2},
             {0, 1, 65536, 0, 0, 1}}) {
        const kernel_detail::MotionBlurLine line = motion_blur_line(angle, distance);
        EXPECT_EQ(line.step_x, sx) << angle;
        EXPECT_EQ(line.step_y, sy) << angle;
        EXPECT_EQ(line.first_tap, first);
        EXPECT_EQ(line.last_tap, last);
    }
    // Tap 0 sits on the pixel and adds the full 65536 * 65536. Tap 1 lies half a row up and
    // 56756/65536 of a column right, so it is shared among four cells, of which (0, 0) merges with
    // tap 0. The weights add up to two full taps, in row and then column order.
    const std::vector<kernel_detail::KernelCell> cells = motion_blur_cells(motion_blur_line(30, 1));
    const std::uint64_t half = 32768;
    // Stops the test here on a wrong count, since the loop below indexes four cells.
    ASSERT_EQ(cells.size(), 4u);
    const std::vector<std::tuple<std::int64_t, std::int64_t, std::uint64_t>> expected{
        {-1, 0, 8780 * half}, {-1, 1, 56756 * half}, {0, 0, (std::uint64_t{1} << 32) + 8780 * half}, {0, 1, 56756 * half}};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(std::make_tuple(cells[i].row, cells[i].column, cells[i].weight), expected[i]) << i;
    }
}

// Lines of 120 are far longer than this 23 by 17 image, so the bytes stay only if samples past the
// edge count as opaque and have the edge colour. It also needs weights that divide out exactly,
// without a rounding loss.
TEST(MotionBlur, UniformOpaqueImagesStayForEveryKernel) {
    const PixelBuffer uniform = test::filled_pixels(23, 17, {40, 120, 250, 255});
    for (const int angle : {0, 30, 45, 90, 135, -77, 180, 360}) {
        for (const int distance : {1, 2, 7, 64, 65, 120}) {
            for (const MotionBlurKernel kernel : {MotionBlurKernel::automatic, MotionBlurKernel::tap_list, MotionBlurKernel::running_sum}) {
                EXPECT_EQ(blur(uniform, angle, distance, kernel), test::all_bytes(uniform))
                    << angle << " " << distance << " " << static_cast<int>(kernel);
            }
        }
    }
}

// Distances 40 and 200 lie on both sides of the point where slanted lines change to running sums.
// Lines along an axis must equal the tap list on either side, with no tolerance.
TEST(MotionBlur, AxisLinesMatchTheTapListAndFullTurnsMatchZero) {
    const PixelBuffer source = test::noise_pixels(37, 29, 8);
    for (const int angle : {0, 180, 90, -90}) {
        for (const int distance : {1, 2, 5, 40, 200}) {
            EXPECT_EQ(blur(source, angle, distance), blur(source, angle, distance, MotionBlurKernel::tap_list))
                << angle << " " << distance;
        }
    }
    // Both ends of the accepted angle range are whole turns and must give the same bytes as 0.
    EXPECT_EQ(blur(source, 360, 9), blur(source, 0, 9));
    EXPECT_EQ(blur(source, -360, 9), blur(source, 0, 9));
}

TEST(MotionBlur, DistanceOneAveragesAPixelWithItsNeighbourAndTransparencyLowersAlpha) {
    PixelBuffer source = test::filled_pixels(4, 1, {0, 0, 0, 0});
    test::set_pixel(source, 0, 0, {100, 0, 0, 255});
    test::set_pixel(source, 1, 0, {201, 0, 0, 255});
    const FilterRenderResult got = render_photoshop_motion_blur(source, bounds_of(source), 0, 1, nullptr);
    // Taps 0 and 1 to the right: the colour mean rounds half up, transparent
    // samples keep the colour and halve alpha, transparent pairs stay clear.
    EXPECT_EQ(test::pixel_bytes(got.pixels, 0, 0), (std::vector<std::uint8_t>{151, 0, 0, 255}));
    // The colour average skips the transparent neighbour and stays 201, while alpha averages 255
    // and 0 to 127.5 and rounds up to 128. In the pixel before it, 100 and 201 average to 150.5
    // and give 151.
    EXPECT_EQ(test::pixel_bytes(got.pixels, 1, 0), (std::vector<std::uint8_t>{201, 0, 0, 128}));
    EXPECT_EQ(test::pixel_bytes(got.pixels, 2, 0), (std::vector<std::uint8_t>{0, 0, 0, 0}));
    EXPECT_EQ(test::pixel_bytes(got.pixels, 3, 0), (std::vector<std::uint8_t>{0, 0, 0, 0}));
}

TEST(MotionBlur, RunningSumsFollowTheTapListClosely) {
    // A smooth opaque ramp: the two long-line kernels sample differently but
    // agree to a few levels.
    PixelBuffer ramp(90, 70, PixelFormat::rgba8());
    for (int y = 0; y < 70; ++y) {
        for (int x = 0; x < 90; ++x) {
            // The largest values are 178 and 207, so no channel wraps around and the ramp has no
            // jump that would widen the gap between the kernels.
            test::set_pixel(ramp, x, y, {static_cast<std::uint8_t>(x * 2), static_cast<std::uint8_t>(y * 3), 77, 255});
        }
    }
    for (const int angle : {30, 45, 60, -120}) {
        const std::vector<std::uint8_t> taps = blur(ramp, angle, 80, MotionBlurKernel::tap_list);
        const std::vector<std::uint8_t> sums = blur(ramp, angle, 80, MotionBlurKernel::running_sum);
        int worst = 0;
        for (std::size_t i = 0; i < taps.size(); ++i) {
            worst = std::max(worst, std::abs(taps[i] - sums[i]));
        }
        EXPECT_LE(worst, 3) << angle;
    }
    // The automatic choice moves from taps to running sums after distance 64.
    EXPECT_EQ(blur(ramp, 30, 64), blur(ramp, 30, 64, MotionBlurKernel::tap_list));
    EXPECT_EQ(blur(ramp, 30, 65), blur(ramp, 30, 65, MotionBlurKernel::running_sum));
    // Shows that the two kernels really differ at this distance; otherwise the equality above
    // could not tell which one ran.
    EXPECT_NE(blur(ramp, 30, 65), blur(ramp, 30, 65, MotionBlurKernel::tap_list));
}

TEST(MotionBlur, RunningSumsBuildOneTableLineAQuarterPixelApart) {
    const PixelBuffer source = test::noise_pixels(200, 100, 2);
    int total = 0;
    // Each report overwrites the total, so the last one is checked. Distance 100 is beyond 64, so
    // the automatic choice takes the running sums, and returning true lets the render go on.
    const FilterProgress record{[&](int, int t, FilterProgressStage stage) {
        EXPECT_EQ(stage, FilterProgressStage::Blurring);
        total = t;
        return true;
    }};
    (void)render_photoshop_motion_blur(source, bounds_of(source), 30, 100, &record);
    EXPECT_EQ(total, 856);
}

TEST(MotionBlur, RefusesBadInputAndRendersEmptyBounds) {
    const PixelBuffer rgba = test::filled_pixels(4, 3, {1, 2, 3, 255});
    const PixelBuffer rgb(4, 3, PixelFormat::rgb8());
    // Angles beyond a full turn either way and distances of 0 or 2001 are refused, as are pixels
    // without alpha and bounds whose size differs.
    for (const auto& [pixels, bounds, angle, distance] : std::vector<std::tuple<PixelBuffer, Rect, int, int>>{
             {rgb, {0, 0, 4, 3}, 0, 5}, {rgba, {0, 0, 5, 3}, 0, 5}, {rgba, {0, 0, 4, 3}, 0, 0},
             {rgba, {0, 0, 4, 3}, 361, 5}, {rgba, {0, 0, 4, 3}, -361, 5}, {rgba, {0, 0, 4, 2}, 0, 5},
             {rgba, {0, 0, 4, 3}, 0, 2001}}) {
        try {
            (void)render_photoshop_motion_blur(pixels, bounds, angle, distance, nullptr);
            ADD_FAILURE() << angle << " " << distance;
        } catch (const std::invalid_argument& e) {
            EXPECT_STREQ(e.what(), "Invalid Photoshop Motion Blur input");
        }
    }
    std::vector<std::tuple<int, int>> reports;
    const FilterProgress record{[&](int done, int total, FilterProgressStage) {
        reports.emplace_back(done, total);
        return true;
    }};
    // An image without columns is valid input: the bounds keep their position, and a single report
    // of 1 out of 1 still tells the caller that the work is done.
    const FilterRenderResult empty =
        render_photoshop_motion_blur(PixelBuffer(0, 3, PixelFormat::rgba8()), {5, 6, 0, 3}, 10, 5, &record);
    EXPECT_TRUE(empty.pixels.empty());
    EXPECT_EQ(empty.bounds, (Rect{5, 6, 0, 3}));
    EXPECT_EQ(reports, (std::vector<std::tuple<int, int>>{{1, 1}}));
}

TEST(MotionBlur, SameBytesOnOneAndEightThreadsAndACancelLeavesTheInput) {
    ASSERT_TRUE(kThreadsChosen);
    const PixelBuffer source = test::noise_pixels(900, 700, 21);
    // The pairs cover both axes, a slanted tap list at distance 20 and running sums at 150 and
    // 300, so each way of splitting the work is compared.
    for (const auto& [angle, distance] : std::vector<std::tuple<int, int>>{{0, 30}, {90, 30}, {30, 20}, {30, 150}, {80, 300}}) {
        std::vector<std::uint8_t> single;
        {
            const BlockingFanoutBudgetScope one(1);
            single = blur(source, angle, distance);
        }
        const BlockingFanoutBudgetScope eight(8);
        EXPECT_TRUE(single == blur(source, angle, distance)) << angle << " " << distance;
        const std::vector<std::uint8_t> before = test::all_bytes(source);
        // Refuses once a third of the work is reported, so the cancel arrives partway through
        // whatever total the chosen kernel announces.
        const FilterProgress refuse{[](int done, int total, FilterProgressStage) { return done < total / 3; }};
        EXPECT_THROW((void)render_photoshop_motion_blur(source, bounds_of(source), angle, distance, &refuse), FilterCancelled);
        EXPECT_EQ(test::all_bytes(source), before);
    }
}

}  // namespace
}  // namespace velmor
