#pragma once

// Values and geometry of the path tools (Pen and its anchor tools, Path and
// Direct Select): who owns the edited path, what lies under the pointer, and
// the small curve helpers the hit tests, drags and overlays share. Paths are
// in document pixels; hit radii are widget pixels. Pure functions, GUI thread
// or not; only the diagnostic switch and counter are process-wide.

#include <QPainterPath>
#include <QPointF>
#include <QRectF>

#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "core/vector/vector_path.h"

namespace velmor::ui {

// What owns the path the path tools edit.
enum class PathEditTargetKind : int {
    none = 0,
    vector_mask = 1,
    document_path = 2,
    text_path = 3,
    shape_layer = 4,
    work_path = 5,
};

// (kind, id): the active layer for masks and text, the path id for document
// paths, the layer id for shape layers, 0 otherwise.
struct PathEditOwnerKey {
    PathEditTargetKind kind = PathEditTargetKind::none;
    std::uint64_t id = 0;
    friend bool operator==(const PathEditOwnerKey&, const PathEditOwnerKey&) = default;
};

// The tool that produced a committed path.
enum class VectorPathSource : int {
    pen = 0,
    polygon = 1,
    custom_shape = 2,
};

enum class PathHoverTarget : int {
    none = 0,
    anchor = 1,
    handle = 2,
    segment = 3,
    shape = 4,
};

// What a pen-family click at the pointer would do.
enum class PenHoverAction : int {
    none = 0,
    add_anchor = 1,
    delete_anchor = 2,
    convert_anchor = 3,
    close_path = 4,
    continue_path = 5,
};

// (subpath index, anchor index).
using PathPoint = std::pair<int, int>;
using PathPointSet = std::set<PathPoint>;
using ExtraPathPointSelections = std::map<std::uint64_t, PathPointSet>;

// How document points reach the widget: an axis-aligned view is
// document × zoom + origin; otherwise `map` (which must then be set).
struct PathScreenMapping {
    double zoom = 1.0;
    QPointF origin;
    bool axis_aligned = true;
    QPointF (*map)(const void* context, QPointF document_point) = nullptr;
    const void* context = nullptr;

    [[nodiscard]] QPointF to_screen(double x, double y) const {
        if (axis_aligned || map == nullptr) {
            return QPointF(x * zoom + origin.x(), y * zoom + origin.y());
        }
        return map(context, QPointF(x, y));
    }
    // Document pixels that 8 widget pixels span.
    [[nodiscard]] double box_margin() const noexcept { return 8.0 / std::max(zoom, 1e-9); }
};

inline constexpr double kPathAnchorHitRadius = 7.0;
inline constexpr double kPathSegmentHitRadius = 7.0;

// The bounding-box pre-rejection of the hit tests; on unless a test turns it off.
void set_path_hit_box_rejection(bool on) noexcept;
[[nodiscard]] bool path_hit_box_rejection() noexcept;
// How many segments the segment hit test sampled since the process began.
[[nodiscard]] std::uint64_t path_hit_segments_sampled() noexcept;

// The first anchor in subpath order within 7 widget pixels (inclusive).
[[nodiscard]] std::optional<PathPoint> anchor_hit_in(const VectorPath& path, QPointF widget_point,
                                                     QPointF document_point, const PathScreenMapping& mapping);
// The segment whose sampled chord midpoint is nearest, strictly under 7
// widget pixels; `t` is the middle of the nearest of its 24 chunks.
bool segment_hit_in(const VectorPath& path, QPointF widget_point, QPointF document_point,
                    const PathScreenMapping& mapping, PathPoint& segment, double& t);

// One subpath as a painter path in document pixels, closed when the subpath is.
[[nodiscard]] QPainterPath subpath_painter_path(const PathSubpath& subpath);
// Widens [min, max] by the exact extent of one coordinate of a cubic.
void include_cubic_extent(double a, double b, double c, double d, double& min, double& max);
// The shape group of the last subpath (of 3 or more anchors) whose outline
// holds the point (odd-even fill).
[[nodiscard]] std::optional<int> shape_group_containing(const VectorPath& path, QPointF document_point);
// The parameter of the point of segment a→b nearest `point`, refined around
// `estimate`; (parameter, distance).
[[nodiscard]] std::pair<double, double> nearest_segment_t(const PathAnchor& a, const PathAnchor& b, double estimate,
                                                          QPointF point);
// Every anchor and both control points; all zero without anchors.
[[nodiscard]] QRectF path_control_bounds(const VectorPath& path);
// The delta projected onto the nearest multiple of 45 degrees.
[[nodiscard]] QPointF constrain_to_45_degrees(QPointF delta);
// The cubic of segment (a → b) at t.
[[nodiscard]] QPointF cubic_point(const PathAnchor& a, const PathAnchor& b, double t);
// The anchor count of every subpath together.
[[nodiscard]] std::size_t path_anchor_count(const VectorPath& path) noexcept;
// Adds (dx, dy) to an anchor and both its control points.
void move_path_anchor(PathAnchor& anchor, double dx, double dy) noexcept;

// Appends the exact bounds of every fully selected shape group, shifted back
// by `offset`; false (appending nothing) when a group is only partly selected.
bool append_selected_shape_bounds(const VectorPath& path, const PathPointSet& selected, QPointF offset,
                                  std::vector<QRectF>& out);

}  // namespace velmor::ui
