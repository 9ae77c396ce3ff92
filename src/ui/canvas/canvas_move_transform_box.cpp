// The Move tool's transform box: the rectangle around the layers a Move drag
// would move, shown before any session exists; a press on one of its handles
// opens a Free Transform session whose release commits at once. Also the
// helpers the box shares with the session: the repaint of a box change, the
// snapping exclusions and the reference point's geometry. GUI thread only.

#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

#include "core/model/document.h"
#include "core/model/layer_links.h"
#include "core/model/layer_locks.h"
#include "ui/canvas/canvas_free_transform_p.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/canvas/layer_hit_test.h"

namespace velmor::ui {

namespace {

using Handle = CanvasWidget::TransformHandle;
using free_transform_detail::is_corner;
using free_transform_detail::is_edge;
using free_transform_detail::rotated;

// Room for the handles and their labels around a repainted box.
constexpr int kBoxRepaintMargin = 40;

}  // namespace

// Numbers the nine anchors row by row from the top left, so 4 is the centre, and out-of-range
// values fall back to it. For a 200 by 100 size, anchor 2 gives column 1 and row -1, hence (100,
// -50), the top right corner as seen from the centre.
QPointF anchor_offset_from_center(QSizeF size, int anchor) noexcept {
    if (anchor < 0 || anchor > 8) {
        anchor = 4;
    }
    return {(anchor % 3 - 1) * size.width() / 2.0, (anchor / 3 - 1) * size.height() / 2.0};
}

// The offset is worked out on the unrotated size and turned afterwards, so the reference point
// stays on the same corner or edge of a rotated box.
QPointF CanvasWidget::transform_reference_position(const QRectF& rect, double angle) const {
    return rect.center() + rotated(anchor_offset_from_center(rect.size(), transform_reference_point_), angle);
}

// Decides whether a Move drag has something to frame and how large the frame is. It looks at
// neither the view extras nor the tool option; the two wrappers below add those tests. A null
// result also covers a running move, Free Transform or warp.
std::optional<QRectF> CanvasWidget::move_transform_target_rect() const {
    if (document_ == nullptr || tool_ != CanvasTool::Move || move_drag_active_ || free_transform_.active ||
        free_transform_.drag_active || warp_.active) {
        return std::nullopt;
    }
    // Used for several layers, linked layers and groups. One message, position lock or empty
    // target list from the collection drops the whole box instead of framing only the layers that
    // could move.
    const auto group_rule = [this]() -> std::optional<QRectF> {
        const TransformTargetCollection collection = collect_free_transform_targets(false);
        if (!collection.message.isEmpty() || collection.position_locked || collection.targets.empty()) {
            return std::nullopt;
        }
        const QRectF box = transform_targets_content_union(collection.targets);
        // Written as a negated comparison so that a NaN size is rejected along with zero and
        // negative ones.
        if (!(box.width() > 0.0) || !(box.height() > 0.0)) {
            return std::nullopt;
        }
        return box;
    };
    // An explicit layer selection wins over the active layer; the active layer counts only when
    // nothing is selected in the list.
    std::optional<std::uint64_t> id;
    if (selected_layer_ids_.empty()) {
        id = document_->active_layer_id();
        if (!id) {
            return std::nullopt;
        }
    } else if (selected_layer_ids_.size() == 1) {
        id = selected_layer_ids_.front();
    } else {
        return group_rule();
    }
    // Linked layers move together, so without a selection the box frames them all.
    if (!has_selection() && effective_link_group(document_->layers(), *id) != 0) {
        return group_rule();
    }
    const Layer* layer = document_->find_layer(*id);
    if (layer == nullptr) {
        return std::nullopt;
    }
    if (layer->kind() == LayerKind::group) {
        return group_rule();
    }
    if (layer_effectively_locks_position(*layer)) {
        return std::nullopt;
    }
    // Floating pixels replace the layer's own bounds as the frame. An empty floating rectangle
    // means no box, not a fallback to the whole layer.
    if (const std::optional<QRect> floating = floating_selection_rect_for_layer(*layer)) {
        if (floating->isEmpty()) {
            return std::nullopt;
        }
        return QRectF(*floating);
    }
    return transform_controls_rect_for_layer(*layer);
}

// Adds the tool option and the pending layer pick to the target test, but not the view extra. The
// result can therefore hold a rectangle while the extras are hidden; code that draws or hit-tests
// the box goes through move_transform_controls_rect instead.
std::optional<QRectF> CanvasWidget::move_transform_controls_target_rect() const {
    if (!show_transform_controls_ || move_transform_box_awaits_layer_pick_) {
        return std::nullopt;
    }
    return move_transform_target_rect();
}

std::optional<QRectF> CanvasWidget::move_transform_controls_rect() const {
    if (!extra_shown(ViewExtra::TransformControls)) {
        return std::nullopt;
    }
    return move_transform_controls_target_rect();
}

// The caller takes the old rectangle from move_transform_controls_rect before it changes state and
// passes it here afterwards. The comparison treats two absent boxes as equal, so nothing is
// repainted when the box was hidden and stays hidden.
void CanvasWidget::update_move_transform_controls_dirty(const std::optional<QRectF>& before) {
    const std::optional<QRectF> now = move_transform_controls_rect();
    if (before.has_value() == now.has_value() && (!before || *before == *now)) {
        return;
    }
    QRect area;
    // Old and new places are repainted together, otherwise the previous frame would stay on
    // screen. Widget rectangles (100,100) and (120,100), both 50 by 50, unite to 70 by 50 and grow
    // with the margin to 150 by 130 from (60,60).
    for (const std::optional<QRectF>& rect : {before, now}) {
        if (rect) {
            area = area.united(widget_rect_for_document_rect(*rect).toAlignedRect());
        }
    }
    // Reached when a box appeared, vanished or changed but maps to no widget area; the whole
    // canvas is repainted since there is no usable rectangle.
    if (area.isEmpty()) {
        update();
        return;
    }
    update(area.adjusted(-kBoxRepaintMargin, -kBoxRepaintMargin, kBoxRepaintMargin, kBoxRepaintMargin));
}

void CanvasWidget::set_move_transform_controls_layer(std::optional<std::uint64_t> layer_id) {
    // Must be read before the assignment, because the dirty update can only erase the old frame if
    // it knows where that was.
    const std::optional<QRectF> before = move_transform_controls_rect();
    move_transform_controls_layer_ = layer_id;
    update_move_transform_controls_dirty(before);
    notify_transform_controls_changed();
}

// Lists the layers whose edges must not act as snap targets for the current gesture. Shape drags
// are checked first, then a session with several targets, then one with a single target; the first
// match decides, and without a gesture the list is empty.
std::vector<std::uint64_t> CanvasWidget::free_transform_snap_exclude_ids() const {
    // A shape tool's point or box drag moves its own layer: its edges must not pull it.
    if (shape_point_drag_ && shape_point_drag_->layer_id != 0) {
        return {shape_point_drag_->layer_id};
    }
    if (shape_resize_drag_ && shape_resize_drag_->layer_id != 0) {
        return {shape_resize_drag_->layer_id};
    }
    const FreeTransformSession& s = free_transform_;
    if (!s.active) {
        return {};
    }
    if (!s.targets.empty()) {
        std::vector<std::uint64_t> ids;
        ids.reserve(s.targets.size());
        for (const TransformTarget& target : s.targets) {
            ids.push_back(target.layer_id);
        }
        return ids;
    }
    if (s.target_layer_id) {
        return {*s.target_layer_id};
    }
    return {};
}

// Tests against the box as shown, so hidden controls cannot be grabbed. The angle is zero because
// this box is axis-aligned until a session exists. The handle travels as an int, with None
// standing for no box as well as for a miss.
int CanvasWidget::move_transform_handle_at(QPoint point) const {
    const std::optional<QRectF> box = move_transform_controls_rect();
    if (!box) {
        return static_cast<int>(Handle::None);
    }
    return static_cast<int>(transform_handle_at(QPointF(point), *box, 0.0, TransformHitZones::Full));
}

// Corners and edges count as resizing; Rotate and None do not.
bool CanvasWidget::move_transform_handle_resizes(int handle) noexcept {
    const auto h = static_cast<Handle>(handle);
    return is_corner(h) || is_edge(h);
}

// Turns a press on a handle into a session with a drag already running. The steps depend on each
// other: the session must exist before its source is prepared, and each later failure has to
// cancel it, or the user would be left in a Free Transform never asked for.
void CanvasWidget::begin_move_tool_free_transform(const QMouseEvent& event, int handle) {
    if (!begin_free_transform()) {
        return;
    }
    if (!prepare_free_transform_source()) {
        cancel_free_transform();
        return;
    }
    free_transform_.move_box_mode = true;
    const auto h = static_cast<Handle>(handle);
    // The call can fail with the session still open or already closed, so the active flag is read
    // again before cancelling.
    if (!begin_free_transform_handle_drag(h, document_position_f(event.position()), event.modifiers())) {
        // A refused distort (a text layer) leaves no session behind.
        if (free_transform_.active) {
            cancel_free_transform();
        }
        return;
    }
    if (!apply_transform_gesture_cursor(free_transform_.drag_kind)) {
        set_transform_cursor_at(event.position(), h, free_transform_.rect, free_transform_.angle);
    }
}

// Returns true when the box has claimed the cursor; on false the caller is free to choose its own.
// The modifiers are stored before the early exits, so they are current even when no box is shown.
bool CanvasWidget::apply_move_box_handle_cursor(QPointF widget_point, Qt::KeyboardModifiers modifiers) {
    transform_hover_modifiers_ = modifiers;
    if (!extra_shown(ViewExtra::TransformControls) || !show_transform_controls_ ||
        move_transform_box_awaits_layer_pick_) {
        return false;
    }
    const std::optional<QRectF> box = move_transform_target_rect();
    if (!box) {
        return false;
    }
    const Handle handle = transform_handle_at(widget_point, *box, 0.0, TransformHitZones::Full);
    const bool corner = is_corner(handle);
    // The rotate zone ends here too, so hovering it returns false and leaves the cursor to the
    // caller.
    if (!corner && !is_edge(handle)) {
        return false;
    }
    // Control switches from resizing to distortion. On a corner, Control alone means distort and
    // Control with Shift and Alt means perspective; on an edge, Control means distort and adding
    // Shift means skew.
    if (modifiers.testFlag(Qt::ControlModifier) && document_ != nullptr) {
        if (corner) {
            // Text layers refuse corner distortion, so they keep the resize cursor.
            const std::vector<std::uint64_t> ids = movable_layer_ids();
            const bool any_text = std::any_of(ids.begin(), ids.end(), [this](std::uint64_t id) {
                const Layer* layer = document_->find_layer(id);
                return layer != nullptr && layer_is_text(*layer);
            });
            if (!any_text) {
                const bool perspective = modifiers.testFlag(Qt::ShiftModifier) && modifiers.testFlag(Qt::AltModifier);
                return apply_transform_gesture_cursor(perspective ? TransformDragKind::PerspectiveCorner
                                                                  : TransformDragKind::DistortCorner);
            }
        } else {
            return apply_transform_gesture_cursor(
                modifiers.testFlag(Qt::ShiftModifier) ? TransformDragKind::SkewEdge : TransformDragKind::DistortEdge);
        }
    }
    set_transform_cursor_for_handle(handle, 0.0);
    return true;
}

// The rotate cursor depends on where the pointer stands around the box, so it needs the position
// and rectangle; other handles need only the angle.
void CanvasWidget::set_transform_cursor_at(QPointF widget_point, TransformHandle handle, const QRectF& rect,
                                           double angle) {
    if (handle == Handle::Rotate) {
        setCursor(transform_rotate_cursor_at(widget_point, rect, angle, true));
        return;
    }
    set_transform_cursor_for_handle(handle, angle);
}

// Brings the cursor up to date when modifiers change without a mouse move, using the last known
// pointer position. It does nothing while a button is down or the pointer is outside the widget. A
// path transform takes precedence over a Free Transform session, and both over the Move box.
void CanvasWidget::refresh_transform_hover_cursor(int key, Qt::KeyboardModifiers held) {
    if (!rect().contains(last_widget_position_) || QGuiApplication::mouseButtons() != Qt::NoButton) {
        return;
    }
    const QPointF point(last_widget_position_);
    if (path_transform_.active) {
        if (path_transform_.drag_handle == TransformHandle::None) {
            apply_path_transform_cursor(last_widget_position_, held);
        }
        return;
    }
    if (free_transform_.active) {
        if (!warp_.active && !free_transform_.drag_active && !free_transform_.move_float_mode) {
            apply_session_transform_cursor(point, held);
        }
        return;
    }
    if (tool_ != CanvasTool::Move || move_drag_active_) {
        return;
    }
    // The hover outline is refreshed only when the box did not claim the cursor and the key was
    // Control; other keys leave the outline as it is.
    if (!apply_move_box_handle_cursor(point, held) && key == Qt::Key_Control) {
        update_move_hover_outline(last_widget_position_, held);
    }
}

void CanvasWidget::draw_move_transform_controls(QPainter& painter) const {
    if (free_transform_.active || warp_.active) {
        return;
    }
    const std::optional<QRectF> box = move_transform_controls_rect();
    if (!box) {
        return;
    }
    // The frame goes first so that the handle squares are painted over its lines.
    draw_transform_frame(painter, *box, 0.0, true);
    draw_transform_handle_squares(painter, *box, 0.0, true);
}

}  // namespace velmor::ui
