/*
 * Checks, reads and reverses a path that carries text, and measures along it. Stored text is
 * parsed, validated and normalised into a VectorPath and a TextPathRange; TextPathCurve then
 * splits the path into chords and keeps their running lengths. Positions come in two measures: the
 * curve parameter, in which ranges are stored, and arc length, in which the curve is sampled.
 * distance_at_parameter and parameter_at_distance convert between them through one table, which
 * the constructor fills and the other methods only read.
 */
#include "core/vector/text_path.h"

#include "core/model/layer.h"
#include "core/model/stored_numbers.h"
#include "core/vector/text_area.h"

#include <algorithm>
#include <cmath>

namespace velmor {

namespace {

constexpr std::size_t kMaximumTextPathAnchors = 4096;
constexpr double kCoordinateLimit = 1000000.0;
constexpr double kMinimumRangeLength = 1e-6;
constexpr int kChords = 128;
// A segment stores the running length at both of its ends, hence one entry more than it has
// chords. The last entry of one segment and the first of the next hold the same value, and all
// index arithmetic on lengths_ relies on this layout.
constexpr int kLengthsPerSegment = kChords + 1;

struct Point {
    double x = 0.0;
    double y = 0.0;
};

[[nodiscard]] bool usable_coordinate(double value) noexcept {
    return std::isfinite(value) && std::fabs(value) <= kCoordinateLimit;
}

// At t = 0.5 the weights are 0.125, 0.375, 0.375 and 0.125. At t = 0 and t = 1 only an end point
// has weight, so neighbouring segments meet without a gap.
[[nodiscard]] Point bezier_point(const TextPathCurve::Segment& s, double t) noexcept {
    const double u = 1.0 - t;
    const double b0 = u * u * u;
    const double b1 = 3.0 * u * u * t;
    const double b2 = 3.0 * u * t * t;
    const double b3 = t * t * t;
    return {b0 * s.x[0] + b1 * s.x[1] + b2 * s.x[2] + b3 * s.x[3],
            b0 * s.y[0] + b1 * s.y[1] + b2 * s.y[2] + b3 * s.y[3]};
}

// The derivative by t, not normalised. It is zero at an end whose handle lies on its anchor, a
// case sample_segment has to handle.
[[nodiscard]] Point bezier_derivative(const TextPathCurve::Segment& s, double t) noexcept {
    const double u = 1.0 - t;
    const double a = 3.0 * u * u;
    const double b = 6.0 * u * t;
    const double c = 3.0 * t * t;
    return {a * (s.x[1] - s.x[0]) + b * (s.x[2] - s.x[1]) + c * (s.x[3] - s.x[2]),
            a * (s.y[1] - s.y[0]) + b * (s.y[2] - s.y[1]) + c * (s.y[3] - s.y[2])};
}

}  // namespace

bool valid_text_path(const VectorPath& path) noexcept {
    if (path.subpaths.size() != 1) {
        return false;
    }
    const PathSubpath& subpath = path.subpaths.front();
    if (subpath.anchors.size() < 2 || subpath.anchors.size() > kMaximumTextPathAnchors) {
        return false;
    }
    return std::all_of(subpath.anchors.begin(), subpath.anchors.end(), [](const PathAnchor& a) {
        return usable_coordinate(a.x) && usable_coordinate(a.y) && usable_coordinate(a.in_x) &&
               usable_coordinate(a.in_y) && usable_coordinate(a.out_x) && usable_coordinate(a.out_y);
    });
}

int text_path_segment_count(const VectorPath& path) noexcept {
    if (path.subpaths.empty()) {
        return 0;
    }
    const PathSubpath& subpath = path.subpaths.front();
    const std::size_t anchors = subpath.anchors.size();
    if (anchors < 2) {
        return 0;
    }
    // Four anchors make four segments when closed, counting the one from the last anchor back to
    // the first, and three when open.
    const std::size_t count = subpath.closed ? anchors : anchors - 1;
    return static_cast<int>(std::min<std::size_t>(count, static_cast<std::size_t>(INT32_MAX)));
}

TextPathRange full_text_path_range(const VectorPath& path) noexcept {
    return {0.0, static_cast<double>(text_path_segment_count(path))};
}

TextPathRange normalized_text_path_range(const VectorPath& path, TextPathRange range) noexcept {
    const int segments = text_path_segment_count(path);
    if (segments <= 0) {
        return {0.0, 0.0};
    }
    const double d = segments;
    const TextPathRange full{0.0, d};
    // A reversed range, or one no longer than 1e-6, selects the whole path just as a non-finite
    // one does.
    if (!std::isfinite(range.start) || !std::isfinite(range.end) || !(range.end - range.start > kMinimumRangeLength)) {
        return full;
    }
    if (path.subpaths.front().closed) {
        // fmod keeps the sign of the start, hence the shift below. On 4 segments the range -1 to 2
        // becomes 3 to 6, which runs past the seam; a length of 9 would be cut to 4.
        double s = std::fmod(range.start, d);
        if (s < 0.0) {
            s += d;
        }
        // Adding d to a tiny negative remainder can round to d itself, which lies outside the
        // half-open interval.
        if (!(s < d)) {
            s = 0.0;
        }
        return {s, s + std::min(d, range.end - range.start)};
    }
    const double start = std::clamp(range.start, 0.0, d);
    const double end = std::clamp(range.end, 0.0, d);
    // Clamping can use up the range: on 3 segments a stored 5 to 7 collapses to 3 to 3, so the
    // length is tested again and the full range is returned.
    if (end - start > kMinimumRangeLength) {
        return {start, end};
    }
    return full;
}

std::string serialize_text_path_range(const TextPathRange& range) {
    std::string out;
    append_general_number(out, range.start);
    out.push_back(' ');
    append_general_number(out, range.end);
    return out;
}

std::optional<TextPathRange> parse_text_path_range(std::string_view text) noexcept {
    const std::optional<double> start = read_leading_double(text);
    if (!start) {
        return std::nullopt;
    }
    const std::optional<double> end = read_leading_double(text);
    if (!end || !std::isfinite(*start) || !std::isfinite(*end)) {
        return std::nullopt;
    }
    return TextPathRange{*start, *end};
}

std::optional<VectorPath> text_path_for_layer(const Layer& layer) {
    const auto found = layer.metadata().find("velmor.text.path");
    if (found == layer.metadata().end()) {
        return std::nullopt;
    }
    std::optional<VectorPath> path = parse_vector_path(found->second);
    if (!path || !valid_text_path(*path)) {
        return std::nullopt;
    }
    path->path_fill_rule = 0;
    path->initial_fill_rule = 0;
    path->subpaths.front().operation = PathCombineOp::exclude;
    path->subpaths.front().shape_group = 0;
    return path;
}

TextPathRange text_path_range_for_layer(const Layer& layer, const VectorPath& path) {
    const auto found = layer.metadata().find("velmor.text.path_range");
    if (found != layer.metadata().end()) {
        if (const std::optional<TextPathRange> range = parse_text_path_range(found->second)) {
            // The stored range may have more segments in mind than `path` has; normalising wraps
            // or clamps it to fit.
            return normalized_text_path_range(path, *range);
        }
    }
    return full_text_path_range(path);
}

std::optional<VectorPath> text_path_in_document(const Layer& layer) {
    std::optional<VectorPath> path = text_path_for_layer(layer);
    if (path) {
        // An affine map leaves curve parameters unchanged, so a range read for the untransformed
        // path fits this one too.
        transform_vector_path(*path, text_area_transform(layer));
    }
    return path;
}

std::optional<TextPathFrame> text_path_frame_for_layer(const Layer& layer) {
    std::optional<VectorPath> path = text_path_for_layer(layer);
    if (!path) {
        return std::nullopt;
    }
    // The range needs the path's segment count, so it must be read before the path is moved into
    // the frame.
    const TextPathRange range = text_path_range_for_layer(layer, *path);
    return TextPathFrame{std::move(*path), range};
}

// Both readers parse and validate, so a key that holds rejected geometry counts as no contour. The
// path is read only when there is no usable area.
bool text_layer_has_contour(const Layer& layer) {
    return text_area_for_layer(layer).has_value() || text_path_for_layer(layer).has_value();
}

VectorPath reversed_text_path(const VectorPath& path) {
    VectorPath reversed = path;
    if (reversed.subpaths.empty()) {
        return reversed;
    }
    std::vector<PathAnchor>& anchors = reversed.subpaths.front().anchors;
    if (anchors.empty()) {
        return reversed;
    }
    // A closed A B C D becomes A D C B, which keeps A at parameter 0; an open one becomes D C B A.
    const auto first = reversed.subpaths.front().closed ? anchors.begin() + 1 : anchors.begin();
    std::reverse(first, anchors.end());
    // Travelled backwards, a curve enters an anchor by the handle it used to leave by. The swap
    // therefore also applies to the first anchor of a closed path, which did not move.
    for (PathAnchor& anchor : anchors) {
        std::swap(anchor.in_x, anchor.out_x);
        std::swap(anchor.in_y, anchor.out_y);
    }
    return reversed;
}

TextPathRange reversed_text_path_range(const VectorPath& path, TextPathRange range) noexcept {
    const TextPathRange normalized = normalized_text_path_range(path, range);
    const double d = text_path_segment_count(path);
    // The ends change roles: on an open path of 5 segments, 1 to 2 becomes 3 to 4. A closed range
    // past the seam mirrors to a negative start, which the second normalisation wraps: on 4
    // segments, 3 to 6 gives -2 to 1 and then 2 to 5.
    return normalized_text_path_range(path, {d - normalized.end, d - normalized.start});
}

TextPathCurve::TextPathCurve(const VectorPath& path, double scale) {
    // Returning before any member is written leaves segment_count_ at 0, which is what empty()
    // tests.
    if (!valid_text_path(path) || !std::isfinite(scale) || !(scale > 0.0)) {
        return;
    }
    const PathSubpath& subpath = path.subpaths.front();
    const std::vector<PathAnchor>& anchors = subpath.anchors;
    closed_ = subpath.closed;
    const std::size_t count = closed_ ? anchors.size() : anchors.size() - 1;
    segments_.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        const PathAnchor& a = anchors[i];
        // The modulo matters only for the closing segment, where it joins the last anchor to the
        // first.
        const PathAnchor& b = anchors[(i + 1) % anchors.size()];
        Segment segment;
        // The inner control points are the outgoing handle of the first anchor and the incoming
        // handle of the second.
        const double xs[4] = {a.x, a.out_x, b.in_x, b.x};
        const double ys[4] = {a.y, a.out_y, b.in_y, b.y};
        for (int k = 0; k < 4; ++k) {
            segment.x[k] = xs[k] * scale;
            segment.y[k] = ys[k] * scale;
        }
        segments_.push_back(segment);
    }
    lengths_.reserve(count * kLengthsPerSegment);
    // The total runs on across segments instead of restarting, so lengths_ never decreases and
    // parameter_at_distance can search it by bisection.
    double total = 0.0;
    for (const Segment& segment : segments_) {
        lengths_.push_back(total);
        Point previous{segment.x[0], segment.y[0]};
        for (int j = 1; j <= kChords; ++j) {
            const Point point = bezier_point(segment, static_cast<double>(j) / kChords);
            total += std::hypot(point.x - previous.x, point.y - previous.y);
            lengths_.push_back(total);
            previous = point;
        }
    }
    // Anchors and handles all on one point give a total of 0, and a huge scale can overflow it.
    // Neither length can be used for wrapping or interpolation, so the curve goes back to its
    // empty state.
    if (!std::isfinite(total) || !(total > 0.0)) {
        segments_.clear();
        lengths_.clear();
        closed_ = false;
        return;
    }
    segment_count_ = static_cast<std::int32_t>(count);
    total_length_ = total;
}

double TextPathCurve::distance_at_parameter(double parameter) const noexcept {
    if (empty() || !std::isfinite(parameter)) {
        return 0.0;
    }
    const double n = segment_count_;
    double turns = 0.0;
    double q = parameter;
    if (closed_) {
        // On 4 segments, 5.5 splits into one turn and q = 1.5, and -0.5 into minus one turn and q
        // = 3.5, so a parameter before the start gives a negative distance.
        turns = std::floor(parameter / n);
        q = parameter - turns * n;
        // For a tiny negative parameter the subtraction can round up to n. That is the same spot
        // as the start of the next turn.
        if (q >= n) {
            q = 0.0;
            turns += 1.0;
        }
    }
    q = std::clamp(q, 0.0, n);
    // q = n has no segment of its own. Capping k, and j below, makes it the far end of the last
    // chord, with an interpolation fraction of 1.
    const int k = std::min(segment_count_ - 1, static_cast<int>(std::floor(q)));
    const double tau = (q - k) * kChords;
    const int j = std::min(kChords - 1, static_cast<int>(std::floor(tau)));
    // For q = 2.25 this is segment 2, chord 32 and entry 2 * 129 + 32 = 290.
    const std::size_t base = static_cast<std::size_t>(k) * kLengthsPerSegment + static_cast<std::size_t>(j);
    return turns * total_length_ + lengths_[base] + (lengths_[base + 1] - lengths_[base]) * (tau - j);
}

// Inverts distance_at_parameter for a single turn. Distances outside the curve clamp to its ends
// even when it is closed, so sample wraps them before calling.
double TextPathCurve::parameter_at_distance(double distance) const noexcept {
    if (empty() || !std::isfinite(distance)) {
        return 0.0;
    }
    const double s = std::clamp(distance, 0.0, total_length_);
    // The entry before `upper` is the last one not above s. Among equal entries this is the
    // latest, which steps over segments without length.
    const auto upper = std::upper_bound(lengths_.begin(), lengths_.end(), s);
    std::size_t k = 0;
    std::size_t j = 0;
    if (upper != lengths_.begin()) {
        const auto i = static_cast<std::size_t>(upper - lengths_.begin()) - 1;
        k = i / kLengthsPerSegment;
        j = i % kLengthsPerSegment;
        // The last entry of a segment starts no chord. When s is the full length, the search ends
        // on the last entry of the table and the result is the segment count.
        if (j == kChords) {
            if (k + 1 >= static_cast<std::size_t>(segment_count_)) {
                return segment_count_;
            }
            ++k;
            j = 0;
        }
    }
    const std::size_t base = k * kLengthsPerSegment + j;
    const double a = lengths_[base];
    const double b = lengths_[base + 1];
    // Chords without length have a == b; their start is used instead of dividing by zero.
    const double f = a < b ? std::clamp((s - a) / (b - a), 0.0, 1.0) : 0.0;
    return static_cast<double>(k) + (static_cast<double>(j) + f) / kChords;
}

TextPathSample TextPathCurve::sample_segment(std::size_t segment, double t) const noexcept {
    if (segment >= segments_.size() || !std::isfinite(t)) {
        return {};
    }
    const Segment& s = segments_[segment];
    const Point point = bezier_point(s, t);
    Point direction = bezier_derivative(s, t);
    // Where the derivative vanishes, the chord between the points 1/128 before and after t gives
    // the direction. The limits keep it inside the segment, so at t = 0 it looks forward only.
    if (!(std::hypot(direction.x, direction.y) > 1e-9)) {
        const Point before = bezier_point(s, std::max(t - 1.0 / kChords, 0.0));
        const Point after = bezier_point(s, std::min(t + 1.0 / kChords, 1.0));
        direction = {after.x - before.x, after.y - before.y};
    }
    // The tangent stays (1, 0) if even that chord has no length, so callers never receive a zero
    // vector.
    TextPathSample sample{point.x, point.y, 1.0, 0.0};
    const double length = std::hypot(direction.x, direction.y);
    if (length > 1e-12) {
        sample.tangent_x = direction.x / length;
        sample.tangent_y = direction.y / length;
    }
    return sample;
}

TextPathSample TextPathCurve::sample(double distance) const noexcept {
    if (empty() || !std::isfinite(distance)) {
        return {};
    }
    double s = distance;
    if (!closed_) {
        if (s < 0.0) {
            TextPathSample start = sample_segment(0, 0.0);
            // s is negative here, so this steps back from the start: s = -10 with tangent (1, 0)
            // lowers x by 10.
            start.x += s * start.tangent_x;
            start.y += s * start.tangent_y;
            return start;
        }
        if (s > total_length_) {
            TextPathSample end = sample_segment(segments_.size() - 1, 1.0);
            end.x += (s - total_length_) * end.tangent_x;
            end.y += (s - total_length_) * end.tangent_y;
            return end;
        }
    } else {
        // On a closed curve of length 100, 250 becomes 50 and -30 becomes 70.
        s = std::fmod(s, total_length_);
        if (s < 0.0) {
            s += total_length_;
        }
    }
    const double p = parameter_at_distance(s);
    // p equals the segment count at the very end of the curve; the cap turns that into the last
    // segment at t = 1.
    const int k = std::min(segment_count_ - 1, static_cast<int>(std::floor(p)));
    return sample_segment(static_cast<std::size_t>(k), std::clamp(p - k, 0.0, 1.0));
}

// Projects the point onto each chord and keeps the closest, at a cost of 128 projections per
// segment. The chords are rebuilt at the constructor's parameters, so segment and chord numbers
// index lengths_ directly. On a tie the earlier chord wins.
TextPathProjection TextPathCurve::nearest(double x, double y) const noexcept {
    if (empty()) {
        return {};
    }
    TextPathProjection best;
    double best_score = 0.0;
    bool found = false;
    for (std::size_t i = 0; i < segments_.size(); ++i) {
        Point from{segments_[i].x[0], segments_[i].y[0]};
        for (int j = 0; j < kChords; ++j) {
            const Point to = bezier_point(segments_[i], static_cast<double>(j + 1) / kChords);
            const double cx = to.x - from.x;
            const double cy = to.y - from.y;
            const double chord_squared = cx * cx + cy * cy;
            // The foot of the perpendicular as a fraction of the chord, then limited to the chord.
            // From (0, 0) to (10, 0), the point (4, 3) gives f = 0.4 and a score of 9.
            double f = chord_squared > 0.0 ? ((x - from.x) * cx + (y - from.y) * cy) / chord_squared : 0.0;
            f = std::clamp(f, 0.0, 1.0);
            const double fx = from.x + f * cx;
            const double fy = from.y + f * cy;
            const double score = (x - fx) * (x - fx) + (y - fy) * (y - fy);
            if (!found || score < best_score) {
                found = true;
                best_score = score;
                const std::size_t base = i * kLengthsPerSegment + static_cast<std::size_t>(j);
                best.parameter = static_cast<double>(i) + (j + f) / kChords;
                best.arc_length = lengths_[base] + (lengths_[base + 1] - lengths_[base]) * f;
                // The sign of the cross product tells the side. Travelling towards +x with the
                // point 3 above, 10 * -3 is negative, so side is true; a point on the chord gives
                // false.
                best.side = cx * (y - fy) - cy * (x - fx) < 0.0;
            }
            from = to;
        }
    }
    best.distance = best_score > 0.0 ? std::sqrt(best_score) : 0.0;
    return best;
}

std::pair<double, double> text_path_span(const TextPathCurve& curve, TextPathRange range) noexcept {
    if (curve.empty()) {
        return {0.0, 0.0};
    }
    // A range past the seam needs no special case, because whole turns add to the distance. With 4
    // equal segments and length 100, 3 to 5 gives 75 and 125, so the result is {75, 50}.
    const double start = std::isfinite(range.start) ? curve.distance_at_parameter(range.start) : 0.0;
    const double end = std::isfinite(range.end) ? curve.distance_at_parameter(range.end) : 0.0;
    return {start, std::max(end - start, 0.0)};
}

}  // namespace velmor
