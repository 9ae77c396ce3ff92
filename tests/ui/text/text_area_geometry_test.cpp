/*
 * Checks the shape that area text flows in: an outline is flattened to a polygon and edges, and a
 * horizontal band is then asked which x ranges are free over its full height. Rectangles and a
 * notched shape have spans known by hand, and a circle is compared with its equation. Outlines
 * that can't be used must leave the geometry empty, so that later queries find nothing. The last
 * test compares the tree search over the edges with a plain scan of them.
 */
#include "ui/text/text_area_geometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace velmor::ui {
namespace {

using Spans = std::vector<std::pair<double, double>>;

// Both handles sit on the anchor, which makes the segments between such points straight.
PathAnchor sharp(double x, double y) { return PathAnchor{x, y, x, y, x, y, false}; }

// Closed by default; the refusal test passes false to get an open outline.
VectorPath outline(std::vector<PathAnchor> anchors, bool closed = true) {
    VectorPath path;
    PathSubpath subpath;
    subpath.anchors = std::move(anchors);
    subpath.closed = closed;
    path.subpaths.push_back(std::move(subpath));
    return path;
}

VectorPath rectangle() { return outline({sharp(0, 0), sharp(100, 0), sharp(100, 50), sharp(0, 50)}); }

// Two arms 0..30 and 70..100 above a base from y 60 to 100.
VectorPath u_shape() {
    return outline({sharp(0, 0), sharp(30, 0), sharp(30, 60), sharp(70, 60), sharp(70, 0), sharp(100, 0),
                    sharp(100, 100), sharp(0, 100)});
}

// Four cubic arcs with the usual handle length for a quarter circle, about 27.6 for a radius of
// 50. The second coordinate pair is the arriving handle and the third the leaving one, so swapping
// them would twist the curve.
VectorPath circle(double cx, double cy, double r) {
    const double k = r * 0.5522847498;
    return outline({PathAnchor{cx + r, cy, cx + r, cy - k, cx + r, cy + k, true},
                    PathAnchor{cx, cy + r, cx + k, cy + r, cx - k, cy + r, true},
                    PathAnchor{cx - r, cy, cx - r, cy + k, cx - r, cy - k, true},
                    PathAnchor{cx, cy - r, cx - k, cy - r, cx + k, cy - r, true}});
}

void expect_spans(const Spans& actual, const Spans& expected, const char* what) {
    // Stops before the loop when the counts differ, which keeps the index within both lists.
    ASSERT_EQ(actual.size(), expected.size()) << what;
    for (std::size_t i = 0; i < actual.size(); ++i) {
        EXPECT_NEAR(actual[i].first, expected[i].first, 1e-6) << what;
        EXPECT_NEAR(actual[i].second, expected[i].second, 1e-6) << what;
    }
}

TEST(TextAreaGeometry, SpansOfRectanglesAndNotches) {
    const TextAreaGeometry box(rectangle(), 1.0);
    expect_spans(box.spans(10, 20), {{0, 100}}, "inside");
    // The band starts inside but ends at 60, past the bottom at 50. A band has to fit over its
    // whole height to have a span.
    expect_spans(box.spans(40, 60), {}, "below the bounds");
    expect_spans(box.spans(20, 20), {}, "no height");
    expect_spans(box.spans(std::numeric_limits<double>::quiet_NaN(), 20), {}, "not finite");
    // Scaling makes the shape 200 by 100, so a band at 80 to 90, outside the unscaled rectangle,
    // now lies within it.
    expect_spans(TextAreaGeometry(rectangle(), 2.0).spans(80, 90), {{0, 200}}, "scaled");

    const TextAreaGeometry u(u_shape(), 1.0);
    expect_spans(u.spans(10, 30), {{0, 30}, {70, 100}}, "across the arms");
    expect_spans(u.spans(70, 90), {{0, 100}}, "below the notch");
    // The notch's floor lies inside this band and removes its x range.
    expect_spans(u.spans(50, 70), {{0, 30}, {70, 100}}, "around the floor");
}

TEST(TextAreaGeometry, SpansOfACircleLieInsideIt) {
    const TextAreaGeometry round(circle(100, 100, 50), 1.0);
    // Tops run from 52 to 143, so the bands stay between 52 and 148, inside the circle's 50 to
    // 150, and each one has a span.
    for (double top = 52.0; top < 145.0; top += 7.0) {
        const Spans spans = round.spans(top, top + 5.0);
        ASSERT_EQ(spans.size(), 1U) << top;
        for (const double y : {top, top + 5.0}) {
            for (const double x : {spans[0].first, spans[0].second}) {
                // The small allowance covers the difference between a true circle and its
                // flattened curves.
                EXPECT_LE(std::hypot(x - 100.0, y - 100.0), 50.0 + 0.05) << top;
            }
        }
        // The span reaches the circle at the band's edge farther from the centre.
        const double far = std::max(std::abs(top - 100.0), std::abs(top + 5.0 - 100.0));
        // For the band 52 to 57 the farther edge is 48 from the centre, so the width is 2 *
        // sqrt(2500 - 2304) = 28.
        EXPECT_NEAR(spans[0].second - spans[0].first, 2.0 * std::sqrt(50.0 * 50.0 - far * far), 0.2) << top;
    }
    EXPECT_TRUE(round.contains({100, 100}));
    // This point is in the circle's bounding square but about 64 from its centre, so a test of the
    // bounds alone would accept it.
    EXPECT_FALSE(round.contains({55, 55}));
    EXPECT_GT(round.polygon.size(), 8);
    // The polygon repeats its first point at the end, so consecutive points cover the closing side
    // too.
    EXPECT_EQ(round.polygon.front(), round.polygon.back());
}

TEST(TextAreaGeometry, RefusedOutlinesAreEmpty) {
    VectorPath two = rectangle();
    two.subpaths.push_back(two.subpaths.front());
    VectorPath far = rectangle();
    far.subpaths[0].anchors[1].x = 2000000.0;
    VectorPath nan = rectangle();
    // Just a handle is bad here, while the anchor positions stay finite; the handles need checking
    // as well.
    nan.subpaths[0].anchors[2].out_y = std::numeric_limits<double>::quiet_NaN();
    const struct {
        VectorPath path;
        double scale;
    } cases[] = {{outline({sharp(0, 0), sharp(100, 0), sharp(100, 50)}, false), 1.0},
                 {two, 1.0},
                 {far, 1.0},
                 {nan, 1.0},
                 {outline({sharp(0, 0)}), 1.0},
                 {rectangle(), 0.0},
                 {rectangle(), std::numeric_limits<double>::infinity()}};
    for (const auto& c : cases) {
        const TextAreaGeometry geometry(c.path, c.scale);
        EXPECT_TRUE(geometry.polygon.isEmpty());
        EXPECT_TRUE(geometry.edges.empty());
        EXPECT_EQ(geometry.bounds, QRectF());
        // Both queries would succeed on the plain rectangle, so an outline accepted by mistake
        // would show here.
        EXPECT_TRUE(geometry.spans(0, 10).empty());
        EXPECT_FALSE(geometry.contains({50, 25}));
    }
}

TEST(TextAreaGeometry, EdgeTreeFindsExactlyTheEdgesReachingTheBand) {
    const TextAreaGeometry round(circle(100, 100, 50), 1.0);
    for (double top = 40.0; top < 160.0; top += 9.5) {
        const double bottom = top + 3.0;
        std::vector<int> found;
        // The search starts at node 1, which covers the whole index range from 0 to the edge
        // count.
        round.collect_edges(1, 0, static_cast<int>(round.edges.size()), top, bottom, found);
        std::vector<int> expected;
        for (std::size_t i = 0; i < round.edges.size(); ++i) {
            // The limits are inclusive, so an edge that merely touches the band counts. The first
            // and last bands miss the circle and expect an empty list.
            if (round.edges[i].top.y() <= bottom && round.edges[i].bottom.y() >= top) {
                expected.push_back(static_cast<int>(i));
            }
        }
        // Comparing the lists directly also demands rising order and no duplicates.
        EXPECT_EQ(found, expected) << top;
    }
}

}  // namespace
}  // namespace velmor::ui
