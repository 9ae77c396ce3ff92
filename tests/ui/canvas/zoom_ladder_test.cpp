/*
 * Checks the functions that turn a zoom factor into the next zoom step, a mip level, a way of
 * drawing and the spacing of the grid. Tables of inputs and expected results run through a loop
 * that names the failing input. Zero, negative, NaN and infinite values stand among the ordinary
 * ones, because the functions have to give a defined answer for them. The last test is apart from
 * the rest: it sets an environment variable and reads a latch time back.
 */
#include "ui/canvas/zoom_ladder.h"

#include <gtest/gtest.h>

#include <limits>

#include "support/scoped_env.h"

namespace velmor::ui {
namespace {

// NaN compares false with every number, so a plain range check lets it slip through; the tables
// therefore list it separately.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

TEST(ZoomLadder, StepsFollowTheLadder) {
    struct Case {
        double zoom;
        bool zoom_in;
        double expected;
    };
    // Values close to a rung count as standing on it: 0.999 steps in to 2.0 and not to 1.0, and
    // 0.502 steps out to 1/3 and not to 0.5. The ends 0.0001 and 128 hold, and input that is not
    // finite and positive goes to 1.0.
    const Case cases[] = {
        {1.0, true, 2.0},          {1.0, false, 2.0 / 3.0}, {2.0, false, 1.0},    {100.0, true, 128.0},
        {128.0, true, 128.0},      {0.0001, false, 0.0001}, {0.0, true, 1.0},     {0.0, false, 1.0},
        {kNaN, true, 1.0},         {kNaN, false, 1.0},      {-2.0, true, 1.0},    {kInf, false, 1.0},
        {0.999, true, 2.0},        {0.502, false, 1.0 / 3.0}, {0.25, true, 1.0 / 3.0}, {1.0 / 3.0, true, 0.5},
        {0.0056, false, 0.004},    {64.0, true, 128.0},     {0.00015, false, 0.0001},
    };
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(next_zoom_ladder_step(c.zoom, c.zoom_in), c.expected) << c.zoom << " in " << c.zoom_in;
    }
}

TEST(ZoomLadder, DisplayMipLevels) {
    struct Case {
        double zoom;
        int level;
    };
    // The level counts whole halvings: 0.3 lies between 0.25 and 0.5 and gives 1, 0.2 gives 2.
    // 1e-9 would be 29 halvings and is capped at 24. Invalid zooms give 0.
    const Case cases[] = {{1.0, 0}, {0.75, 0}, {0.0, 0},  {-1.0, 0}, {kNaN, 0},  {4.0, 0},
                          {0.5, 1}, {0.3, 1},  {0.25, 2}, {0.2, 2},  {1e-9, 24}, {0.125, 3}};
    for (const Case& c : cases) {
        EXPECT_EQ(display_mip_level_for_zoom(c.zoom), c.level) << c.zoom;
    }
    // 0.01 holds six halvings, but the preview stops at level 3.
    EXPECT_EQ(preview_composite_level_for_zoom(0.01), 3);
    EXPECT_EQ(preview_composite_level_for_zoom(0.25), 2);
}

TEST(ZoomLadder, Thresholds) {
    struct Case {
        double zoom;
        bool deep;
        bool smooth;
        bool aligned;
        bool deep_renderer;
        bool rotated_smooth;
    };
    // 1.0005 is treated as exactly 1 and 1.002 is not. Smoothing is off at 2.0 and on at 1.5; the
    // deep renderer starts at exactly 6.0.
    const Case cases[] = {
        {1.0, false, false, true, false, true},   {2.0, false, false, true, false, false},
        {1.5, false, true, true, false, true},    {0.5, false, true, false, false, true},
        {0.5, true, false, false, false, true},   {1.0005, false, false, true, false, true},
        {1.002, false, true, true, false, true},  {6.0, false, false, true, true, false},
        {5.99, false, false, true, false, false}, {kNaN, false, false, false, false, false},
        {kInf, false, false, true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.zoom);
        EXPECT_EQ(uses_smooth_display_scaling(c.zoom, c.deep), c.smooth);
        EXPECT_EQ(uses_pixel_aligned_view(c.zoom), c.aligned);
        EXPECT_EQ(uses_deep_zoom_pixel_renderer(c.zoom), c.deep_renderer);
        EXPECT_EQ(uses_smooth_rotated_display_scaling(c.zoom), c.rotated_smooth);
    }
}

TEST(ZoomLadder, PixelGridThresholdAndGridSpacing) {
    // 700 is not an accepted percentage and becomes 600, as do zero and negatives.
    const int percents[][2] = {{700, 600}, {3200, 3200}, {400, 400}, {0, 600}, {-600, 600}, {1600, 1600}};
    for (const auto& p : percents) {
        EXPECT_EQ(valid_pixel_grid_min_zoom_percent(p[0]), p[1]) << p[0];
    }
    // Spacing is the argument divided by 32, with 0 raised to 1: 320 / 32 = 10.
    EXPECT_DOUBLE_EQ(grid_cycle_pixels(0), 0.03125);
    EXPECT_DOUBLE_EQ(grid_cycle_pixels(1), 0.03125);
    EXPECT_DOUBLE_EQ(grid_cycle_pixels(320), 10.0);
}

TEST(ZoomLadder, LiveLatchReadsItsVariable) {
    // Text that is no number gives the default of 100, -5 is raised to 0, and "0x10" is read as
    // hexadecimal. The results differ from pass to pass, so the variable must be read at each
    // call.
    const char* const values[][1] = {{nullptr}, {"abc"}, {"-5"}, {"250"}, {"0x10"}};
    const int expected[] = {100, 100, 0, 250, 16};
    for (std::size_t i = 0; i < 5; ++i) {
        const velmor::test::ScopedEnv env("VELMOR_MOVE_LIVE_LATCH_MS", values[i][0]);
        EXPECT_EQ(live_preview_frame_latch_ms(), expected[i]) << i;
    }
}

}  // namespace
}  // namespace velmor::ui
