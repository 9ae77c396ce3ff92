/*
 * Checks the way from a VectorPath and a VectorStroke to a CoverageBuffer, through
 * rasterize_vector_stroke() and, where the clip to the fill matters, rasterize_stroke_band().
 * Small builders make the paths and strokes, stroke() renders them on a 64 by 64 canvas, and at()
 * reads the result in canvas coordinates. Much of the geometry puts stroke edges on pixel
 * boundaries, so expect_exact() can demand 0 or 255 everywhere; curved shapes are checked with
 * ranges instead. The boundary cache keeps its counters between tests, so its test compares
 * against a starting value.
 */
#include "core/vector/stroke_rasterizer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <vector>

namespace velmor {
namespace {

using Points = std::vector<std::pair<double, double>>;

// Both handles of every anchor sit on the anchor itself, which makes each segment straight.
PathSubpath polyline(const Points& points, bool closed, PathCombineOp op = PathCombineOp::unite,
                     std::int32_t group = 0) {
    PathSubpath s;
    for (const auto& [x, y] : points) {
        s.anchors.push_back({x, y, x, y, x, y, false});
    }
    s.closed = closed;
    s.operation = op;
    s.shape_group = group;
    return s;
}

PathSubpath rect(double x0, double y0, double x1, double y1, PathCombineOp op = PathCombineOp::unite,
                 std::int32_t group = 0) {
    // The corners run clockwise on screen, starting at (x0, y0).
    return polyline({{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}, true, op, group);
}

// An open curve of humps + 1 anchors on one level. The handles lie a third of a step to either
// side and a full step up or down, with the sign changing from anchor to anchor, so the segments
// bulge down and up in turn. wave(5, 30, 9, 6) has 7 anchors from x = 5 to x = 59; its first
// segment leaves by the handle (8, 39) and bulges down.
PathSubpath wave(double x0, double y, double step, int humps) {
    PathSubpath s;
    s.closed = false;
    for (int i = 0; i <= humps; ++i) {
        const double x = x0 + step * i;
        const double dy = (i % 2 == 0 ? -1.0 : 1.0) * step;
        s.anchors.push_back({x, y, x - step / 3, y + dy, x + step / 3, y - dy, true});
    }
    return s;
}

VectorPath path_of(std::vector<PathSubpath> subpaths) {
    VectorPath p;
    p.subpaths = std::move(subpaths);
    return p;
}

VectorStroke stroke_of(double width, VectorStrokeCap cap = VectorStrokeCap::butt,
                       VectorStrokeJoin join = VectorStrokeJoin::miter,
                       VectorStrokeAlignment alignment = VectorStrokeAlignment::center) {
    VectorStroke s;
    s.enabled = true;
    s.width = width;
    s.cap = cap;
    s.join = join;
    s.alignment = alignment;
    return s;
}

const Rect canvas{0, 0, 64, 64};

int at(const CoverageBuffer& c, int x, int y) {
    // The buffer holds only the pixels within its bounds. Anything outside counts as uncovered, so
    // tests may ask for any canvas pixel, even of an empty result.
    if (c.bounds.empty() || !c.bounds.contains(x, y)) {
        return 0;
    }
    return *c.pixels.pixel(x - c.bounds.x, y - c.bounds.y);
}

// Every pixel of the canvas is 255 where `inside` holds and 0 elsewhere.
void expect_exact(const CoverageBuffer& c, const std::function<bool(int, int)>& inside, const char* what) {
    // A failed ASSERT leaves this helper but not the test that called it, so the first wrong pixel
    // ends the scan and is the only one reported for that call.
    for (int y = canvas.y; y < canvas.y + canvas.height; ++y) {
        for (int x = canvas.x; x < canvas.x + canvas.width; ++x) {
            ASSERT_EQ(at(c, x, y), inside(x, y) ? 255 : 0) << what << " at " << x << "," << y;
        }
    }
}

// Finds antialiased pixels, those neither empty nor full. A stroke whose edges all lie on pixel
// boundaries has none.
bool has_partial_pixels(const CoverageBuffer& c) {
    for (int y = 0; y < c.pixels.height(); ++y) {
        for (int x = 0; x < c.pixels.width(); ++x) {
            const int v = *c.pixels.pixel(x, y);
            if (v != 0 && v != 255) {
                return true;
            }
        }
    }
    return false;
}

CoverageBuffer stroke(const VectorPath& path, const VectorStroke& s, Rect clip = canvas, bool snap = false) {
    // The last option turns culling off when true. It stays false here, so these tests exercise
    // the culled path; the cache test passes true itself.
    return rasterize_vector_stroke(path, s, {clip, snap, false});
}

const VectorPath horizontal = path_of({polyline({{10, 10}, {30, 10}}, false)});

TEST(StrokeRasterizer, CapsOfAnOpenLine) {
    const CoverageBuffer butt = stroke(horizontal, stroke_of(4));
    // With butt caps the stroke ends flush with the line, and the half width of 2 gives rows 8 to
    // 11.
    EXPECT_EQ(butt.bounds, (Rect{10, 8, 20, 4}));
    expect_exact(butt, [](int x, int y) { return x >= 10 && x < 30 && y >= 8 && y < 12; }, "butt");
    const CoverageBuffer square = stroke(horizontal, stroke_of(4, VectorStrokeCap::square));
    expect_exact(square, [](int x, int y) { return x >= 8 && x < 32 && y >= 8 && y < 12; }, "square");

    const CoverageBuffer round = stroke(horizontal, stroke_of(4, VectorStrokeCap::round));
    // A round cap adds the half width at either end, so the bounds grow from 20 to 24 pixels in
    // length.
    EXPECT_EQ(round.bounds, (Rect{8, 8, 24, 4}));
    for (const int x : {9, 30}) {
        EXPECT_EQ(at(round, x, 9), 255) << x;
        EXPECT_EQ(at(round, x, 10), 255) << x;
    }
    for (const auto& [x, y] : Points{{8, 8}, {31, 11}}) {
        EXPECT_GT(at(round, x, y), 70);  // about 0.3 of the corner pixel lies in the disc
        EXPECT_LT(at(round, x, y), 90);
    }
    // These pixels lie in the outermost column of a cap, beside its middle, where the arc cuts off
    // only a sliver: more than half covered, but not full.
    for (const auto& [x, y] : Points{{8, 10}, {31, 9}}) {
        EXPECT_GT(at(round, x, y), 128);
        EXPECT_LT(at(round, x, y), 255);
    }
    EXPECT_EQ(at(round, 20, 10), 255);
}

TEST(StrokeRasterizer, OneSidedStrokesOfAnOpenLine) {
    const CoverageBuffer inside =
        stroke(horizontal, stroke_of(4, VectorStrokeCap::butt, VectorStrokeJoin::miter, VectorStrokeAlignment::inside));
    expect_exact(inside, [](int x, int y) { return x >= 10 && x < 30 && y >= 10 && y < 14; }, "inside");
    const CoverageBuffer outside = stroke(
        horizontal, stroke_of(4, VectorStrokeCap::butt, VectorStrokeJoin::miter, VectorStrokeAlignment::outside));
    expect_exact(outside, [](int x, int y) { return x >= 10 && x < 30 && y >= 6 && y < 10; }, "outside");
}

TEST(StrokeRasterizer, OneSidedStrokesOfAClosedSquareAreClippedByTheFill) {
    const VectorPath square = path_of({rect(10, 10, 30, 30)});
    for (const auto alignment : {VectorStrokeAlignment::inside, VectorStrokeAlignment::outside}) {
        const VectorStroke s = stroke_of(4, VectorStrokeCap::butt, VectorStrokeJoin::miter, alignment);
        // For closed contours the fill decides which side is kept, and clipped_to_fill reports
        // that the result was masked by it.
        const raster_detail::StrokeBandResult r = raster_detail::rasterize_stroke_band(square, s, {canvas}, nullptr);
        EXPECT_TRUE(r.clipped_to_fill);
        const bool in = alignment == VectorStrokeAlignment::inside;
        expect_exact(
            r.coverage,
            [in](int x, int y) {
                const bool filled = x >= 10 && x < 30 && y >= 10 && y < 30;
                // The width of 4 is measured entirely to one side: the inside stroke leaves a core
                // from 14 to 26, and the outside one reaches out to 6 and 34 without touching the
                // fill.
                const bool core = x >= 14 && x < 26 && y >= 14 && y < 26;
                const bool halo = x >= 6 && x < 34 && y >= 6 && y < 34;
                return in ? filled && !core : halo && !filled;
            },
            in ? "inside" : "outside");
        // A given fill coverage gives the same.
        const CoverageBuffer fill = rasterize_vector_path(square, {canvas});
        // A caller that already has the fill's coverage can pass it in place of a null pointer.
        // The result must match byte for byte, bounds included.
        const raster_detail::StrokeBandResult given = raster_detail::rasterize_stroke_band(square, s, {canvas}, &fill);
        EXPECT_EQ(given.coverage.bounds, r.coverage.bounds);
        EXPECT_EQ(given.coverage.pixels.data().size(), r.coverage.pixels.data().size());
        EXPECT_TRUE(std::equal(given.coverage.pixels.data().begin(), given.coverage.pixels.data().end(),
                               r.coverage.pixels.data().begin()));
    }
}

TEST(StrokeRasterizer, MixedClosedAndOpenInsideStroke) {
    const VectorPath path = path_of({rect(10, 10, 30, 30), polyline({{40, 20}, {60, 20}}, false)});
    const VectorStroke s = stroke_of(4, VectorStrokeCap::butt, VectorStrokeJoin::miter, VectorStrokeAlignment::inside);
    const raster_detail::StrokeBandResult r = raster_detail::rasterize_stroke_band(path, s, {canvas}, nullptr);
    // Only the square can be masked by a fill. The open line has none and keeps its shifted band,
    // so the flag does not hold for the path as a whole.
    EXPECT_FALSE(r.clipped_to_fill);
    EXPECT_EQ(at(r.coverage, 11, 20), 255);  // inside the square's edge
    EXPECT_EQ(at(r.coverage, 8, 20), 0);     // clipped away outside it
    // The line at y = 20 runs right, so its inside band covers rows 20 to 23 and row 19 stays
    // empty.
    EXPECT_EQ(at(r.coverage, 50, 21), 255);  // the open line moved below itself
    EXPECT_EQ(at(r.coverage, 50, 19), 0);
}

TEST(StrokeRasterizer, PixelSnappingOfRectilinearOutlines) {
    const VectorPath square = path_of({rect(10, 10, 30, 30)});
    const CoverageBuffer snapped = stroke(square, stroke_of(3), canvas, true);
    EXPECT_FALSE(has_partial_pixels(snapped));
    expect_exact(
        snapped,
        [](int x, int y) {
            // A half width of 1.5 puts the edges at 8.5, 11.5, 28.5 and 31.5. Snapping moves them
            // to 9, 12, 29 and 32, so both sides stay exactly 3 pixels wide.
            return x >= 9 && x < 32 && y >= 9 && y < 32 && !(x >= 12 && x < 29 && y >= 12 && y < 29);
        },
        "snapped");
    // Without snapping the same edges cut through the middle of pixels and leave partial coverage.
    EXPECT_TRUE(has_partial_pixels(stroke(square, stroke_of(3), canvas, false)));
    // No snapping with a diagonal edge, dashes or round joins.
    EXPECT_TRUE(has_partial_pixels(
        stroke(path_of({polyline({{10, 10}, {30, 10}, {30, 30}, {12, 31}}, true)}), stroke_of(3), canvas, true)));
    VectorStroke dashed = stroke_of(3);
    dashed.dashes = {3.0, 1.0};
    EXPECT_TRUE(has_partial_pixels(stroke(square, dashed, canvas, true)));
    EXPECT_TRUE(has_partial_pixels(
        stroke(square, stroke_of(3, VectorStrokeCap::butt, VectorStrokeJoin::round), canvas, true)));
}

TEST(StrokeRasterizer, SeveralShapeGroupsAreStrokedAlongTheCombinedFill) {
    const VectorStroke s = stroke_of(2);
    // The second square's left side at x = 20 lies inside the first one.
    const VectorPath grouped = path_of({rect(10, 10, 30, 30), rect(20, 20, 40, 40, PathCombineOp::unite, 1)});
    // The same squares as in `grouped`; the second one's group number is the only difference.
    const VectorPath single = path_of({rect(10, 10, 30, 30), rect(20, 20, 40, 40, PathCombineOp::unite, 0)});
    // With two groups the stroke follows the outline of the united fill, so the part of the second
    // square inside the first is not drawn. Pixel 39 is on the right side, which belongs to that
    // outline.
    EXPECT_EQ(at(stroke(grouped, s), 20, 25), 0);
    EXPECT_EQ(at(stroke(grouped, s), 39, 30), 255);
    // Within one group the subpaths are stroked one by one, so the buried side at x = 20 appears,
    // covering pixels 19 and 20.
    EXPECT_EQ(at(stroke(single, s), 20, 25), 255);
    // Whatever the operation, one group strokes every subpath.
    const VectorPath subtract = path_of({rect(10, 10, 30, 30), rect(20, 20, 40, 40, PathCombineOp::subtract, 0)});
    EXPECT_EQ(at(stroke(subtract, s), 20, 25), 255);
}

TEST(StrokeRasterizer, LoneIntersectGroupAndDegenerateInputGiveNothing) {
    // The only group intersects with nothing before it, so there is no filled area and no outline
    // to stroke.
    EXPECT_TRUE(stroke(path_of({rect(10, 10, 30, 30, PathCombineOp::intersect)}), stroke_of(2)).bounds.empty());
    // Coincident points give no direction, so even round and square caps draw nothing. A
    // zero-length dash differs: it takes its direction from the line it was cut from.
    const VectorPath dot = path_of({polyline({{20, 20}, {20, 20}, {20, 20}}, false)});
    for (const auto cap : {VectorStrokeCap::butt, VectorStrokeCap::round, VectorStrokeCap::square}) {
        EXPECT_TRUE(stroke(dot, stroke_of(6, cap)).bounds.empty());
    }
    for (const double width : {0.0, -3.0, std::numeric_limits<double>::quiet_NaN()}) {
        const CoverageBuffer c = stroke(horizontal, stroke_of(width));
        EXPECT_TRUE(c.bounds.empty());
        // An unusable width leaves both the bounds and the pixel buffer empty.
        EXPECT_TRUE(c.pixels.empty());
    }
    // The clip starts at x = 40 while the line ends at 30. An empty clip and an empty path below
    // give empty bounds as well.
    EXPECT_TRUE(stroke(horizontal, stroke_of(4), Rect{40, 40, 10, 10}).bounds.empty());
    EXPECT_TRUE(stroke(horizontal, stroke_of(4), Rect{0, 0, 0, 10}).bounds.empty());
    EXPECT_TRUE(stroke(VectorPath{}, stroke_of(4)).bounds.empty());
}

TEST(StrokeRasterizer, DashesInMultiplesOfTheWidth) {
    VectorStroke s = stroke_of(2);
    s.dashes = {2.0, 3.0};  // 4 pixels on, 6 off
    const VectorPath line = path_of({polyline({{0, 10}, {40, 10}}, false)});
    expect_exact(stroke(line, s), [](int x, int y) { return y >= 9 && y < 11 && x % 10 < 4 && x < 40; }, "dashes");
    // The offset is scaled by the width as the dash lengths are. Starting 2 pixels into the
    // pattern leaves 2 pixels of the first dash, and the next one covers x = 8 to 12.
    s.dash_offset = 1.0;  // 2 pixels
    expect_exact(
        stroke(line, s), [](int x, int y) { return y >= 9 && y < 11 && (x + 2) % 10 < 4 && x < 40; }, "offset");
    // Zero-length dashes with round caps are dots of the stroke's diameter.
    s.dashes = {0.0, 5.0};
    s.dash_offset = 0.0;
    s.cap = VectorStrokeCap::round;
    const CoverageBuffer dots = stroke(line, s);
    EXPECT_GT(at(dots, 10, 10), 128);
    EXPECT_EQ(at(dots, 15, 10), 0);
    EXPECT_GT(at(dots, 20, 9), 128);
}

TEST(StrokeRasterizer, JoinsAtACorner) {
    const VectorPath corner = path_of({polyline({{10, 20}, {40, 20}, {40, 50}}, false)});
    struct Case {
        VectorStrokeJoin join;
        double limit;
        int tip;  // outer corner pixel (42, 17)
    };
    // The half width is 3, so the mitre tip is at (43, 17) and pixel (42, 17) just fills its
    // corner. The limits lie on either side of sqrt(2), the ratio for a right angle.
    for (const Case c : {Case{VectorStrokeJoin::miter, 1.5, 255}, Case{VectorStrokeJoin::miter, 1.4, 0},
                         Case{VectorStrokeJoin::bevel, 10, 0}}) {
        VectorStroke s = stroke_of(6, VectorStrokeCap::butt, c.join);
        s.miter_limit = c.limit;
        const CoverageBuffer cov = stroke(corner, s);
        EXPECT_EQ(at(cov, 42, 17), c.tip) << c.limit;
        // The bevel runs from (40, 17) to (43, 20) and touches the far corner of this pixel at
        // (41, 18), so the pixel is full with every join tested.
        EXPECT_EQ(at(cov, 40, 18), 255) << c.limit;
    }
}

TEST(StrokeRasterizer, BandsStitchToTheWholeStroke) {
    // Curves and fractional coordinates give many partly covered pixels, where a difference
    // between a band and the whole would show.
    const VectorPath path = path_of({wave(5, 30, 9, 6), rect(8.5, 8.25, 50.75, 52.5)});
    std::vector<VectorStroke> strokes = {stroke_of(5, VectorStrokeCap::round, VectorStrokeJoin::round),
                                         stroke_of(3.5, VectorStrokeCap::square, VectorStrokeJoin::miter),
                                         stroke_of(4, VectorStrokeCap::butt, VectorStrokeJoin::bevel,
                                                   VectorStrokeAlignment::outside)};
    VectorStroke dashed = stroke_of(2.5, VectorStrokeCap::round, VectorStrokeJoin::round);
    // The entries scale to 5, 3.75, 0 and 3.75 pixels, mixing dashes with dots. Their phase has to
    // count from the start of the path, not from the band, or the pieces would not meet.
    dashed.dashes = {2.0, 1.5, 0.0, 1.5};
    strokes.push_back(dashed);
    for (const VectorStroke& s : strokes) {
        const CoverageBuffer whole = stroke(path, s);
        // An empty result would match empty bands and prove nothing.
        ASSERT_FALSE(whole.bounds.empty());
        for (int top = 0; top < 64; top += 16) {
            const Rect band{0, top, 64, 16};
            const CoverageBuffer part = stroke(path, s, band);
            for (int y = top; y < top + 16; ++y) {
                for (int x = 0; x < 64; ++x) {
                    // Equality is exact: clipping to a band may skip work but must not change a
                    // single coverage value.
                    ASSERT_EQ(at(part, x, y), at(whole, x, y)) << x << "," << y << " width " << s.width;
                }
            }
        }
    }
}

TEST(StrokeRasterizer, CombinedBoundaryIsComputedOncePerThread) {
    VectorPath path;
    // Each rectangle overlaps the next and has a group of its own, so stroking needs the boundary
    // of the combined fill, the result that is cached.
    for (int i = 0; i < 12; ++i) {
        path.subpaths.push_back(rect(5 + 4 * i, 5 + 3 * i, 25 + 4 * i, 20 + 3 * i, PathCombineOp::unite, i));
    }
    const VectorStroke s = stroke_of(2);
    // Earlier tests may have added to the counter, so only the increase from here on is checked.
    const std::uint64_t before = raster_detail::stroke_boundary_cache_stats().computations;
    for (int band = 0; band < 16; ++band) {
        (void)stroke(path, s, Rect{0, band * 4, 64, 4});
    }
    // Sixteen bands of the same path share one computation. The full canvas afterwards finds it
    // too, so the clip is not part of what is looked up.
    EXPECT_EQ(raster_detail::stroke_boundary_cache_stats().computations, before + 1);
    (void)stroke(path, s);
    EXPECT_EQ(raster_detail::stroke_boundary_cache_stats().computations, before + 1);
    // No caching without culling.
    (void)rasterize_vector_stroke(path, s, {canvas, false, true});
    EXPECT_EQ(raster_detail::stroke_boundary_cache_stats().computations, before + 1);
    // A NaN coordinate never equals itself, so such a path is never found again.
    VectorPath odd = path;
    odd.subpaths[3].anchors[1].in_x = std::numeric_limits<double>::quiet_NaN();
    (void)stroke(odd, s);
    (void)stroke(odd, s);
    // Both strokes of the NaN path missed the cache and were computed, which adds two to the one
    // from before.
    EXPECT_EQ(raster_detail::stroke_boundary_cache_stats().computations, before + 3);
    EXPECT_LE(raster_detail::stroke_boundary_cache_stats().points, raster_detail::stroke_boundary_cache_budget);
}

TEST(StrokeRasterizer, HugeAndNonFiniteInputStaysInRange) {
    constexpr double inf = std::numeric_limits<double>::infinity();
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    const VectorPath wild = path_of({polyline({{10, 10}, {1e300, 20}, {-inf, 40}, {nan, 50}, {20, nan}}, false)});
    // Little can be said about the pixels of such input. The loop checks that the result stays
    // within the canvas width and that each call returns.
    for (const double width : {2.0, 1e12, inf}) {
        for (const auto alignment : {VectorStrokeAlignment::center, VectorStrokeAlignment::inside}) {
            VectorStroke s = stroke_of(width, VectorStrokeCap::round, VectorStrokeJoin::miter, alignment);
            const CoverageBuffer c = stroke(wild, s);
            EXPECT_LE(c.pixels.width(), canvas.width);
            // The gap is far below the grid step; the dashing still has to come to an end.
            s.dashes = {1.0, 1e-300};
            (void)stroke(wild, s);
        }
    }
    // A line far beyond the grid still strokes its visible part.
    const CoverageBuffer far = stroke(path_of({polyline({{-1e9, 10}, {1e9, 10}}, false)}), stroke_of(4));
    // The bounds are cut to the canvas and the rows are the same as for a short line, so the long
    // line loses no precision in y.
    EXPECT_EQ(far.bounds, (Rect{0, 8, 64, 4}));
}

TEST(StrokeRasterizer, ValueEqualityOfPathsPaintsAndGradients) {
    VectorPath a = horizontal;
    VectorPath b = horizontal;
    EXPECT_TRUE(a == b);
    b.initial_fill_rule = 1;
    EXPECT_FALSE(a == b);
    // Copying `a` back before each change keeps the cases apart, so every comparison depends on
    // one field.
    b = a;
    b.subpaths[0].anchors[0].smooth = true;
    EXPECT_FALSE(a == b);
    b = a;
    b.subpaths[0].shape_group = 2;
    EXPECT_FALSE(a == b);
    b = a;
    b.subpaths[0].anchors[0].out_y = std::numeric_limits<double>::quiet_NaN();
    // A NaN makes a path unequal even to itself, which is why the cache test above computes such a
    // path twice.
    EXPECT_FALSE(b == b);

    VectorStroke s1 = stroke_of(2);
    VectorStroke s2 = s1;
    EXPECT_TRUE(s1 == s2);
    // Dash lists count towards equality, and so does the paint's colour further down.
    s2.dashes = {1.0};
    EXPECT_FALSE(s1 == s2);
    s2 = s1;
    s2.paint.color.g = 9;
    EXPECT_FALSE(s1 == s2);

    VectorFill f1;
    VectorFill f2 = f1;
    f2.native_extra = std::make_shared<int>(1);
    EXPECT_FALSE(f1 == f2);  // attachments compare by identity
    f1.native_extra = f2.native_extra;
    EXPECT_TRUE(f1 == f2);

    GradientDefinition g1;
    GradientDefinition g2 = g1;
    // Colour stops compare by content: the two lists are separate vectors and are equal once each
    // holds one default stop.
    g2.color_stops.push_back({});
    EXPECT_FALSE(g1 == g2);
    g1.color_stops.push_back({});
    EXPECT_TRUE(g1 == g2);
}

}  // namespace
}  // namespace velmor
