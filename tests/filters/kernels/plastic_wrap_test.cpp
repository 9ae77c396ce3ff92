/*
 * Checks render_plastic_wrap on small drawn images: what it leaves alone, which way an edge
 * shades, how its settings step and which input it refuses. Most tests go through wrap, which
 * renders the whole buffer without progress and returns flat RGBA bytes, so pixel (x, y) starts at
 * (y · width + x) · 4. The last test compares one worker with eight and then cancels a render; it
 * relies on the environment variable set while the program starts.
 */
#include "filters/kernels/plastic_wrap.h"

#include "core/process/worker_threads.h"
#include "kernel_test_pixels.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <tuple>
#include <vector>

namespace velmor {
namespace {

// Runs during static initialisation, before main starts the tests. The last argument 0 keeps a
// value already present in the environment, and setenv returns 0 in that case too.
const bool kThreadsChosen = setenv("VELMOR_RENDER_THREADS", "8", 0) == 0;

Rect bounds_of(const PixelBuffer& b) { return Rect::from_size(b.width(), b.height()); }

// Left half `left`, right half `right`, opaque grey.
PixelBuffer vertical_edge(int left, int right) {
    PixelBuffer b(8, 6, PixelFormat::rgba8());
    for (int y = 0; y < 6; ++y) {
        for (int x = 0; x < 8; ++x) {
            const auto v = static_cast<std::uint8_t>(x < 4 ? left : right);
            test::set_pixel(b, x, y, {v, v, v, 255});
        }
    }
    return b;
}

std::vector<std::uint8_t> wrap(const PixelBuffer& b, int highlight, int detail, int smoothness) {
    return test::all_bytes(render_plastic_wrap(b, bounds_of(b), highlight, detail, smoothness, nullptr).pixels);
}

TEST(PlasticWrap, UniformAndTransparentInputsStay) {
    const PixelBuffer uniform = test::filled_pixels(7, 5, {90, 20, 200, 255});
    // Even the strongest highlight must not show where no pixel differs from its neighbours.
    EXPECT_EQ(wrap(uniform, 20, 1, 15), test::all_bytes(uniform));
    const PixelBuffer clear = test::filled_pixels(7, 5, {90, 20, 200, 0});
    int reports = 0;
    const FilterProgress record{[&](int done, int total, FilterProgressStage) {
        // Adds 1 only for a report of 1 of 1, so a fully transparent layer must still send that
        // report, and just once.
        reports += done == 1 && total == 1;
        return true;
    }};
    EXPECT_EQ(test::all_bytes(render_plastic_wrap(clear, bounds_of(clear), 10, 5, 5, &record).pixels), test::all_bytes(clear));
    EXPECT_EQ(reports, 1);
}

TEST(PlasticWrap, EdgesShadeByTheirSlope) {
    // Dark left, light right: the slope is negative, so the shade darkens
    // beside the edge; mirrored it brightens. Without highlight only the shade acts.
    const PixelBuffer dark_left = vertical_edge(60, 180);
    const PixelBuffer light_left = vertical_edge(180, 60);
    const std::vector<std::uint8_t> darkened = wrap(dark_left, 0, 15, 1);
    const std::vector<std::uint8_t> brightened = wrap(light_left, 0, 15, 1);
    const std::size_t beside = (2 * 8 + 3) * 4;  // pixel (3, 2), left of the edge
    EXPECT_LT(darkened[beside], 60);
    EXPECT_GT(brightened[beside], 180);
    // Far from the edge nothing changes; highlights only brighten.
    EXPECT_EQ(darkened[(2 * 8 + 0) * 4], 60);
    const std::vector<std::uint8_t> lit = wrap(dark_left, 20, 15, 1);
    EXPECT_GT(lit[beside], darkened[beside]);
    // Starting at 3 in steps of 4 visits the alpha bytes.
    for (std::size_t i = 3; i < lit.size(); i += 4) {
        EXPECT_EQ(lit[i], 255);
    }
}

TEST(PlasticWrap, SmoothnessStepsByThreesAndBordersOfShapesAreEdges) {
    PixelBuffer shape = test::filled_pixels(12, 10, {0, 0, 0, 0});
    for (int y = 3; y < 7; ++y) {
        for (int x = 3; x < 9; ++x) {
            test::set_pixel(shape, x, y, {150, 150, 150, 255});
        }
    }
    // Smoothness 1 and 3 fall into the same step and 4 starts the next one.
    EXPECT_EQ(wrap(shape, 10, 5, 1), wrap(shape, 10, 5, 3));
    EXPECT_NE(wrap(shape, 10, 5, 3), wrap(shape, 10, 5, 4));
    const std::vector<std::uint8_t> wrapped = wrap(shape, 10, 5, 3);
    EXPECT_NE(wrapped[(3 * 12 + 3) * 4], 150);  // the shape's corner catches the relief
    EXPECT_EQ(wrapped[(0 * 12 + 0) * 4 + 3], 0);
}

TEST(PlasticWrap, RefusesBadInput) {
    const PixelBuffer rgba = test::filled_pixels(4, 3, {1, 2, 3, 255});
    // Each row breaks one rule: highlight 0 to 20, detail 1 to 15, smoothness 1 to 15, bounds of
    // the buffer's own 4 × 3 size. The tests above render with the limits themselves.
    for (const auto& [bounds, highlight, detail, smoothness] : std::vector<std::tuple<Rect, int, int, int>>{
             {{0, 0, 4, 3}, 21, 5, 5}, {{0, 0, 4, 3}, -1, 5, 5}, {{0, 0, 4, 3}, 10, 0, 5}, {{0, 0, 4, 3}, 10, 16, 5},
             {{0, 0, 4, 3}, 10, 5, 0}, {{0, 0, 4, 3}, 10, 5, 16}, {{0, 0, 3, 3}, 10, 5, 5}, {{0, 0, 4, 4}, 10, 5, 5}}) {
        try {
            (void)render_plastic_wrap(rgba, bounds, highlight, detail, smoothness, nullptr);
            ADD_FAILURE() << highlight << " " << detail << " " << smoothness;
        } catch (const std::invalid_argument& e) {
            EXPECT_STREQ(e.what(), "Invalid Plastic Wrap input");
        }
    }
    // Settings and bounds are valid here, which leaves the three-channel format as the reason to
    // throw.
    EXPECT_THROW((void)render_plastic_wrap(PixelBuffer(4, 3, PixelFormat::rgb8()), {0, 0, 4, 3}, 10, 5, 5, nullptr),
                 std::invalid_argument);
}

TEST(PlasticWrap, SameBytesOnOneAndEightThreadsAndACancelLeavesTheInput) {
    ASSERT_TRUE(kThreadsChosen);
    const PixelBuffer source = test::noise_pixels(1300, 1100, 4);
    std::vector<std::uint8_t> single;
    {
        // The inner block destroys this scope before the eight-thread one is made, so the two
        // budgets do not nest.
        const BlockingFanoutBudgetScope one(1);
        single = wrap(source, 15, 9, 11);
    }
    const BlockingFanoutBudgetScope eight(8);
    EXPECT_TRUE(single == wrap(source, 15, 9, 11));
    const std::vector<std::uint8_t> before = test::all_bytes(source);
    // Multiplying before dividing keeps the integer limit at 70 %: with a total of 10, the report
    // of 7 is the first one refused.
    const FilterProgress refuse{[](int done, int total, FilterProgressStage) { return done < total * 7 / 10; }};
    EXPECT_THROW((void)render_plastic_wrap(source, bounds_of(source), 15, 9, 11, &refuse), FilterCancelled);
    EXPECT_EQ(test::all_bytes(source), before);
}

}  // namespace
}  // namespace velmor
