/*
 * Checks how a polyline becomes stroke geometry: apply_dashes() cuts it into runs and
 * append_run_outline() turns a run into edges with joins and caps, while append_arc_fan() and
 * append_outline_loop() are also called on their own. Many results are judged as pixels: scan()
 * rasterizes the edges and value_at() reads one pixel. Points are in pixels but edges count 1/256
 * of a pixel, so axis-aligned outlines on whole pixels give coverage of exactly 0 or 255. The
 * append functions add to the given vector, so several runs can share one scan.
 */
#include "core/vector/stroke_outline.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

namespace velmor {
namespace {

using raster_detail::append_arc_fan;
using raster_detail::append_outline_loop;
using raster_detail::append_run_outline;
using raster_detail::apply_dashes;
using raster_detail::DPoint;
using raster_detail::Edge;
using raster_detail::OutlineKeep;
using raster_detail::StrokeRun;

// The non-zero coverage of canvas-frame edges over `area`, pixel (x, y) at
// index (y - area.y) * width + x - area.x.
std::vector<int> scan(const std::vector<Edge>& edges, Rect area) {
    std::vector<Edge> shifted;
    // The rasterizer is told only a width and height, so its raster starts at (0, 0). Edges are
    // moved by the area's origin first, times 256 because they are in 1/256 pixel: with area.x =
    // -4, an edge at x = -512 (pixel -2) lands at 512 (pixel 2).
    for (const Edge& e : edges) {
        shifted.push_back({e.x0 - area.x * 256, e.y0 - area.y * 256, e.x1 - area.x * 256, e.y1 - area.y * 256});
    }
    PixelBuffer out(area.width, area.height, PixelFormat::gray8());
    raster_detail::rasterize_edges(shifted, area.width, area.height, true, out);
    std::vector<int> v;
    for (int y = 0; y < area.height; ++y) {
        for (int x = 0; x < area.width; ++x) {
            v.push_back(*out.pixel(x, y));
        }
    }
    return v;
}

// The pixel must lie inside `area`; nothing here checks it. For the area {-4, 4, 44, 12}, pixel
// (10, 10) is at index 6 * 44 + 14 = 278.
int value_at(const std::vector<int>& v, Rect area, int x, int y) {
    return v[static_cast<std::size_t>((y - area.y) * area.width + (x - area.x))];
}

// One half width serves for both width arguments. The zero origin leaves the edges in the canvas
// frame that scan() expects, and the null keep rectangle means that nothing is culled.
std::vector<Edge> outline(const StrokeRun& run, double half_width, VectorStrokeCap cap, VectorStrokeJoin join,
                          double miter_limit = 10.0) {
    std::vector<Edge> edges;
    append_run_outline(run, half_width, half_width, cap, join, miter_limit, 0, 0, edges, nullptr);
    return edges;
}

std::vector<DPoint> line(double x0, double x1, double y = 0.0) { return {{x0, y}, {x1, y}}; }

TEST(StrokeDashes, ZeroLengthDashesAreOrientedDots) {
    const std::vector<double> pattern{0.0, 10.0};
    // Dashes of length 0 every 10 pixels start at 0, 10, 20 and 30; the next would start at 40,
    // past the end at 35, so there are four.
    const std::vector<StrokeRun> runs = apply_dashes(line(0, 35, 10), false, pattern, 0.0);
    ASSERT_EQ(runs.size(), 4u);
    for (std::size_t i = 0; i < runs.size(); ++i) {
        ASSERT_EQ(runs[i].points.size(), 2u);
        EXPECT_EQ(runs[i].points[0], (DPoint{10.0 * static_cast<double>(i), 10}));
        // A dot is stored as the same point twice. The two points give no direction, so the run
        // has to carry one, or its caps could not be turned along the line.
        EXPECT_EQ(runs[i].points[1], runs[i].points[0]);
        EXPECT_EQ(runs[i].direction, (DPoint{1, 0}));
        EXPECT_FALSE(runs[i].closed);
    }
    // The area begins left of x = 0 because the caps of the first dot reach back to x = -2.
    const Rect area{-4, 4, 44, 12};
    // Round caps: discs of diameter 4; square caps: 4 × 4 squares; butt: nothing.
    std::vector<Edge> round, square, butt;
    for (const StrokeRun& r : runs) {
        append_run_outline(r, 2, 2, VectorStrokeCap::round, VectorStrokeJoin::miter, 4, 0, 0, round, nullptr);
        append_run_outline(r, 2, 2, VectorStrokeCap::square, VectorStrokeJoin::miter, 4, 0, 0, square, nullptr);
        append_run_outline(r, 2, 2, VectorStrokeCap::butt, VectorStrokeJoin::miter, 4, 0, 0, butt, nullptr);
    }
    // A butt cap adds nothing beyond the end of a segment, and a dot has no segment body either.
    EXPECT_TRUE(butt.empty());
    const std::vector<int> sq = scan(square, area);
    const std::vector<int> rd = scan(round, area);
    for (int y = area.y; y < area.y + area.height; ++y) {
        for (int x = area.x; x < area.x + area.width; ++x) {
            // The square of dot i covers x from 10i - 2 up to 10i + 2. Shifting by 2 puts its
            // pixels at remainders 0 to 3, so x = 8 and x = 11 are in and x = 12 is out. Integer
            // division rounds towards zero, which is why x >= -2 is tested separately, and dot < 4
            // rules out a fifth square at x = 38.
            const int dot = (x + 2) / 10;
            const bool in_square = x >= -2 && (x + 2) % 10 < 4 && dot < 4 && y >= 8 && y < 12;
            ASSERT_EQ(value_at(sq, area, x, y), in_square ? 255 : 0) << x << "," << y;
        }
    }
    // The disc around (10, 10) has radius 2. The far corners of pixels (10, 10) and (9, 9) are
    // about 1.41 away, so both are covered in full, while pixel 13 begins 3 away.
    EXPECT_EQ(value_at(rd, area, 10, 10), 255);
    EXPECT_EQ(value_at(rd, area, 9, 9), 255);
    EXPECT_GT(value_at(rd, area, 8, 8), 0);   // the disc reaches into the corner pixel
    EXPECT_LT(value_at(rd, area, 8, 8), 128);
    EXPECT_EQ(value_at(rd, area, 13, 10), 0);
}

TEST(StrokeDashes, TinyEntriesOffsetsAndPhase) {
    const std::vector<double> tiny{0.001, 1.0};
    const std::vector<StrokeRun> t = apply_dashes(line(0, 3), false, tiny, 0.0);
    ASSERT_FALSE(t.empty());
    // A dash that is short but not zero is lengthened to 1/256, one step of the edge grid. A
    // length of exactly 0 stays 0, as the dots above show.
    EXPECT_EQ(t[0].points[1].x, 1.0 / 256.0);

    const std::vector<double> five{5.0, 5.0};
    // The pattern repeats every 10, so these three offsets all mean a phase of 5: the line starts
    // with a gap, draws 5 to 10 and 15 to 20, and ends at 22 inside the next gap.
    for (const double offset : {5.0, -5.0, 25.0}) {
        const std::vector<StrokeRun> runs = apply_dashes(line(0, 22), false, five, offset);
        ASSERT_EQ(runs.size(), 2u) << offset;
        EXPECT_DOUBLE_EQ(runs[0].points.front().x, 5.0) << offset;
        EXPECT_DOUBLE_EQ(runs[0].points.back().x, 10.0) << offset;
        EXPECT_DOUBLE_EQ(runs[1].points.front().x, 15.0) << offset;
        EXPECT_DOUBLE_EQ(runs[1].points.back().x, 20.0) << offset;
    }
    // An offset of 12.5 is a phase of 2.5, so half of the first dash is already used up. The
    // dashes are 0 to 2.5, 7.5 to 12.5, and 17.5 up to the end of the line at 22.
    const std::vector<StrokeRun> phase = apply_dashes(line(0, 22), false, five, 12.5);
    ASSERT_EQ(phase.size(), 3u);
    EXPECT_DOUBLE_EQ(phase[0].points.back().x, 2.5);
    EXPECT_DOUBLE_EQ(phase[1].points.front().x, 7.5);
}

TEST(StrokeDashes, OddPatternsSwapDashesAndGaps) {
    const std::vector<double> pattern{2.0, 3.0, 4.0};
    const std::vector<StrokeRun> runs = apply_dashes(line(0, 40), false, pattern, 0.0);
    // Draw 2, skip 3, draw 4, skip 2, draw 3, skip 4, draw 2, ...
    const std::vector<std::pair<double, double>> expected{{0, 2}, {5, 9}, {11, 14}, {18, 20}, {23, 27}, {29, 32},
                                                          {36, 38}};
    ASSERT_EQ(runs.size(), expected.size());
    for (std::size_t i = 0; i < runs.size(); ++i) {
        EXPECT_DOUBLE_EQ(runs[i].points.front().x, expected[i].first) << i;
        EXPECT_DOUBLE_EQ(runs[i].points.back().x, expected[i].second) << i;
    }
}

TEST(StrokeDashes, DashesFollowCornersAndStayApartAtTheStartOfAClosedPolyline) {
    const std::vector<DPoint> square{{0, 0}, {20, 0}, {20, 20}, {0, 20}};
    const std::vector<double> pattern{10.0, 10.0};
    // The perimeter is 80 and the phase 5, so the dashes cover the distances 0 to 5, 15 to 25, 35
    // to 45, 55 to 65 and 75 to 80. The last and the first touch at (0, 0) but stay two open runs,
    // each with its own caps there.
    const std::vector<StrokeRun> runs = apply_dashes(square, true, pattern, 5.0);
    ASSERT_EQ(runs.size(), 5u);
    for (const StrokeRun& r : runs) {
        EXPECT_FALSE(r.closed);
    }
    // The first dash starts at the start point, the last one ends there.
    EXPECT_EQ(runs.front().points, (std::vector<DPoint>{{0, 0}, {5, 0}}));
    EXPECT_EQ(runs.back().points, (std::vector<DPoint>{{0, 5}, {0, 0}}));
    // A dash through a corner keeps the corner.
    EXPECT_EQ(runs[1].points, (std::vector<DPoint>{{15, 0}, {20, 0}, {20, 5}}));
    // The dash enters along the top side and leaves down the right one; its direction is that of
    // the segment it ended on.
    EXPECT_EQ(runs[1].direction, (DPoint{0, 1}));
}

TEST(StrokeDashes, UnusablePatternsGiveTheUndashedPolyline) {
    const std::vector<DPoint> pts = line(0, 10);
    // In order: no entries, a period of zero, negative lengths, a NaN, an infinite length, and
    // finite lengths whose sum overflows to infinity. Each one gives back a single run with the
    // points and the closed flag unchanged.
    const std::vector<std::vector<double>> patterns{{}, {0.0, 0.0}, {-1.0, -2.0}, {1.0, NAN}, {INFINITY, 1.0},
                                                    {1e308, 1e308}};
    for (const auto& pattern : patterns) {
        const std::vector<StrokeRun> runs = apply_dashes(pts, true, pattern, 0.0);
        ASSERT_EQ(runs.size(), 1u);
        EXPECT_EQ(runs[0].points, pts);
        EXPECT_TRUE(runs[0].closed);
    }
    // A usable pattern on a single point gives no run, since there is no length to dash.
    EXPECT_TRUE(apply_dashes(std::vector<DPoint>{{1, 1}}, false, std::vector<double>{1.0, 1.0}, 0.0).empty());
    // A non-finite offset counts as 0.
    const std::vector<double> five{5.0, 5.0};
    EXPECT_EQ(apply_dashes(pts, false, five, NAN)[0].points.front().x, 0.0);
}

TEST(StrokeDashes, TooManyDashesKeepsTheFirstOnes) {
    const std::vector<double> pattern{1.0, 1.0};
    // A period of 2 over 600,000 pixels asks for 300,000 dashes, more than the limit. The surplus
    // is dropped from the far end, and the rest of the line is not drawn solid instead.
    const std::vector<StrokeRun> runs = apply_dashes(line(0, 600'000), false, pattern, 0.0);
    ASSERT_EQ(runs.size(), raster_detail::max_dash_count);
    EXPECT_EQ(runs.front().points, (std::vector<DPoint>{{0, 0}, {1, 0}}));
    // Dash n starts at 2n, so the last one kept has the index max_dash_count - 1.
    const double last_start = 2.0 * static_cast<double>(raster_detail::max_dash_count - 1);
    EXPECT_DOUBLE_EQ(runs.back().points.front().x, last_start);
    EXPECT_DOUBLE_EQ(runs.back().points.back().x, last_start + 1.0);
    for (const StrokeRun& r : runs) {
        ASSERT_FALSE(r.closed);
    }
}

TEST(StrokeOutline, ClosedAndOpenCornersGetTheirJoinsAndCaps) {
    const std::vector<DPoint> square{{10, 10}, {30, 10}, {30, 30}, {10, 30}};
    const Rect area{0, 0, 40, 40};
    const std::vector<int> closed =
        scan(outline({square, true, {}}, 2, VectorStrokeCap::square, VectorStrokeJoin::miter), area);
    for (int y = 0; y < 40; ++y) {
        for (int x = 0; x < 40; ++x) {
            // A half width of 2 around the square from 10 to 30 gives an outer edge at 8 and 32
            // and a hole from 12 to 28. The mitres fill the outer corners, so the ring is exact.
            const bool outer = x >= 8 && x < 32 && y >= 8 && y < 32;
            const bool hole = x >= 12 && x < 28 && y >= 12 && y < 28;
            ASSERT_EQ(value_at(closed, area, x, y), outer && !hole ? 255 : 0) << x << "," << y;
        }
    }
    // Open: no closing segment, the ends get square caps reaching 2 past them.
    const std::vector<int> open =
        scan(outline({square, false, {}}, 2, VectorStrokeCap::square, VectorStrokeJoin::miter), area);
    // The left side is missing: (10, 20) is empty, and so are (8, 12) and (8, 27), just beyond the
    // two caps. The caps cover x from 8 to 10, at y from 8 to 12 and from 28 to 32. The corners at
    // (31, 8) and (31, 31) are mitred.
    for (const auto& [x, y, v] : std::vector<std::array<int, 3>>{{8, 8, 255},
                                                                 {9, 11, 255},
                                                                 {8, 12, 0},
                                                                 {10, 20, 0},
                                                                 {31, 8, 255},
                                                                 {31, 31, 255},
                                                                 {8, 31, 255},
                                                                 {8, 27, 0},
                                                                 {9, 28, 255}}) {
        EXPECT_EQ(value_at(open, area, x, y), v) << x << "," << y;
    }
}

TEST(StrokeOutline, TurningBackHasNeitherJoinNorCap) {
    const StrokeRun back{{{0, 10}, {10, 10}, {0, 10}}, false, {}};
    const Rect area{-5, 0, 25, 20};
    // A round join at the turning point would bulge out to x = 12, yet coverage has to stop at 10.
    // The way out and the way back cover the same rectangle, so their windings must add up;
    // opposite ones would cancel to 0 under the non-zero rule.
    const std::vector<int> v = scan(outline(back, 2, VectorStrokeCap::butt, VectorStrokeJoin::round), area);
    for (int y = 0; y < 20; ++y) {
        for (int x = -5; x < 20; ++x) {
            ASSERT_EQ(value_at(v, area, x, y), x >= 0 && x < 10 && y >= 8 && y < 12 ? 255 : 0) << x << "," << y;
        }
    }
}

TEST(StrokeOutline, MiterLimitDecidesBetweenMiterAndBevel) {
    // A right-angle turn clockwise on screen: the outer corner is at (22, -2).
    const StrokeRun corner{{{0, 0}, {20, 0}, {20, 20}}, false, {}};
    const Rect area{0, -4, 26, 28};
    struct Case {
        VectorStrokeJoin join;
        double limit;
        int tip;  // pixel (21, -2)
    };
    // At a right angle the mitre is sqrt(2), about 1.414, times the stroke width, so a limit of
    // 1.5 keeps it and 1.4 turns it into a bevel. A limit below 1 also gives a bevel, and a bevel
    // join ignores the limit.
    const Case cases[] = {{VectorStrokeJoin::miter, 1.5, 255}, {VectorStrokeJoin::miter, 1.4, 0},
                          {VectorStrokeJoin::miter, 0.5, 0},   {VectorStrokeJoin::bevel, 100, 0},
                          {VectorStrokeJoin::miter, 100, 255}};
    for (const Case& c : cases) {
        const std::vector<int> v = scan(outline(corner, 2, VectorStrokeCap::butt, c.join, c.limit), area);
        EXPECT_EQ(value_at(v, area, 21, -2), c.tip) << c.limit;
        EXPECT_EQ(value_at(v, area, 20, -1), 255) << c.limit;  // inside the bevel triangle's reach
    }
    // A round join stays within the half width of the corner.
    const std::vector<int> round = scan(outline(corner, 2, VectorStrokeCap::butt, VectorStrokeJoin::round), area);
    EXPECT_GT(value_at(round, area, 21, -2), 70);  // about 0.3 of the pixel lies in the disc
    EXPECT_LT(value_at(round, area, 21, -2), 90);
    EXPECT_EQ(value_at(round, area, 22, -1), 0);
}

TEST(StrokeOutline, ArcFansSubdivideByChordLengthUpToTheDepthLimit) {
    struct Case {
        double radius;
        std::size_t triangles;
    };
    // The quarter arc is halved repeatedly, so the counts are powers of two. With radius 1 the
    // chord shrinks from 1.41 to 0.2 after three halvings, giving 8 triangles; with radius 0.1 it
    // starts at 0.14 and is not split. With radius 100 the chord is still about 2.5 at 64
    // triangles, where the depth limit stops it.
    for (const Case c : {Case{100, 64}, Case{1, 8}, Case{0.1, 1}}) {
        std::vector<Edge> edges;
        append_arc_fan({0, 0}, {1, 0}, {0, 1}, c.radius, 0, 0, edges, 0, nullptr);
        // Every triangle of the fan adds its three edges, shared sides included.
        EXPECT_EQ(edges.size(), 3 * c.triangles) << c.radius;
    }
    // A whole round cap of radius 1: 16 triangles.
    std::vector<Edge> cap;
    const StrokeRun dot{{{0, 0}, {0, 0}}, false, {1, 0}};
    append_run_outline(dot, 1, 1, VectorStrokeCap::round, VectorStrokeJoin::miter, 4, 0, 0, cap, nullptr);
    EXPECT_EQ(cap.size(), 2 * 3 * 16u);  // a cap at either end of the dot
    // Culled whole by its disc.
    std::vector<Edge> culled;
    // The disc of radius 10 around the origin ends far short of x = 50, so the fan is dropped
    // before it adds an edge.
    const OutlineKeep keep{50, 50, 60, 60};
    append_arc_fan({0, 0}, {1, 0}, {0, 1}, 10, 0, 0, culled, 0, &keep);
    EXPECT_TRUE(culled.empty());
}

TEST(StrokeOutline, DegenerateRunsDrawNothing) {
    // All four runs append to the same vector: coincident points without a direction, zero widths,
    // a NaN in one of the widths, and a single point that does have a direction.
    std::vector<Edge> edges;
    append_run_outline({{{5, 5}, {5, 5}}, false, {}}, 2, 2, VectorStrokeCap::round, VectorStrokeJoin::round, 4, 0, 0,
                       edges, nullptr);
    append_run_outline({line(0, 10), false, {}}, 0, 0, VectorStrokeCap::round, VectorStrokeJoin::round, 4, 0, 0, edges,
                       nullptr);
    append_run_outline({line(0, 10), false, {}}, NAN, 1, VectorStrokeCap::round, VectorStrokeJoin::round, 4, 0, 0,
                       edges, nullptr);
    append_run_outline({{{1, 1}}, false, {1, 0}}, 2, 2, VectorStrokeCap::round, VectorStrokeJoin::round, 4, 0, 0, edges,
                       nullptr);
    EXPECT_TRUE(edges.empty());
}

TEST(StrokeOutline, LoopsRunOneWayRoundAndKeepTheOrigin) {
    // Twice the enclosed area by the shoelace sum, with a sign that tells the way round. The
    // products are formed in 64 bits because coordinates are in 1/256 pixel.
    auto signed_area = [](const std::vector<Edge>& edges) {
        long long sum = 0;
        for (const Edge& e : edges) {
            sum += static_cast<long long>(e.x0) * e.y1 - static_cast<long long>(e.x1) * e.y0;
        }
        return sum;
    };
    const std::vector<DPoint> clockwise{{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    const std::vector<DPoint> anticlockwise{{0, 0}, {0, 10}, {10, 10}, {10, 0}};
    std::vector<Edge> a, b;
    append_outline_loop(clockwise, 0, 0, a, nullptr);
    append_outline_loop(anticlockwise, 0, 0, b, nullptr);
    // Taken as listed, the clockwise square would sum to 2 * 2560 * 2560 = +13,107,200. The
    // negative result shows that such a loop is reversed; one common way round lets overlapping
    // loops add up instead of cancelling.
    EXPECT_LT(signed_area(a), 0);
    EXPECT_EQ(signed_area(a), signed_area(b));
    // The origin is subtracted; repeated points add no edge; fewer than three points add nothing.
    std::vector<Edge> c;
    const std::vector<DPoint> repeated{{2, 2}, {2, 2}, {2, 3}, {3, 3}};
    append_outline_loop(repeated, 1, 2, c, nullptr);
    // Point (2, 2) minus the origin (1, 2) is (1, 0), or (256, 0) on the edge grid. The repeated
    // point is skipped, and the last edge closes the loop.
    EXPECT_EQ(c, (std::vector<Edge>{{256, 0, 256, 256}, {256, 256, 512, 256}, {512, 256, 256, 0}}));
    append_outline_loop(std::vector<DPoint>{{0, 0}, {5, 5}}, 0, 0, c, nullptr);
    EXPECT_EQ(c.size(), 3u);
    const OutlineKeep keep{20, 20, 30, 30};
    std::vector<Edge> d;
    append_outline_loop(clockwise, 0, 0, d, &keep);
    EXPECT_TRUE(d.empty());
}

TEST(StrokeOutline, HugeWidthsStayOnTheGrid) {
    std::vector<Edge> edges;
    // Infinite and very large widths are accepted, unlike NaN, which draws nothing. They have to
    // be brought into the range of the edge grid, and pixels near the line must still come out
    // fully covered.
    append_run_outline({line(0, 10), false, {}}, 1e300, 1e300, VectorStrokeCap::round, VectorStrokeJoin::round, 4, 0, 0,
                       edges, nullptr);
    append_run_outline({{{0, 0}, {10, 0}, {10, 10}}, false, {}}, INFINITY, INFINITY, VectorStrokeCap::square,
                       VectorStrokeJoin::miter, 4, 0, 0, edges, nullptr);
    ASSERT_FALSE(edges.empty());
    const Rect area{-5, -5, 20, 20};
    const std::vector<int> v = scan(edges, area);
    EXPECT_EQ(value_at(v, area, 5, 5), 255);
}

}  // namespace
}  // namespace velmor
