// The shape tools' direct handles on the selected live shape: a regular
// polygon's centre and first vertex, a line's two ends. Drags only report the
// new parameters; the window applies, commits or reverts them. Also which
// shape layer or document path the on-canvas shape edits work on.

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <utility>

#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/model/layer_locks.h"
#include "core/model/layer_tree.h"
#include "core/vector/line_shape.h"
#include "core/vector/live_shape_editing.h"
#include "core/vector/live_shape_generation.h"
#include "core/vector/vector_content.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/shell/theme_palette.h"

namespace velmor::ui {

namespace {

// Two pixels wider than the drawn circle's radius of 6, so a press just outside the ring still
// grabs it. The comparison is inclusive: a distance of exactly 8.0 hits.
constexpr double kShapePointHitRadius = 8.0;  // widget pixels at every zoom

[[nodiscard]] QPointF to_point(std::pair<double, double> xy) noexcept { return {xy.first, xy.second}; }

}  // namespace

// Turns shape parameters into the two handle positions, or nullopt when the shape offers none. It
// needs only parameters and no layer, so the same code serves an idle shape and one in mid-drag.
std::optional<CanvasWidget::ShapeLivePoints> points_from_params(std::uint64_t layer_id, const LiveShapeParams& params,
                                                                int group) {
    CanvasWidget::ShapeLivePoints points;
    if (live_polygon_is_regular(params)) {
        points.kind = 0;
        points.first_point = to_point(live_polygon_center(params));
        points.second_point = to_point(live_polygon_first_vertex(params));
    } else if (params.kind == LiveShapeKind::line && std::hypot(params.line_end[0] - params.line_start[0],
                                                                params.line_end[1] - params.line_start[1]) >= 1.0) {
        // A line must be at least 1.0 long in document units to get handles: (10, 10) to (10.6,
        // 10.6) measures about 0.85 and yields nullopt, while (10, 10) to (11, 10) measures
        // exactly 1 and passes.
        points.kind = 1;
        points.first_point = QPointF(params.line_start[0], params.line_start[1]);
        points.second_point = QPointF(params.line_end[0], params.line_end[1]);
    } else {
        return std::nullopt;
    }
    points.layer_id = layer_id;
    points.params = params;
    points.group = group;
    return points;
}

// ---- The target.

const Layer* CanvasWidget::shape_resize_layer() const {
    if (document_ == nullptr) {
        return nullptr;
    }
    // While a drag runs, its own record names the layer and the idle tests below are skipped, so a
    // change of tool state or selection cannot retarget it. A pending pixel shape or a document
    // path has no layer to offer here, hence null.
    if (shape_resize_drag_) {
        if (shape_resize_drag_->pending_pixel_shape || shape_resize_drag_->has_path) {
            return nullptr;
        }
        return document_->find_layer(shape_resize_drag_->layer_id);
    }
    if (shape_point_drag_) {
        return document_->find_layer(shape_point_drag_->layer_id);
    }
    // Mode 0 is required here and mode 1 in shape_resize_document_path, and the drag branches of
    // the two exclude each other as well, so at most one of them returns a target at a time. Keep
    // both condition lists in step when adding a new blocking state.
    if (!shape_tool_active() || vector_tool_mode_ != 0 || shape_drag_.active || shape_ctrl_path_select_ ||
        shape_ctrl_press_ || quick_mask_active() || edit_target_ != LayerEditTarget::Content ||
        path_transform_active() || free_transform_active() || warp_transform_active() || !panel_path_targeted_ ||
        !target_path_visible_ || !extra_shown(ViewExtra::TargetPath) || !extra_shown(ViewExtra::TransformControls) ||
        selected_layer_ids().size() > 1 || !document_->active_layer_id()) {
        return nullptr;
    }
    const std::uint64_t id = *document_->active_layer_id();
    const Layer* layer = document_->find_layer(id);
    // The path test compares addresses, not contents: path editing must be working on this very
    // layer's path. shape_live_points_of relies on that, since it applies the selected groups of
    // the path edit to the layer's path.
    if (layer == nullptr || !layer_is_vector_shape(*layer) || layer->vector_shape() == nullptr ||
        !vector_lock_reason(*layer).empty() || path_edit_target_path() != &layer->vector_shape()->path) {
        return nullptr;
    }
    const std::vector<Layer>& layers = document_->layers();
    if (velmor::layer_effectively_locks_position(layers, id) || layer_is_effectively_locked(layers, id) ||
        !layer->visible()) {
        return nullptr;
    }
    // The layer's own visible flag says nothing about its parents, so each enclosing group is
    // checked too. An ancestor id that no longer resolves counts as hidden.
    std::vector<std::uint64_t> groups;
    collect_layer_ancestor_groups(layers, id, groups);
    for (const std::uint64_t group_id : groups) {
        const Layer* group = document_->find_layer(group_id);
        if (group == nullptr || !group->visible()) {
            return nullptr;
        }
    }
    return layer;
}

std::optional<std::uint64_t> CanvasWidget::shape_resize_document_path() const {
    if (document_ == nullptr) {
        return std::nullopt;
    }
    if (shape_resize_drag_) {
        // A resize drag on a layer also ends here, with nullopt, instead of falling through to the
        // idle tests.
        return shape_resize_drag_->has_path ? std::optional(shape_resize_drag_->path_id) : std::nullopt;
    }
    if (shape_point_drag_ || has_pending_pixel_shape()) {
        return std::nullopt;
    }
    if (!shape_tool_active() || vector_tool_mode_ != 1 || shape_drag_.active || shape_ctrl_path_select_ ||
        shape_ctrl_press_ || quick_mask_active() || edit_target_ != LayerEditTarget::Content ||
        path_transform_active() || free_transform_active() || warp_transform_active() || !panel_path_targeted_ ||
        !target_path_visible_ || !extra_shown(ViewExtra::TargetPath) || !extra_shown(ViewExtra::TransformControls)) {
        return std::nullopt;
    }
    const DocumentPath* chosen = nullptr;
    if (active_document_path_) {
        for (const DocumentPath& path : document_->paths()) {
            if (path.id() == *active_document_path_) {
                chosen = &path;
            }
        }
    }
    // Reached when no document path is active and also when the active id matches none of the
    // document's paths; both fall back to the work path.
    if (chosen == nullptr) {
        chosen = document_->work_path();
    }
    // An empty group selection means no target here, whereas for a shape layer
    // shape_live_points_of reads it as the whole layer.
    if (chosen == nullptr || path_edit_target_path() != &chosen->path() || path_edit_selected_groups().empty()) {
        return std::nullopt;
    }
    return chosen->id();
}

// ---- The points.

std::optional<CanvasWidget::ShapeLivePoints> CanvasWidget::shape_live_points_of(const Layer& layer) const {
    const VectorShapeContent* content = layer.vector_shape();
    if (content == nullptr) {
        return std::nullopt;
    }
    // With nothing selected, all groups of the path are candidates. Sorting must come first
    // because unique drops only adjacent repeats: subpath groups 2, 0, 2 become 0, 2, 2 and then
    // 0, 2, which is two groups and so gives no handles. Groups 3, 3 shrink to a single 3 and go
    // on.
    std::vector<int> groups = path_edit_selected_groups();
    if (groups.empty()) {
        for (const PathSubpath& subpath : content->path.subpaths) {
            groups.push_back(subpath.shape_group);
        }
        std::ranges::sort(groups);
        groups.erase(std::unique(groups.begin(), groups.end()), groups.end());
    }
    if (groups.size() != 1) {
        return std::nullopt;
    }
    const std::optional<LiveShapeParams> params =
        resolve_live_shape_group(content->path, content->live_shapes, groups.front());
    if (!params) {
        return std::nullopt;
    }
    return points_from_params(layer.id(), *params, groups.front());
}

std::optional<CanvasWidget::ShapeLivePoints> CanvasWidget::shape_live_points() const {
    // During a drag the handles come from the drag's latest parameters, not from the layer, so
    // they follow the pointer whatever the window has applied so far. The group is reported as 0
    // here whatever the shape's real group, so read it only from a result obtained before the
    // drag.
    if (shape_point_drag_) {
        return points_from_params(shape_point_drag_->layer_id, shape_point_drag_->current_params, 0);
    }
    if (shape_resize_drag_) {
        return std::nullopt;
    }
    const Layer* layer = shape_resize_layer();
    return layer != nullptr ? shape_live_points_of(*layer) : std::nullopt;
}

CanvasWidget::ShapePoint CanvasWidget::shape_point_at(QPointF widget_point) const {
    const std::optional<ShapeLivePoints> points = shape_live_points();
    if (!points) {
        return ShapePoint::none;
    }
    const QPointF first = widget_position_f(points->first_point) - widget_point;
    const QPointF second = widget_position_f(points->second_point) - widget_point;
    const double d1 = std::hypot(first.x(), first.y());
    const double d2 = std::hypot(second.x(), second.y());
    // The nearer handle wins and a tie goes to the second, so a vertex or line end lying on top of
    // the first handle can still be pulled away. With distances 3 and 7 both are in reach and the
    // first is taken; with 5 and 5 the second is.
    if (d2 <= d1 && d2 <= kShapePointHitRadius) {
        return ShapePoint::second;
    }
    return d1 <= kShapePointHitRadius ? ShapePoint::first : ShapePoint::none;
}

// ---- The drag.

bool CanvasWidget::press_shape_point(const QMouseEvent& event) {
    const std::optional<ShapeLivePoints> points = shape_live_points();
    if (!points) {
        return false;
    }
    const ShapePoint hit = shape_point_at(event.position());
    if (hit == ShapePoint::none) {
        return false;
    }
    // Tested only after a hit, so presses elsewhere carry on to other handling. Returning true
    // consumes the press although no drag starts.
    if (edit_locked()) {
        show_edit_locked_message();
        return true;
    }
    ShapePointDrag drag;
    drag.layer_id = points->layer_id;
    drag.kind = points->kind;
    drag.point = hit;
    drag.start_params = points->params;
    drag.current_params = points->params;
    drag.press_widget_position = event.position();
    drag.press_document_position = document_position_f(event.position());
    // The gap from the pointer to the handle, in document units: a handle at (100, 50) pressed at
    // (98, 51) gives (2, -1). Later moves add it back, so the handle does not jump to the pointer.
    drag.grab_offset =
        (hit == ShapePoint::first ? points->first_point : points->second_point) - drag.press_document_position;
    // Only dragging the centre moves the whole shape, so only that case needs the shape's bounds
    // for snapping. If none are found the list stays empty and the drag still starts.
    if (points->kind == 0 && hit == ShapePoint::first) {
        const Layer* layer = shape_resize_layer();
        if (layer != nullptr && layer->vector_shape() != nullptr) {
            if (const std::optional<QRectF> bounds =
                    shape_group_snap_bounds(layer->vector_shape()->path, points->group)) {
                drag.snap_bounds.push_back(*bounds);
            }
        }
    }
    // Every callback of one drag carries this same number, and the next drag gets a new one, which
    // lets the receiver tell their edits apart.
    drag.run_id = ++shape_edit_run_counter_;
    shape_point_drag_ = std::move(drag);
    shape_point_hover_ = hit;
    setCursor(Qt::SizeAllCursor);
    update();
    return true;
}

void CanvasWidget::update_shape_point_drag(QPointF widget_point) {
    if (!shape_point_drag_) {
        return;
    }
    ShapePointDrag& drag = *shape_point_drag_;
    if (!drag.moved) {
        // Horizontal and vertical travel are summed: with a start distance of 10, a move of (4, 5)
        // waits and (6, 4) begins. Once moved is set it stays set, so coming back near the press
        // point still updates the shape.
        if ((widget_point - drag.press_widget_position).manhattanLength() < QApplication::startDragDistance()) {
            return;
        }
        drag.moved = true;
    }
    // Each step is worked out afresh from the parameters at the press, so rounding and snapping do
    // not add up over many mouse moves.
    LiveShapeParams result = drag.start_params;
    const QPointF document_point = document_position_f(widget_point);
    if (drag.kind == 0 && drag.point == ShapePoint::first) {
        // The centre is moved by the pointer's travel, rounded to whole document units before
        // snapping: (12.4, -3.6) becomes (12, -4). The grab offset is not needed, as only the
        // difference counts.
        const QPointF proposed = document_point - drag.press_document_position;
        const QPointF offset =
            snap_whole_shape_drag(drag.snap_bounds, {drag.layer_id},
                                  QPointF(std::round(proposed.x()), std::round(proposed.y())), false, false, false);
        translate_live_shape_params(result, offset.x(), offset.y());
    } else {
        const QPointF target = snapped_document_point_f(document_point + drag.grab_offset);
        const bool accepted =
            drag.kind == 1 ? set_live_line_point(result, drag.point == ShapePoint::second, target.x(), target.y())
                           : set_live_polygon_first_vertex(result, target.x(), target.y());
        if (!accepted) {
            // A refused position keeps the last accepted shape; the comparison below then finds no
            // change and returns without a callback.
            result = drag.current_params;
        }
    }
    if (result == drag.current_params) {
        return;
    }
    drag.current_params = result;
    // Stays true even if the shape later returns to its start, which is how release and cancel
    // know that a live edit was reported and has to be reverted.
    drag.changed = true;
    if (shape_point_callback_) {
        // The callback may cancel the drag; it gets its own copy.
        const std::uint64_t layer_id = drag.layer_id;
        const std::uint64_t run_id = drag.run_id;
        // drag refers into shape_point_drag_, which the callback may reset, so it must not be used
        // after this call.
        shape_point_callback_(layer_id, result, ShapeResizePhase::live, run_id);
    }
    update();
}

void CanvasWidget::release_shape_point(const QMouseEvent& event) {
    // Applies the final pointer position first. Its callback may cancel the drag, which is why
    // shape_point_drag_ is tested again afterwards.
    update_shape_point_drag(event.position());
    if (shape_point_drag_) {
        const ShapePointDrag drag = std::move(*shape_point_drag_);
        // Cleared before the callback runs, so code called from there sees no drag in progress and
        // cannot end it a second time.
        shape_point_drag_.reset();
        if (shape_point_callback_) {
            // A moved drag that ends on different parameters commits. One that reported changes
            // but came back to its start sends a cancel with the start parameters, and a plain
            // click sends nothing.
            if (drag.moved && !(drag.current_params == drag.start_params)) {
                shape_point_callback_(drag.layer_id, drag.current_params, ShapeResizePhase::commit, drag.run_id);
            } else if (drag.changed) {
                shape_point_callback_(drag.layer_id, drag.start_params, ShapeResizePhase::cancel, drag.run_id);
            }
        }
    }
    last_widget_position_ = event.position().toPoint();
    update_tool_cursor();
    update();
}

void CanvasWidget::cancel_shape_point_drag() {
    if (!shape_point_drag_) {
        return;
    }
    const ShapePointDrag drag = std::move(*shape_point_drag_);
    shape_point_drag_.reset();
    // The receiver is told only if it was sent a live change; a drag cancelled before that ends
    // silently.
    if (drag.changed && shape_point_callback_) {
        shape_point_callback_(drag.layer_id, drag.start_params, ShapeResizePhase::cancel, drag.run_id);
    }
    update_tool_cursor();
    update();
}

// ---- Hover, cursor and drawing.

void CanvasWidget::set_shape_point_hover(ShapePoint point) {
    if (point == shape_point_hover_) {
        return;
    }
    shape_point_hover_ = point;
    if (drawn_shape_points_) {
        for (const QPointF centre : {drawn_shape_points_->first, drawn_shape_points_->second}) {
            // Repaints just a 20 by 20 square around each handle as last painted. The circle
            // reaches 6 plus half of the 2.5 pen, 7.25 pixels, so it fits; enlarge the square if
            // the handles grow.
            update(QRectF(centre.x() - 10.0, centre.y() - 10.0, 20.0, 20.0).toAlignedRect());
        }
    }
}

bool CanvasWidget::apply_shape_point_cursor(QPointF widget_point) {
    if (shape_point_drag_) {
        setCursor(Qt::SizeAllCursor);
        return true;
    }
    // Reached only without a drag, so the hover set at the press stays put while dragging. A false
    // result leaves the cursor for the caller to choose.
    set_shape_point_hover(shape_point_at(widget_point));
    if (shape_point_hover_ == ShapePoint::none) {
        return false;
    }
    setCursor(Qt::SizeAllCursor);
    return true;
}

void CanvasWidget::draw_shape_points(QPainter& painter) const {
    const std::optional<ShapeLivePoints> points = shape_live_points();
    if (!points) {
        drawn_shape_points_.reset();
        return;
    }
    const QPointF first = widget_position_f(points->first_point);
    const QPointF second = widget_position_f(points->second_point);
    // Remembered for set_shape_point_hover, which has to repaint where the handles really are on
    // screen; the reset above keeps it from repainting handles that are no longer shown.
    drawn_shape_points_ = std::pair(first, second);
    const ThemePalette& palette = theme();
    const ShapePoint active = shape_point_drag_ ? shape_point_drag_->point : shape_point_hover_;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    const auto draw_point = [&](QPointF centre, bool highlighted, bool dot) {
        const QColor outline = highlighted ? palette.canvas_gradient_handle_active : palette.canvas_gradient_handle_ink;
        painter.setPen(QPen(outline, highlighted ? 2.5 : 1.5, Qt::SolidLine));
        painter.setBrush(palette.canvas_gradient_handle_fill);
        painter.drawEllipse(centre, 6.0, 6.0);
        if (dot) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(outline);
            painter.drawEllipse(centre, 1.75, 1.75);
        }
    };
    draw_point(first, active == ShapePoint::first, points->kind == 0);
    // Painted last, so it covers the first handle when they overlap, matching shape_point_at,
    // which gives ties to the second. Only a polygon's centre carries the inner dot.
    draw_point(second, active == ShapePoint::second, false);
    painter.restore();
}

void CanvasWidget::set_shape_point_callback(ShapePointCallback callback) {
    // An empty callback is allowed: drags still run and move the handles, but nothing is reported.
    shape_point_callback_ = std::move(callback);
}

}  // namespace velmor::ui
