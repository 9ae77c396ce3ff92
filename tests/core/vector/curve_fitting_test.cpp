/*
 * Checks that sampled outlines are turned into cubic Bezier subpaths with few anchors, right
 * corners and a bounded error. Squares, circles, arcs and bends are sampled into points, fitted as
 * a closed loop or an open polyline, and judged by anchor count, smooth flags and handle
 * positions. worst_deviation measures the error on its own by flattening the fitted curve, so the
 * tolerance is not taken on trust from the fitter. Other cases compare whole subpaths to show that
 * option values outside their range act like the nearest limit.
 */
#include "core/vector/curve_fitting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "vector_test_support.h"

namespace velmor {
namespace {

using namespace vector_test;
constexpr double kPi = std::numbers::pi;

// The square of side `side` sampled every unit clockwise on screen from its top-left corner.
std::vector<FitPoint> square_samples(double side) {
    std::vector<FitPoint> points;
    const int s = static_cast<int>(side);
    // Each run stops one sample before its corner, because the next run starts there. The loop
    // thus has 4 * s points with no repeats, and for side 100 the corners are samples 0, 100, 200
    // and 300.
    for (int i = 0; i < s; ++i) points.push_back({double(i), 0});
    for (int i = 0; i < s; ++i) points.push_back({side, double(i)});
    for (int i = 0; i < s; ++i) points.push_back({side - i, side});
    for (int i = 0; i < s; ++i) points.push_back({0, side - i});
    return points;
}

// Sample 0 is (cx + r, cy), and the last point stops one step short of it, since a closed loop
// joins the ends itself.
std::vector<FitPoint> circle_samples(double cx, double cy, double r, int count) {
    std::vector<FitPoint> points;
    for (int i = 0; i < count; ++i) {
        const double a = 2 * kPi * i / count;
        points.push_back({cx + r * std::cos(a), cy + r * std::sin(a)});
    }
    return points;
}

// The largest distance from a sample to the fitted curve, measured against
// a dense flattening of the subpath (its chords lie within 1e-3 of the curve).
double worst_deviation(const PathSubpath& fitted, const std::vector<FitPoint>& samples) {
    std::vector<std::pair<double, double>> curve;
    const std::size_t n = fitted.anchors.size();
    // A closed path has one more segment, from the last anchor back to the first. An open path
    // must have an anchor, as n - 1 is unsigned.
    const std::size_t segments = fitted.closed ? n : n - 1;
    for (std::size_t i = 0; i < segments; ++i) {
        const PathAnchor& a = fitted.anchors[i];
        const PathAnchor& b = fitted.anchors[(i + 1) % n];
        // Both ends are included, so a join between segments appears twice in the list and makes a
        // chord of zero length.
        for (int k = 0; k <= 200; ++k) {
            const double u = k / 200.0;
            const double v = 1 - u;
            curve.emplace_back(v * v * v * a.x + 3 * u * v * v * a.out_x + 3 * u * u * v * b.in_x + u * u * u * b.x,
                               v * v * v * a.y + 3 * u * v * v * a.out_y + 3 * u * u * v * b.in_y + u * u * u * b.y);
        }
    }
    double worst = 0;
    for (const FitPoint& p : samples) {
        double best = 1e300;
        for (std::size_t i = 1; i < curve.size(); ++i) {
            const auto [x0, y0] = curve[i - 1];
            const auto [x1, y1] = curve[i];
            const double dx = x1 - x0;
            const double dy = y1 - y0;
            const double l2 = dx * dx + dy * dy;
            // Projects the sample onto the chord and clamps to its ends; a chord of zero length
            // counts as its start point, which avoids dividing by zero.
            const double t = l2 > 0 ? std::clamp(((p.x - x0) * dx + (p.y - y0) * dy) / l2, 0.0, 1.0) : 0.0;
            best = std::min(best, std::hypot(x0 + t * dx - p.x, y0 + t * dy - p.y));
        }
        // This looks from samples to curve only, so a stray loop of the curve between samples
        // would go unnoticed.
        worst = std::max(worst, best);
    }
    return worst;
}

TEST(CurveFitting, SignedArea) {
    const std::vector<FitPoint> square{{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    const std::vector<FitPoint> reversed{{0, 1}, {1, 1}, {1, 0}, {0, 0}};
    // The sign gives the direction: positive for right, down, left, up when y grows downwards.
    // Reversing the points flips it, and loops without area give 0.
    EXPECT_EQ(loop_signed_area(square), 1.0);
    EXPECT_EQ(loop_signed_area(reversed), -1.0);
    EXPECT_EQ(loop_signed_area(std::vector<FitPoint>{}), 0.0);
    EXPECT_EQ(loop_signed_area(std::vector<FitPoint>{{3, 4}}), 0.0);
}

TEST(CurveFitting, TooFewPoints) {
    const PathSubpath two = fit_closed_loop(std::vector<FitPoint>{{0, 0}, {5, 5}}, 1.0);
    EXPECT_TRUE(two.closed);
    EXPECT_TRUE(two.anchors.empty());
    const PathSubpath one = fit_open_polyline(std::vector<FitPoint>{{1, 1}}, {});
    EXPECT_FALSE(one.closed);
    EXPECT_TRUE(one.anchors.empty());

    const PathSubpath line = fit_open_polyline(std::vector<FitPoint>{{1, 2}, {11, 2}}, {});
    ASSERT_EQ(line.anchors.size(), 2u);
    // With two points the handles sit on their anchors, which makes a straight line, even though
    // straightening was not requested.
    EXPECT_EQ(line.anchors[0], (PathAnchor{1, 2, 1, 2, 1, 2, false}));
    EXPECT_EQ(line.anchors[1], (PathAnchor{11, 2, 11, 2, 11, 2, false}));
    EXPECT_EQ(line.operation, PathCombineOp::unite);
    EXPECT_EQ(line.shape_group, 0);
}

TEST(CurveFitting, SampledSquareFitsToItsCorners) {
    const std::vector<FitPoint> samples = square_samples(100);
    const PathSubpath fitted = fit_closed_loop(samples, 1.0);
    ASSERT_EQ(fitted.anchors.size(), 4u);
    const std::pair<double, double> corners[] = {{0, 0}, {100, 0}, {100, 100}, {0, 100}};
    for (std::size_t i = 0; i < 4; ++i) {
        const PathAnchor& a = fitted.anchors[i];
        EXPECT_TRUE(near_point(point(a), corners[i], 1e-9));
        EXPECT_FALSE(a.smooth);
        // The handles lie on the sides that meet at the corner.
        const std::pair<double, double> previous = corners[(i + 3) % 4];
        const std::pair<double, double> next = corners[(i + 1) % 4];
        // The cross product equals the distance from the line times the length of a to b. The
        // sides are 100 long, so a limit of 1e-6 holds the handle within 1e-8 of the side.
        const auto on_line = [](std::pair<double, double> p, std::pair<double, double> a, std::pair<double, double> b) {
            return std::abs((p.first - a.first) * (b.second - a.second) - (p.second - a.second) * (b.first - a.first));
        };
        EXPECT_LT(on_line(out_point(a), corners[i], next), 1e-6);
        EXPECT_LT(on_line(in_point(a), corners[i], previous), 1e-6);
    }
    EXPECT_LT(worst_deviation(fitted, samples), 1e-6);

    // Above 90 degrees the corners are no corners: the loop is smooth, cut at
    // sample 0 and at the middle of the kept samples (the opposite corner).
    PathFitOptions wide;
    wide.corner_angle = 100;
    const PathSubpath smooth = fit_closed_loop(samples, wide);
    ASSERT_GE(smooth.anchors.size(), 2u);
    EXPECT_TRUE(near_point(point(smooth.anchors[0]), {0, 0}, 1e-9));
    bool opposite = false;
    for (const PathAnchor& a : smooth.anchors) {
        EXPECT_TRUE(a.smooth);
        // Exact comparison works because the cut is made at a sample, whose coordinates are kept
        // unchanged. Further anchors may exist, so the corner is searched for.
        opposite = opposite || (a.x == 100 && a.y == 100);
    }
    EXPECT_TRUE(opposite);
}

TEST(CurveFitting, SampledCircleIsSmoothAndWithinTolerance) {
    const std::vector<FitPoint> samples = circle_samples(150, 120, 100, 360);
    const PathSubpath fitted = fit_closed_loop(samples, 1.0);
    ASSERT_GE(fitted.anchors.size(), 2u);
    EXPECT_LE(fitted.anchors.size(), 12u);
    for (const PathAnchor& a : fitted.anchors) {
        EXPECT_TRUE(a.smooth);
        // Smooth joins: the two handles and the anchor lie on one line.
        const double cross = (a.in_x - a.x) * (a.out_y - a.y) - (a.in_y - a.y) * (a.out_x - a.x);
        // A zero cross product shows that the handles are in line, not that they point in opposite
        // directions.
        EXPECT_NEAR(cross, 0, 1e-6);
    }
    EXPECT_TRUE(near_point(point(fitted.anchors[0]), {250, 120}, 1e-9));
    EXPECT_LE(worst_deviation(fitted, samples), 1.0);

    // A tighter tolerance spends more anchors and stays within it.
    const PathSubpath tight = fit_closed_loop(samples, 0.1);
    EXPECT_GT(tight.anchors.size(), fitted.anchors.size());
    EXPECT_LE(worst_deviation(tight, samples), 0.1);
}

TEST(CurveFitting, OptionsAreLimited) {
    const std::vector<FitPoint> samples = circle_samples(0, 0, 40, 200);
    PathFitOptions zero;
    zero.tolerance = 0;
    PathFitOptions tenth;
    tenth.tolerance = 0.1;
    // Comparing whole subpaths exactly shows that both options lead to the same computation, not
    // merely to similar curves.
    EXPECT_EQ(fit_closed_loop(samples, zero), fit_closed_loop(samples, tenth));
    PathFitOptions nan = tenth;
    // NaN compares false with both ends of a range, so an ordinary clamp would let it through; it
    // has to end up at the 0.1 limit.
    nan.tolerance = std::nan("");
    EXPECT_EQ(fit_closed_loop(samples, nan), fit_closed_loop(samples, tenth));

    const std::vector<FitPoint> square = square_samples(50);
    PathFitOptions sharp0;
    // Samples along a side turn by 0 degrees, so a limit of 0 could make each of them a corner; it
    // must act as 1.
    sharp0.corner_angle = 0;
    PathFitOptions sharp1;
    sharp1.corner_angle = 1;
    EXPECT_EQ(fit_closed_loop(square, sharp0), fit_closed_loop(square, sharp1));
    PathFitOptions wide200;
    wide200.corner_angle = 200;
    PathFitOptions wide179;
    wide179.corner_angle = 179;
    EXPECT_EQ(fit_closed_loop(square, wide200), fit_closed_loop(square, wide179));

    PathFitOptions none;
    none.max_iterations = 0;
    PathFitOptions one;
    one.max_iterations = 1;
    EXPECT_EQ(fit_closed_loop(samples, none), fit_closed_loop(samples, one));
}

TEST(CurveFitting, OpenPolylines) {
    // A quarter arc: one segment for a loose bound, several smooth ones for a tight bound.
    std::vector<FitPoint> arc;
    for (int i = 0; i <= 90; ++i) {
        const double a = i * kPi / 180;
        arc.push_back({100 * std::cos(a), 100 * std::sin(a)});
    }
    PathFitOptions loose;
    loose.tolerance = 2;
    const PathSubpath one = fit_open_polyline(arc, loose);
    ASSERT_EQ(one.anchors.size(), 2u);
    EXPECT_FALSE(one.closed);
    EXPECT_TRUE(near_point(point(one.anchors[0]), {100, 0}, 1e-9));
    // The outer handles at the two ends of an open path have no segment to shape, so they rest on
    // their anchors.
    EXPECT_TRUE(near_point(in_point(one.anchors[0]), {100, 0}, 1e-9));
    EXPECT_TRUE(near_point(out_point(one.anchors[1]), point(one.anchors[1]), 1e-9));
    EXPECT_LE(worst_deviation(one, arc), 2.0);

    PathFitOptions tight;
    tight.tolerance = 0.1;
    // One cubic can follow a quarter circle of radius 100 to about 0.03, so a fit with more
    // iterations might meet 0.1 without splitting. The expectation of more than two anchors
    // depends on this limit.
    tight.max_iterations = 1;
    const PathSubpath many = fit_open_polyline(arc, tight);
    ASSERT_GT(many.anchors.size(), 2u);
    for (std::size_t i = 1; i + 1 < many.anchors.size(); ++i) {
        const PathAnchor& a = many.anchors[i];
        EXPECT_TRUE(a.smooth);
        const double cross = (a.in_x - a.x) * (a.out_y - a.y) - (a.in_y - a.y) * (a.out_x - a.x);
        EXPECT_NEAR(cross, 0, 1e-6);
    }
    EXPECT_LE(worst_deviation(many, arc), 0.1);

    // A bend of 90 degrees is a corner: two runs, the middle anchor not smooth.
    std::vector<FitPoint> elbow;
    for (int i = 0; i <= 20; ++i) elbow.push_back({double(i), 0});
    // Starting at 1 avoids repeating (20, 0), which would put a step without direction right at
    // the corner.
    for (int i = 1; i <= 20; ++i) elbow.push_back({20, double(i)});
    const PathSubpath bent = fit_open_polyline(elbow, {});
    ASSERT_EQ(bent.anchors.size(), 3u);
    EXPECT_TRUE(near_point(point(bent.anchors[1]), {20, 0}, 1e-9));
    EXPECT_FALSE(bent.anchors[1].smooth);
}

TEST(CurveFitting, StraighteningFlatSegments) {
    // A gentle bow within the tolerance of its chord.
    std::vector<FitPoint> bow;
    for (int i = 0; i <= 50; ++i) {
        // The bow rises to 0.3 at x = 50, below the tolerance of 0.5, so its chord is an
        // acceptable fit.
        const double x = i * 2.0;
        bow.push_back({x, 0.3 * std::sin(x * kPi / 100)});
    }
    PathFitOptions keep;
    keep.tolerance = 0.5;
    PathFitOptions flat = keep;
    flat.straighten_flat_segments = true;
    const PathSubpath curved = fit_open_polyline(bow, keep);
    const PathSubpath straight = fit_open_polyline(bow, flat);
    ASSERT_EQ(curved.anchors.size(), 2u);
    ASSERT_EQ(straight.anchors.size(), 2u);
    // Being close to the chord is not enough to lose the curve; only the option pulls the handles
    // onto the anchors.
    EXPECT_NE(out_point(curved.anchors[0]), point(curved.anchors[0]));
    EXPECT_EQ(out_point(straight.anchors[0]), point(straight.anchors[0]));
    EXPECT_EQ(in_point(straight.anchors[1]), point(straight.anchors[1]));
    EXPECT_FALSE(straight.anchors[0].smooth || straight.anchors[1].smooth);

    // The closed fit straightens the closing segment too.
    PathFitOptions square_flat;
    square_flat.straighten_flat_segments = true;
    // The loop reads a member of a temporary subpath, which keeps the whole temporary alive until
    // the loop ends.
    for (const PathAnchor& a : fit_closed_loop(square_samples(40), square_flat).anchors) {
        EXPECT_EQ(in_point(a), point(a));
        EXPECT_EQ(out_point(a), point(a));
    }
}

}  // namespace
}  // namespace velmor
