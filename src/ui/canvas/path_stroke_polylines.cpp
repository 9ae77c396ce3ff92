/*
 * Turns cubic Bézier subpaths into point lists. Each polyline is seeded with its first anchor, and
 * each segment then appends only the points after its own start, so neighbouring segments join
 * without a doubled point.
 */
#include "ui/canvas/path_stroke_polylines.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <utility>

namespace velmor::ui {

namespace {

constexpr int kMinimumSegmentSamples = 4;
constexpr int kMaximumSegmentSamples = 400;

[[nodiscard]] double distance(QPointF a, QPointF b) noexcept { return std::hypot(b.x() - a.x(), b.y() - a.y()); }

void append_segment(StrokePolyline& polyline, const PathAnchor& from, const PathAnchor& to) {
    const QPointF p0(from.x, from.y);
    const QPointF p1(from.out_x, from.out_y);
    const QPointF p2(to.in_x, to.in_y);
    const QPointF p3(to.x, to.y);
    // std::round halves away from zero; the clamp also catches a huge or NaN
    // length before it becomes an int.
    const double wanted = std::round((distance(p0, p1) + distance(p1, p2) + distance(p2, p3)) * 0.5);
    // The negated test sends NaN, which fails every comparison, to the minimum. A control polygon
    // 25 long gives 12.5, so 13 samples; one 5 long gives 3, raised to 4; one 2000 long gives
    // 1000, lowered to 400.
    const int count = !(wanted >= kMinimumSegmentSamples) ? kMinimumSegmentSamples
                      : wanted > kMaximumSegmentSamples   ? kMaximumSegmentSamples
                                                          : static_cast<int>(wanted);
    // Starts at 1 because the polyline already ends with p0. At j == count, t is exactly 1 and the
    // sample lands on p3.
    for (int j = 1; j <= count; ++j) {
        const double t = static_cast<double>(j) / count;
        const double u = 1.0 - t;
        const double b0 = u * u * u;
        const double b1 = 3.0 * t * u * u;
        const double b2 = 3.0 * t * t * u;
        const double b3 = t * t * t;
        polyline.emplace_back(b0 * p0.x() + b1 * p1.x() + b2 * p2.x() + b3 * p3.x(),
                              b0 * p0.y() + b1 * p1.y() + b2 * p2.y() + b3 * p3.y());
    }
}

}  // namespace

std::vector<StrokePolyline> stroke_polylines_for_path(const VectorPath& path) {
    std::vector<StrokePolyline> polylines;
    for (const PathSubpath& subpath : path.subpaths) {
        const std::vector<PathAnchor>& anchors = subpath.anchors;
        const std::size_t n = anchors.size();
        if (n < 2) {
            continue;
        }
        StrokePolyline polyline;
        polyline.emplace_back(anchors.front().x, anchors.front().y);
        for (std::size_t i = 0; i + 1 < n; ++i) {
            append_segment(polyline, anchors[i], anchors[i + 1]);
        }
        if (subpath.closed) {
            // Uses the last anchor's out handle and the first anchor's in handle, and repeats the
            // first point at the end.
            append_segment(polyline, anchors.back(), anchors.front());
        }
        polylines.push_back(std::move(polyline));
    }
    return polylines;
}

}  // namespace velmor::ui
