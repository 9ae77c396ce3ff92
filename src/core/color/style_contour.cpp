/*
 * Turns a tone contour, a short list of points on a 0 to 255 square, into lookup tables, and edits
 * such lists. For a table, the points are clamped, sorted and merged into nodes, cut into runs at
 * corner nodes, and each run is drawn as a natural cubic spline, with flat ends outside the nodes.
 * One table holds rounded bytes, the other finer float samples, and the samplers read either at a
 * position from 0 to 1. The editing functions expect points in ascending x, the form that
 * editable_style_contour produces. The presets sit in one shared table built on first use.
 */
#include "core/color/style_contour.h"

#include <algorithm>
#include <cmath>

namespace velmor {
namespace {

// Limits only the adding of points; longer lists from elsewhere are still normalised and drawn
// whole.
constexpr std::size_t max_contour_points = 16;
// Also the smallest segment width the spline divides by, and the slack when a run's ends are
// rounded to table positions.
constexpr double node_merge_distance = 0.000000001;

// A point ready for the spline: both coordinates lie in 0 to 255, and once merged the nodes ascend
// strictly in x. A corner ends one spline run and starts the next.
struct ContourNode {
    double x = 0.0;
    double y = 0.0;
    bool corner = false;
};

// NaN or infinite becomes 0, anything else is clamped to 0…255.
float clamped_coordinate(float v) noexcept {
    if (!std::isfinite(v)) {
        return 0.0f;
    }
    return std::clamp(v, 0.0f, 255.0f);
}

// Like clamped_coordinate but to whole numbers, halves going up (12.5 becomes 13), so added and
// moved points land on whole positions.
float rounded_coordinate(float v) noexcept {
    if (!std::isfinite(v)) {
        return 0.0f;
    }
    return std::clamp(std::round(v), 0.0f, 255.0f);
}

// A NaN would break the sort below, so it counts as 0.
double clamped_node_coordinate(float v) noexcept {
    if (std::isnan(v)) {
        return 0.0;
    }
    // Infinities pass the NaN test and end at 0 or 255, unlike in clamped_coordinate, which turns
    // both into 0.
    return std::clamp(static_cast<double>(v), 0.0, 255.0);
}

// A spline can overshoot its nodes, and converting a double outside the byte range is undefined,
// so the clamp must come before the cast.
std::uint8_t rounded_byte(double v) noexcept {
    return static_cast<std::uint8_t>(std::clamp(std::round(v), 0.0, 255.0));
}

std::vector<ContourNode> normalized_contour_nodes(const StyleContour& contour) {
    std::vector<ContourNode> nodes;
    nodes.reserve(contour.points.size());
    for (const StyleContourPoint& p : contour.points) {
        nodes.push_back({clamped_node_coordinate(p.x), clamped_node_coordinate(p.y), p.corner});
    }
    // Stability matters: points with equal x keep their given order, which decides the winner of
    // the merge below.
    std::stable_sort(nodes.begin(), nodes.end(),
                     [](const ContourNode& a, const ContourNode& b) { return a.x < b.x; });
    std::vector<ContourNode> merged;
    merged.reserve(nodes.size());
    for (const ContourNode& node : nodes) {
        // The later point replaces the earlier one, corner flag included: (100, 20) then (100,
        // 200) leaves one node at y 200. Without the merge the spline would divide by a zero x
        // distance.
        if (!merged.empty() && std::abs(node.x - merged.back().x) < node_merge_distance) {
            merged.back() = node;
        } else {
            merged.push_back(node);
        }
    }
    return merged;
}

// Second derivatives of the natural cubic spline through nodes first…last
// (zero at both ends), written to m[0 … last - first].
void run_second_derivatives(const std::vector<ContourNode>& nodes, std::size_t first,
                            std::size_t last, std::vector<double>& m, std::vector<double>& u) {
    // Solves the spline's tridiagonal system in two sweeps, in buffers the caller reuses from run
    // to run. With two nodes neither sweep does anything, so m stays zero and the run is a
    // straight line.
    const std::size_t count = last - first + 1;
    m.assign(count, 0.0);
    u.assign(count, 0.0);
    // The forward sweep leaves elimination factors in m and right-hand sides in u. For (0, 0),
    // (100, 100), (200, 0) the middle node has sigma 0.5, p 2, slopes -2 and u -0.03.
    for (std::size_t k = 1; k + 1 < count; ++k) {
        const ContourNode& prev = nodes[first + k - 1];
        const ContourNode& cur = nodes[first + k];
        const ContourNode& next = nodes[first + k + 1];
        const double sigma = (cur.x - prev.x) / (next.x - prev.x);
        const double p = sigma * m[k - 1] + 2.0;
        m[k] = (sigma - 1.0) / p;
        const double slopes =
            (next.y - cur.y) / (next.x - cur.x) - (cur.y - prev.y) / (cur.x - prev.x);
        u[k] = (6.0 * slopes / (next.x - prev.x) - sigma * u[k - 1]) / p;
    }
    // Back substitution goes from right to left because each m[k] needs the finished m[k + 1]. The
    // end values stay 0; the middle node of the example gets -0.03.
    for (std::size_t k = count - 1; k-- > 1;) {
        m[k] = m[k] * m[k + 1] + u[k];
    }
}

// Spline value at v within the run starting at node `first`; m is that
// run's second derivatives.
double run_value(const std::vector<ContourNode>& nodes, std::size_t first, std::size_t last,
                 const std::vector<double>& m, double v) noexcept {
    // Finds the segment whose right node is the first at or beyond v. The search stops at the last
    // node, so k stays a valid index into m; it needs last above first.
    std::size_t k = 1;
    while (first + k < last && v > nodes[first + k].x) {
        ++k;
    }
    const ContourNode& a_node = nodes[first + k - 1];
    const ContourNode& b_node = nodes[first + k];
    const double h = b_node.x - a_node.x;
    if (!(h > node_merge_distance)) {
        return a_node.y;
    }
    // The weights a and b add up to 1, and the cubic terms vanish at both nodes, so the curve
    // passes through them. In the example above, v = 50 gives 50 from the straight part plus 18.75
    // from the curvature, 68.75.
    const double a = (b_node.x - v) / h;
    const double b = (v - a_node.x) / h;
    return a * a_node.y + b * b_node.y +
           ((a * a * a - a) * m[k - 1] + (b * b * b - b) * m[k]) * h * h / 6.0;
}

// Calls fn(first, last) for each run of nodes, cut at corner nodes.
template <typename F>
void for_each_spline_run(const std::vector<ContourNode>& nodes, F&& fn) {
    // Neighbouring runs share their corner node, so the curve stays joined there while its slope
    // may jump. Corner flags on the first and last node change nothing, and fewer than two nodes
    // give no call.
    std::size_t first = 0;
    while (first + 1 < nodes.size()) {
        std::size_t last = first + 1;
        while (last + 1 < nodes.size() && !nodes[last].corner) {
            ++last;
        }
        fn(first, last);
        first = last;
    }
}

// Cone and Ring have the same three points; only the corner flags differ, giving straight sides
// for one and a smooth arch for the other. Points must be listed in ascending x, since matching by
// shape compares them in order.
std::vector<ContourPreset> build_presets() {
    struct Row {
        const char* id;
        const char* name;
        std::vector<StyleContourPoint> points;
    };
    const std::vector<Row> rows = {
        {"contour.linear", "Linear", {{0, 0, false}, {255, 255, false}}},
        {"contour.cone", "Cone", {{0, 0, true}, {128, 255, true}, {255, 0, true}}},
        {"contour.cone_inverted",
         "Cone - Inverted",
         {{0, 255, true}, {128, 0, true}, {255, 255, true}}},
        {"contour.cove_deep", "Cove - Deep", {{0, 0, false}, {72, 220, false}, {255, 255, false}}},
        {"contour.cove_shallow",
         "Cove - Shallow",
         {{0, 0, false}, {184, 44, false}, {255, 255, false}}},
        {"contour.gaussian",
         "Gaussian",
         {{0, 0, false}, {64, 20, false}, {128, 128, false}, {192, 236, false}, {255, 255, false}}},
        {"contour.half_round",
         "Half Round",
         {{0, 0, false}, {80, 190, false}, {160, 246, false}, {255, 255, false}}},
        {"contour.ring", "Ring", {{0, 0, false}, {128, 255, false}, {255, 0, false}}},
        {"contour.ring_double",
         "Ring - Double",
         {{0, 0, false}, {64, 255, false}, {128, 0, false}, {192, 255, false}, {255, 0, false}}},
        {"contour.rolling_slope",
         "Rolling Slope - Descending",
         {{0, 255, false}, {64, 224, false}, {192, 32, false}, {255, 0, false}}},
        {"contour.rounded_steps",
         "Rounded Steps",
         {{0, 0, false}, {88, 116, false}, {128, 128, false}, {168, 140, false}, {255, 255, false}}},
        {"contour.sawtooth",
         "Sawtooth",
         {{0, 0, true}, {124, 255, true}, {132, 0, true}, {255, 255, true}}},
    };
    std::vector<ContourPreset> presets;
    presets.reserve(rows.size());
    for (const Row& row : rows) {
        presets.push_back({row.id, row.name, StyleContour{row.name, row.points}});
    }
    return presets;
}

// The function-local static is built once, even with several threads, and not changed afterwards,
// so spans and pointers into it stay valid until program exit.
const std::vector<ContourPreset>& preset_table() {
    static const std::vector<ContourPreset> presets = build_presets();
    return presets;
}

}  // namespace

float StyleContourCurve::sample(float t) const noexcept {
    // Written so that a NaN t reads as 0.
    const float clamped = t > 1.0f ? 1.0f : (t >= 0.0f ? t : 0.0f);
    const std::size_t n = samples.size();
    // With fewer than two samples there is nothing to interpolate, so the curve acts as the
    // identity.
    if (n < 2) {
        return clamped;
    }
    const float p = clamped * static_cast<float>(n - 1);
    // At t = 1 the position is the last sample itself; capping the index at n - 2 keeps i + 1 in
    // range, and the fraction of 1 then yields that last sample.
    const std::size_t i = std::min(n - 2, static_cast<std::size_t>(p));
    return samples[i] + (samples[i + 1] - samples[i]) * (p - static_cast<float>(i));
}

float StyleContourCurve::start_slope() const noexcept {
    if (samples.size() < 17) {
        return 1.0f;
    }
    // In a curve from build_style_contour_curve, 16 samples span one input unit, 1/255 of the
    // range, so multiplying the rise by 255 gives output per input: 1 for the identity.
    return (samples[16] - samples[0]) * 255.0f;
}

// No points at all count as linear. Corner flags are ignored, because a run between two nodes is
// straight anyway, but the point at 0 must come first.
bool style_contour_is_linear(const StyleContour& contour) noexcept {
    const auto& pts = contour.points;
    if (pts.empty()) {
        return true;
    }
    if (pts.size() != 2) {
        return false;
    }
    constexpr float eps = 0.0001f;
    return std::abs(pts[0].x) < eps && std::abs(pts[0].y) < eps &&
           std::abs(pts[1].x - 255.0f) < eps && std::abs(pts[1].y - 255.0f) < eps;
}

// Wider than the linear test: (0, 0), (100, 100), (255, 255) passes too, since a spline through
// points on the diagonal is the diagonal. The order of the points does not matter.
bool style_contour_is_identity(const StyleContour& contour) noexcept {
    if (style_contour_is_linear(contour)) {
        return true;
    }
    const auto& pts = contour.points;
    if (pts.size() < 2) {
        return false;
    }
    float lowest = pts[0].x;
    float highest = pts[0].x;
    for (const StyleContourPoint& p : pts) {
        // The comparisons are negated so that a NaN coordinate fails them and gives false.
        if (!(p.x >= 0.0f && p.x <= 255.0f) || !(std::abs(p.y - p.x) < 0.0001f)) {
            return false;
        }
        lowest = std::min(lowest, p.x);
        highest = std::max(highest, p.x);
    }
    // The points must reach both ends, because the tables are flat outside them: (50, 50) to (200,
    // 200) would map every input below 50 to 50.
    return lowest < 0.0001f && highest > 254.9999f;
}

StyleContour editable_style_contour(const StyleContour& contour) {
    StyleContour result;
    result.name = contour.name;
    if (style_contour_is_linear(contour)) {
        result.points = {{0.0f, 0.0f, false}, {255.0f, 255.0f, false}};
        return result;
    }
    std::vector<StyleContourPoint> pts;
    pts.reserve(contour.points.size());
    for (const StyleContourPoint& p : contour.points) {
        pts.push_back({clamped_coordinate(p.x), clamped_coordinate(p.y), p.corner});
    }
    std::stable_sort(pts.begin(), pts.end(),
                     [](const StyleContourPoint& a, const StyleContourPoint& b) { return a.x < b.x; });
    for (const StyleContourPoint& p : pts) {
        // As in the node merge, the later of two points at the same x wins.
        if (!result.points.empty() && std::abs(p.x - result.points.back().x) < 0.000001f) {
            result.points.back() = p;
        } else {
            result.points.push_back(p);
        }
    }
    // A single remaining point becomes a level line at its height: (40, 90) turns into (0, 90) and
    // (255, 90).
    if (result.points.size() < 2) {
        const float y = result.points.empty() ? 0.0f : result.points.front().y;
        result.points = {{0.0f, y, false}, {255.0f, y, false}};
    }
    // Points that come to the diagonal's two ends are the diagonal, as when
    // given so, so that the form of a normal form is itself.
    if (style_contour_is_linear(result)) {
        // For example, (-5, -5) and (300, 300) are clamped to the two ends; any corner flags they
        // carried are dropped here.
        result.points = {{0.0f, 0.0f, false}, {255.0f, 255.0f, false}};
    }
    return result;
}

// Inserts a smooth point at its sorted place and returns its index. Gives none, leaving the
// contour as it was, when the list is full or a neighbour is less than one unit away in x.
std::optional<std::size_t> add_contour_point(StyleContour& contour, float x, float y) {
    auto& pts = contour.points;
    if (pts.size() >= max_contour_points) {
        return std::nullopt;
    }
    const float nx = rounded_coordinate(x);
    const float ny = rounded_coordinate(y);
    std::size_t place = 0;
    while (place < pts.size() && !(pts[place].x >= nx)) {
        ++place;
    }
    // The check uses the rounded x: with points at 0 and 255, adding at 0.4 rounds to 0 and is
    // refused, while 100 goes in at index 1.
    if (place < pts.size() && pts[place].x - nx < 1.0f) {
        return std::nullopt;
    }
    if (place > 0 && nx - pts[place - 1].x < 1.0f) {
        return std::nullopt;
    }
    pts.insert(pts.begin() + static_cast<std::ptrdiff_t>(place), StyleContourPoint{nx, ny, false});
    return place;
}

bool move_contour_point(StyleContour& contour, std::size_t index, float x, float y) {
    auto& pts = contour.points;
    if (index >= pts.size()) {
        return false;
    }
    StyleContourPoint& point = pts[index];
    // Whole-number limits one unit from each neighbour keep the points sorted and apart. The
    // 0.0001 absorbs float noise: a neighbour at 10 gives a lower limit of 11, one at 10.5 gives
    // 12.
    const double lowest =
        index == 0 ? 0.0 : std::ceil(static_cast<double>(pts[index - 1].x) + 1.0 - 0.0001);
    const double highest = index + 1 == pts.size()
                               ? 255.0
                               : std::floor(static_cast<double>(pts[index + 1].x) - 1.0 + 0.0001);
    float nx = point.x;
    // Neighbours at 10 and 11 would give limits 11 and 10, for which std::clamp is undefined; x
    // then stays put and only y moves.
    if (lowest <= highest) {
        nx = static_cast<float>(std::clamp(static_cast<double>(rounded_coordinate(x)), lowest, highest));
    }
    const float ny = rounded_coordinate(y);
    // True is returned only for a real change, so a drag that rounds to the same place reports
    // nothing.
    if (nx == point.x && ny == point.y) {
        return false;
    }
    point.x = nx;
    point.y = ny;
    return true;
}

bool remove_contour_point(StyleContour& contour, std::size_t index) {
    auto& pts = contour.points;
    // Two points must remain, as fewer no longer define a curve; either end point may be removed
    // while there are more.
    if (index >= pts.size() || pts.size() <= 2) {
        return false;
    }
    pts.erase(pts.begin() + static_cast<std::ptrdiff_t>(index));
    return true;
}

bool set_contour_point_corner(StyleContour& contour, std::size_t index, bool corner) {
    auto& pts = contour.points;
    if (index >= pts.size() || pts[index].corner == corner) {
        return false;
    }
    pts[index].corner = corner;
    return true;
}

// Compares point lists, not drawn curves, and ignores names. An extra point on the diagonal makes
// a contour differ from the linear one, though both draw the same line.
bool style_contours_same_shape(const StyleContour& a, const StyleContour& b) noexcept {
    if (style_contour_is_linear(a) && style_contour_is_linear(b)) {
        return true;
    }
    if (a.points.size() != b.points.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.points.size(); ++i) {
        const StyleContourPoint& p = a.points[i];
        const StyleContourPoint& q = b.points[i];
        // Written with negated comparisons so that a NaN coordinate counts as a difference.
        if (!(std::abs(p.x - q.x) <= 0.0001f) || !(std::abs(p.y - q.y) <= 0.0001f) ||
            p.corner != q.corner) {
            return false;
        }
    }
    return true;
}

StyleContourLut build_style_contour_lut(const StyleContour& contour) {
    StyleContourLut table{};
    const std::vector<ContourNode> nodes = normalized_contour_nodes(contour);
    // One node or none gives the identity table, not a level line as in editable_style_contour.
    if (nodes.size() < 2) {
        for (std::size_t i = 0; i < table.size(); ++i) {
            table[i] = static_cast<std::uint8_t>(i);
        }
        return table;
    }
    const ContourNode& front = nodes.front();
    const ContourNode& back = nodes.back();
    // Fills the flat parts before the first node and after the last; the entries between them stay
    // 0 until the runs below write them.
    for (std::size_t i = 0; i < table.size(); ++i) {
        const double v = static_cast<double>(i);
        if (v <= front.x) {
            table[i] = rounded_byte(front.y);
        }
        if (v >= back.x) {
            table[i] = rounded_byte(back.y);
        }
    }
    std::vector<double> m;
    std::vector<double> u;
    for_each_spline_run(nodes, [&](std::size_t first, std::size_t last) {
        run_second_derivatives(nodes, first, last, m, u);
        // Covers the whole inputs inside the run: nodes at 10.5 and 20 write entries 11 to 20, and
        // a run from 10.2 to 10.8 writes none. A corner on a whole x is written by both its runs
        // with the same value.
        const double begin = std::max(0.0, std::ceil(nodes[first].x - node_merge_distance));
        const double end = std::min(255.0, std::floor(nodes[last].x + node_merge_distance));
        for (double v = begin; v <= end; v += 1.0) {
            table[static_cast<std::size_t>(v)] = rounded_byte(run_value(nodes, first, last, m, v));
        }
    });
    return table;
}

float sample_style_contour_lut(const StyleContourLut& table, float t, bool anti_aliased) noexcept {
    // Written so that a NaN t reads as 0.
    const float clamped = t > 1.0f ? 1.0f : (t >= 0.0f ? t : 0.0f);
    const float v = 255.0f * clamped;
    // At t = 0.5 the position is 127.5: without anti-aliasing entry 128 is taken as it is, with it
    // the result is the mean of entries 127 and 128.
    if (!anti_aliased) {
        return static_cast<float>(table[static_cast<std::size_t>(std::round(v))]) / 255.0f;
    }
    const std::size_t i = static_cast<std::size_t>(v);
    // At t = 1 the index is already 255, so the cap keeps the neighbour inside the table.
    const std::size_t n = std::min<std::size_t>(i + 1, 255);
    const float f = v - static_cast<float>(i);
    return (static_cast<float>(table[n]) * f + static_cast<float>(table[i]) * (1.0f - f)) / 255.0f;
}

// Same steps as the byte table, but with 16 samples per input unit and no rounding of the values.
// The last index written is 16 × 255 = 4080, so sample_count must be at least 4081.
StyleContourCurve build_style_contour_curve(const StyleContour& contour) {
    constexpr std::size_t count = StyleContourCurve::sample_count;
    StyleContourCurve curve;
    curve.samples.assign(count, 0.0f);
    const std::vector<ContourNode> nodes = normalized_contour_nodes(contour);
    if (nodes.size() < 2) {
        for (std::size_t j = 0; j < count; ++j) {
            curve.samples[j] = static_cast<float>(static_cast<double>(j) / 4080.0);
        }
        return curve;
    }
    const ContourNode& front = nodes.front();
    const ContourNode& back = nodes.back();
    for (std::size_t j = 0; j < count; ++j) {
        const double v = static_cast<double>(j) / 16.0;
        if (v <= front.x) {
            curve.samples[j] = static_cast<float>(front.y / 255.0);
        }
        if (v >= back.x) {
            curve.samples[j] = static_cast<float>(back.y / 255.0);
        }
    }
    std::vector<double> m;
    std::vector<double> u;
    for_each_spline_run(nodes, [&](std::size_t first, std::size_t last) {
        run_second_derivatives(nodes, first, last, m, u);
        // Node positions are scaled to sample indices, so a node at x 128 falls on sample 2048.
        const double begin = std::max(0.0, std::ceil(16.0 * nodes[first].x - node_merge_distance));
        const double end = std::min(4080.0, std::floor(16.0 * nodes[last].x + node_merge_distance));
        for (double j = begin; j <= end; j += 1.0) {
            // Spline overshoot is cut off here, which keeps the stored samples within 0 to 1.
            const double y = std::clamp(run_value(nodes, first, last, m, j / 16.0), 0.0, 255.0);
            curve.samples[static_cast<std::size_t>(j)] = static_cast<float>(y / 255.0);
        }
    });
    return curve;
}

std::span<const ContourPreset> builtin_contour_presets() {
    const std::vector<ContourPreset>& presets = preset_table();
    return {presets.data(), presets.size()};
}

// The id must match exactly, including case; an unknown one gives null.
const ContourPreset* find_builtin_contour_preset(std::string_view id) {
    for (const ContourPreset& preset : preset_table()) {
        if (std::string_view(preset.id) == id) {
            return &preset;
        }
    }
    return nullptr;
}

// Finds a preset by shape whatever the contour's name; an empty contour counts as linear and so
// finds the Linear preset. Null means that no preset matches.
const ContourPreset* find_builtin_contour_preset(const StyleContour& contour) {
    for (const ContourPreset& preset : preset_table()) {
        if (style_contours_same_shape(preset.contour, contour)) {
            return &preset;
        }
    }
    return nullptr;
}

}  // namespace velmor
