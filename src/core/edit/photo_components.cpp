/*
 * Cleans a binary mask, splits it into connected regions and fits a rectangle or a four-sided
 * outline to a region. Data runs from open_close_open through label_components and
 * merge_overlapping_components to component_hull, whose points feed min_area_rect and then
 * fit_perspective_quad. The functions share no state and leave the chaining to the caller. Pixels
 * are treated as unit squares from the hull onwards, so a region's outline includes the far edge
 * of its last pixel. Masks must hold width × height cells in row order.
 */
#include "core/edit/photo_components.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace velmor::photo_detection {

namespace {

// One direction of a box pass: `count` lines of `length` cells, cell k of
// line i at first(i) + k·step.
void box_pass_lines(const std::uint8_t* from, std::uint8_t* to, int lines, int length, std::size_t line_step,
                    std::size_t step, int radius, bool dilate, std::vector<int>& prefix) {
    for (int i = 0; i < lines; ++i) {
        const std::size_t first = static_cast<std::size_t>(i) * line_step;
        prefix[0] = 0;
        for (int k = 0; k < length; ++k) {
            // prefix[k + 1] counts the set cells up to k, so a window's count is one subtraction
            // and the cost does not depend on the radius.
            prefix[k + 1] = prefix[k] + (from[first + static_cast<std::size_t>(k) * step] != 0 ? 1 : 0);
        }
        for (int k = 0; k < length; ++k) {
            // The window is cut at the ends of the line, and erosion asks only for the cells
            // inside. At k = 0 with radius 2 three set cells are enough, so a region touching the
            // border is not eaten away from that side.
            const int lo = std::max(k - radius, 0);
            const int hi = std::min(k + radius, length - 1);
            const int count = prefix[hi + 1] - prefix[lo];
            const bool set = dilate ? count != 0 : count == hi - lo + 1;
            to[first + static_cast<std::size_t>(k) * step] = set ? 1 : 0;
        }
    }
}

// The first loop climbs to the label that is its own parent; the second points the labels on the
// way straight at it, so later searches are short.
[[nodiscard]] int find_root(std::vector<int>& parent, int label) {
    int root = label;
    while (parent[root] != root) {
        root = parent[root];
    }
    while (parent[label] != root) {
        const int next = parent[label];
        parent[label] = root;
        label = next;
    }
    return root;
}

// Twice the signed area of the triangle o, a, b: positive for a turn from the x axis towards the y
// axis, zero when the three are in line. Integers keep the zero test exact.
[[nodiscard]] std::int64_t cross(Point64 o, Point64 a, Point64 b) {
    return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
}

[[nodiscard]] double cross2(double ax, double ay, double bx, double by) { return ax * by - ay * bx; }

// A point on the line and its direction, stored at unit length.
struct Line {
    double px, py, dx, dy;
};

}  // namespace

// Grows or shrinks the set area by a square window of 2 × radius + 1 cells. A square splits into a
// row pass and a column pass, with the temporary between them because a pass must not read cells
// it has already written. Any nonzero cell counts as set, and the result holds 0 or 1.
void binary_box_pass(std::vector<std::uint8_t>& mask, int width, int height, int radius, bool dilate) {
    if (radius <= 0 || width <= 0 || height <= 0) {
        return;
    }
    std::vector<std::uint8_t> temporary(mask.size());
    // One buffer serves both passes, so it is sized for the longer side plus the leading zero.
    std::vector<int> prefix(static_cast<std::size_t>(std::max(width, height)) + 1);
    const auto w = static_cast<std::size_t>(width);
    box_pass_lines(mask.data(), temporary.data(), height, width, w, 1, radius, dilate, prefix);
    box_pass_lines(temporary.data(), mask.data(), width, height, 1, w, radius, dilate, prefix);
}

// Removes specks, closes gaps, then removes thin strands, with radii that follow the image size. A
// 2048 × 1536 mask gets r = 4 and r2 = 2, while one with a longer side under 1024 gets 1 for both.
void open_close_open(std::vector<std::uint8_t>& mask, int width, int height) {
    const int r = std::max(std::max(width, height) / 512, 1);
    const int r2 = std::max(r / 2, 1);
    // Shrinking and then growing by 1 drops what cannot hold a 3 × 3 square, before the closing
    // could join such specks to a region.
    binary_box_pass(mask, width, height, 1, false);
    binary_box_pass(mask, width, height, 1, true);
    // Growing first and then shrinking fills gaps of up to 2r cells, which is 8 for r = 4.
    binary_box_pass(mask, width, height, r, true);
    binary_box_pass(mask, width, height, r, false);
    // The last opening breaks strands narrower than 2 × r2 + 1 cells, including bridges the
    // closing has just made.
    binary_box_pass(mask, width, height, r2, false);
    binary_box_pass(mask, width, height, r2, true);
}

// Joins set pixels that share an edge; touching at a corner is not enough. The first sweep gives
// provisional labels and records which ones meet, the second resolves them and gathers area, box
// and row spans. Components come out in the order of their first pixel, row by row.
std::vector<Component> label_components(const std::vector<std::uint8_t>& mask, int width, int height) {
    std::vector<Component> components;
    if (height < 1 || width < 1) {
        return components;
    }
    const auto w = static_cast<std::size_t>(width);
    std::vector<int> labels(w * static_cast<std::size_t>(height), -1);
    std::vector<int> parent;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const std::size_t at = static_cast<std::size_t>(y) * w + static_cast<std::size_t>(x);
            if (mask[at] == 0) {
                continue;
            }
            const int left = x > 0 ? labels[at - 1] : -1;
            const int up = y > 0 ? labels[at - w] : -1;
            if (left < 0 && up < 0) {
                const int label = static_cast<int>(parent.size());
                parent.push_back(label);
                labels[at] = label;
            } else if (left < 0 || up < 0) {
                // One of the two is −1, so the larger is the real label.
                labels[at] = std::max(left, up);
            } else {
                labels[at] = std::min(left, up);
                const int a = find_root(parent, left);
                const int b = find_root(parent, up);
                if (a != b) {
                    // The smaller root wins. In a U shape the arms start as labels 0 and 1; where
                    // the bottom row meets the second arm, 1 is hung under 0 and both arms become
                    // one component.
                    parent[std::max(a, b)] = std::min(a, b);
                }
            }
        }
    }
    // Maps a root label to its place in the output, given out when the root is first met, so the
    // indices have no gaps.
    std::vector<int> component_of(parent.size(), -1);
    for (int y = 0; y < height; ++y) {
        int open = -1;  // the component of the open run
        RowSpan run;
        const auto close = [&] {
            if (open >= 0) {
                components[static_cast<std::size_t>(open)].spans.push_back(run);
                open = -1;
            }
        };
        for (int x = 0; x < width; ++x) {
            const std::size_t at = static_cast<std::size_t>(y) * w + static_cast<std::size_t>(x);
            if (labels[at] < 0) {
                close();
                continue;
            }
            const int root = find_root(parent, labels[at]);
            if (component_of[static_cast<std::size_t>(root)] < 0) {
                component_of[static_cast<std::size_t>(root)] = static_cast<int>(components.size());
                components.emplace_back();
            }
            const int index = component_of[static_cast<std::size_t>(root)];
            // Taken after the possible emplace_back, which may move the vector's elements. The
            // open run is remembered by index for the same reason.
            Component& component = components[static_cast<std::size_t>(index)];
            component.area += 1;
            component.min_x = std::min(component.min_x, x);
            component.min_y = std::min(component.min_y, y);
            component.max_x = std::max(component.max_x, x);
            component.max_y = std::max(component.max_y, y);
            if (open == index && run.x1 + 1 == x) {
                run.x1 = x;
            } else {
                close();
                open = index;
                run = RowSpan{y, x, x};
            }
        }
        // A run that reaches the right edge has no unset pixel after it to close it.
        close();
    }
    return components;
}

// Unites components whose bounding boxes overlap strongly and rebuilds the list with combined
// areas, boxes and spans. A united box is larger and may now meet boxes that were passed before,
// so the pairs are gone through again until a round unites nothing. Each union removes one root,
// so the loop ends.
void merge_overlapping_components(std::vector<Component>& components) {
    const std::size_t n = components.size();
    struct Record {
        std::int64_t area;
        std::int32_t min_x, min_y, max_x, max_y;
    };
    std::vector<int> parent(n);
    // Running totals by root. An entry is current only while its index is a root, so it must be
    // reached through find_root.
    std::vector<Record> records(n);
    for (std::size_t i = 0; i < n; ++i) {
        parent[i] = static_cast<int>(i);
        const Component& c = components[i];
        records[i] = {c.area, c.min_x, c.min_y, c.max_x, c.max_y};
    }
    bool united = true;
    while (united) {
        united = false;
        for (std::size_t i = 0; i < n; ++i) {
            for (std::size_t j = i + 1; j < n; ++j) {
                const int a_root = find_root(parent, static_cast<int>(i));
                const int b_root = find_root(parent, static_cast<int>(j));
                if (a_root == b_root) {
                    continue;
                }
                Record& a = records[static_cast<std::size_t>(a_root)];
                Record& b = records[static_cast<std::size_t>(b_root)];
                const std::int64_t ix0 = std::max(a.min_x, b.min_x);
                const std::int64_t ix1 = std::min(a.max_x, b.max_x);
                const std::int64_t iy0 = std::max(a.min_y, b.min_y);
                const std::int64_t iy1 = std::min(a.max_y, b.max_y);
                // Box limits are inclusive: boxes that share a single column or row do overlap,
                // and equality must not be skipped.
                if (ix1 < ix0 || iy1 < iy0) {
                    continue;
                }
                const std::int64_t t = (ix1 - ix0 + 1) * (iy1 - iy0 + 1);
                const auto size = [](const Record& r) {
                    return (static_cast<std::int64_t>(r.max_x) - r.min_x + 1) *
                           (static_cast<std::int64_t>(r.max_y) - r.min_y + 1);
                };
                const std::int64_t a_size = size(a);
                const std::int64_t b_size = size(b);
                if (t == 0) {
                    continue;
                }
                const std::int64_t union_size = a_size + b_size - t;
                // The first test compares the overlap with the union: two 100 × 100 boxes shifted
                // by 50 share 5000 of 15000, about 0.33, and unite. The second catches a small box
                // inside a large one: a 20 × 20 box within 100 × 100 has a union share of only
                // 0.04 but is covered entirely.
                const bool unite =
                    (union_size > 0 && static_cast<double>(t) / static_cast<double>(union_size) > 0.3) ||
                    static_cast<double>(t) / static_cast<double>(std::min(a_size, b_size)) > 0.8;
                if (!unite) {
                    continue;
                }
                // Keeping the lower index means that a merged component stands where its earliest
                // member stood.
                const int keep = std::min(a_root, b_root);
                const int child = std::max(a_root, b_root);
                parent[static_cast<std::size_t>(child)] = keep;
                Record& kept = records[static_cast<std::size_t>(keep)];
                const Record& other = records[static_cast<std::size_t>(child)];
                // Pixel counts are added, not box areas, so the area stays that of the set pixels
                // as long as the inputs share none.
                kept.area += other.area;
                kept.min_x = std::min(kept.min_x, other.min_x);
                kept.min_y = std::min(kept.min_y, other.min_y);
                kept.max_x = std::max(kept.max_x, other.max_x);
                kept.max_y = std::max(kept.max_y, other.max_y);
                united = true;
            }
        }
    }
    std::vector<Component> merged;
    std::vector<int> slot(n, -1);
    // The remaining roots are moved to the output first, so that each member finds a slot when its
    // spans are added below.
    for (std::size_t e = 0; e < n; ++e) {
        if (find_root(parent, static_cast<int>(e)) == static_cast<int>(e)) {
            slot[e] = static_cast<int>(merged.size());
            Component c;
            const Record& r = records[e];
            c.area = r.area;
            c.min_x = r.min_x;
            c.min_y = r.min_y;
            c.max_x = r.max_x;
            c.max_y = r.max_y;
            merged.push_back(std::move(c));
        }
    }
    for (std::size_t i = 0; i < n; ++i) {
        Component& target =
            merged[static_cast<std::size_t>(slot[static_cast<std::size_t>(find_root(parent, static_cast<int>(i)))])];
        target.spans.insert(target.spans.end(), components[i].spans.begin(), components[i].spans.end());
    }
    for (Component& c : merged) {
        // Spans from several members arrive one member after another; sorting restores the order
        // by row and then by x.
        std::stable_sort(c.spans.begin(), c.spans.end(), [](const RowSpan& a, const RowSpan& b) {
            return a.y != b.y ? a.y < b.y : a.x0 < b.x0;
        });
    }
    components = std::move(merged);
}

// Builds the convex hull with a monotone chain: points sorted by x, one chain forwards, one back.
// Points in line with their neighbours are left out, and an empty component gives an empty hull.
std::vector<Point64> component_hull(const Component& component) {
    std::vector<Point64> points;
    points.reserve(component.spans.size() * 4);
    for (const RowSpan& s : component.spans) {
        // The four outer corners of a span are enough, since the corners of its inner pixels lie
        // between them. A single pixel at (3, 5) gives the square from (3, 5) to (4, 6).
        points.push_back({s.x0, s.y});
        points.push_back({s.x0, s.y + 1LL});
        points.push_back({s.x1 + 1LL, s.y});
        points.push_back({s.x1 + 1LL, s.y + 1LL});
    }
    std::sort(points.begin(), points.end(),
              [](Point64 a, Point64 b) { return a.x != b.x ? a.x < b.x : a.y < b.y; });
    // Spans in neighbouring rows can share corners, and the chain expects distinct points.
    points.erase(std::unique(points.begin(), points.end()), points.end());
    if (points.size() <= 2) {
        return points;
    }
    std::vector<Point64> hull(points.size() * 2);
    std::size_t k = 0;
    for (const Point64 p : points) {
        // Drops the last point while it makes no strict turn in the chain's direction.
        while (k >= 2 && cross(hull[k - 2], hull[k - 1], p) <= 0) {
            --k;
        }
        hull[k++] = p;
    }
    // The far end of the first chain is fixed: the way back may not pop below it.
    const std::size_t lower = k + 1;
    // The test also decrements, so the body starts at the second-last point and still reaches
    // index 0.
    for (std::size_t i = points.size() - 1; i-- > 0;) {
        while (k >= lower && cross(hull[k - 2], hull[k - 1], points[i]) <= 0) {
            --k;
        }
        hull[k++] = points[i];
    }
    // The second chain ends on the starting point, which is already at the front.
    hull.resize(k - 1);
    return hull;
}

// Finds the smallest rectangle around a convex hull. Such a rectangle has a side along one of the
// hull's edges, so it is enough to try each edge as the u direction and measure the extents. The
// work grows with the square of the number of points. Without a usable edge the axes stay upright.
MinAreaRect min_area_rect(const std::vector<Point64>& hull) {
    double best_area = std::numeric_limits<double>::infinity();
    double ux = 1.0;
    double uy = 0.0;
    const std::size_t n = hull.size();
    for (std::size_t i = 0; i < n; ++i) {
        const Point64 p = hull[i];
        const Point64 q = hull[(i + 1) % n];
        const double dx = static_cast<double>(q.x - p.x);
        const double dy = static_cast<double>(q.y - p.y);
        const double length2 = dx * dx + dy * dy;
        if (length2 == 0.0) {
            continue;
        }
        const double length = std::sqrt(length2);
        const double eu_x = dx / length;
        const double eu_y = dy / length;
        const double ev_x = -eu_y;
        const double ev_y = eu_x;
        double u_lo = std::numeric_limits<double>::infinity();
        double u_hi = -u_lo;
        double v_lo = u_lo;
        double v_hi = -u_lo;
        for (const Point64 h : hull) {
            const double pu = eu_x * static_cast<double>(h.x) + eu_y * static_cast<double>(h.y);
            const double pv = ev_x * static_cast<double>(h.x) + ev_y * static_cast<double>(h.y);
            u_lo = std::min(u_lo, pu);
            u_hi = std::max(u_hi, pu);
            v_lo = std::min(v_lo, pv);
            v_hi = std::max(v_hi, pv);
        }
        const double area = (u_hi - u_lo) * (v_hi - v_lo);
        // A candidate must win by a margin, so rounding noise between equal rectangles does not
        // change the choice and the first one stays.
        if (best_area - 1e-9 > area) {
            best_area = area;
            ux = eu_x;
            uy = eu_y;
        }
    }
    double cx = ux;
    double cy = uy;
    // Quarter turns describe the same rectangle, so u is turned into the range from −45 degrees up
    // to, but not including, 45. The empty branch is a direction already in range; (0, −1) takes
    // the second one and becomes (1, 0).
    if (ux > 0 && uy >= -ux && uy < ux) {
    } else if (uy < 0 && ux >= uy && -uy > ux) {
        cx = -uy;
        cy = ux;
    } else if (ux < 0 && -uy >= ux && uy > ux) {
        cx = -ux;
        cy = -uy;
    } else if (uy > 0 && uy >= ux && uy > -ux) {
        cx = uy;
        cy = -ux;
    }
    MinAreaRect rect;
    rect.u = {cx, cy};
    rect.v = {-cy, cx};
    rect.angle = std::atan2(cy, cx) * 180.0 / std::numbers::pi;
    // A tilt under 0.3 degrees is taken as upright.
    if (std::abs(rect.angle) < 0.3) {
        rect.u = {1.0, 0.0};
        rect.v = {0.0, 1.0};
        rect.angle = 0.0;
    }
    // The extents are measured again because the axes may have turned or snapped since the search,
    // which can swap width and height.
    double u_lo = std::numeric_limits<double>::infinity();
    double u_hi = -u_lo;
    double v_lo = u_lo;
    double v_hi = -u_lo;
    for (const Point64 h : hull) {
        const double pu = rect.u[0] * static_cast<double>(h.x) + rect.u[1] * static_cast<double>(h.y);
        const double pv = rect.v[0] * static_cast<double>(h.x) + rect.v[1] * static_cast<double>(h.y);
        u_lo = std::min(u_lo, pu);
        u_hi = std::max(u_hi, pu);
        v_lo = std::min(v_lo, pv);
        v_hi = std::max(v_hi, pv);
    }
    // With no points the limits are still infinite and their differences would be useless, so they
    // are set to zero.
    if (hull.empty()) {
        u_lo = u_hi = v_lo = v_hi = 0.0;
    }
    rect.width = u_hi - u_lo;
    rect.height = v_hi - v_lo;
    // The midpoint is found in the rectangle's own axes and then turned back into image
    // coordinates.
    const double mu = (u_lo + u_hi) / 2.0;
    const double mv = (v_lo + v_hi) / 2.0;
    rect.center = {mu * rect.u[0] + mv * rect.v[0], mu * rect.u[1] + mv * rect.v[1]};
    return rect;
}

// Corners run −u−v, +u−v, +u+v, −u+v, which is top-left, top-right, bottom-right, bottom-left with
// y pointing down. The fit below relies on side i running from corner i to the next.
Quad rect_corners(const MinAreaRect& r) {
    const double ax = r.width / 2 * r.u[0];
    const double ay = r.width / 2 * r.u[1];
    const double bx = r.height / 2 * r.v[0];
    const double by = r.height / 2 * r.v[1];
    const double ox = r.center[0];
    const double oy = r.center[1];
    return {ox - ax - bx, oy - ay - by, ox + ax - bx, oy + ay - by,
            ox + ax + bx, oy + ay + by, ox - ax + bx, oy - ay + by};
}

// Fits a line to each side of the outline and intersects neighbouring lines, so the sides need not
// be parallel as in the rectangle. Hull edges are shared out among the rectangle's sides, and a
// side without a usable edge falls back on the rectangle. The result must then pass checks on
// shape, reach, area and side length; failing one gives none, and the rectangle remains available
// to the caller.
std::optional<Quad> fit_perspective_quad(const std::vector<Point64>& hull, const MinAreaRect& rect) {
    if (hull.size() < 4 || rect.width <= 1.0 || rect.height <= 1.0) {
        return std::nullopt;
    }
    const double hw = std::max(1e-6, rect.width / 2);
    const double hh = std::max(1e-6, rect.height / 2);
    // Length-weighted sums of the edge endpoints of one side, from which mean and covariance
    // follow without storing the points.
    struct Side {
        double w = 0, sx = 0, sy = 0, sxx = 0, sxy = 0, syy = 0;
        int edges = 0;
    };
    std::array<Side, 4> sides{};
    const std::size_t n = hull.size();
    for (std::size_t i = 0; i < n; ++i) {
        const double px = static_cast<double>(hull[i].x);
        const double py = static_cast<double>(hull[i].y);
        const double qx = static_cast<double>(hull[(i + 1) % n].x);
        const double qy = static_cast<double>(hull[(i + 1) % n].y);
        const double dx = qx - px;
        const double dy = qy - py;
        const double length2 = dx * dx + dy * dy;
        if (length2 == 0.0) {
            continue;
        }
        const double mx = (px + qx) / 2 - rect.center[0];
        const double my = (py + qy) / 2 - rect.center[1];
        // Midpoints are scaled by the half extents, so that ±1 is a side in both directions and
        // long, narrow rectangles share out their edges fairly.
        const double su = (mx * rect.u[0] + my * rect.u[1]) / hw;
        const double sv = (mx * rect.v[0] + my * rect.v[1]) / hh;
        int side = 0;
        // The larger coordinate tells the side: 0 is −v, 1 is +u, 2 is +v and 3 is −u, matching
        // the order of rect_corners.
        if (std::abs(su) > std::abs(sv)) {
            side = su > 0 ? 1 : 3;
        } else {
            side = sv > 0 ? 2 : 0;
        }
        const std::array<double, 2>& expected = side == 0 || side == 2 ? rect.u : rect.v;
        const double length = std::sqrt(length2);
        // An edge more than 45 degrees off its side's direction, such as a cut corner, would tilt
        // the fitted line and is left out.
        if (std::abs(dx * expected[0] + dy * expected[1]) / length < 0.70710678) {
            continue;
        }
        // Each endpoint carries half the edge's length, so long edges outweigh the short steps of
        // a pixel outline and s.w sums to the total length.
        const double omega = length / 2;
        Side& s = sides[static_cast<std::size_t>(side)];
        s.w += 2 * omega;
        s.sx += omega * (px + qx);
        s.sy += omega * (py + qy);
        s.sxx += omega * (px * px + qx * qx);
        s.sxy += omega * (px * py + qx * qy);
        s.syy += omega * (py * py + qy * qy);
        s.edges += 1;
    }
    const Quad k = rect_corners(rect);
    std::array<Line, 4> lines{};
    for (std::size_t i = 0; i < 4; ++i) {
        const Side& s = sides[i];
        bool fitted = false;
        if (s.edges >= 1 && s.w > 1e-9) {
            const double mean_x = s.sx / s.w;
            const double mean_y = s.sy / s.w;
            const double var_x = s.sxx / s.w - mean_x * mean_x;
            const double var_y = s.syy / s.w - mean_y * mean_y;
            const double cov = s.sxy / s.w - mean_x * mean_y;
            // The larger eigenvalue of the 2 × 2 covariance matrix; its eigenvector is the
            // direction of greatest spread, so steep lines are fitted as well as flat ones.
            const double lambda =
                std::sqrt(std::max(cov * cov + 0.25 * (var_x - var_y) * (var_x - var_y), 0.0)) + 0.5 * (var_x + var_y);
            const double ax = lambda - var_y;
            const double ay = cov;
            const double bx = cov;
            const double by = lambda - var_x;
            // Both forms give the same eigenvector, but one can vanish. For a horizontal edge
            // var_y and cov are 0, so the second is (0, 0) while the first is (var_x, 0); the
            // longer one is taken.
            const bool take_a = bx * bx + by * by < ax * ax + ay * ay;
            const double ex = take_a ? ax : bx;
            const double ey = take_a ? ay : by;
            const double length = std::sqrt(ex * ex + ey * ey);
            if (length > 1e-12) {
                lines[i] = {mean_x, mean_y, ex / length, ey / length};
                fitted = true;
            }
        }
        if (!fitted) {
            const std::size_t next = (i + 1) % 4;
            const double ex = k[next * 2] - k[i * 2];
            const double ey = k[next * 2 + 1] - k[i * 2 + 1];
            const double length = std::sqrt(ex * ex + ey * ey);
            if (length <= 1e-9) {
                return std::nullopt;
            }
            lines[i] = {k[i * 2], k[i * 2 + 1], ex / length, ey / length};
        }
    }
    // Corner c meets lines a and b, measured along a.
    Quad quad{};
    const std::array<std::array<int, 3>, 4> meets{{{0, 0, 3}, {1, 0, 1}, {2, 2, 1}, {3, 2, 3}}};
    for (const auto& [corner, a_index, b_index] : meets) {
        const Line& a = lines[static_cast<std::size_t>(a_index)];
        const Line& b = lines[static_cast<std::size_t>(b_index)];
        const double denominator = cross2(a.dx, a.dy, b.dx, b.dy);
        // The directions have unit length, so this is the sine of the angle between the lines;
        // nearly parallel ones have no usable meeting point.
        if (std::abs(denominator) < 1e-9) {
            return std::nullopt;
        }
        // Solves for the distance along a at which it crosses b. The sign of either direction does
        // not matter, as t changes sign along with it.
        const double t = cross2(b.px - a.px, b.py - a.py, b.dx, b.dy) / denominator;
        quad[static_cast<std::size_t>(corner) * 2] = a.px + t * a.dx;
        quad[static_cast<std::size_t>(corner) * 2 + 1] = a.py + t * a.dy;
    }
    if (!quad_is_convex(quad)) {
        return std::nullopt;
    }
    // A corner of the rectangle lies at most about 0.71 of the longer side from the centre. The
    // limit of 1.2 leaves room for perspective but refuses corners flung far out by lines that are
    // almost parallel.
    const double reach = 1.2 * std::max(rect.width, rect.height);
    for (std::size_t i = 0; i < 4; ++i) {
        if (std::hypot(quad[i * 2] - rect.center[0], quad[i * 2 + 1] - rect.center[1]) > reach) {
            return std::nullopt;
        }
    }
    const double area = hull_area(hull);
    if (!(area > 0.0)) {
        return std::nullopt;
    }
    // The quad has to cover about as much as the hull, or the lines do not describe the region.
    const double ratio = quad_area(quad) / area;
    if (ratio < 0.8 || ratio > 1.25) {
        return std::nullopt;
    }
    // Refuses quads with one side nearly gone, which are close to triangles.
    const double shortest = 0.3 * std::min(rect.width, rect.height);
    for (std::size_t i = 0; i < 4; ++i) {
        const std::size_t next = (i + 1) % 4;
        if (std::hypot(quad[next * 2] - quad[i * 2], quad[next * 2 + 1] - quad[i * 2 + 1]) < shortest) {
            return std::nullopt;
        }
    }
    return quad;
}

// Looks at the turn at each corner. All four must go the same way, in either winding; a crossed
// quad has turns of both signs and fails, as does a corner that is straight, collapsed or NaN.
bool quad_is_convex(const Quad& q) {
    int positive = 0;
    for (int k = 0; k < 4; ++k) {
        const auto at = [&q](int i, int c) { return q[static_cast<std::size_t>((i % 4) * 2 + c)]; };
        const double c = cross2(at(k + 1, 0) - at(k, 0), at(k + 1, 1) - at(k, 1), at(k + 2, 0) - at(k + 1, 0),
                                at(k + 2, 1) - at(k + 1, 1));
        if (!(std::abs(c) >= 1e-9)) {
            return false;
        }
        positive += c > 0 ? 1 : 0;
    }
    return positive == 0 || positive == 4;
}

// The shoelace sum, taken as an absolute value so that the winding does not matter.
double quad_area(const Quad& q) {
    const double sum = (q[0] * q[3] - q[2] * q[1]) + (q[2] * q[5] - q[4] * q[3]) + (q[4] * q[7] - q[6] * q[5]) +
                       (q[6] * q[1] - q[0] * q[7]);
    return std::abs(sum) / 2;
}

// The sum stays in integers and is halved only at the end, so it loses no precision on the way.
// Fewer than three points give 0, which fit_perspective_quad refuses before dividing by it.
double hull_area(const std::vector<Point64>& hull) {
    std::int64_t sum = 0;
    for (std::size_t i = 0; i < hull.size(); ++i) {
        const Point64 a = hull[i];
        const Point64 b = hull[(i + 1) % hull.size()];
        sum += a.x * b.y - b.x * a.y;
    }
    return static_cast<double>(sum < 0 ? -sum : sum) * 0.5;
}

}  // namespace velmor::photo_detection
