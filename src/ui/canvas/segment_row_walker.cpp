/*
 * Finds the pixels that a brush swept along a segment may touch, and how strongly it covers each.
 * CloneSegmentRows prepares the swept outline once, its runs method cuts that outline with one
 * pixel row, and segment_row_runs gathers the rows of a clip rectangle. The runs are slightly
 * wider than the outline, so they name candidates; segment_pixel_coverage computes the coverage of
 * a single pixel.
 */
#include "ui/canvas/segment_row_walker.h"

#include <algorithm>
#include <cmath>

#include "core/edit/brush_dab.h"

namespace velmor::ui {

namespace {

constexpr double kNoLength = 2.220446049250313e-16;
constexpr double kPi = 3.141592653589793;
// Stands for an unbounded end: beyond any 32-bit column, yet small enough that adding 1 cannot
// overflow.
constexpr std::int64_t kFar = std::int64_t{1} << 40;

// Integer division truncates toward zero, so a negative inexact quotient needs one step down: -7 /
// 2 gives -3, the floor is -4.
[[nodiscard]] std::int64_t floor_div(std::int64_t a, std::int64_t b) noexcept {
    std::int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) {
        --q;
    }
    return q;
}

[[nodiscard]] std::int64_t ceil_div(std::int64_t a, std::int64_t b) noexcept { return -floor_div(-a, b); }

}  // namespace

float segment_pixel_coverage(const SegmentTip& tip, int x, int y) noexcept {
    const double len2 = tip.dx * tip.dx + tip.dy * tip.dy;
    double t = 0.0;
    if (len2 > kNoLength) {
        // Projects the pixel onto the segment; clamping to the ends is what makes the caps round.
        // Without length t stays 0, which leaves a single dab at the start.
        t = std::clamp(((x - tip.ax) * tip.dx + (y - tip.ay) * tip.dy) / len2, 0.0, 1.0);
    }
    const double px = x - (tip.ax + t * tip.dx);
    const double py = y - (tip.ay + t * tip.dy);
    double dist2 = px * px + py * py;
    const double r = tip.radius;
    if (tip.radius > 0 && tip.roundness < 99) {
        const double minor = std::max(std::max(tip.roundness, 1) * r / 100.0, 0.5);
        const double theta = tip.angle_degrees * kPi / 180.0;
        const double u = px * std::cos(theta) + py * std::sin(theta);
        const double v = -px * std::sin(theta) + py * std::cos(theta);
        // The offset is measured along the tip's own axes and scaled so that the ellipse's rim
        // lies at distance r, as a circle's does. With radius 20 and roundness 50, a pixel 10 away
        // along the minor axis gets 400, the same as 20 away on a circle.
        dist2 = (u * u / (r * r) + v * v / (minor * minor)) * r * r;
    }
    return brush_coverage(dist2, tip.radius, tip.softness);
}

CloneSegmentRows::CloneSegmentRows(QPoint a, QPoint b, int radius, bool continues, double hard_core_radius)
    : start_(a),
      delta_x_(static_cast<std::int64_t>(b.x()) - a.x()),
      delta_y_(static_cast<std::int64_t>(b.y()) - a.y()),
      radius_(radius),
      continues_(continues),
      core_limit_(hard_core_radius - 1.0),
      end_(b) {
    const double length = std::sqrt(static_cast<double>(delta_x_ * delta_x_ + delta_y_ * delta_y_));
    has_direction_ = length > kNoLength;
    double nx = 0.0;
    double ny = 0.0;
    if (has_direction_) {
        nx = radius_ * static_cast<double>(-delta_y_) / length;
        ny = radius_ * static_cast<double>(delta_x_) / length;
    }
    // The corners go round the rectangle between the two caps, so that each one and its successor
    // form an edge; runs relies on this order.
    body_ = {std::pair{a.x() + nx, a.y() + ny}, std::pair{b.x() + nx, b.y() + ny},
             std::pair{b.x() - nx, b.y() - ny}, std::pair{a.x() - nx, a.y() - ny}};
}

std::size_t CloneSegmentRows::runs(int y, int x_low, int x_high,
                                   std::array<std::pair<std::int32_t, std::int32_t>, 3>& out) const {
    double lo = INFINITY;
    double hi = -INFINITY;
    const auto add = [&lo, &hi](double v) {
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    };
    for (const QPoint& centre : {start_, end_}) {
        const double dy = static_cast<double>(y) - centre.y();
        // Rows up to one pixel beyond a cap still count: w is then 0 and the centre column alone
        // is added.
        if (std::abs(dy) <= radius_ + 1.0) {
            const double w = std::sqrt(std::max(radius_ * radius_ - dy * dy, 0.0));
            add(centre.x() - w);
            add(centre.x() + w);
        }
    }
    if (has_direction_) {
        for (std::size_t e = 0; e < 4; ++e) {
            const auto& p = body_[e];
            const auto& q = body_[(e + 1) % 4];
            // Both corners lie strictly on the same side of the row, so the edge misses it. An
            // edge lying on the row is handled apart below, as its slope would divide by zero.
            if ((p.second - y) * (q.second - y) > 0.0) {
                continue;
            }
            if (p.second == q.second) {
                add(p.first);
                add(q.first);
            } else {
                add((y - p.second) * (q.first - p.first) / (q.second - p.second) + p.first);
            }
        }
    }
    if (!(lo <= hi)) {
        return 0;
    }
    // One spare column is kept on either side of the outline: bounds of 3.4 and 7.2 give [2, 10),
    // columns 2 to 9. The clip's last column is inclusive, hence its + 1.
    const std::int64_t run_begin = std::max<std::int64_t>(x_low, static_cast<std::int64_t>(std::floor(lo)) - 1);
    const std::int64_t run_end = std::min<std::int64_t>(std::int64_t{x_high} + 1,
                                                        static_cast<std::int64_t>(std::ceil(hi)) + 2);
    if (run_begin >= run_end) {
        return 0;
    }
    if (!continues_) {
        out[0] = {static_cast<std::int32_t>(run_begin), static_cast<std::int32_t>(run_end)};
        return 1;
    }
    // Closed ranges to leave out, then the pieces of [run_begin, run_end) between them.
    std::array<std::pair<std::int64_t, std::int64_t>, 2> removed{};
    std::size_t removed_count = 0;
    const std::int64_t dy = static_cast<std::int64_t>(y) - start_.y();
    // A pixel is behind the start when (x - start x) * delta_x_ + dy * delta_y_ <= 0; solved for
    // x, this compares x with numerator / delta_x_. From (10, 0) with delta (3, 1), row 2 gives 28
    // / 3, so columns up to 9 are left out. A negative delta_x_ flips the comparison.
    const std::int64_t numerator = delta_x_ * start_.x() - dy * delta_y_;
    if (delta_x_ > 0) {
        removed[removed_count++] = {-kFar, floor_div(numerator, delta_x_)};
    } else if (delta_x_ < 0) {
        removed[removed_count++] = {ceil_div(numerator, delta_x_), kFar};
    } else if (dy * delta_y_ <= 0) {
        // With no horizontal movement, the whole row lies either behind the start or ahead of it.
        // A continuing segment without length ends here on every row, as the product is 0.
        return 0;
    }
    if (core_limit_ > 0.0 && core_limit_ * core_limit_ - static_cast<double>(dy * dy) >= 0.0) {
        const double s = std::sqrt(core_limit_ * core_limit_ - static_cast<double>(dy * dy));
        const auto first = static_cast<std::int64_t>(std::ceil(start_.x() - s));
        const auto last = static_cast<std::int64_t>(std::floor(start_.x() + s));
        if (first <= last) {
            removed[removed_count++] = {first, last};
        }
    }
    // Sorted by their first column, the ranges can be cut out in one pass from the left; the
    // cursor never moves back, so overlapping ranges do no harm.
    std::sort(removed.begin(), removed.begin() + static_cast<std::ptrdiff_t>(removed_count));
    std::size_t count = 0;
    std::int64_t cursor = run_begin;
    for (std::size_t i = 0; i < removed_count && cursor < run_end; ++i) {
        if (removed[i].first > cursor) {
            const std::int64_t piece_end = std::min(removed[i].first, run_end);
            out[count++] = {static_cast<std::int32_t>(cursor), static_cast<std::int32_t>(piece_end)};
        }
        cursor = std::max(cursor, removed[i].second + 1);
    }
    if (cursor < run_end) {
        out[count++] = {static_cast<std::int32_t>(cursor), static_cast<std::int32_t>(run_end)};
    }
    return count;
}

std::vector<SegmentRowRuns> segment_row_runs(const CloneSegmentRows& geometry, const QRect& clip,
                                             std::int64_t& pixel_count) {
    std::vector<SegmentRowRuns> rows;
    if (clip.isEmpty()) {
        return rows;
    }
    rows.reserve(static_cast<std::size_t>(clip.height()));
    for (int y = clip.top(); y <= clip.bottom(); ++y) {
        SegmentRowRuns row;
        row.row = y;
        row.run_count = geometry.runs(y, clip.left(), clip.right(), row.runs);
        // Empty rows are dropped, so row numbers may skip but still ascend. walk_segment_rows
        // depends on both: it reads the last run of each row without checking the count, and takes
        // its tile bands from the first and last rows.
        if (row.run_count == 0) {
            continue;
        }
        for (std::size_t r = 0; r < row.run_count; ++r) {
            pixel_count += row.runs[r].second - row.runs[r].first;
        }
        rows.push_back(row);
    }
    return rows;
}

}  // namespace velmor::ui
