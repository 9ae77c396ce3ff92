// Hit tests and curve helpers of the path tools. The box pre-rejections run
// before any point is mapped or any curve sampled: the hit tests run on
// every pointer move, over paths of many thousands of anchors.

#include "ui/canvas/canvas_path_tools.h"

#include <QLineF>

#include <atomic>
#include <cmath>
#include <limits>
#include <map>

namespace velmor::ui {

namespace {

// Both are process-wide and use relaxed ordering: a reader wants only the flag or the count itself
// and relies on no other data being published with it.
std::atomic<bool> hit_box_rejection{true};
std::atomic<std::uint64_t> segments_sampled{0};

[[nodiscard]] double distance(QPointF a, QPointF b) noexcept { return std::hypot(a.x() - b.x(), a.y() - b.y()); }

// An open subpath of n anchors has n - 1 segments. A closed one has n, the last running from the
// final anchor back to the first. Below two anchors the count is 0 even when closed, so a lone
// anchor never forms a segment with itself.
[[nodiscard]] int segment_count(const PathSubpath& subpath) noexcept {
    const int n = static_cast<int>(subpath.anchors.size());
    if (n < 2) {
        return 0;
    }
    return subpath.closed ? n : n - 1;
}

// Weighs the four points by the Bernstein polynomials. The weights sum to 1, so t = 0 gives p0, t
// = 1 gives p3, and t = 0.5 weighs them 0.125, 0.375, 0.375 and 0.125.
[[nodiscard]] QPointF cubic_at(QPointF p0, QPointF p1, QPointF p2, QPointF p3, double t) noexcept {
    const double u = 1.0 - t;
    const double a = u * u * u;
    const double b = 3.0 * u * u * t;
    const double c = 3.0 * u * t * t;
    const double d = t * t * t;
    return QPointF(a * p0.x() + b * p1.x() + c * p2.x() + d * p3.x(),
                   a * p0.y() + b * p1.y() + c * p2.y() + d * p3.y());
}

// The same polynomial for a single coordinate, because include_cubic_extent solves x and y apart
// and finds a different t for each.
[[nodiscard]] double cubic_value(double a, double b, double c, double d, double t) noexcept {
    const double u = 1.0 - t;
    return u * u * u * a + 3.0 * u * u * t * b + 3.0 * u * t * t * c + t * t * t * d;
}

}  // namespace

void set_path_hit_box_rejection(bool on) noexcept { hit_box_rejection.store(on, std::memory_order_relaxed); }

bool path_hit_box_rejection() noexcept { return hit_box_rejection.load(std::memory_order_relaxed); }

std::uint64_t path_hit_segments_sampled() noexcept { return segments_sampled.load(std::memory_order_relaxed); }

// widget_point and document_point must be the same pointer position in the two spaces: the box
// test reads one and the radius test the other.
std::optional<PathPoint> anchor_hit_in(const VectorPath& path, QPointF widget_point, QPointF document_point,
                                       const PathScreenMapping& mapping) {
    const bool reject = path_hit_box_rejection();
    const double margin = mapping.box_margin();
    for (std::size_t s = 0; s < path.subpaths.size(); ++s) {
        const auto& anchors = path.subpaths[s].anchors;
        for (std::size_t i = 0; i < anchors.size(); ++i) {
            const PathAnchor& anchor = anchors[i];
            // At zoom 2 the margin is 8 / 2 = 4 document pixels, which is 8 widget pixels. That is
            // wider than the hit radius of 7, so in an axis-aligned view this cheap test drops no
            // anchor the exact test would accept.
            if (reject && (std::abs(anchor.x - document_point.x()) > margin ||
                           std::abs(anchor.y - document_point.y()) > margin)) {
                continue;
            }
            // The first match ends the search, so where anchors overlap the lowest subpath and
            // anchor index wins, even if a later anchor is nearer.
            if (distance(mapping.to_screen(anchor.x, anchor.y), widget_point) <= kPathAnchorHitRadius) {
                return PathPoint{static_cast<int>(s), static_cast<int>(i)};
            }
        }
    }
    return std::nullopt;
}

// `segment` and `t` are written only when a chunk beats the best distance so far. When the result
// is false they still hold whatever the caller put there.
bool segment_hit_in(const VectorPath& path, QPointF widget_point, QPointF document_point,
                    const PathScreenMapping& mapping, PathPoint& segment, double& t) {
    constexpr int kChunks = 24;
    const bool reject = path_hit_box_rejection();
    const double margin = mapping.box_margin();
    // Starting at the radius makes one variable serve as both the limit and the running minimum.
    // On an exact tie the earlier chunk stays.
    double best = kPathSegmentHitRadius;
    bool found = false;
    for (std::size_t s = 0; s < path.subpaths.size(); ++s) {
        const PathSubpath& subpath = path.subpaths[s];
        const int count = segment_count(subpath);
        const int n = static_cast<int>(subpath.anchors.size());
        for (int i = 0; i < count; ++i) {
            const PathAnchor& a = subpath.anchors[static_cast<std::size_t>(i)];
            const PathAnchor& b = subpath.anchors[static_cast<std::size_t>((i + 1) % n)];
            if (reject) {
                // A cubic stays within the hull of its two ends and two control points, and so do
                // the chord midpoints sampled below. The box of those four points, widened by the
                // margin, therefore encloses what could be hit in an axis-aligned view.
                const double min_x = std::min({a.x, a.out_x, b.in_x, b.x}) - margin;
                const double max_x = std::max({a.x, a.out_x, b.in_x, b.x}) + margin;
                const double min_y = std::min({a.y, a.out_y, b.in_y, b.y}) - margin;
                const double max_y = std::max({a.y, a.out_y, b.in_y, b.y}) + margin;
                if (document_point.x() < min_x || document_point.x() > max_x || document_point.y() < min_y ||
                    document_point.y() > max_y) {
                    continue;
                }
            }
            // Counted after the rejection, so the counter grows only for segments that go on to be
            // sampled.
            segments_sampled.fetch_add(1, std::memory_order_relaxed);
            const QPointF p0(a.x, a.y);
            const QPointF p1(a.out_x, a.out_y);
            const QPointF p2(b.in_x, b.in_y);
            const QPointF p3(b.x, b.y);
            // Each chunk's end point becomes the next chunk's start, so 25 mapped points serve 24
            // chords.
            QPointF previous = mapping.to_screen(a.x, a.y);
            for (int k = 1; k <= kChunks; ++k) {
                const QPointF on_curve = cubic_at(p0, p1, p2, p3, static_cast<double>(k) / kChunks);
                const QPointF current = mapping.to_screen(on_curve.x(), on_curve.y());
                const double d = distance((previous + current) / 2.0, widget_point);
                if (d < best) {
                    best = d;
                    found = true;
                    segment = PathPoint{static_cast<int>(s), i};
                    // Steps back half a chunk from the chunk's end: k = 1 gives 1/24 - 1/48 = 1/48
                    // and k = 24 gives 47/48. The reported parameter therefore never falls on
                    // either anchor.
                    t = static_cast<double>(k) / kChunks - 1.0 / (2.0 * kChunks);
                }
                previous = current;
            }
        }
    }
    return found;
}

// For a closed subpath the last cubic already returns to the first anchor. closeSubpath then marks
// the outline as closed, so a stroke joins there instead of ending in two caps.
QPainterPath subpath_painter_path(const PathSubpath& subpath) {
    QPainterPath painter_path;
    if (subpath.anchors.empty()) {
        return painter_path;
    }
    const auto& anchors = subpath.anchors;
    const int n = static_cast<int>(anchors.size());
    painter_path.moveTo(anchors.front().x, anchors.front().y);
    for (int i = 0; i < segment_count(subpath); ++i) {
        const PathAnchor& a = anchors[static_cast<std::size_t>(i)];
        const PathAnchor& b = anchors[static_cast<std::size_t>((i + 1) % n)];
        painter_path.cubicTo(a.out_x, a.out_y, b.in_x, b.in_y, b.x, b.y);
    }
    if (subpath.closed) {
        painter_path.closeSubpath();
    }
    return painter_path;
}

// Here a and d are the end values, b and c the control values. `min` and `max` carry a running
// extent across calls and may start at plus and minus infinity, as append_selected_shape_bounds
// does.
void include_cubic_extent(double a, double b, double c, double d, double& min, double& max) {
    min = std::min({min, a, d});
    max = std::max({max, a, d});
    const double low = std::min(a, d);
    const double high = std::max(a, d);
    // The curve is a weighted mean of its four values. With both controls between the ends, as in
    // 0, 2, 8, 10, it cannot leave that range, and no turning point has to be solved for.
    if (b >= low && b <= high && c >= low && c <= high) {
        return;
    }
    // One third of the derivative is l·t² + m·t + k, and its roots are the turning points. For 0,
    // 10, 10, 0 this gives l = 0, m = -20 and k = 10, so t = 0.5 and the extreme is 7.5, not the
    // control value 10.
    const double l = -a + 3.0 * b - 3.0 * c + d;
    const double m = 2.0 * (a - 2.0 * b + c);
    const double k = b - a;
    double roots[2];
    int root_count = 0;
    // A vanishing l would put zero into the divisor of the quadratic formula, so the linear
    // equation is solved instead. If m vanishes too, the derivative is constant and there is no
    // separate turning point.
    if (std::abs(l) < 1e-12) {
        if (std::abs(m) <= 1e-12) {
            return;
        }
        roots[root_count++] = -k / m;
    } else {
        const double discriminant = m * m - 4.0 * l * k;
        // Without a real root the coordinate runs one way only, and the ends included above are
        // its extent.
        if (discriminant < 0.0) {
            return;
        }
        const double root = std::sqrt(discriminant);
        roots[root_count++] = (-m + root) / (2.0 * l);
        roots[root_count++] = (-m - root) / (2.0 * l);
    }
    for (int i = 0; i < root_count; ++i) {
        const double t = roots[i];
        // Roots outside this range lie on the curve's extension beyond its anchors. The ends
        // themselves were included at the start.
        if (t > 0.0 && t < 1.0) {
            const double value = cubic_value(a, b, c, d, t);
            min = std::min(min, value);
            max = std::max(max, value);
        }
    }
}

std::optional<int> shape_group_containing(const VectorPath& path, QPointF document_point) {
    const bool reject = path_hit_box_rejection();
    // Walks from the last subpath to the first. The test compares before it decrements, so the
    // unsigned index stops at 0 without wrapping.
    for (std::size_t s = path.subpaths.size(); s-- > 0;) {
        const PathSubpath& subpath = path.subpaths[s];
        if (subpath.anchors.size() < 3) {
            continue;
        }
        if (reject) {
            double min_x = std::numeric_limits<double>::infinity();
            double min_y = min_x;
            double max_x = -min_x;
            double max_y = -min_x;
            for (const PathAnchor& anchor : subpath.anchors) {
                // Takes in both control points of every anchor, even the outer ones of an open
                // subpath that no segment uses. The box can thus be larger than the outline but
                // never smaller, and rejects no point inside it.
                min_x = std::min({min_x, anchor.x, anchor.in_x, anchor.out_x});
                max_x = std::max({max_x, anchor.x, anchor.in_x, anchor.out_x});
                min_y = std::min({min_y, anchor.y, anchor.in_y, anchor.out_y});
                max_y = std::max({max_y, anchor.y, anchor.in_y, anchor.out_y});
            }
            if (document_point.x() < min_x || document_point.x() > max_x || document_point.y() < min_y ||
                document_point.y() > max_y) {
                continue;
            }
        }
        QPainterPath outline = subpath_painter_path(subpath);
        // An open subpath is closed with a straight line for this test alone; the subpath itself
        // is left as it is.
        if (!subpath.closed) {
            outline.closeSubpath();
        }
        outline.setFillRule(Qt::OddEvenFill);
        if (outline.contains(document_point)) {
            return subpath.shape_group;
        }
    }
    return std::nullopt;
}

std::pair<double, double> nearest_segment_t(const PathAnchor& a, const PathAnchor& b, double estimate, QPointF point) {
    const QPointF p0(a.x, a.y);
    const QPointF p1(a.out_x, a.out_y);
    const QPointF p2(b.in_x, b.in_y);
    const QPointF p3(b.x, b.y);
    double best_t = estimate;
    double best_distance = std::numeric_limits<double>::max();
    // The window reaches 1/24 to each side. When the estimate is a chunk middle from
    // segment_hit_in, that covers the whole chunk and half a chunk more on both sides.
    double start = std::clamp(estimate - 1.0 / 24.0, 0.0, 1.0);
    double end = std::clamp(estimate + 1.0 / 24.0, 0.0, 1.0);
    // Each pass takes 33 samples, then narrows the window to one step around the best. Away from
    // the ends the step shrinks from 1/384 to 1/6144 to 1/98304 of the parameter range.
    for (int pass = 0; pass < 3; ++pass) {
        for (int k = 0; k <= 32; ++k) {
            const double t = start + (end - start) * static_cast<double>(k) / 32.0;
            const double d = distance(cubic_at(p0, p1, p2, p3, t), point);
            // The best pair is kept across passes, so a finer pass can improve the result but
            // never worsen it.
            if (d < best_distance) {
                best_distance = d;
                best_t = t;
            }
        }
        const double step = (end - start) / 32.0;
        start = std::clamp(best_t - step, 0.0, 1.0);
        end = std::clamp(best_t + step, 0.0, 1.0);
    }
    return {best_t, best_distance};
}

QRectF path_control_bounds(const VectorPath& path) {
    const std::optional<VectorPathBounds> bounds = path.bounds();
    if (!bounds) {
        return QRectF(0.0, 0.0, 0.0, 0.0);
    }
    return QRectF(QPointF(bounds->min_x, bounds->min_y), QPointF(bounds->max_x, bounds->max_y));
}

// Keeps the projected length, not the length of the delta. (10, 4) lies at about 22 degrees and
// becomes (10, 0); (10, 6) lies at about 31 degrees and becomes (8, 8).
QPointF constrain_to_45_degrees(QPointF delta) {
    if (delta.x() == 0.0 && delta.y() == 0.0) {
        return delta;
    }
    constexpr double kHalf = 0.70710678118654752440;
    // Indexed by multiples of 45 degrees. Literal zeros keep an axis drag exactly on its axis,
    // where a computed sine or cosine could leave a tiny remainder.
    static constexpr double directions[8][2] = {{1.0, 0.0},    {kHalf, kHalf},   {0.0, 1.0},  {-kHalf, kHalf},
                                                {-1.0, 0.0},   {-kHalf, -kHalf}, {0.0, -1.0}, {kHalf, -kHalf}};
    // atan2 yields -4 to 4 eighths of a turn, and % keeps the sign, hence the correction below.
    // Straight up in document space is -2, which becomes 6, the entry (0, -1).
    long k = std::lround(std::atan2(delta.y(), delta.x()) / (M_PI / 4.0)) % 8;
    if (k < 0) {
        k += 8;
    }
    const double ux = directions[k][0];
    const double uy = directions[k][1];
    const double s = delta.x() * ux + delta.y() * uy;
    return QPointF(ux * s, uy * s);
}

QPointF cubic_point(const PathAnchor& a, const PathAnchor& b, double t) {
    return cubic_at(QPointF(a.x, a.y), QPointF(a.out_x, a.out_y), QPointF(b.in_x, b.in_y), QPointF(b.x, b.y), t);
}

std::size_t path_anchor_count(const VectorPath& path) noexcept {
    std::size_t count = 0;
    for (const PathSubpath& subpath : path.subpaths) {
        count += subpath.anchors.size();
    }
    return count;
}

// Control points are stored as positions, not as offsets from the anchor, so they have to move
// along for the handles to keep their length and direction.
void move_path_anchor(PathAnchor& anchor, double dx, double dy) noexcept {
    anchor.x += dx;
    anchor.y += dy;
    anchor.in_x += dx;
    anchor.in_y += dy;
    anchor.out_x += dx;
    anchor.out_y += dy;
}

// Collects the groups the selection touches, then walks every subpath of those groups to check and
// measure it. `out` is appended to only after the whole walk, so a false result leaves it
// untouched.
bool append_selected_shape_bounds(const VectorPath& path, const PathPointSet& selected, QPointF offset,
                                  std::vector<QRectF>& out) {
    struct Extent {
        double min_x = std::numeric_limits<double>::infinity();
        double min_y = std::numeric_limits<double>::infinity();
        double max_x = -std::numeric_limits<double>::infinity();
        double max_y = -std::numeric_limits<double>::infinity();
    };
    std::map<int, Extent> groups;
    for (const PathPoint& point : selected) {
        // A selected point whose subpath index is out of range is skipped rather than used as an
        // index.
        if (point.first >= 0 && point.first < static_cast<int>(path.subpaths.size())) {
            groups.try_emplace(path.subpaths[static_cast<std::size_t>(point.first)].shape_group);
        }
    }
    for (std::size_t s = 0; s < path.subpaths.size(); ++s) {
        const PathSubpath& subpath = path.subpaths[s];
        const auto found = groups.find(subpath.shape_group);
        if (found == groups.end()) {
            continue;
        }
        Extent& extent = found->second;
        const std::size_t n = subpath.anchors.size();
        for (std::size_t j = 0; j < n; ++j) {
            // A single unselected anchor in any touched group fails the whole call, even if the
            // other groups are complete.
            if (!selected.contains(PathPoint{static_cast<int>(s), static_cast<int>(j)})) {
                return false;
            }
            const PathAnchor& a = subpath.anchors[j];
            // The last anchor of an open subpath, or a lone anchor, starts no segment and adds
            // just its position. With three anchors, j = 2 ends an open subpath but wraps to
            // anchor 0 in a closed one.
            const bool has_next = j + 1 < n || (subpath.closed && n > 1);
            if (!has_next) {
                extent.min_x = std::min(extent.min_x, a.x);
                extent.max_x = std::max(extent.max_x, a.x);
                extent.min_y = std::min(extent.min_y, a.y);
                extent.max_y = std::max(extent.max_y, a.y);
                continue;
            }
            const PathAnchor& b = subpath.anchors[(j + 1) % n];
            include_cubic_extent(a.x, a.out_x, b.in_x, b.x, extent.min_x, extent.max_x);
            include_cubic_extent(a.y, a.out_y, b.in_y, b.y, extent.min_y, extent.max_y);
        }
    }
    for (const auto& [group, extent] : groups) {
        // An extent still at its infinities belongs to a group whose subpaths hold no anchors, and
        // gives no rectangle.
        if (extent.min_x <= extent.max_x && extent.min_y <= extent.max_y) {
            out.emplace_back(QPointF(extent.min_x - offset.x(), extent.min_y - offset.y()),
                             QSizeF(extent.max_x - extent.min_x, extent.max_y - extent.min_y));
        }
    }
    return true;
}

}  // namespace velmor::ui
