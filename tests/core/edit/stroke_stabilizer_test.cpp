/*
 * Drives a stroke stabilizer through begin, move, tick and finish, and checks the smoothed point
 * it puts out against the raw pointer. With a leash, a move drags the output only as far as needed
 * to stay one leash length behind. Timed ticks can then close the remaining gap, and finish can
 * jump to the pointer if the configuration asks for it. The output carries over from call to call,
 * so the order of steps decides the expected numbers.
 */
#include "core/edit/stroke_stabilizer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

namespace velmor {
namespace {

// The rate is fixed at 12 per second for each configuration built here; a test that needs another
// one changes its own copy.
StrokeStabilizerConfig leash(double distance, bool catch_up = false, bool pulled_string = false,
                             bool catch_up_on_end = false) {
    StrokeStabilizerConfig config;
    config.distance = distance;
    config.catch_up = catch_up;
    config.pulled_string = pulled_string;
    config.catch_up_on_end = catch_up_on_end;
    config.catch_up_rate = 12.0;
    return config;
}

TEST(StrokeStabilizerTest, LeashTrailsThePointer) {
    struct Step {
        double x;
        double y;
        double out_x;
        double out_y;
    };
    // Each step starts from the output of the one before. The last goes from (15, 20) to (45, 60),
    // a gap of 50, and moves 40 of it: 15 + 0.8 * 30 = 39 and 20 + 0.8 * 40 = 52.
    const Step steps[] = {
        {25, 0, 15, 0},   // pulled to one leash length behind
        {20, 0, 15, 0},   // back inside the leash: stays
        {15, 9, 15, 0},   // still inside
        {15, 30, 15, 20}, // pulled straight down
        {45, 60, 39, 52}, // a 50-pixel gap on a 3-4-5 line ends 10 short
    };
    StrokeStabilizer stabilizer;
    stabilizer.begin(0, 0, leash(10));
    EXPECT_TRUE(stabilizer.active());
    for (const Step& s : steps) {
        const StrokeStabilizerPoint out = stabilizer.move(s.x, s.y);
        EXPECT_NEAR(out.x, s.out_x, 1e-12) << s.x << "," << s.y;
        EXPECT_NEAR(out.y, s.out_y, 1e-12) << s.x << "," << s.y;
        EXPECT_EQ(stabilizer.output(), out);
        EXPECT_EQ(stabilizer.raw(), (StrokeStabilizerPoint{s.x, s.y}));
    }
}

TEST(StrokeStabilizerTest, NoLeashFollowsExactly) {
    // Zero and negative lengths both switch the stabilizer off, and points then pass through
    // unchanged, which is why exact equality is expected.
    for (const double distance : {0.0, -3.0}) {
        StrokeStabilizer stabilizer;
        stabilizer.begin(1, 2, leash(distance, true));
        EXPECT_FALSE(stabilizer.active());
        for (const StrokeStabilizerPoint p : {StrokeStabilizerPoint{3.25, -7.5}, StrokeStabilizerPoint{3.5, -7.5},
                                              StrokeStabilizerPoint{1e6, 0.1}}) {
            EXPECT_EQ(stabilizer.move(p.x, p.y), p);
        }
        // Catch-up is enabled here, yet there is no gap to close because the output already sits
        // on the pointer.
        EXPECT_FALSE(stabilizer.tick(0.016).has_value());
        EXPECT_EQ(stabilizer.finish(8.5, 9.5), (StrokeStabilizerPoint{8.5, 9.5}));
    }
}

TEST(StrokeStabilizerTest, TimedCatchUp) {
    StrokeStabilizer stabilizer;
    stabilizer.begin(0, 0, leash(10, true));
    // Leaves the output at x = 15, 10 pixels behind the pointer, as the gap the ticks work on.
    stabilizer.move(25, 0);
    const std::optional<StrokeStabilizerPoint> moved = stabilizer.tick(0.016);
    ASSERT_TRUE(moved.has_value());
    // 1 − e^(−0.192) ≈ 17.5 % of the 10-pixel gap.
    const double fraction = 1.0 - std::exp(-0.192);
    EXPECT_NEAR(fraction, 0.1747, 1e-4);
    // With these numbers the first tick lands near x = 16.75.
    EXPECT_NEAR(moved->x, 15.0 + 10.0 * fraction, 1e-12);
    EXPECT_EQ(moved->y, 0.0);
    EXPECT_EQ(stabilizer.output(), *moved);

    // Ticks keep closing the gap until it is below the step threshold.
    int ticks = 0;
    while (stabilizer.tick(0.016).has_value()) {
        // Each tick leaves about 82.5 % of the gap, so roughly 107 ticks bring 8.25 pixels under
        // 1e-8. The limit only keeps a stabilizer that never settles from hanging the test.
        ASSERT_LT(++ticks, 10000);
    }
    EXPECT_NEAR(stabilizer.output().x, 25.0, 1e-8);
    EXPECT_FALSE(stabilizer.tick(0.016).has_value());
}

TEST(StrokeStabilizerTest, TicksThatMustNotMove) {
    struct Case {
        const char* what;
        StrokeStabilizerConfig config;
        double elapsed;
    };
    StrokeStabilizerConfig negative_rate = leash(10, true);
    negative_rate.catch_up_rate = -12.0;
    // Each case has one reason not to move; the leash of 10 is common to them.
    const Case cases[] = {
        {"catch-up off", leash(10, false), 0.016},
        {"pulled string", leash(10, true, true), 0.016},
        {"no time", leash(10, true), 0.0},
        {"negative time", leash(10, true), -0.5},
        {"not a time", leash(10, true), std::nan("")},
        {"negative rate", negative_rate, 0.016},
    };
    for (const Case& c : cases) {
        StrokeStabilizer stabilizer;
        stabilizer.begin(0, 0, c.config);
        // Opens a 10-pixel gap first, since with no gap a tick would have nothing to do and the
        // checks would prove nothing.
        stabilizer.move(25, 0);
        EXPECT_FALSE(stabilizer.tick(c.elapsed).has_value()) << c.what;
        EXPECT_EQ(stabilizer.output(), (StrokeStabilizerPoint{15, 0})) << c.what;
    }

    // A stabilizer that was never begun must ignore ticks too.
    StrokeStabilizer idle;
    EXPECT_FALSE(idle.tick(1.0).has_value());
}

TEST(StrokeStabilizerTest, FinishCatchesUpOnlyWhenAsked) {
    StrokeStabilizer stabilizer;
    stabilizer.begin(0, 0, leash(10));
    stabilizer.move(25, 0);
    // The pointer is now 15 away, more than the leash, yet the output stays at 15 and is not
    // pulled to 20: finish does not apply the leash as move does.
    EXPECT_EQ(stabilizer.finish(30, 0), (StrokeStabilizerPoint{15, 0}));
    EXPECT_EQ(stabilizer.raw(), (StrokeStabilizerPoint{30, 0}));
    // Finishing does not switch the stabilizer off; the same object is simply begun again below.
    EXPECT_TRUE(stabilizer.active());

    stabilizer.begin(0, 0, leash(10, false, false, true));
    stabilizer.move(25, 0);
    EXPECT_EQ(stabilizer.finish(30, 0), (StrokeStabilizerPoint{30, 0}));

    // A new stroke starts where it begins, whatever the last one left.
    stabilizer.begin(-4, 4, leash(10));
    EXPECT_EQ(stabilizer.output(), (StrokeStabilizerPoint{-4, 4}));
    EXPECT_EQ(stabilizer.raw(), (StrokeStabilizerPoint{-4, 4}));
}

}  // namespace
}  // namespace velmor
