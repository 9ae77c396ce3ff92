/*
 * Builds up a selection brush stroke as one coverage byte per pixel, held in a plane that covers
 * just part of the canvas and grows as the stroke moves. Each stamp paints a capsule around a
 * segment: the tip's falloff at a pixel's distance from the segment, scaled by opacity and merged
 * by maximum, so overlapping passes do not add up. The fast stamp finds each row's strongest
 * column, bisects for the run edges and writes just what rises, while the reference stamp
 * evaluates the pixels one by one. Both first grow the plane over the stamp's box and then widen
 * the stroke bounds, which is why the bounds always lie inside the plane when the coverage is
 * copied out.
 */
#include "core/edit/selection_brush_stroke.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>

#include "core/edit/brush_dab.h"

namespace velmor {

namespace {

// Below this a squared length or a vertical extent counts as zero, which keeps both out of the
// divisions in Segment.
constexpr double kEpsilon = std::numeric_limits<double>::epsilon();
// This is 2^24. Differences of such coordinates stay within 2^25 and the squared length within
// 2^51, which a long long and a double both hold exactly.
constexpr double kTableLimit = 16777216.0;

// The tip's falloff: full inside hard_radius, fading across feather, zero beyond radius. Size 20
// at hardness 50 gives radius 10, softness 50, feather 5 and hard_radius 5.
struct TipShape {
    int radius = 0;
    int softness = 0;
    double radius_squared = 0.0;
    double feather = 1.0;
    double hard_radius = 0.0;

    // The initialisers read fields set before them, so the declaration order above matters.
    // Halving is in whole numbers: size 3 has radius 1, and size 1 has radius 0, which value()
    // treats apart.
    TipShape(int size, int hardness) noexcept
        : radius(std::min(std::max(size, 1), 1024) / 2),
          softness(100 - hardness),
          radius_squared(static_cast<double>(radius) * radius),
          feather(std::max(softness * static_cast<double>(radius) / 100.0, 1.0)),
          hard_radius(std::max(radius - feather, 0.0)) {}

    // The coverage byte of the profile at a squared distance.
    [[nodiscard]] int value(double d2) const noexcept {
        // A tip without a radius covers what lies within half a pixel, 0.25 being 0.5 squared.
        if (radius == 0) {
            return d2 <= 0.25 ? 255 : 0;
        }
        if (d2 > radius_squared) {
            return 0;
        }
        // Feather is at least 1, so without this exit a fully hard tip would still fade over its
        // last pixel.
        if (softness <= 0) {
            return 255;
        }
        const double d = std::sqrt(d2);
        if (d <= hard_radius) {
            return 255;
        }
        const double u = std::clamp((d - hard_radius) / feather, 0.0, 1.0);
        // One minus a quintic smoothstep, flat at both ends of the feather. For radius 10 and
        // feather 5, a distance of 7.5 gives u = 0.5 and v = 0.5, which rounds to byte 128.
        const auto v = static_cast<float>(1.0 - u * u * u * (u * (6.0 * u - 15.0) + 10.0));
        if (v <= 0.0f) {
            return 0;
        }
        const auto byte = static_cast<int>(v * 255.0f + 0.5f);
        return std::clamp(byte, 0, 255);
    }
};

using TipTable = std::vector<std::uint8_t>;

// The most recent table; strokes keep the one they fetched alive while another replaces it.
std::shared_ptr<const TipTable> tip_value_table(const TipShape& tip) {
    // The lock is held while a table is built, so concurrent callers wait for it and then share
    // it.
    static std::mutex mutex;
    static int cached_radius = -1;
    static int cached_softness = -1;
    static std::shared_ptr<const TipTable> cached;
    const std::lock_guard lock(mutex);
    // Radius and softness determine the other fields of the tip, so these two are a complete key.
    if (cached == nullptr || cached_radius != tip.radius || cached_softness != tip.softness) {
        // The index is the squared distance itself, from 0 to radius² inclusive, hence the extra
        // entry: radius 10 needs 101.
        const auto count = static_cast<std::size_t>(tip.radius) * static_cast<std::size_t>(tip.radius) + 1;
        auto table = std::make_shared<TipTable>(count);
        for (std::size_t i = 0; i < count; ++i) {
            (*table)[i] = static_cast<std::uint8_t>(tip.value(static_cast<double>(i)));
        }
        cached = std::move(table);
        cached_radius = tip.radius;
        cached_softness = tip.softness;
    }
    return cached;
}

// Rounds half up: 255 at opacity 50 is 12800 / 100 = 128. A small coverage can vanish, as 1 at
// opacity 49 gives 0.
[[nodiscard]] int scaled(int coverage, int opacity) noexcept { return (coverage * opacity + 50) / 100; }

// NaN is not whole because it equals nothing, but infinities are, so callers must bound the
// magnitude separately.
[[nodiscard]] bool whole(double v) noexcept { return std::floor(v) == v; }

[[nodiscard]] int saturated_int(double v) noexcept {
    // The negated comparison also catches NaN, which becomes the smallest int. Casting an
    // out-of-range double would be undefined.
    if (!(v >= static_cast<double>(std::numeric_limits<int>::min()))) {
        return std::numeric_limits<int>::min();
    }
    if (v > static_cast<double>(std::numeric_limits<int>::max())) {
        return std::numeric_limits<int>::max();
    }
    return static_cast<int>(v);
}

// The stamp's box: whole-pixel columns and rows within R of the segment's box, clipped to the canvas.
[[nodiscard]] Rect stamp_box(double x0, double y0, double x1, double y1, double radius, int width, int height) {
    // Right and bottom are inclusive until the final + 1. A radius of 0.5 around column 10 gives 9
    // to 11, so three columns.
    const int left = saturated_int(std::floor(std::min(x0, x1) - radius));
    const int top = saturated_int(std::floor(std::min(y0, y1) - radius));
    const int right = saturated_int(std::ceil(std::max(x0, x1) + radius));
    const int bottom = saturated_int(std::ceil(std::max(y0, y1) + radius));
    const int l = std::max(left, 0);
    const int t = std::max(top, 0);
    const int r = std::min(right, width - 1);
    const int b = std::min(bottom, height - 1);
    if (l > r || t > b) {
        return {};
    }
    return {l, t, r - l + 1, b - t + 1};
}

// The segment's geometry and the per-row narrowing shared by both stamps.
struct Segment {
    // The constructor computes len2 from dx and dy, so they must stay declared before it.
    double x0, y0, dx, dy, len2;
    bool degenerate, horizontal;
    double radius;

    Segment(double ax, double ay, double bx, double by, double r)
        : x0(ax), y0(ay), dx(bx - ax), dy(by - ay), len2(dx * dx + dy * dy), radius(r) {
        // The two flags are separate tests: a segment short enough to be degenerate can still have
        // a dy above the epsilon, so narrow() checks both.
        degenerate = len2 <= kEpsilon;
        horizontal = std::fabs(dy) <= kEpsilon;
    }

    [[nodiscard]] double squared_distance(int x, int y) const noexcept {
        double t = 0.0;
        if (!degenerate) {
            // Clamping the projection to the segment's ends is what makes the shape a capsule.
            // From (0,0) to (10,0), pixel (13,4) has t = 1.3, clamped to 1, and a squared distance
            // of 9 + 16 = 25.
            t = std::clamp(((x - x0) * dx + (y - y0) * dy) / len2, 0.0, 1.0);
        }
        const double ex = x - (x0 + t * dx);
        const double ey = y - (y0 + t * dy);
        return ex * ex + ey * ey;
    }

    // Columns [xl, xr) of row y that the capsule may cover, within [xl, xr) given.
    void narrow(int y, int& xl, int& xr) const noexcept {
        if (horizontal || degenerate) {
            return;
        }
        // A covered pixel's nearest segment point lies within radius of row y, so just that
        // stretch of the segment matters. For (0,0) to (64,64), radius 8 and row 32, ta = 0.375
        // and tb = 0.625, so x runs from 24 to 40 and the columns are [16, 49).
        double ta = (y - radius - y0) / dy;
        double tb = (y + radius - y0) / dy;
        if (ta > tb) {
            std::swap(ta, tb);
        }
        ta = std::clamp(ta, 0.0, 1.0);
        tb = std::clamp(tb, 0.0, 1.0);
        const double xa = x0 + dx * ta;
        const double xb = x0 + dx * tb;
        const double smaller = std::min(xa, xb);
        const double larger = std::max(xa, xb);
        xl = std::max(xl, saturated_int(std::floor(smaller - radius)));
        // The 1 that makes the end exclusive is added as a double, before saturation, so it cannot
        // overflow an int.
        xr = std::min(xr, saturated_int(std::ceil(larger + radius) + 1.0));
    }
};

}  // namespace

float selection_brush_coverage(double squared_distance, int size, int hardness) noexcept {
    // Size and hardness map to radius and softness as in TipShape, with hardness limited here
    // because callers pass it raw. The result is a fraction without opacity.
    if (size <= 1) {
        return squared_distance <= 0.25 ? 1.0f : 0.0f;
    }
    return brush_coverage(squared_distance, std::min(size, 1024) / 2, std::max(100 - std::max(hardness, 0), 0));
}

// With opacity held to 0 … 100, scaled() keeps a coverage byte within a byte. A negative canvas
// size becomes 0, which makes each stamp's box empty.
SelectionBrushStroke::SelectionBrushStroke(int canvas_width, int canvas_height, int size, int hardness, int opacity)
    : canvas_width_(std::max(canvas_width, 0)),
      canvas_height_(std::max(canvas_height, 0)),
      size_(std::clamp(size, 1, 1024)),
      hardness_(std::clamp(hardness, 0, 100)),
      opacity_(std::clamp(opacity, 0, 100)) {}

int SelectionBrushStroke::coverage_at(int x, int y) const noexcept {
    // Pixels outside the plane have not been painted, so they read as 0.
    if (!plane_rect_.contains(x, y)) {
        return 0;
    }
    return plane_[static_cast<std::size_t>(y - plane_rect_.y) * static_cast<std::size_t>(plane_rect_.width) +
                  static_cast<std::size_t>(x - plane_rect_.x)];
}

std::span<const std::uint8_t> SelectionBrushStroke::plane_row(int y) const noexcept {
    if (plane_rect_.empty() || y < plane_rect_.y || y >= plane_rect_.y + plane_rect_.height) {
        return {};
    }
    // The span is as wide as the plane, unpainted margin included, and points into it: a stamp
    // that grows the plane leaves it dangling.
    return {plane_.data() + static_cast<std::size_t>(y - plane_rect_.y) * static_cast<std::size_t>(plane_rect_.width),
            static_cast<std::size_t>(plane_rect_.width)};
}

std::vector<std::uint8_t> SelectionBrushStroke::painted_coverage() const {
    const auto w = static_cast<std::size_t>(std::max(stroke_bounds_.width, 0));
    const auto h = static_cast<std::size_t>(std::max(stroke_bounds_.height, 0));
    std::vector<std::uint8_t> out(w * h);
    for (std::size_t row = 0; row < h; ++row) {
        const std::span<const std::uint8_t> source = plane_row(stroke_bounds_.y + static_cast<int>(row));
        if (source.empty() || w == 0) {
            continue;
        }
        // The column offset is not negative, since the plane was grown over each box before the
        // box joined the stroke bounds.
        std::memcpy(out.data() + row * w, source.data() + (stroke_bounds_.x - plane_rect_.x), w);
    }
    return out;
}

void SelectionBrushStroke::grow_plane(const Rect& rect) {
    const bool empty = plane_rect_.empty();
    // Nothing is reallocated while the plane already contains the box.
    if (!empty && intersect_rect(plane_rect_, rect) == rect) {
        return;
    }
    const Rect u = unite_rect(plane_rect_, rect);
    // The margin is half the united size but at least 256, so a long stroke reallocates rarely.
    const int margin_x = std::max(u.width / 2, 256);
    const int margin_y = std::max(u.height / 2, 256);
    // Wide integers, because the margins may pass the int range before the clip to the canvas.
    long long left = u.x;
    long long top = u.y;
    long long right = static_cast<long long>(u.x) + u.width;
    long long bottom = static_cast<long long>(u.y) + u.height;
    // Only the sides the box passes get a margin, or all four for the first box: columns 1000 to
    // 1020 on a wide canvas become 744 to 1276.
    if (empty || rect.x < plane_rect_.x) {
        left -= margin_x;
    }
    if (empty || rect.x + rect.width > plane_rect_.x + plane_rect_.width) {
        right += margin_x;
    }
    if (empty || rect.y < plane_rect_.y) {
        top -= margin_y;
    }
    if (empty || rect.y + rect.height > plane_rect_.y + plane_rect_.height) {
        bottom += margin_y;
    }
    left = std::max(left, 0LL);
    top = std::max(top, 0LL);
    right = std::min(right, static_cast<long long>(canvas_width_));
    bottom = std::min(bottom, static_cast<long long>(canvas_height_));
    const Rect grown{static_cast<int>(left), static_cast<int>(top), static_cast<int>(right - left),
                     static_cast<int>(bottom - top)};
    // The new plane starts zeroed, and the old rows are copied to their shifted place. It contains
    // the old plane, so both offsets are non-negative.
    std::vector<std::uint8_t> plane(static_cast<std::size_t>(grown.width) * static_cast<std::size_t>(grown.height));
    if (!empty) {
        for (int y = 0; y < plane_rect_.height; ++y) {
            std::memcpy(plane.data() + static_cast<std::size_t>(plane_rect_.y + y - grown.y) * grown.width +
                            (plane_rect_.x - grown.x),
                        plane_.data() + static_cast<std::size_t>(y) * plane_rect_.width,
                        static_cast<std::size_t>(plane_rect_.width));
        }
    }
    plane_ = std::move(plane);
    plane_rect_ = grown;
}

Rect SelectionBrushStroke::stamp(double x0, double y0, double x1, double y1) {
    // Spans and last_changed_ describe one stamp, so they are cleared before any early return.
    spans_.clear();
    last_changed_ = {};
    const bool non_integer = !whole(x0) || !whole(y0) || !whole(x1) || !whole(y1);
    // A continuation starts exactly where the last stamp ended, so its start cap is already
    // painted. This must be read before the next lines overwrite the last point.
    const bool continuation = !non_integer && has_last_point_ && x0 == last_x_ && y0 == last_y_;
    // The end point is remembered for a whole-pixel segment of at most 1024 along each axis; after
    // any other the next stamp paints its start cap in full.
    has_last_point_ = !non_integer && std::fabs(x1 - x0) <= 1024.0 && std::fabs(y1 - y0) <= 1024.0;
    last_x_ = x1;
    last_y_ = y1;

    const TipShape tip(size_, hardness_);
    // Size 1 has a tip radius of 0, so its capsule takes half a pixel instead.
    const double radius = size_ < 2 ? 0.5 : tip.radius;
    const Rect box = stamp_box(x0, y0, x1, y1, radius, canvas_width_, canvas_height_);
    if (box.empty()) {
        return {};
    }
    grow_plane(box);
    const Segment seg(x0, y0, x1, y1, radius);

    // With whole coordinates the squared distance to an end point is an integer and can index the
    // table.
    const bool table_path = size_ >= 2 && !non_integer && std::fabs(x0) <= kTableLimit &&
                            std::fabs(y0) <= kTableLimit && std::fabs(x1) <= kTableLimit &&
                            std::fabs(y1) <= kTableLimit;
    std::shared_ptr<const TipTable> table;
    long long ix0 = 0, iy0 = 0, ix1 = 0, iy1 = 0, idx = 0, idy = 0, ilen2 = 0;
    if (table_path) {
        ix0 = static_cast<long long>(x0);
        iy0 = static_cast<long long>(y0);
        ix1 = static_cast<long long>(x1);
        iy1 = static_cast<long long>(y1);
        idx = ix1 - ix0;
        idy = iy1 - iy0;
        ilen2 = idx * idx + idy * idy;
        table = tip_value_table(tip);
    }
    const long long r2 = static_cast<long long>(tip.radius) * tip.radius;
    const auto table_value = [&](long long ex, long long ey) -> int {
        const long long i = ex * ex + ey * ey;
        // Beyond r² the profile is 0, and the index would run past the table.
        return i > r2 ? 0 : (*table)[static_cast<std::size_t>(i)];
    };
    const auto projection = [&](int x, int y) -> double {
        if (table_path) {
            return static_cast<double>((x - ix0) * idx + (y - iy0) * idy);
        }
        return (x - x0) * seg.dx + (y - y0) * seg.dy;
    };
    const auto coverage = [&](int x, int y) -> int {
        if (table_path) {
            // Before the start or past the end, the nearest point is an end point and the table
            // answers. In between, the distance need not be whole and is computed. A zero-length
            // segment has m = 0 and takes the first branch.
            const long long m = (x - ix0) * idx + (y - iy0) * idy;
            if (m <= 0) {
                return table_value(x - ix0, y - iy0);
            }
            if (m >= ilen2) {
                return table_value(x - ix1, y - iy1);
            }
        }
        return tip.value(seg.squared_distance(x, y));
    };

    const int full_value = scaled(255, opacity_);
    int changed_left = std::numeric_limits<int>::max();
    int changed_right = std::numeric_limits<int>::min();
    for (int y = box.y; y < box.y + box.height; ++y) {
        int xl = box.x;
        int xr = box.x + box.width;
        seg.narrow(y, xl, xr);
        if (xl >= xr) {
            continue;
        }
        // The row's strongest column is where the segment crosses it, or the nearer end's column
        // if it does not. A horizontal segment is equally strong along its length, so its middle
        // serves.
        double cx = x0;
        if (seg.degenerate) {
            cx = x0;
        } else if (seg.horizontal) {
            cx = (x0 + x1) / 2.0;
        } else {
            cx = x0 + std::clamp((y - y0) / seg.dy, 0.0, 1.0) * seg.dx;
        }
        // The crossing usually falls between two columns, so both neighbours are tried, kept
        // inside the narrowed range.
        int peak = std::clamp(saturated_int(std::floor(cx)), xl, xr - 1);
        int g = coverage(peak, y);
        const int ceiling = std::clamp(saturated_int(std::ceil(cx)), xl, xr - 1);
        if (ceiling != peak) {
            const int gc = coverage(ceiling, y);
            if (gc > g) {
                peak = ceiling;
                g = gc;
            }
        }
        // If the peak scales to 0, so does the rest of the row. Past this point g is at least 1,
        // which the bisection relies on.
        if (scaled(g, opacity_) == 0) {
            continue;
        }
        // Coverage rises to the peak and falls after it: the run edges by bisection.
        const auto first_at_least = [&](int lo, int hi, int threshold) {
            // The upper bound is returned untested when nothing lower qualifies, so the caller
            // must know it meets the threshold; the peak does.
            while (lo < hi) {
                const int mid = lo + (hi - lo) / 2;
                if (coverage(mid, y) >= threshold) {
                    hi = mid;
                } else {
                    lo = mid + 1;
                }
            }
            return lo;
        };
        const auto last_at_least = [&](int lo, int hi, int threshold) {
            while (lo < hi) {
                // Rounding up is needed for progress: with lo = 4 and hi = 5, rounding down would
                // pick 4 again without end.
                const int mid = lo + (hi - lo + 1) / 2;
                if (coverage(mid, y) >= threshold) {
                    lo = mid;
                } else {
                    hi = mid - 1;
                }
            }
            return lo;
        };
        const int left = first_at_least(xl, peak, 1);
        const int right = last_at_least(peak, xr - 1, 1);
        // An inclusive run with fl > fr means that no column has full coverage.
        int fl = right + 1;
        int fr = right;
        if (g == 255) {
            fl = first_at_least(left, peak, 255);
            fr = last_at_least(peak, right, 255);
        }
        // Indexed by canvas column through px.
        std::uint8_t* const base =
            plane_.data() + static_cast<std::size_t>(y - plane_rect_.y) * static_cast<std::size_t>(plane_rect_.width);
        const int px = plane_rect_.x;
        const auto row = [base, px](int x) -> std::uint8_t& { return base[x - px]; };
        int low = std::numeric_limits<int>::max();
        int high = std::numeric_limits<int>::min();
        const auto partial = [&](int from, int to) {
            // The same point again: the previous stamp's end cap has already given these pixels
            // their partial values.
            if (continuation && seg.degenerate) {
                return;
            }
            for (int x = from; x <= to; ++x) {
                // No value of this stamp exceeds full_value, so such a pixel cannot rise.
                if (row(x) >= full_value) {
                    continue;
                }
                // The nearest point here is the shared start, and the previous segment is at least
                // as close, so its value is no lower.
                if (continuation && projection(x, y) <= 0.0) {
                    continue;
                }
                const int value = scaled(coverage(x, y), opacity_);
                // Strictly greater, so that low and high take in just the pixels that really
                // change.
                if (value > row(x)) {
                    row(x) = static_cast<std::uint8_t>(value);
                    low = std::min(low, x);
                    high = std::max(high, x);
                }
            }
        };
        if (fl > fr) {
            partial(left, right);
        } else {
            partial(left, fl - 1);
            partial(fr + 1, right);
            int p = fl;
            // At full opacity a finished pixel is 255, so eight can be tested at once as all ones.
            // The bound keeps the read inside the run.
            if (full_value == 255) {
                while (p + 8 <= fr + 1) {
                    std::uint64_t group = 0;
                    std::memcpy(&group, &row(p), 8);
                    if (group != ~std::uint64_t{0}) {
                        break;
                    }
                    p += 8;
                }
            }
            // Trimming finished pixels from both ends leaves p and q on pixels that will rise, so
            // the reported span is tight at its ends. If all are finished, p passes q and nothing
            // is written.
            while (p <= fr && row(p) >= full_value) {
                ++p;
            }
            int q = fr;
            while (q >= p && row(q) >= full_value) {
                --q;
            }
            if (p <= q) {
                if (full_value == 255) {
                    std::memset(&row(p), 255, static_cast<std::size_t>(q - p + 1));
                } else {
                    for (int x = p; x <= q; ++x) {
                        row(x) = static_cast<std::uint8_t>(std::max<int>(row(x), full_value));
                    }
                }
                low = std::min(low, p);
                high = std::max(high, q);
            }
        }
        if (low <= high) {
            // Spans are half-open, with at most one for each row; unchanged pixels may lie between
            // its ends.
            spans_.push_back({y, low, high + 1});
            changed_left = std::min(changed_left, low);
            changed_right = std::max(changed_right, high);
        }
    }
    if (!spans_.empty()) {
        // Rows are visited downwards, so the first and last spans bound the change.
        const int first_row = spans_.front().y;
        const int last_row = spans_.back().y;
        last_changed_ = {changed_left, first_row, changed_right + 1 - changed_left, last_row - first_row + 1};
    }
    // The bounds and the result use the whole box, even when no pixel rose; last_changed_ holds
    // the tighter area.
    stroke_bounds_ = unite_rect(stroke_bounds_, box);
    return box;
}

Rect SelectionBrushStroke::stamp_reference(double x0, double y0, double x1, double y1) {
    spans_.clear();
    last_changed_ = {};
    // Forgetting the last point stops the next stamp() from taking this one's end as a start to
    // continue. Spans and last_changed_ stay empty here.
    has_last_point_ = false;
    const TipShape tip(size_, hardness_);
    const double radius = size_ < 2 ? 0.5 : tip.radius;
    const Rect box = stamp_box(x0, y0, x1, y1, radius, canvas_width_, canvas_height_);
    if (box.empty()) {
        return {};
    }
    grow_plane(box);
    const Segment seg(x0, y0, x1, y1, radius);
    for (int y = box.y; y < box.y + box.height; ++y) {
        int xl = box.x;
        int xr = box.x + box.width;
        seg.narrow(y, xl, xr);
        // Indexed by canvas column through px.
        std::uint8_t* const base =
            plane_.data() + static_cast<std::size_t>(y - plane_rect_.y) * static_cast<std::size_t>(plane_rect_.width);
        const int px = plane_rect_.x;
        const auto row = [base, px](int x) -> std::uint8_t& { return base[x - px]; };
        for (int x = xl; x < xr; ++x) {
            if (row(x) == 255) {
                continue;
            }
            // Evaluated directly for each column, without the table, the bisection or the
            // continuation shortcut.
            const double d2 = seg.squared_distance(x, y);
            double cover = 0.0;
            if (size_ >= 2) {
                cover = brush_coverage(d2, tip.radius, tip.softness);
                if (cover <= 0.0) {
                    continue;
                }
            } else if (d2 <= 0.25) {
                cover = 1.0;
            } else {
                continue;
            }
            const int byte = std::clamp(static_cast<int>(std::round(cover * 255.0)), 0, 255);
            const int value = scaled(byte, opacity_);
            // The maximum keeps a weaker later pass from lowering what is already painted.
            row(x) = static_cast<std::uint8_t>(std::max<int>(row(x), value));
        }
    }
    stroke_bounds_ = unite_rect(stroke_bounds_, box);
    return box;
}

}  // namespace velmor
