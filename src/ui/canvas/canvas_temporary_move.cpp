// Temporary moves: while a painting or selection tool's move key is held, a
// left drag moves the layers (or the selected pixels) instead of using the tool.

#include <QApplication>
#include <QMouseEvent>

#include <cmath>

#include "core/model/document.h"
#include "core/model/layer.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/canvas/temporary_move_keys_p.h"

namespace velmor::ui {

namespace {

// Halves round away from zero, so 10.5 gives 11 and -0.5 gives -1. The press point and the later
// positions both pass through here, which keeps the drag distance between them in whole pixels.
[[nodiscard]] QPoint rounded(QPointF p) {
    return QPoint(static_cast<int>(std::round(p.x())), static_cast<int>(std::round(p.y())));
}

}  // namespace

bool CanvasWidget::selection_temporary_move_held(Qt::KeyboardModifiers modifiers) const {
    return tool_has_selection_temporary_move(tool_) && temporary_move_key_held_alone(tool_, modifiers);
}

// Answers whether a press here could start the move, whatever keys are down;
// selection_temporary_move_held tests the key. With ignore_edit_lock only the edit lock is passed
// over: a missing document, another tool or a running gesture still refuses.
bool CanvasWidget::selection_temporary_move_available(QPoint widget_point, bool ignore_edit_lock) const {
    if (document_ == nullptr || !tool_has_selection_temporary_move(tool_) || (!ignore_edit_lock && edit_locked_)) {
        return false;
    }
    if (quick_mask_.active || edit_target_ == LayerEditTarget::SmartFilterMask || free_transform_.active ||
        spacebar_panning_ || pan_drag_.active || marquee_drag_active_ || lasso_.active || polygon_lasso_.active ||
        magnetic_lasso_active() || quick_select_.active || object_select_drag_.active || selection_brush_.in_stroke ||
        selection_move_.active || marquee_resize_handle_ != 0) {
        return false;
    }
    // A resize handle under the pointer takes the press before the move does; 0 means there is
    // none.
    return marquee_resize_handle_at(widget_point) == 0;
}

// Takes the press even when no layer can move. The pending flag then lets
// track_paint_temporary_move explain the refusal once the pointer has really been dragged, so a
// plain click stays silent.
bool CanvasWidget::begin_paint_temporary_move(const QMouseEvent& event, QPoint document_point) {
    if (document_ == nullptr) {
        return false;
    }
    temporary_move_press_document_point_ = document_point;
    temporary_move_press_point_ = rounded(event.position());
    paint_layer_pick_pending_ = true;
    setCursor(Qt::SizeAllCursor);
    // Comes before the ids are read, so that a layer it makes active can count among them.
    select_only_layer_if_none_active();
    const std::vector<std::uint64_t> ids = movable_layer_ids();
    if (!ids.empty()) {
        begin_move_drag(ids, document_point, temporary_move_press_point_, {});
    }
    return true;
}

bool CanvasWidget::begin_selection_temporary_move(const QMouseEvent& event, QPoint document_point) {
    if (move_press_floats_selection(document_point)) {
        // The key that started the move is taken out of the modifiers, so the pixel drag does not
        // read it as a modifier of its own.
        const Qt::KeyboardModifier key = tool_modifier(ToolModifierRole::TemporaryMove, tool_);
        return begin_move_selected_pixels_drag(document_position_f(event.position()), event.modifiers() & ~key);
    }
    return begin_paint_temporary_move(event, document_point);
}

void CanvasWidget::report_paint_temporary_move_refused() const {
    if (document_ != nullptr && document_->active_layer_id()) {
        if (const Layer* layer = document_->find_layer(*document_->active_layer_id());
            layer != nullptr && layer_effectively_locks_position(*layer)) {
            report_status_error(tr("Layer position is locked."));
            return;
        }
    }
    report_status_error(tr("Click an editable layer to move"));
}

// Follows a press that started no layer drag; true means the event is used up. A pending or active
// move drag answers false and leaves the event to its own handling.
bool CanvasWidget::track_paint_temporary_move(const QMouseEvent& event) {
    if (!paint_layer_pick_pending_ || move_drag_pending_ || move_drag_active_) {
        return false;
    }
    if (!event.buttons().testFlag(Qt::LeftButton)) {
        paint_layer_pick_pending_ = false;
        return true;
    }
    // With a start distance of 10, a press at (100, 100) and a pointer at (106, 104) give 6 + 4 =
    // 10 and report; (105, 104) gives 9 and waits.
    if ((rounded(event.position()) - temporary_move_press_point_).manhattanLength() >=
        QApplication::startDragDistance()) {
        // Cleared first, so one press reports at most one refusal.
        paint_layer_pick_pending_ = false;
        report_paint_temporary_move_refused();
    }
    return true;
}

void CanvasWidget::clear_paint_layer_pick() { paint_layer_pick_pending_ = false; }

}  // namespace velmor::ui
