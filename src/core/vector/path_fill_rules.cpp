/*
 * Turns a path filled by the even-odd or the non-zero rule into shape groups. The even-odd case
 * puts every subpath in one group. The non-zero case flattens each subpath to a polygon, then
 * finds the larger polygons around its first point, which give it a winding number and a parent.
 * From these the subpaths are reordered, parents first, and marked as added or cut out. The
 * polygons serve the tests alone; the anchors keep their values.
 */
#include "core/vector/path_fill_rules.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>

namespace velmor::formats {

namespace {

bool near(double a, double b) noexcept { return std::abs(a - b) <= 1e-9; }

// Starts inverted, minimum above maximum, so the first point sets all four sides and the box of an
// empty polyline holds nothing.
struct Box {
    double min_x = std::numeric_limits<double>::infinity();
    double min_y = std::numeric_limits<double>::infinity();
    double max_x = -std::numeric_limits<double>::infinity();
    double max_y = -std::numeric_limits<double>::infinity();

    [[nodiscard]] bool holds(double x, double y) const noexcept {
        return x >= min_x && x <= max_x && y >= min_y && y <= max_y;
    }
};

Box box_of(const Polyline& polyline) noexcept {
    Box box;
    for (const auto& [x, y] : polyline) {
        box.min_x = std::min(box.min_x, x);
        box.min_y = std::min(box.min_y, y);
        box.max_x = std::max(box.max_x, x);
        box.max_y = std::max(box.max_y, y);
    }
    return box;
}

}  // namespace

Polyline subpath_polyline(const PathSubpath& subpath) {
    Polyline points;
    const std::vector<PathAnchor>& anchors = subpath.anchors;
    for (std::size_t i = 0; i < anchors.size(); ++i) {
        const PathAnchor& a = anchors[i];
        points.emplace_back(a.x, a.y);
        if (i + 1 == anchors.size() && !subpath.closed) {
            break;
        }
        const PathAnchor& b = anchors[(i + 1) % anchors.size()];
        // A straight segment needs no inner points: its start is already in the list, and its end
        // comes with the next anchor or the implicit closing.
        if (near(a.out_x, a.x) && near(a.out_y, a.y) && near(b.in_x, b.x) && near(b.in_y, b.y)) {
            continue;
        }
        // The cubic Bezier at t = 1/3, with weights 8, 12, 6 and 1 over 27; the next point is t =
        // 2/3, with the weights mirrored.
        points.emplace_back((8 * a.x + 12 * a.out_x + 6 * b.in_x + b.x) / 27,
                            (8 * a.y + 12 * a.out_y + 6 * b.in_y + b.y) / 27);
        points.emplace_back((a.x + 6 * a.out_x + 12 * b.in_x + 8 * b.x) / 27,
                            (a.y + 6 * a.out_y + 12 * b.in_y + 8 * b.y) / 27);
    }
    return points;
}

double polyline_signed_area(const Polyline& polyline) noexcept {
    const std::size_t n = polyline.size();
    if (n < 3) {
        return 0;
    }
    double sum = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const auto& [x0, y0] = polyline[i];
        const auto& [x1, y1] = polyline[(i + 1) % n];
        sum += x0 * y1 - y0 * x1;
    }
    return sum / 2;
}

bool polyline_contains(const Polyline& polyline, double x, double y) noexcept {
    bool inside = false;
    const std::size_t n = polyline.size();
    for (std::size_t i = 0, previous = n - 1; i < n; previous = i++) {
        const auto& [xi, yi] = polyline[i];
        const auto& [xp, yp] = polyline[previous];
        // The two comparisons differ only where the edge spans y, so yp - yi is not zero in the
        // division, and an outline crossing the ray at a vertex is not counted twice.
        if ((yi > y) != (yp > y) && x < (xp - xi) * (y - yi) / (yp - yi) + xi) {
            inside = !inside;
        }
    }
    return inside;
}

void apply_even_odd(VectorPath& path) noexcept {
    for (PathSubpath& subpath : path.subpaths) {
        subpath.shape_group = 0;
        subpath.operation = PathCombineOp::unite;
    }
}

void decompose_nonzero(VectorPath& path) {
    const std::size_t n = path.subpaths.size();
    if (n < 2) {
        apply_even_odd(path);
        return;
    }
    std::vector<Polyline> polylines(n);
    std::vector<double> areas(n);
    std::vector<Box> boxes(n);
    for (std::size_t i = 0; i < n; ++i) {
        polylines[i] = subpath_polyline(path.subpaths[i]);
        areas[i] = polyline_signed_area(polylines[i]);
        boxes[i] = box_of(polylines[i]);
    }
    // Larger subpaths first, so only the head of the list can enclose a subpath;
    // a box test spares the crossing test for subpaths far apart.
    std::vector<std::size_t> by_size;
    for (std::size_t i = 0; i < n; ++i) {
        if (!polylines[i].empty()) {
            by_size.push_back(i);
        }
    }
    std::stable_sort(by_size.begin(), by_size.end(),
                     [&](std::size_t a, std::size_t b) { return std::abs(areas[a]) > std::abs(areas[b]); });

    constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();
    std::vector<int> winding(n, 1);
    std::vector<std::size_t> parent(n, kNone);
    for (std::size_t i = 0; i < n; ++i) {
        if (polylines[i].empty()) {
            continue;
        }
        const double size = std::abs(areas[i]);
        const auto [x, y] = polylines[i].front();
        // The winding starts with the subpath's own direction and adds that of each larger one
        // around it. A clockwise outline has 1, a counter-clockwise one inside it -1 + 1 = 0, and
        // a clockwise island inside that 1 - 1 + 1 = 1.
        int w = areas[i] < 0 ? -1 : 1;
        for (const std::size_t j : by_size) {
            const double container = std::abs(areas[j]);
            // The list descends, so nothing after this can be larger. Asking for strictly larger
            // also keeps two subpaths of equal size from becoming each other's parent, so the
            // parent chains have no cycles.
            if (!(container > size)) {
                break;
            }
            if (!boxes[j].holds(x, y) || !polyline_contains(polylines[j], x, y)) {
                continue;
            }
            w += areas[j] < 0 ? -1 : 1;
            // Equal sizes keep the container of the lower index, as an index-order scan would.
            if (parent[i] == kNone || container < std::abs(areas[parent[i]]) ||
                (container == std::abs(areas[parent[i]]) && j < parent[i])) {
                parent[i] = j;
            }
        }
        winding[i] = w;
    }

    std::vector<std::size_t> order;
    order.reserve(n);
    std::vector<bool> emitted(n, false);
    std::vector<std::size_t> chain;
    for (std::size_t i = 0; i < n; ++i) {
        chain.clear();
        // Climbs to the topmost ancestor not yet placed. The chain is then written in reverse,
        // because groups combine in list order and a hole must come after the outline it cuts.
        for (std::size_t k = i; k != kNone && !emitted[k]; k = parent[k]) {
            chain.push_back(k);
        }
        for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
            emitted[*it] = true;
            order.push_back(*it);
        }
    }

    std::vector<PathSubpath> rebuilt;
    rebuilt.reserve(n);
    for (std::size_t position = 0; position < n; ++position) {
        const std::size_t i = order[position];
        PathSubpath subpath = std::move(path.subpaths[i]);
        subpath.shape_group = static_cast<std::int32_t>(position);
        const bool hole = parent[i] != kNone && winding[parent[i]] != 0 && winding[i] == 0;
        subpath.operation = hole ? PathCombineOp::subtract : PathCombineOp::unite;
        rebuilt.push_back(std::move(subpath));
    }
    path.subpaths = std::move(rebuilt);
}

}  // namespace velmor::formats
