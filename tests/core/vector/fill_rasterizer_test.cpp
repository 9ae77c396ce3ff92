/*
 * Checks the conversion of a vector path into an 8-bit coverage buffer, first through the whole
 * rasteriser and then through its separate stages. A path is flattened to edges on a grid of 256
 * steps per pixel, the edges are scanned into coverage, the groups are combined in order, and the
 * result is trimmed to the covered pixels. Because of that trimming, the tests read pixels through
 * helpers that return 0 outside the bounds.
 */
#include "core/vector/fill_rasterizer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <vector>

namespace velmor {
namespace {

using raster_detail::Edge;
using raster_detail::FixedPoint;

PathAnchor corner(double x, double y) { return {x, y, x, y, x, y, false}; }

PathSubpath polygon(std::vector<std::pair<double, double>> points, PathCombineOp op = PathCombineOp::unite,
                    std::int32_t group = 0, bool closed = true) {
    PathSubpath s;
    for (const auto& [x, y] : points) {
        s.anchors.push_back(corner(x, y));
    }
    s.closed = closed;
    s.operation = op;
    s.shape_group = group;
    return s;
}

PathSubpath rect(double x0, double y0, double x1, double y1, PathCombineOp op = PathCombineOp::unite,
                 std::int32_t group = 0) {
    return polygon({{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}, op, group);
}

// A circle of four cubic arcs.
PathSubpath circle(double cx, double cy, double r, std::int32_t group = 0) {
    const double k = 0.5522847498 * r;
    PathSubpath s;
    s.anchors = {{cx + r, cy, cx + r, cy - k, cx + r, cy + k, true},
                 {cx, cy + r, cx + k, cy + r, cx - k, cy + r, true},
                 {cx - r, cy, cx - r, cy + k, cx - r, cy - k, true},
                 {cx, cy - r, cx - k, cy - r, cx + k, cy - r, true}};
    s.shape_group = group;
    return s;
}

VectorPath path_of(std::vector<PathSubpath> subpaths) {
    VectorPath p;
    p.subpaths = std::move(subpaths);
    return p;
}

// The last option turns off the shortcut, so that a test can run the same path both ways and
// expect equal results.
CoverageBuffer fill(const VectorPath& path, Rect clip, bool no_culling = false) {
    return rasterize_vector_path(path, {clip, false, no_culling});
}

// Positions are given in canvas coordinates; subtracting the origin of the bounds turns them into
// buffer coordinates.
int at(const CoverageBuffer& c, int x, int y) {
    if (c.bounds.empty() || !c.bounds.contains(x, y)) {
        return 0;
    }
    return *c.pixels.pixel(x - c.bounds.x, y - c.bounds.y);
}

// Every pixel of `area` as a flat list, 0 outside the coverage.
std::vector<int> pixels_in(const CoverageBuffer& c, Rect area) {
    std::vector<int> v;
    for (int y = area.y; y < area.y + area.height; ++y) {
        for (int x = area.x; x < area.x + area.width; ++x) {
            v.push_back(at(c, x, y));
        }
    }
    return v;
}

double covered_area(const CoverageBuffer& c) {
    double sum = 0.0;
    for (int y = 0; y < c.pixels.height(); ++y) {
        for (int x = 0; x < c.pixels.width(); ++x) {
            sum += *c.pixels.pixel(x, y);
        }
    }
    return sum / 255.0;
}

const Rect canvas{0, 0, 100, 100};

TEST(FillRasterizer, EmptyClipGivesNothing) {
    const CoverageBuffer c = fill(path_of({rect(0, 0, 10, 10)}), Rect{5, 5, 0, 10});
    EXPECT_TRUE(c.bounds.empty());
    EXPECT_TRUE(c.pixels.empty());
}

TEST(FillRasterizer, PathWithoutAnchorsCoversTheClip) {
    // Subpaths without anchors leave the clip fully covered. A single anchor is already different,
    // as the next test shows: it encloses no area and gives empty bounds.
    const CoverageBuffer c = fill(path_of({PathSubpath{}, PathSubpath{}}), Rect{3, 4, 7, 5});
    EXPECT_EQ(c.bounds, (Rect{3, 4, 7, 5}));
    EXPECT_EQ(c.pixels.format(), PixelFormat::gray8());
    for (int v : pixels_in(c, c.bounds)) {
        EXPECT_EQ(v, 255);
    }
}

TEST(FillRasterizer, SingleAnchorCoversNothing) {
    EXPECT_TRUE(fill(path_of({polygon({{5, 5}})}), canvas).bounds.empty());
}

TEST(FillRasterizer, WholeNumberSquareHasExactBoundsWithAndWithoutShortcut) {
    const VectorPath square = path_of({rect(10, 20, 30, 35)});
    for (const bool no_culling : {false, true}) {
        const CoverageBuffer c = fill(square, canvas, no_culling);
        EXPECT_EQ(c.bounds, (Rect{10, 20, 20, 15})) << no_culling;
        for (int v : pixels_in(c, c.bounds)) {
            ASSERT_EQ(v, 255);
        }
    }
    // Clipped by the clip rectangle.
    EXPECT_EQ(fill(square, Rect{0, 0, 15, 25}).bounds, (Rect{10, 20, 5, 5}));
    // A square drawn the other way round gives the same.
    const VectorPath reversed = path_of({polygon({{10, 20}, {10, 35}, {30, 35}, {30, 20}})});
    EXPECT_EQ(fill(reversed, canvas, true).bounds, (Rect{10, 20, 20, 15}));
}

TEST(FillRasterizer, HalfCoveredPixelIs128) {
    // Column 10 is covered from 10.5 to 11, which is 128 of 256 steps and is stored as 128, while
    // full coverage is stored as 255.
    const CoverageBuffer c = fill(path_of({rect(10.5, 10, 20, 12)}), canvas);
    EXPECT_EQ(c.bounds, (Rect{10, 10, 10, 2}));
    EXPECT_EQ(at(c, 10, 10), 128);
    EXPECT_EQ(at(c, 11, 10), 255);
    EXPECT_EQ(at(c, 19, 11), 255);
    // A quarter-covered corner: t = 64, byte 64.
    const CoverageBuffer q = fill(path_of({rect(10.5, 10.5, 20, 20)}), canvas);
    // Half of the width times half of the height gives 0.5 × 0.5 × 256 = 64. The pixel to its
    // right loses only its upper half, hence 128.
    EXPECT_EQ(at(q, 10, 10), 64);
    EXPECT_EQ(at(q, 11, 10), 128);
}

TEST(FillRasterizer, HoleByEvenOddSubtractOrFilledByUnite) {
    struct Case {
        const char* name;
        VectorPath path;
        int centre;
    };
    const std::vector<Case> cases = {
        {"same group", path_of({rect(10, 10, 50, 50), rect(20, 20, 40, 40)}), 0},
        {"subtract", path_of({rect(10, 10, 50, 50), rect(20, 20, 40, 40, PathCombineOp::subtract, 1)}), 0},
        {"unite", path_of({rect(10, 10, 50, 50), rect(20, 20, 40, 40, PathCombineOp::unite, 1)}), 255},
    };
    for (const Case& c : cases) {
        const CoverageBuffer cov = fill(c.path, canvas);
        EXPECT_EQ(cov.bounds, (Rect{10, 10, 40, 40})) << c.name;
        EXPECT_EQ(at(cov, 30, 30), c.centre) << c.name;
        // The inner square runs from 20 up to but not including 40, so (20,20) is its first pixel,
        // and (19,19) and (40,40) are the nearest diagonal pixels outside it.
        EXPECT_EQ(at(cov, 20, 20), c.centre) << c.name;
        EXPECT_EQ(at(cov, 19, 19), 255) << c.name;
        EXPECT_EQ(at(cov, 40, 40), 255) << c.name;
    }
}

TEST(FillRasterizer, LoneSubtractGroupCoversTheClipOutsideTheShape) {
    const Rect clip{0, 0, 20, 20};
    // With no group before it, a subtract group cuts from full coverage, so the bounds are the
    // clip itself.
    const CoverageBuffer c = fill(path_of({rect(5, 5, 10, 10, PathCombineOp::subtract)}), clip);
    EXPECT_EQ(c.bounds, clip);
    for (int y = 0; y < 20; ++y) {
        for (int x = 0; x < 20; ++x) {
            const bool in_shape = x >= 5 && x < 10 && y >= 5 && y < 10;
            ASSERT_EQ(at(c, x, y), in_shape ? 0 : 255) << x << "," << y;
        }
    }
}

TEST(FillRasterizer, LaterGroupsCombineEdgePixelsByTheirFormulas) {
    // The first group half covers column 20, the second covers it fully.
    struct Case {
        PathCombineOp op;
        int left;   // column 15: first group only
        int shared; // column 20
        int right;  // column 25: second group only
    };
    // Column 20 holds 128 from the first group and 255 from the second. Intersect keeps the 128,
    // exclude leaves 255 − 128 = 127, and subtract takes everything away.
    const Case cases[] = {
        {PathCombineOp::unite, 255, 255, 255},
        {PathCombineOp::intersect, 0, 128, 0},
        {PathCombineOp::exclude, 255, 127, 255},
        {PathCombineOp::subtract, 255, 0, 0},
    };
    for (const Case& c : cases) {
        const VectorPath path = path_of({rect(10, 10, 20.5, 20), rect(20, 10, 30, 20, c.op, 1)});
        const CoverageBuffer cov = fill(path, canvas);
        EXPECT_EQ(at(cov, 15, 15), c.left) << static_cast<int>(c.op);
        EXPECT_EQ(at(cov, 20, 15), c.shared) << static_cast<int>(c.op);
        EXPECT_EQ(at(cov, 25, 15), c.right) << static_cast<int>(c.op);
    }
}

TEST(FillRasterizer, OpenSubpathFillsAsIfClosed) {
    const std::vector<std::pair<double, double>> triangle{{10, 10}, {40, 10}, {10, 40}};
    const CoverageBuffer open = fill(path_of({polygon(triangle, PathCombineOp::unite, 0, false)}), canvas);
    const CoverageBuffer closed = fill(path_of({polygon(triangle)}), canvas);
    EXPECT_EQ(open.bounds, closed.bounds);
    EXPECT_EQ(pixels_in(open, canvas), pixels_in(closed, canvas));
    EXPECT_EQ(at(open, 12, 12), 255);
    EXPECT_EQ(at(open, 38, 38), 0);
}

TEST(FillRasterizer, CircleAreaIsExactToAPixel) {
    const CoverageBuffer c = fill(path_of({circle(50, 50, 20)}), canvas);
    EXPECT_EQ(c.bounds, (Rect{30, 30, 40, 40}));
    // The area of the ideal circle is π × 20², about 1256.6 pixels, and the sum of the partial
    // coverages must come within 1.5 of it.
    EXPECT_NEAR(covered_area(c), std::numbers::pi * 400.0, 1.5);
    EXPECT_EQ(at(c, 50, 50), 255);
}

TEST(FillRasterizer, BandsStitchToTheWholeRender) {
    // Curves left of and around every band still give their winding.
    const VectorPath path =
        path_of({circle(40, 45, 30), circle(55, 50, 12), rect(5, 5, 90.25, 20.75, PathCombineOp::exclude, 1)});
    const CoverageBuffer whole = fill(path, canvas);
    for (const Rect band : {Rect{0, 0, 100, 16}, Rect{0, 16, 100, 16}, Rect{0, 32, 100, 40}, Rect{47, 0, 20, 100},
                            Rect{60, 30, 7, 9}}) {
        const CoverageBuffer part = fill(path, band);
        EXPECT_EQ(pixels_in(part, band), pixels_in(whole, band)) << band.x << "," << band.y;
    }
}

TEST(FillRasterizer, ShapeOutsideTheClipGivesNothing) {
    EXPECT_TRUE(fill(path_of({circle(300, 300, 20)}), canvas).bounds.empty());
    EXPECT_TRUE(fill(path_of({polygon({{-50, 10}, {-10, 10}, {-30, 40}})}), canvas).bounds.empty());
}

TEST(FillRasterizer, HugeInfiniteAndNanCoordinatesStayInRange) {
    constexpr double inf = std::numeric_limits<double>::infinity();
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    // A strip whose right end lies far beyond the grid covers its rows of the clip.
    for (const double far : {1e7, 1e300, inf, std::numeric_limits<double>::max()}) {
        for (const bool no_culling : {false, true}) {
            // The far side ends up somewhere beyond the clip, so the strip runs from column 10 to
            // the clip's end at 100, a width of 90.
            const CoverageBuffer c = fill(path_of({rect(10, 10, far, 20)}), canvas, no_culling);
            ASSERT_EQ(c.bounds, (Rect{10, 10, 90, 10})) << far;
            for (int v : pixels_in(c, c.bounds)) {
                ASSERT_EQ(v, 255);
            }
        }
    }
    // Both ends beyond the grid on either side.
    const CoverageBuffer wide = fill(path_of({rect(-1e12, 30, 1e12, 40)}), canvas);
    EXPECT_EQ(wide.bounds, (Rect{0, 30, 100, 10}));
    const CoverageBuffer minus_inf = fill(path_of({polygon({{-inf, 30}, {50, 30}, {50, 40}, {-inf, 40}})}), canvas);
    EXPECT_EQ(minus_inf.bounds, (Rect{0, 30, 50, 10}));
    // NaN counts as 0.
    const CoverageBuffer with_nan = fill(path_of({rect(nan, 10, 20, 20)}), canvas);
    EXPECT_EQ(with_nan.bounds, (Rect{0, 10, 20, 10}));
    // Curves with wild control points and a clip far from the origin.
    PathSubpath wild = circle(50, 50, 20);
    wild.anchors[1].out_x = 1e200;
    wild.anchors[2].in_y = -inf;
    wild.anchors[3].out_y = nan;
    // The wild handles have no expected outline, so the loop only asks for a result no wider than
    // the clip. The second clip is 2'000'000'100 pixels wide and 200 high and ends at x = 100. A
    // buffer of that size would take about 400 GB, so the buffer has to follow the extent of the
    // shape.
    for (const Rect clip : {canvas, Rect{-2'000'000'000, -5, 2'000'000'100, 200}, Rect{3'999'990, 0, 50, 50}}) {
        const CoverageBuffer c = fill(path_of({wild}), clip);
        EXPECT_LE(c.pixels.width(), clip.width);
    }
    const CoverageBuffer far_away = fill(path_of({rect(3'999'990, 0, 4e9, 10)}), Rect{3'999'980, 0, 40, 20});
    // Coordinates are cut off at 4'000'000: the clip reaches 4'000'020, yet the coverage stops
    // after 10 columns. On the grid this is 4'000'000 × 256 = 1'024'000'000, which still fits into
    // 32 signed bits.
    EXPECT_EQ(far_away.bounds, (Rect{3'999'990, 0, 10, 10}));
    // A clip rectangle at the end of the int range, around which everything is covered.
    constexpr int top = std::numeric_limits<int>::max() - 10;
    // top + 10 is exactly the largest int, so the far edge of the clip can still be represented,
    // and top + 9 is its last pixel.
    const CoverageBuffer corner = fill(path_of({rect(0, 0, 10, 10, PathCombineOp::subtract)}), Rect{top, top, 10, 10});
    EXPECT_EQ(corner.bounds, (Rect{top, top, 10, 10}));
    EXPECT_EQ(at(corner, top + 9, top + 9), 255);
}

TEST(FillRasterizer, FlatteningDepthFollowsTheFlatness) {
    struct Case {
        std::int64_t flatness;
        int depth;
    };
    // From depth 2 on, the thresholds are 12, 48, 192, 768, 3072, 12288 and 49152, each four times
    // the one before. Halving a cubic brings it about four times closer to its chord, so one more
    // level is enough for four times the flatness. Depth stops at 8, which limits a curve to 2^8 =
    // 256 pieces.
    const Case cases[] = {{9, 1},     {11, 1},    {12, 2},    {47, 2},    {48, 3},        {767, 4},
                          {768, 5},   {3071, 5},  {12287, 6}, {49151, 7}, {49152, 8}, {1'000'000'000, 8}};
    for (const Case& c : cases) {
        EXPECT_EQ(raster_detail::flatten_depth(c.flatness), c.depth) << c.flatness;
    }
    std::vector<Edge> edges;
    // A chord whose ends coincide is dropped, whereas the horizontal chord of the next call is
    // kept. The function appends to the vector, which is why it is cleared between the later
    // cases.
    raster_detail::flatten_cubic({0, 0}, {0, 8}, {0, 8}, {0, 0}, edges, nullptr);
    EXPECT_TRUE(edges.empty());  // flat and closed on itself
    raster_detail::flatten_cubic({0, 0}, {85, 4}, {171, 4}, {256, 0}, edges, nullptr);
    ASSERT_EQ(edges.size(), 1u);  // flat: the straight piece
    EXPECT_EQ(edges[0], (Edge{0, 0, 256, 0}));
    edges.clear();
    raster_detail::flatten_cubic({0, 0}, {0, 1'000'000}, {1'000'000, 1'000'000}, {1'000'000, 0}, edges, nullptr);
    EXPECT_EQ(edges.size(), 256u);
    EXPECT_EQ(edges.front().x0, 0);
    EXPECT_EQ(edges.back().x1, 1'000'000);
    // Pieces wholly outside a cull box become chords.
    edges.clear();
    const raster_detail::FixedCullBox box{2'000'000, 2'000'000, 3'000'000, 3'000'000};
    // The curve stays within 0 to 1'000'000 on both axes and the box begins at 2'000'000, so one
    // chord replaces the 256 pieces.
    raster_detail::flatten_cubic({0, 0}, {0, 1'000'000}, {1'000'000, 1'000'000}, {1'000'000, 0}, edges, &box);
    ASSERT_EQ(edges.size(), 1u);
}

TEST(FillRasterizer, EdgeScannerRules) {
    // Two equally oriented overlapping squares of 2 × 2 pixels in a 3 × 2 buffer.
    auto square = [](std::int32_t x) {
        return std::vector<Edge>{{x, 0, x, 512}, {x, 512, x + 512, 512}, {x + 512, 512, x + 512, 0}, {x + 512, 0, x, 0}};
    };
    // 256 units are one pixel, so the second square is shifted by one column and covers columns 1
    // and 2. Column 1 lies in both squares and is wound twice, which the nonzero rule fills and
    // the even-odd rule leaves empty.
    std::vector<Edge> edges = square(0);
    const std::vector<Edge> second = square(256);
    edges.insert(edges.end(), second.begin(), second.end());
    for (const bool nonzero : {true, false}) {
        PixelBuffer out(3, 2, PixelFormat::gray8());
        out.clear(77);  // every pixel is written
        raster_detail::rasterize_edges(edges, 3, 2, nonzero, out);
        const int overlap = nonzero ? 255 : 0;
        for (int y = 0; y < 2; ++y) {
            EXPECT_EQ(*out.pixel(0, y), 255);
            EXPECT_EQ(*out.pixel(1, y), overlap);
            EXPECT_EQ(*out.pixel(2, y), 255);
        }
    }
    // An edge left of the buffer covers its rows from the left edge.
    PixelBuffer left(4, 1, PixelFormat::gray8());
    // The right edge lies at 640 / 256 = 2.5, so column 2 is half covered. Two vertical edges are
    // enough, because horizontal ones do not change the winding.
    const std::vector<Edge> strip{{-1000, 0, -1000, 256}, {640, 256, 640, 0}};
    raster_detail::rasterize_edges(strip, 4, 1, false, left);
    EXPECT_EQ(*left.pixel(0, 0), 255);
    EXPECT_EQ(*left.pixel(1, 0), 255);
    EXPECT_EQ(*left.pixel(2, 0), 128);
    EXPECT_EQ(*left.pixel(3, 0), 0);
}

TEST(FillRasterizer, EdgeScannerHandlesTheWholeSignedRange) {
    constexpr std::int32_t lo = std::numeric_limits<std::int32_t>::min();
    constexpr std::int32_t hi = std::numeric_limits<std::int32_t>::max();
    // The first three edges form a triangle whose sides span 2^32 − 1 units, more than a signed
    // 32-bit difference can hold. It covers the area to the right of the diagonal x = y, which
    // includes pixel (7,0). The fourth edge runs downwards like the diagonal and raises the
    // winding in row 0 to 2, which the nonzero rule still fills.
    const std::vector<Edge> edges{{lo, lo, hi, hi}, {hi, hi, hi, lo}, {hi, lo, lo, lo}, {0, 0, 0, 256}};
    PixelBuffer out(8, 8, PixelFormat::gray8());
    raster_detail::rasterize_edges(edges, 8, 8, true, out);
    EXPECT_EQ(*out.pixel(7, 0), 255);
}

TEST(FillRasterizer, PolylineIsOnTheGridWithoutRepeats) {
    PathSubpath s = polygon({{0.3, 0.7}, {10.001, 0.7}, {10.001, 0.7}, {10.001, 10}, {0.3, 0.7}});
    const auto points = flatten_subpath_polyline(s);
    // Points are rounded to the grid: 0.3 × 256 = 76.8 becomes 77, 0.7 × 256 = 179.2 becomes 179,
    // and 10.001 × 256 = 2560.256 becomes 2560. Five anchors leave three points, because the
    // repeated one is dropped and so is the last, which equals the first.
    ASSERT_EQ(points.size(), 3u);
    EXPECT_EQ(points[0], (std::pair<double, double>{77.0 / 256.0, 179.0 / 256.0}));
    EXPECT_EQ(points[1].first, 2560.0 / 256.0);
    // A curve passes through its own end points and stays within its hull.
    const auto curve = flatten_subpath_polyline(circle(0, 0, 10));
    EXPECT_GT(curve.size(), 16u);
    // At the greatest depth of 8, the rounding adds up to 8 / 256, about 0.031, which stays within
    // the 0.04 allowed on either side of the radius.
    for (const auto& [x, y] : curve) {
        // Integer subdivision rounds down by up to 1/256 pixel per level.
        EXPECT_LE(std::hypot(x, y), 10.04);
        EXPECT_GE(std::hypot(x, y), 9.96);
    }
    EXPECT_TRUE(flatten_subpath_polyline(PathSubpath{}).empty());
}

TEST(FillRasterizer, TrimShrinksToCoveredPixels) {
    CoverageBuffer c{{10, 20, 5, 4}, PixelBuffer(5, 4, PixelFormat::gray8())};
    *c.pixels.pixel(1, 1) = 9;
    *c.pixels.pixel(3, 2) = 200;
    raster_detail::trim_coverage(c);
    // The covered pixels lie in columns 1 to 3 and rows 1 to 2 of the buffer, so the origin moves
    // from (10,20) to (11,21) and the size becomes 3 × 2. Bounds and pixels must shrink together,
    // or later reads would be shifted.
    EXPECT_EQ(c.bounds, (Rect{11, 21, 3, 2}));
    EXPECT_EQ(*c.pixels.pixel(0, 0), 9);
    EXPECT_EQ(*c.pixels.pixel(2, 1), 200);
    CoverageBuffer none{{0, 0, 3, 3}, PixelBuffer(3, 3, PixelFormat::gray8())};
    raster_detail::trim_coverage(none);
    EXPECT_TRUE(none.bounds.empty());
    EXPECT_TRUE(none.pixels.empty());
    EXPECT_TRUE(raster_detail::full_coverage(Rect{1, 1, 0, 4}).pixels.empty());
}

TEST(FillRasterizer, GroupBoundsIncludeControlPointsAndOneExtraPixel) {
    PathSubpath s = polygon({{1.5, 2}, {10, 2}, {10, 8.25}});
    s.anchors[1].out_y = -3.5;
    const VectorPath p = path_of({s});
    // The upper limit comes from the handle at −3.5, not from an anchor. The near sides round
    // down, 1.5 to 1 and −3.5 to −4. The far sides round up and gain one pixel, 10 to 11 and 8.25
    // to 10, which gives a width of 10 and a height of 14.
    EXPECT_EQ(raster_detail::group_pixel_bounds(p, 0, 1), (Rect{1, -4, 10, 14}));
    EXPECT_TRUE(raster_detail::group_pixel_bounds(path_of({PathSubpath{}}), 0, 1).empty());
}

}  // namespace
}  // namespace velmor
