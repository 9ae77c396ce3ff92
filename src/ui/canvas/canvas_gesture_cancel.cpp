// The canvas is never left in the middle of a gesture: a document swap, a
// loss of keyboard focus and hiding cancel or close every pointer gesture.
// A paint stroke is closed, not cancelled: what it painted stays and its
// undo entry ends with it.

#include <QFocusEvent>
#include <QHideEvent>

#include "ui/canvas/canvas_widget.h"

namespace velmor::ui {

// focusOutEvent() reads stroke_running_ before it calls this and closes a paint stroke afterwards,
// so the stroke's own end stays out of here. Most steps run without a check, because the canvas
// may be in no gesture at all when this is called.
void CanvasWidget::cancel_pointer_gestures() {
    pending_drag_move_ = PendingDragMove{};
    if (shape_point_drag_ || shape_resize_drag_) {
        cancel_shape_resize_drag();
    }
    clear_gradient_fill_drag_hold();
    deferred_stroke_positions_.clear();
    context_menu_pending_ = false;
    paint_layer_pick_pending_ = false;
    end_move_drag_state();
    reset_move_live_latch();
    clear_retained_move_caches();
    finish_text_layer_move(std::nullopt);
    text_entry_selection_drag_ = false;
    cancel_guide_drag();
    if (rotate_view_drag_) {
        end_rotate_view_drag(false);
    }
    zoom_tool_press_ = ZoomToolPress{};
    // An active pan counts as the owner of the cursor in update_tool_cursor_unless_owned(), so the
    // flag and the cursor have to go together.
    if (pan_drag_.active) {
        pan_drag_.active = false;
        unsetCursor();
    }
    spacebar_panning_ = false;
    hand_click_zoom_armed_ = false;
    hand_click_zoom_out_ = false;
    end_zoom_drag();
    pen_button_gesture_ = false;
    pen_button_pan_ = false;
    // Just the drag part of path_transform_ is reset here; its other fields keep their values.
    path_transform_.drag_handle = TransformHandle::None;
    path_transform_.drag_kind = TransformDragKind::None;
    finish_path_drag_rasters();
    restore_path_drag_effects();
    path_drag_kind_ = 0;
    path_drag_update_queued_ = false;
    clear_move_snap_guides();
    pending_segment_click_.reset();
    cancel_marquee_gestures();
    cancel_move_layer_selection();
    cancel_shape_drag();
    // The selection from before the lasso is put back first and only then forgotten; the other way
    // round there would be nothing left to restore.
    if (lasso_.active) {
        lasso_ = FreehandLassoState();
        restore_selection_before_edit();
        clear_selection_before_edit();
    }
    cancel_selection_move();
    // in_stroke is read before cancel_selection_brush_stroke() runs, so the selection is restored
    // only for a stroke that was in progress.
    if (selection_brush_.in_stroke) {
        restore_selection_before_edit();
    }
    cancel_selection_brush_stroke();
    cancel_spot_heal_stroke();
    cancel_red_eye_gesture();
    cancel_patch_tool_drag();
    cancel_object_select();
    if (quick_select_.active) {
        cancel_quick_select_stroke();
        clear_selection_before_edit();
    }
    cancel_artboard_drag();
    cancel_ruler_drag();
    // Comes after the cancels, so that edge scrolling is synced with the cleared drag state.
    sync_canvas_drag_edge_scroll(nullptr);
    update();
}

// A running pan or zoom drag keeps its cursor: gaining focus or entering the canvas in the middle
// of one must not put the tool's cursor over it.
void CanvasWidget::update_tool_cursor_unless_owned() {
    if (pan_drag_.active || zoom_drag_.active) {
        return;
    }
    update_tool_cursor();
}

void CanvasWidget::focusInEvent(QFocusEvent* event) {
    update_tool_cursor_unless_owned();
    QWidget::focusInEvent(event);
}

void CanvasWidget::enterEvent(QEnterEvent* event) {
    pointer_moved_ = true;
    update_tool_cursor_unless_owned();
    QWidget::enterEvent(event);
}

void CanvasWidget::hideEvent(QHideEvent* event) {
    close_canvas_context_menu();
    hide_stroke_connect_preview();
    end_brush_adjust_drag(true);
    end_drag_edge_scroll();
    QWidget::hideEvent(event);
}

void CanvasWidget::end_paint_stroke_on_focus_loss() {
    const bool eraser = effective_tool_for_input() == CanvasTool::Eraser;
    // Both finishers run before the loop body, since the list is built first. Each returned
    // rectangle is reported as still in progress; the final notice is left to focusOutEvent().
    for (const QRect& changed : {finish_brush_tip_stroke(eraser), finish_healing_brush_stroke()}) {
        if (!changed.isEmpty()) {
            active_edit_target_changed_impl(QRegion(changed), DocumentChangeReason::StrokeInProgress);
        }
    }
    end_paint_stroke();
    refresh_stroke_connect_preview();
}

void CanvasWidget::focusOutEvent(QFocusEvent* event) {
    end_brush_adjust_drag(true);
    refresh_painted_pixel_outline();
    end_layer_nudge_hold();
    // The samples folded behind the last handled move are painted before the stroke closes.
    if (stroke_running_) {
        flush_pending_drag_move();
    }
    // Read after the flush and kept in a local, because the calls below may end the stroke while
    // the later steps still need to know that there was one.
    const bool stroke = stroke_running_;
    end_color_pick();

    // A dialog borrowing the canvas hears that its press was cancelled.
    if (transient_read_.pressed) {
        // Cleared before the callback runs, so a second focus loss caused by the callback does not
        // report the same press again.
        transient_read_.pressed = false;
        if (QWidget::mouseGrabber() == this) {
            releaseMouse();
        }
        CanvasReadGesture gesture;
        // A focus event carries no position, so the last known pointer position stands in for it.
        gesture.document_position = document_position(last_widget_position_);
        gesture.global_position = mapToGlobal(last_widget_position_);
        gesture.modifiers = 0;
        gesture.phase = 3;
        // Called through a local copy, so the receiver may replace the stored callback while it
        // runs.
        if (const auto callback = transient_read_.callback) {
            callback(gesture);
        }
    }

    // Drops the pending move and the deferred stroke positions, which is why the flush for a
    // running stroke has to come earlier.
    cancel_pointer_gestures();
    if (stroke) {
        end_paint_stroke_on_focus_loss();
    } else {
        clear_brush_stroke_tracking();
    }

    end_lazy_clone_source();
    reset_brush_smoothing();
    reset_axis_constrained_stroke();
    cancel_magnetic_lasso();
    cancel_polygon_lasso();
    set_tool(tool_);  // the same tool: its cursor comes back

    if (stroke) {
        clear_brush_stroke_tracking();
        // One of three endings runs, chosen by what the stroke painted on: the quick mask comes
        // first, then the smart filter mask, and otherwise the document is told that the stroke
        // finished.
        if (quick_mask_.active) {
            finish_quick_mask_edit();
        } else if (edit_target_ == LayerEditTarget::SmartFilterMask) {
            finish_smart_filter_mask_edit();
        } else {
            notify_document_changed(DocumentChangeReason::StrokeFinished);
        }
    }
    finish_paint_stroke_history();
    QWidget::focusOutEvent(event);
}

}  // namespace velmor::ui
