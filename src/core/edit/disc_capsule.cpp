#include "core/edit/disc_capsule.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/edit/brush_dab_p.h"

namespace velmor {

namespace {

constexpr double kEpsilon = 2.220446049250313e-16;

void widen_span(double& lo, double& hi, double a, double b) noexcept {
    lo = std::min(lo, std::min(a, b));
    hi = std::max(hi, std::max(a, b));
}

}  // namespace

void previous_cap_interior(const PreviousCap& cap, int py, std::int64_t& from, std::int64_t& to) noexcept {
    from = 1;
    to = 0;
    const double cy = py - cap.y;
    const double w2 = cap.radius * cap.radius - cy * cy;
    if (w2 > 1.0) {
        const double w = std::sqrt(w2);
        from = ceil_to_edge(cap.x - w + 1.0);
        to = floor_to_edge(cap.x + w - 1.0);
    }
}

DiscCapsule::DiscCapsule(double x0, double y0, double x1, double y1, std::int32_t size, std::int32_t softness,
                         Rect clip)
    : x0_(x0), y0_(y0), x1_(x1), y1_(y1), dx_(x1 - x0), dy_(y1 - y0) {
    const std::int32_t r = size / 2;
    length_squared_ = dx_ * dx_ + dy_ * dy_;
    rect_ = clip_edges_to_rect(floor_to_edge(std::min(x0, x1) - r), floor_to_edge(std::min(y0, y1) - r),
                               ceil_to_edge(std::max(x0, x1) + r) + 1, ceil_to_edge(std::max(y0, y1) + r) + 1, clip);
    if (rect_.empty() || !std::isfinite(length_squared_)) {
        rect_ = Rect{};
        return;
    }
    // The disc's coverage, as ShapeCoverage gives it, with the soft edge's
    // width and hard core worked out once.
    r_ = r;
    r2_ = r_ * r_;
    soft_ = softness > 0;
    edge_ = soft_ ? std::max(1.0, std::min(softness, 100) * r_ / 100.0) : 1.0;
    core_ = std::max(0.0, r_ - edge_);
    // The body between the end discs: the end points moved by ±r along the normal.
    const double length = std::sqrt(length_squared_);
    has_body_ = length > kEpsilon;
    if (has_body_) {
        const double nx = -dy_ / length * r_;
        const double ny = dx_ / length * r_;
        quad_x_[0] = x0 + nx;
        quad_y_[0] = y0 + ny;
        quad_x_[1] = x1 + nx;
        quad_y_[1] = y1 + ny;
        quad_x_[2] = x1 - nx;
        quad_y_[2] = y1 - ny;
        quad_x_[3] = x0 - nx;
        quad_y_[3] = y0 - ny;
    }
}

double DiscCapsule::distance_squared(int px, int py) const noexcept {
    double t = 0.0;
    if (length_squared_ > kEpsilon) {
        // Most pixels of a short segment project beyond its ends, where the
        // clamped quotient is known without the division.
        const double along = (px - x0_) * dx_ + (py - y0_) * dy_;
        t = along <= 0.0 ? 0.0 : (along >= length_squared_ ? 1.0 : along / length_squared_);
    }
    const double ox = px - (x0_ + dx_ * t);
    const double oy = py - (y0_ + dy_ * t);
    return ox * ox + oy * oy;
}

bool DiscCapsule::hard_row_bounds(int py, std::int64_t& left, std::int64_t& right) const noexcept {
    if (rect_.empty() || py < rect_.y || py >= rect_.y + rect_.height) {
        return false;
    }
    // Every point of the capsule on this row lies within r of a point of the
    // segment, so within the chord of a disc at the segment's nearest row;
    // a hundredth of a pixel on the radius and the chord takes in rounding,
    // which stays below a millionth of one at any coordinate a stroke takes.
    constexpr double kMargin = 0.01;
    const double top = std::min(y0_, y1_);
    const double bottom = std::max(y0_, y1_);
    const double ady = py < top ? top - py : (py > bottom ? py - bottom : 0.0);
    const double reach = r_ + kMargin;
    if (ady > reach) {
        return false;
    }
    const double half = std::sqrt(std::max(0.0, reach * reach - ady * ady)) + kMargin;
    left = std::max<std::int64_t>(rect_.x, floor_to_edge(std::min(x0_, x1_) - half));
    right = std::min<std::int64_t>(std::int64_t{rect_.x} + rect_.width - 1, ceil_to_edge(std::max(x0_, x1_) + half));
    return left <= right;
}

void DiscCapsule::hard_row(int py, std::int64_t& first, std::int64_t& last) const {
    first = 1;
    last = 0;
    std::int64_t left = 0;
    std::int64_t right = 0;
    if (!hard_row_bounds(py, left, right)) {
        return;
    }
    // The covered set of a convex shape on a row is one run, found from both
    // ends with the exact test.
    while (left <= right && !covers(static_cast<int>(left), py)) {
        ++left;
    }
    while (right >= left && !covers(static_cast<int>(right), py)) {
        --right;
    }
    first = left;
    last = right;
}

void DiscCapsule::row(int py, const PreviousCap* skip, std::int64_t& first, std::int64_t& end,
                      std::vector<float>& coverage) const {
    first = 0;
    end = 0;
    if (rect_.empty()) {
        return;
    }
    double lo = std::numeric_limits<double>::infinity();
    double hi = -std::numeric_limits<double>::infinity();
    const double ends_x[2] = {x0_, x1_};
    const double ends_y[2] = {y0_, y1_};
    for (int e = 0; e < 2; ++e) {
        const double ady = std::fabs(py - ends_y[e]);
        if (ady <= r_ + 1.0) {
            const double half = std::sqrt(std::max(0.0, r_ * r_ - ady * ady));
            widen_span(lo, hi, ends_x[e] - half, ends_x[e] + half);
        }
    }
    if (has_body_) {
        for (int i = 0; i < 4; ++i) {
            const int j = (i + 1) & 3;
            const double ya = quad_y_[i];
            const double yb = quad_y_[j];
            if (py < std::min(ya, yb) || py > std::max(ya, yb)) {
                continue;
            }
            if (ya == yb) {
                widen_span(lo, hi, quad_x_[i], quad_x_[j]);
            } else {
                const double xi = quad_x_[i] + (py - ya) * (quad_x_[j] - quad_x_[i]) / (yb - ya);
                widen_span(lo, hi, xi, xi);
            }
        }
    }
    const std::int64_t rect_right = std::int64_t{rect_.x} + rect_.width;
    first = lo <= hi ? std::max<std::int64_t>(rect_.x, floor_to_edge(lo) - 1) : 0;
    end = lo <= hi ? std::min<std::int64_t>(rect_right, ceil_to_edge(hi) + 2) : 0;
    if (first >= end) {
        return;
    }
    // Pixels strictly inside the previous segment's end cap were painted
    // there, and the gate would refuse them anyway.
    std::int64_t skip_from = 1;
    std::int64_t skip_to = 0;
    if (skip != nullptr) {
        previous_cap_interior(*skip, py, skip_from, skip_to);
    }
    coverage.resize(static_cast<std::size_t>(end - first));
    for (std::int64_t column = first; column < end; ++column) {
        float& out = coverage[static_cast<std::size_t>(column - first)];
        if (column >= skip_from && column <= skip_to) {
            out = 0.0f;
            continue;
        }
        const double d2 = distance_squared(static_cast<int>(column), py);
        if (d2 > r2_) {
            out = 0.0f;
        } else if (!soft_) {
            out = 1.0f;
        } else {
            const double d = std::sqrt(d2);
            if (d <= core_) {
                out = 1.0f;
            } else {
                double s = (d - core_) / edge_;
                s = s < 0.0 ? 0.0 : (s > 1.0 ? 1.0 : s);
                out = static_cast<float>(1.0 - s * s * s * (s * (6.0 * s - 15.0) + 10.0));
            }
        }
    }
}

}  // namespace velmor
