/*
 * Turns one closed cubic outline into a polygon and answers which horizontal stretches of a band
 * stay inside it. The constructor fills the polygon, then the edges sorted by top, then a tree
 * over them, and each step needs the one before; the queries only read the result. A band query
 * picks candidate edges through the tree, pairs the crossings near the band's top by the odd-even
 * rule and cuts away what edges cover lower down.
 */
#include "ui/text/text_area_geometry.h"

#include <algorithm>
#include <cmath>

namespace velmor::ui {
namespace {

constexpr int kMaximumPolygonPoints = 200000;
constexpr int kMaximumDepth = 18;

[[nodiscard]] bool usable(double value) noexcept {
    return std::isfinite(value) && std::abs(value) <= 1000000.0;
}

[[nodiscard]] bool usable_outline(const VectorPath& outline, double scale) {
    if (outline.subpaths.size() != 1 || !std::isfinite(scale) || !(scale > 0.0)) {
        return false;
    }
    const PathSubpath& subpath = outline.subpaths.front();
    if (!subpath.closed || subpath.anchors.size() < 2 || subpath.anchors.size() > 100000) {
        return false;
    }
    return std::all_of(subpath.anchors.begin(), subpath.anchors.end(), [](const PathAnchor& a) {
        return usable(a.x) && usable(a.y) && usable(a.in_x) && usable(a.in_y) && usable(a.out_x) && usable(a.out_y);
    });
}

[[nodiscard]] double squared(const QPointF& p) noexcept { return p.x() * p.x() + p.y() * p.y(); }

// Appends the cubic's points after p0; false when the polygon would grow too large.
bool flatten(QPolygonF& polygon, QPointF p0, QPointF p1, QPointF p2, QPointF p3, int depth) {
    if (polygon.size() >= kMaximumPolygonPoints) {
        return false;
    }
    while (depth < kMaximumDepth) {
        const QPointF u = 3.0 * p1 - 2.0 * p0 - p3;
        const QPointF v = 3.0 * p2 - 2.0 * p3 - p0;
        // u and v are three times the distance of each control point from its place on the evenly
        // divided chord. With both shorter than 0.05 the curve strays at most 0.05 / 4 = 0.0125
        // from the chord. At the depth limit the chord is taken as it is.
        if (std::max(squared(u), squared(v)) < 0.0025) {
            break;
        }
        const QPointF p01 = (p0 + p1) * 0.5;
        const QPointF p12 = (p1 + p2) * 0.5;
        const QPointF p23 = (p2 + p3) * 0.5;
        const QPointF p012 = (p01 + p12) * 0.5;
        const QPointF p123 = (p12 + p23) * 0.5;
        const QPointF mid = (p012 + p123) * 0.5;
        if (!flatten(polygon, p0, p01, p012, mid, depth + 1) || polygon.size() >= kMaximumPolygonPoints) {
            return false;
        }
        p0 = mid;
        p1 = p123;
        p2 = p23;
        ++depth;
    }
    polygon << p3;
    return true;
}

}  // namespace

TextAreaGeometry::TextAreaGeometry(const VectorPath& outline, double scale) {
    if (!usable_outline(outline, scale)) {
        return;
    }
    const std::vector<PathAnchor>& anchors = outline.subpaths.front().anchors;
    const auto n = anchors.size();
    polygon << QPointF(anchors[0].x, anchors[0].y) * scale;
    for (std::size_t i = 1; i <= n; ++i) {
        const PathAnchor& from = anchors[i - 1];
        // The modulo makes the last segment run back to the first anchor: two anchors give the
        // segments 0 to 1 and 1 to 0.
        const PathAnchor& to = anchors[i % n];
        if (!flatten(polygon, QPointF(from.x, from.y) * scale, QPointF(from.out_x, from.out_y) * scale,
                     QPointF(to.in_x, to.in_y) * scale, QPointF(to.x, to.y) * scale, 0)) {
            // Bounds and edges are still empty here, so clearing the polygon leaves the same state
            // as a refused outline.
            polygon.clear();
            return;
        }
    }
    bounds = polygon.boundingRect();
    edges.reserve(static_cast<std::size_t>(polygon.size()));
    for (qsizetype i = 0; i + 1 < polygon.size(); ++i) {
        const QPointF a = polygon[i];
        const QPointF b = polygon[i + 1];
        edges.push_back(b.y() < a.y() ? Edge{b, a} : Edge{a, b});
    }
    // The tree search relies on this order: the first edge of a range has the smallest top in it.
    std::stable_sort(edges.begin(), edges.end(), [](const Edge& a, const Edge& b) { return a.top.y() < b.top.y(); });
    if (!edges.empty()) {
        max_bottom.assign(4 * edges.size(), 0.0);
        fill_tree(1, 0, static_cast<int>(edges.size()));
    }
}

// Node k has the children 2k and 2k + 1, with the root at 1. Bottoms 5, 9 and 7 give 5 in node 2,
// 9 in node 3 and 9 in the root.
double TextAreaGeometry::fill_tree(int node, int lo, int hi) {
    if (hi - lo == 1) {
        return max_bottom[node] = edges[lo].bottom.y();
    }
    const int mid = (lo + hi) / 2;
    return max_bottom[node] = std::max(fill_tree(2 * node, lo, mid), fill_tree(2 * node + 1, mid, hi));
}

bool TextAreaGeometry::contains(const QPointF& point) const {
    return !polygon.isEmpty() && polygon.containsPoint(point, Qt::OddEvenFill);
}

void TextAreaGeometry::collect_edges(int node, int lo, int hi, double top, double bottom,
                                     std::vector<int>& output) const {
    while (true) {
        // A whole range is dropped when its lowest bottom ends above the band or its first top
        // starts below it. Edges that merely touch the band are kept, and the caller sorts them
        // out.
        if (top > max_bottom[node] || bottom < edges[lo].top.y()) {
            return;
        }
        if (hi - lo == 1) {
            output.push_back(lo);
            return;
        }
        const int mid = (lo + hi) / 2;
        collect_edges(2 * node, lo, mid, top, bottom, output);
        node = 2 * node + 1;
        lo = mid;
    }
}

std::vector<std::pair<double, double>> TextAreaGeometry::spans(double top, double bottom) const {
    std::vector<std::pair<double, double>> result;
    if (edges.empty() || !std::isfinite(top) || !std::isfinite(bottom) || top >= bottom ||
        top < bounds.top() - 0.0000001 || bottom > bounds.bottom() + 0.0000001) {
        return result;
    }
    std::vector<int> candidates;
    collect_edges(1, 0, static_cast<int>(edges.size()), top, bottom, candidates);
    // Sampling just below the top avoids corners that lie exactly on it, and the quarter keeps the
    // sample inside a very thin band.
    const double ys = top + std::min((bottom - top) / 4.0, 0.0000001);
    std::vector<double> crossings;
    std::vector<std::pair<double, double>> blockers;
    for (const int index : candidates) {
        const Edge& edge = edges[static_cast<std::size_t>(index)];
        const double x0 = edge.top.x();
        const double y0 = edge.top.y();
        const double x1 = edge.bottom.x();
        const double y1 = edge.bottom.y();
        // The half-open test counts a corner shared by two stacked edges once, which keeps the
        // crossings in pairs.
        if (y0 <= ys && ys < y1) {
            crossings.push_back(x0 + (ys - y0) * (x1 - x0) / (y1 - y0));
        }
        if (y0 == y1) {
            // A level edge on the band's border does not block, so a line may touch the flat top
            // of a rectangle.
            if (y0 > top && y0 < bottom) {
                blockers.emplace_back(std::min(x0, x1), std::max(x0, x1));
            }
        } else if (y0 < bottom && top < y1) {
            // The edge is clipped to the band and blocks the x range it sweeps there: from (0, 0)
            // to (10, 10), the band 2 to 4 is blocked from x 2 to 4.
            const double ya = std::max(y0, top);
            const double yb = std::min(y1, bottom);
            const double xa = x0 + (ya - y0) * (x1 - x0) / (y1 - y0);
            const double xb = x0 + (yb - y0) * (x1 - x0) / (y1 - y0);
            blockers.emplace_back(std::min(xa, xb), std::max(xa, xb));
        }
    }
    std::sort(crossings.begin(), crossings.end());
    std::sort(blockers.begin(), blockers.end());
    std::size_t skip = 0;
    // Crossings 2 and 10 with blockers 0 to 2, 5 to 6 and 10 to 12 give the spans 2 to 5 and 6 to
    // 10. Gaps of 0.000001 or less are dropped.
    for (std::size_t k = 0; k + 1 < crossings.size(); k += 2) {
        double a = crossings[k];
        const double b = crossings[k + 1];
        while (skip < blockers.size() && blockers[skip].second <= a) {
            ++skip;
        }
        for (std::size_t j = skip; j < blockers.size(); ++j) {
            if (blockers[j].first >= b) {
                break;
            }
            if (a + 0.000001 < blockers[j].first) {
                result.emplace_back(a, blockers[j].first);
            }
            a = std::max(a, blockers[j].second);
        }
        if (a + 0.000001 < b) {
            result.emplace_back(a, b);
        }
    }
    return result;
}

}  // namespace velmor::ui
