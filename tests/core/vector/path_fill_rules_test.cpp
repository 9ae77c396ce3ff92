// Paths of vector files regrouped for the shape model: the even-odd rule as
// one group, the non-zero rule as outlines, holes and islands in nesting
// order, checked against the winding number at every pixel centre.

#include "core/vector/path_fill_rules.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vector_test_support.h"

namespace velmor {
namespace {

using namespace vector_test;

// An axis-aligned square, clockwise on the y-down canvas unless `counter`.
PathSubpath square(double x, double y, double side, bool counter = false) {
    if (counter) {
        return sharp_polygon({{x, y}, {x, y + side}, {x + side, y + side}, {x + side, y}});
    }
    return sharp_polygon({{x, y}, {x + side, y}, {x + side, y + side}, {x, y + side}});
}

// A circle of four curved segments.
PathSubpath circle(double cx, double cy, double r) {
    const double k = 0.5522847498 * r;
    PathSubpath s;
    s.anchors = {{cx + r, cy, cx + r, cy - k, cx + r, cy + k, true},
                 {cx, cy + r, cx + k, cy + r, cx - k, cy + r, true},
                 {cx - r, cy, cx - r, cy + k, cx - r, cy - k, true},
                 {cx, cy - r, cx - k, cy - r, cx + k, cy - r, true}};
    return s;
}

// The non-zero rule at (x, y) over the original subpaths, as a renderer of the file applies it.
bool nonzero_filled(const VectorPath& path, double x, double y) {
    int winding = 0;
    for (const PathSubpath& s : path.subpaths) {
        const std::vector<std::pair<double, double>> p = flatten_subpath_polyline(s);
        for (std::size_t i = 0; i < p.size(); ++i) {
            const auto [x0, y0] = p[i];
            const auto [x1, y1] = p[(i + 1) % p.size()];
            if ((y0 <= y) != (y1 <= y)) {
                const double cross_x = x0 + (x1 - x0) * (y - y0) / (y1 - y0);
                if (x < cross_x) {
                    winding += y1 > y0 ? 1 : -1;
                }
            }
        }
    }
    return winding != 0;
}

std::string ops(const VectorPath& path) {
    std::string text;
    for (const PathSubpath& s : path.subpaths) {
        text += s.operation == PathCombineOp::subtract ? 'S' : s.operation == PathCombineOp::unite ? 'U' : '?';
        text += std::to_string(s.shape_group);
    }
    return text;
}

TEST(PathFillRules, PolylinesAreasAndContainment) {
    EXPECT_EQ(formats::subpath_polyline(square(0, 0, 10)).size(), 4u);
    EXPECT_EQ(formats::subpath_polyline(circle(0, 0, 10)).size(), 12u);
    EXPECT_TRUE(formats::subpath_polyline(PathSubpath{}).empty());
    // An open subpath has no segment back from its last anchor.
    PathSubpath open = circle(0, 0, 10);
    open.closed = false;
    EXPECT_EQ(formats::subpath_polyline(open).size(), 10u);
    const formats::Polyline thirds = formats::subpath_polyline(circle(0, 0, 10));
    EXPECT_TRUE(near_point(thirds[1], {(8 * 10 + 12 * 10 + 6 * 5.522847498 + 0) / 27.0,
                                       (0 + 12 * 5.522847498 + 6 * 10 + 10) / 27.0}, 1e-6));

    EXPECT_DOUBLE_EQ(formats::polyline_signed_area(formats::subpath_polyline(square(0, 0, 10))), 100);
    EXPECT_DOUBLE_EQ(formats::polyline_signed_area(formats::subpath_polyline(square(0, 0, 10, true))), -100);
    EXPECT_EQ(formats::polyline_signed_area({{0, 0}, {5, 5}}), 0);

    const formats::Polyline box = formats::subpath_polyline(square(0, 0, 10));
    EXPECT_TRUE(formats::polyline_contains(box, 5, 5));
    EXPECT_FALSE(formats::polyline_contains(box, 15, 5));
    EXPECT_FALSE(formats::polyline_contains(box, -1, 5));
    EXPECT_FALSE(formats::polyline_contains({}, 0, 0));
}

TEST(PathFillRules, EvenOddIsOneGroup) {
    VectorPath path = path_of({square(0, 0, 10, false), square(2, 2, 4, true)});
    path.subpaths[1].shape_group = 7;
    path.subpaths[1].operation = PathCombineOp::subtract;
    formats::apply_even_odd(path);
    EXPECT_EQ(ops(path), "U0U0");
}

TEST(PathFillRules, NonZeroBecomesOutlinesHolesAndIslands) {
    struct Case {
        const char* what;
        std::vector<PathSubpath> subpaths;
        const char* groups;  // operation and group of each subpath after the rewrite, in the new order
        std::vector<double> first_x;  // each rewritten subpath's first anchor, to see the order
    };
    const std::vector<Case> cases = {
        {"one subpath", {square(0, 0, 10, true)}, "U0", {0}},
        {"nested, same direction", {square(0, 0, 30), square(10, 10, 10)}, "U0U1", {0, 10}},
        {"nested, inner against", {square(0, 0, 30), square(10, 10, 10, true)}, "U0S1", {0, 10}},
        {"island in a hole", {square(0, 0, 30), square(5, 5, 20, true), square(10, 10, 10)}, "U0S1U2", {0, 5, 10}},
        {"island in a hole, listed inside out",
         {square(10, 10, 10), square(5, 5, 20, true), square(0, 0, 30)}, "U0S1U2", {0, 5, 10}},
        {"wound twice, then once back", {square(0, 0, 30), square(5, 5, 20), square(10, 10, 10, true)}, "U0U1U2",
         {0, 5, 10}},
        {"counter-clockwise outline, clockwise hole", {square(0, 0, 30, true), square(10, 10, 10)}, "U0S1", {0, 10}},
        {"two outlines, a hole in the second",
         {square(0, 0, 10), square(40, 0, 30), square(50, 10, 10, true)}, "U0U1S2", {0, 40, 50}},
        {"overlapping, same direction", {square(0, 0, 20), square(10, 10, 20)}, "U0U1", {0, 10}},
        // Its two lobes wind against each other and do not overlap, so even-odd is non-zero.
        {"a bow tie crossing itself", {sharp_polygon({{0, 0}, {30, 30}, {30, 0}, {0, 30}})}, "U0", {0}},
        {"a circle with a square hole", {circle(20, 20, 18), square(14, 14, 12, true)}, "U0S1", {38, 14}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        VectorPath path = path_of(c.subpaths);
        const VectorPath original = path;
        formats::decompose_nonzero(path);
        EXPECT_EQ(ops(path), c.groups);
        ASSERT_EQ(path.subpaths.size(), c.first_x.size());
        for (std::size_t i = 0; i < c.first_x.size(); ++i) {
            EXPECT_DOUBLE_EQ(path.subpaths[i].anchors.front().x, c.first_x[i]) << i;
        }
        // The grouped even-odd fill covers what the non-zero rule covers, at
        // every pixel centre away from the circle's faceted edge.
        const std::vector<std::uint8_t> pixels = coverage_pixels(path, Rect{0, 0, 80, 40});
        int wrong = 0;
        for (int y = 0; y < 40; ++y) {
            for (int x = 0; x < 80; ++x) {
                const std::uint8_t v = pixels[static_cast<std::size_t>(y * 80 + x)];
                if (v != 0 && v != 255) {
                    continue;
                }
                wrong += (v == 255) != nonzero_filled(original, x + 0.5, y + 0.5) ? 1 : 0;
            }
        }
        EXPECT_EQ(wrong, 0);
    }
}

TEST(PathFillRules, EmptySubpathsStayWithoutParent) {
    VectorPath path = path_of({PathSubpath{}, square(0, 0, 30), square(10, 10, 10, true)});
    formats::decompose_nonzero(path);
    EXPECT_EQ(ops(path), "U0U1S2");
    EXPECT_TRUE(path.subpaths[0].anchors.empty());
    EXPECT_TRUE(formats::subpath_polyline(path.subpaths[0]).empty());
    VectorPath none;
    formats::decompose_nonzero(none);
    EXPECT_TRUE(none.subpaths.empty());
}

}  // namespace
}  // namespace velmor
