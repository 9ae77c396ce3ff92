/*
 * Builds a fixed table of named vector shapes from coordinates written in code and hands it out
 * whole or by id. Each shape starts as a list of points, or of points with curve controls; small
 * helpers turn these into path anchors, wrap them in a closed subpath and put that in a
 * VectorPath, which is moved into its table row. Both public functions read one static table, so
 * the first call to either pays for building it. No row changes afterwards, so callers may keep
 * references and pointers to rows.
 */
#include "ui/presets/builtin_custom_shapes.h"

#include <cmath>
#include <initializer_list>
#include <numbers>
#include <string_view>
#include <utility>

namespace velmor::ui {

namespace {

struct Point {
    double x;
    double y;
};

// Point, incoming control, outgoing control.
struct CurveAnchor {
    Point point;
    Point in;
    Point out;
    // Just copied onto the anchor. Both controls are given in full, so nothing here is worked out
    // from this flag.
    bool smooth;
};

// Puts both controls on the point itself, so the edge between two such anchors is a straight line.
[[nodiscard]] PathAnchor corner(Point p) {
    return PathAnchor{p.x, p.y, p.x, p.y, p.x, p.y, false};
}

// Takes the list by value so callers can move it in. Every subpath of the table passes through
// here and gets the same operation and group.
[[nodiscard]] PathSubpath closed_subpath(std::vector<PathAnchor> anchors) {
    PathSubpath subpath;
    subpath.anchors = std::move(anchors);
    subpath.closed = true;
    subpath.operation = PathCombineOp::unite;
    subpath.shape_group = 0;
    return subpath;
}

// The closed flag supplies the edge from the last point back to the first, so the first point is
// not listed again.
[[nodiscard]] VectorPath polygon_path(std::initializer_list<Point> points) {
    std::vector<PathAnchor> anchors;
    anchors.reserve(points.size());
    for (const Point& p : points) {
        anchors.push_back(corner(p));
    }
    VectorPath path;
    path.subpaths.push_back(closed_subpath(std::move(anchors)));
    return path;
}

[[nodiscard]] PathSubpath curve_subpath(std::initializer_list<CurveAnchor> anchors) {
    std::vector<PathAnchor> list;
    list.reserve(anchors.size());
    for (const CurveAnchor& a : anchors) {
        list.push_back(PathAnchor{a.point.x, a.point.y, a.in.x, a.in.y, a.out.x, a.out.y, a.smooth});
    }
    return closed_subpath(std::move(list));
}

// Ten corners, 36 degrees apart, alternate between radius 0.5 and 0.19. The -pi/2 turn puts k = 0
// at the top: (0.5, 0). k = 1 then lies at about (0.612, 0.346).
[[nodiscard]] VectorPath star_path() {
    std::vector<PathAnchor> anchors;
    for (int k = 0; k < 10; ++k) {
        const double angle = (static_cast<double>(k) * std::numbers::pi) / 5.0 - std::numbers::pi / 2.0;
        const double radius = k % 2 == 0 ? 0.5 : 0.19;
        anchors.push_back(corner({radius * std::cos(angle) + 0.5, radius * std::sin(angle) + 0.5}));
    }
    VectorPath path;
    path.subpaths.push_back(closed_subpath(std::move(anchors)));
    return path;
}

// Starts at the notch and runs down the left side to the tip at (0.5, 1), then up the right. The
// right half mirrors the left about x = 0.5 (0.26 pairs with 0.74), with incoming and outgoing
// controls swapped, so an edit on one side needs its twin.
[[nodiscard]] VectorPath heart_path() {
    VectorPath path;
    path.subpaths.push_back(curve_subpath({
        {{0.5, 0.18}, {0.555, 0.09}, {0.445, 0.09}, false},
        {{0.26, 0}, {0.365, 0}, {0.13, 0}, true},
        {{0, 0.3}, {0, 0.145}, {0, 0.45999999999999996}, true},
        {{0.5, 1}, {0.22999999999999998, 0.84}, {0.77, 0.84}, false},
        {{1, 0.3}, {1, 0.45999999999999996}, {1, 0.145}, true},
        {{0.74, 0}, {0.87, 0}, {0.635, 0}, true},
    }));
    return path;
}

[[nodiscard]] VectorPath speech_bubble_path() {
    // Controls for the rounded corners. With the usual quarter-circle factor 0.5523, a = 0.18 -
    // 0.18 * 0.5523 = 0.0806, b = 1 - a and c = 0.75 - a. A new r needs all of these changed, and
    // also right (1 - r) and low (0.75 - r).
    constexpr double a = 0.08058874503045715;
    constexpr double b = 0.9194112549695429;
    constexpr double c = 0.6694112549695429;
    constexpr double r = 0.18;
    constexpr double right = 0.8200000000000001;
    constexpr double low = 0.5700000000000001;
    VectorPath path;
    // The body ends at y = 0.75; the three corner anchors form the tail, whose tip at (0.2, 1)
    // reaches the bottom of the unit square.
    path.subpaths.push_back(curve_subpath({
        {{r, 0}, {a, 0}, {r, 0}, true},
        {{right, 0}, {right, 0}, {b, 0}, true},
        {{1, r}, {1, a}, {1, r}, true},
        {{1, low}, {1, low}, {1, c}, true},
        {{right, 0.75}, {b, 0.75}, {right, 0.75}, true},
        {{0.45, 0.75}, {0.45, 0.75}, {0.45, 0.75}, false},
        {{0.2, 1}, {0.2, 1}, {0.2, 1}, false},
        {{0.25, 0.75}, {0.25, 0.75}, {0.25, 0.75}, false},
        {{r, 0.75}, {r, 0.75}, {a, 0.75}, true},
        {{0, low}, {0, c}, {0, low}, true},
        {{0, r}, {0, r}, {0, a}, true},
    }));
    return path;
}

// A circle about (0.5, 0.5) from the top, clockwise on screen.
[[nodiscard]] PathSubpath circle_subpath(double radius, double near, double far) {
    const double top = 0.5 - radius;
    const double bottom = 0.5 + radius;
    return curve_subpath({
        {{0.5, top}, {near, top}, {far, top}, true},
        {{bottom, 0.5}, {bottom, near}, {bottom, far}, true},
        {{0.5, bottom}, {far, bottom}, {near, bottom}, true},
        {{top, 0.5}, {top, far}, {top, near}, true},
    });
}

[[nodiscard]] VectorPath ring_path() {
    VectorPath path;
    path.subpaths.push_back(circle_subpath(0.5, 0.22385762508460322, 0.7761423749153968));
    path.subpaths.push_back(circle_subpath(0.3, 0.3343145750507619, 0.6656854249492381));
    return path;
}

[[nodiscard]] VectorPath curved_arrow_path() {
    // Control distances for quarter arcs of radius 0.9 (h) and 0.6 (i), each the radius times
    // 0.5523.
    constexpr double h = 0.4970562748477142;
    constexpr double i = 0.33137084989847615;
    // Fits the raw outline into the unit square: x from -0.9..0.4 (width 1.3) and y from -1.03..0
    // (height 1.03). The tip (0.4, -0.75) lands at about (1, 0.272). Controls must go through the
    // same map as their points, or the arcs would bend.
    const auto map = [](Point p) {
        return Point{(p.x + 0.9) * 0.7692307692307692, ((p.y + 0.75) + 0.28) * 0.970873786407767};
    };
    const std::initializer_list<CurveAnchor> raw = {
        {{-0.9, 0}, {-0.9, 0}, {-0.9, -h}, false},
        {{0, -0.9}, {-h, -0.9}, {0, -0.9}, false},
        {{0, -1.03}, {0, -1.03}, {0, -1.03}, false},
        {{0.4, -0.75}, {0.4, -0.75}, {0.4, -0.75}, false},
        {{0, -0.47}, {0, -0.47}, {0, -0.47}, false},
        {{0, -0.6}, {0, -0.6}, {-i, -0.6}, false},
        {{-0.6, 0}, {-0.6, -i}, {-0.6, 0}, false},
    };
    std::vector<PathAnchor> anchors;
    for (const CurveAnchor& a : raw) {
        const Point p = map(a.point);
        const Point in = map(a.in);
        const Point out = map(a.out);
        anchors.push_back(PathAnchor{p.x, p.y, in.x, in.y, out.x, out.y, false});
    }
    VectorPath path;
    path.subpaths.push_back(closed_subpath(std::move(anchors)));
    return path;
}

[[nodiscard]] std::vector<BuiltinCustomShape> build_table() {
    std::vector<BuiltinCustomShape> table;
    // The row keeps the three char pointers as they are, so pass string literals or other text
    // that outlives the table.
    const auto add = [&table](const char* id, const char* name, const char* folder, VectorPath path) {
        table.push_back(BuiltinCustomShape{id, name, folder, std::move(path), 1});
    };
    // The four plain arrows are one outline turned or mirrored: left is right with x replaced by 1
    // - x, and down is up with y replaced by 1 - y.
    add("shape.builtin.arrow-right", "Arrow Right", "Arrows",
        polygon_path({{0, 0.3}, {0.6, 0.3}, {0.6, 0.1}, {1, 0.5}, {0.6, 0.9}, {0.6, 0.7}, {0, 0.7}}));
    add("shape.builtin.arrow-left", "Arrow Left", "Arrows",
        polygon_path({{1, 0.3}, {0.4, 0.3}, {0.4, 0.1}, {0, 0.5}, {0.4, 0.9}, {0.4, 0.7}, {1, 0.7}}));
    add("shape.builtin.arrow-up", "Arrow Up", "Arrows",
        polygon_path({{0.3, 1}, {0.3, 0.4}, {0.1, 0.4}, {0.5, 0}, {0.9, 0.4}, {0.7, 0.4}, {0.7, 1}}));
    add("shape.builtin.arrow-down", "Arrow Down", "Arrows",
        polygon_path({{0.3, 0}, {0.3, 0.6}, {0.1, 0.6}, {0.5, 1}, {0.9, 0.6}, {0.7, 0.6}, {0.7, 0}}));
    add("shape.builtin.arrow-double", "Arrow Double", "Arrows",
        polygon_path({{0, 0.5}, {0.3, 0.2}, {0.3, 0.38}, {0.7, 0.38}, {0.7, 0.2}, {1, 0.5}, {0.7, 0.8}, {0.7, 0.62},
                      {0.3, 0.62}, {0.3, 0.8}}));
    add("shape.builtin.chevron-right", "Chevron", "Arrows",
        polygon_path({{0.2, 0}, {0.55, 0}, {0.9, 0.5}, {0.55, 1}, {0.2, 1}, {0.55, 0.5}}));
    add("shape.builtin.arrow-curved", "Arrow Curved", "Arrows", curved_arrow_path());
    add("shape.builtin.heart", "Heart", "Symbols", heart_path());
    add("shape.builtin.star", "Star", "Symbols", star_path());
    add("shape.builtin.check", "Check Mark", "Symbols",
        polygon_path({{0, 0.55}, {0.15, 0.4}, {0.35, 0.6}, {0.85, 0.05}, {1, 0.2}, {0.35, 0.95}}));
    add("shape.builtin.cross", "Cross", "Symbols",
        polygon_path({{0.15, 0}, {0.5, 0.35}, {0.85, 0}, {1, 0.15}, {0.65, 0.5}, {1, 0.85}, {0.85, 1}, {0.5, 0.65},
                      {0.15, 1}, {0, 0.85}, {0.35, 0.5}, {0, 0.15}}));
    add("shape.builtin.plus", "Plus", "Symbols",
        polygon_path({{0.35, 0}, {0.65, 0}, {0.65, 0.35}, {1, 0.35}, {1, 0.65}, {0.65, 0.65}, {0.65, 1}, {0.35, 1},
                      {0.35, 0.65}, {0, 0.65}, {0, 0.35}, {0.35, 0.35}}));
    add("shape.builtin.diamond", "Diamond", "Symbols", polygon_path({{0.5, 0}, {1, 0.5}, {0.5, 1}, {0, 0.5}}));
    add("shape.builtin.triangle", "Triangle", "Symbols", polygon_path({{0.5, 0}, {1, 1}, {0, 1}}));
    add("shape.builtin.speech-bubble", "Speech Bubble", "Symbols", speech_bubble_path());
    add("shape.builtin.lightning", "Lightning Bolt", "Symbols",
        polygon_path({{0.55, 0}, {0.2, 0.55}, {0.42, 0.55}, {0.3, 1}, {0.8, 0.4}, {0.55, 0.4}, {0.75, 0}}));
    add("shape.builtin.ring", "Ring", "Symbols", ring_path());
    return table;
}

}  // namespace

const std::vector<BuiltinCustomShape>& builtin_custom_shapes() {
    // The language runs this initialiser once even when several threads make the first call
    // together.
    static const std::vector<BuiltinCustomShape> table = build_table();
    return table;
}

const BuiltinCustomShape* find_builtin_custom_shape(std::string_view id) {
    for (const BuiltinCustomShape& shape : builtin_custom_shapes()) {
        // Compares the characters, not the pointers, because one side is a string_view.
        if (id == shape.id) {
            return &shape;
        }
    }
    return nullptr;
}

}  // namespace velmor::ui
