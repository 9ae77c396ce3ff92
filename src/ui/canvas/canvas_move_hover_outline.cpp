// The Move tool's hover outline: the frame of the layer or group a press at
// the pointer would pick, so that auto-select shows its choice before the
// click. GUI thread only.

#include <QPainter>

#include <algorithm>
#include <optional>

#include "core/model/document.h"
#include "core/model/layer.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/canvas/layer_hit_test.h"
#include "ui/shell/theme_palette.h"

namespace velmor::ui {

namespace {

// Inclusive corners, as the outline is drawn through pixel centres' edges.
[[nodiscard]] QRect inclusive(const Rect& r) {
    // With x 10 and width 5 the corners are 10 and 14, which QRect again counts as a width of 5.
    // Zero-sized bounds would come out invalid, so both layer paths test empty() before calling
    // this.
    return QRect(QPoint(r.x, r.y), QPoint(r.x + r.width - 1, r.y + r.height - 1));
}

// Visible descendants with some opacity; hidden or transparent groups are skipped whole.
void unite_outlines(const Layer& layer, std::optional<QRect>& united) {
    for (const Layer& child : layer.children()) {
        if (!child.visible() || child.opacity() <= 0.0f) {
            continue;
        }
        if (child.kind() == LayerKind::group) {
            unite_outlines(child, united);
        } else if (const std::optional<Rect> bounds = move_layer_outline_bounds(child); bounds && !bounds->empty()) {
            united = united ? united->united(inclusive(*bounds)) : inclusive(*bounds);
        }
    }
}

}  // namespace

// A group is framed by the union of its visible descendants and has no outline if none of them has
// bounds. The layer passed in is not tested for visibility or opacity here, only those below it.
std::optional<QRect> CanvasWidget::move_target_outline_bounds(const Layer& layer) const {
    if (layer.kind() == LayerKind::group) {
        std::optional<QRect> united;
        unite_outlines(layer, united);
        return united && united->isValid() ? united : std::nullopt;
    }
    const std::optional<Rect> bounds = move_layer_outline_bounds(layer);
    if (!bounds || bounds->empty()) {
        return std::nullopt;
    }
    return inclusive(*bounds);
}

std::optional<QRect> CanvasWidget::move_hover_outline_rect_at(QPoint widget_point,
                                                              Qt::KeyboardModifiers modifiers) const {
    // No hover frame while another gesture owns the pointer or while it is over the rulers: a
    // press there would not pick a layer.
    if (document_ == nullptr || tool_ != CanvasTool::Move || move_layer_selection_ || move_drag_pending_ ||
        move_drag_active_ || free_transform_.active || pointer_gesture_active() || over_ruler_bars(widget_point)) {
        return std::nullopt;
    }
    const bool command = modifiers.testFlag(Qt::ControlModifier);
    // A guide under the pointer is what a press drags.
    if (!guides_locked() && guide_at_widget_position(widget_point) >= 0) {
        return std::nullopt;
    }
    // Artboards are tried before layers, so a board named here wins over a layer at the same
    // point. An id that does not lead to an artboard falls through to the layer test.
    if (const std::optional<std::uint64_t> board_id = move_artboard_target_at(widget_point, modifiers)) {
        if (const Layer* board = document_->find_layer(*board_id); board != nullptr && board->artboard()) {
            return inclusive(board->artboard()->bounds);
        }
    }
    const Layer* hit = topmost_move_layer_at(document_position(widget_point), true);
    if (hit == nullptr) {
        return std::nullopt;
    }
    const bool picks = command || auto_select_layer_;
    const Layer* target = hit;
    if (picks) {
        target = auto_select_target_layer(hit, !command);
    } else {
        // Without auto-select a press moves the current selection, so the layer under the pointer
        // is framed only if it is among the layers that would move.
        const std::vector<std::uint64_t> movable = movable_layer_ids();
        if (std::find(movable.begin(), movable.end(), hit->id()) == movable.end()) {
            return std::nullopt;
        }
    }
    if (target == nullptr) {
        return std::nullopt;
    }
    // The box already frames the one selected layer.
    const bool single_selected = selected_layer_ids_.empty()
                                     ? document_->active_layer_id() == target->id()
                                     : selected_layer_ids_ == std::vector<std::uint64_t>{target->id()};
    // Skipped only when the press would pick this same single layer. With no explicit selection
    // the active layer counts as the selected one.
    if (show_transform_controls_ && !move_transform_box_awaits_layer_pick_ && picks &&
        extra_shown(ViewExtra::TransformControls) && single_selected) {
        return std::nullopt;
    }
    return move_target_outline_bounds(*target);
}

QRect CanvasWidget::move_hover_artboard_label_area() const {
    if (!move_hover_artboard_label_ || document_ == nullptr) {
        return QRect();
    }
    // The board is kept as an id and looked up each time, since it may have left the document
    // after the last hover.
    const Layer* board = document_->find_layer(move_hover_artboard_id_);
    if (board == nullptr || !board->artboard()) {
        return QRect();
    }
    // Labels are laid out upright: over a turned view the whole widget repaints.
    return view_axis_aligned() ? artboard_label_widget_rect(*board).toAlignedRect() : rect();
}

void CanvasWidget::update_move_hover_outline(QPoint point, Qt::KeyboardModifiers modifiers) {
    const std::optional<QRect> outline = move_hover_outline_rect_at(point, modifiers);
    const std::optional<std::uint64_t> board = outline ? move_artboard_target_at(point, modifiers) : std::nullopt;
    // Runs for each pointer position, so an unchanged outline and board must end here without a
    // repaint.
    if (outline.has_value() == move_hover_outline_shown_ && (!outline || *outline == move_hover_outline_rect_) &&
        board.has_value() == move_hover_artboard_label_ && board.value_or(0) == move_hover_artboard_id_) {
        return;
    }
    // The label area is read from the members, so it is taken once before they change, for the old
    // label, and again after, for the new one. Old and new frames are added too, so that nothing
    // stale stays on screen.
    QRect area = move_hover_artboard_label_area();
    if (move_hover_outline_shown_) {
        area = area.united(
            widget_rect_for_document_rect(QRectF(move_hover_outline_rect_.adjusted(0, 0, 1, 1))).toAlignedRect());
    }
    if (outline) {
        area = area.united(widget_rect_for_document_rect(QRectF(outline->adjusted(0, 0, 1, 1))).toAlignedRect());
    }
    move_hover_outline_shown_ = outline.has_value();
    move_hover_outline_rect_ = outline.value_or(QRect());
    move_hover_artboard_label_ = board.has_value();
    move_hover_artboard_id_ = board.value_or(0);
    area = area.united(move_hover_artboard_label_area());
    if (area.isEmpty()) {
        update();
    } else {
        update(area.adjusted(-2, -2, 2, 2));
    }
}

void CanvasWidget::clear_move_hover_outline() {
    if (!move_hover_outline_shown_) {
        move_hover_artboard_label_ = false;
        return;
    }
    // Must be computed before the members are reset, as both parts of the area depend on them.
    const QRect area = move_hover_artboard_label_area().united(
        widget_rect_for_document_rect(QRectF(move_hover_outline_rect_.adjusted(0, 0, 1, 1))).toAlignedRect());
    move_hover_outline_shown_ = false;
    move_hover_outline_rect_ = QRect();
    move_hover_artboard_label_ = false;
    update(area.adjusted(-2, -2, 2, 2));
}

void CanvasWidget::draw_move_hover_outline(QPainter& painter) const {
    // During a drag the stored outline is kept but not painted.
    if (!move_hover_outline_shown_ || move_drag_active_ || !extra_shown(ViewExtra::LayerOutlines)) {
        return;
    }
    painter.save();
    QPen pen(theme().canvas_layer_selection_border, 1.0, Qt::SolidLine);
    // A cosmetic pen stays one pixel wide whatever the painter's transform.
    pen.setCosmetic(true);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(widget_rect_for_document_rect(QRectF(move_hover_outline_rect_.adjusted(0, 0, 1, 1))));
    painter.restore();
}

}  // namespace velmor::ui
