// The mouse release: one ordered chain of tests, the first that matches
// finishes its gesture. View gestures end, borrowed read gestures report
// their last phase, and a running paint stroke paints its last segment and
// closes its undo entry. Whatever branch ran, the exit duties run last.

#include <QApplication>
#include <QMouseEvent>

#include <cmath>

#include "core/model/document.h"
#include "core/model/layer.h"
#include "ui/canvas/canvas_widget.h"

namespace velmor::ui {

namespace {

// Rounds half away from zero, so 2.5 becomes 3 and -2.5 becomes -3. A plain cast would cut towards
// zero and shift the point by up to a pixel.
[[nodiscard]] QPoint rounded(QPointF p) {
    return QPoint(static_cast<int>(std::round(p.x())), static_cast<int>(std::round(p.y())));
}

}  // namespace

void CanvasWidget::mouseReleaseEvent(QMouseEvent* event) {
    refresh_painted_pixel_outline();
    // While a processing operation waits, no gesture may finish. The release is kept as values,
    // since the event object does not outlive this handler. This return comes before the exit
    // duties object exists, so those duties do not run here.
    if (processing_wait_) {
        deferred_release_ = DeferredRelease{true,            event->position(), event->globalPosition(),
                                            event->button(), event->buttons(),  event->modifiers()};
        event->accept();
        return;
    }
    // A move that is still pending goes in before the chain below closes any gesture, so that a
    // gesture does not end ahead of movement that came before its release.
    flush_pending_drag_move();
    if (!tablet_synthesised_) {
        pen_sample_.reset();
    }
    // This handler gets the release ahead of the chain. The exit duties are not set up yet, so the
    // branch stops the edge scroll itself.
    if (move_preview_point_handle(*event, true)) {
        event->accept();
        sync_canvas_drag_edge_scroll(nullptr);
        return;
    }
    const QPoint point = rounded(event->position());
    const QPoint document_point = document_position(point);
    const Qt::MouseButton button = event->button();
    const Qt::MouseButtons buttons = event->buttons();
    const bool left_released = button == Qt::LeftButton;
    // Also true when a different button reports its release and the left one is no longer held, so
    // a gesture whose own left release was lost can still end. For example, a right release with
    // an empty buttons() gives left_released false but left_let_go true.
    const bool left_let_go = left_released || !buttons.testFlag(Qt::LeftButton);

    // Run on every way out of the chain, also when a branch throws.
    struct ExitDuties {
        CanvasWidget& canvas;
        ~ExitDuties() {
            canvas.refresh_stroke_connect_preview();
            canvas.sync_canvas_drag_edge_scroll(nullptr);
        }
    };
    // Built here and destroyed on return, so the duties see the state the branch left behind. Its
    // destructor is implicitly noexcept: an exception escaping from either call would terminate
    // the program.
    const ExitDuties exit_duties{*this};

    // Shared by the right button branch and the general pan test further down. The flag is cleared
    // before the cursor is refreshed, so the refresh no longer sees a running pan. The event is
    // ignored, unlike in most branches, so Qt may pass it on to the parent widget.
    const auto end_pan = [this, event] {
        pan_drag_.active = false;
        unsetCursor();
        refresh_tool_cursor();
        event->ignore();
    };
    // Must stand before the general right button branch, which would take this release for a
    // context menu click.
    if (button == Qt::RightButton && brush_adjust_.active) {
        end_brush_adjust_drag(true);
        event->accept();
        return;
    }
    // A right release without a pan can open the context menu. With a pan it ends the pan, unless
    // a click zoom is armed; then it waits while the left button is still down, or else falls
    // through to the zoom step below.
    if (button == Qt::RightButton) {
        if (!pan_drag_.active) {
            // A drag beyond the drag distance opens nothing, unless the menu
            // carries the brush rows of a footprint tool.
            if (context_menu_pending_) {
                // Cleared before the menu opens, so a further release handled while the menu is up
                // cannot open it again.
                context_menu_pending_ = false;
                const bool brush_rows = brush_context_rows_hook_ && tool_uses_brush_footprint_cursor(tool_);
                if (brush_rows || (point - context_menu_press_position_).manhattanLength() <
                                      QApplication::startDragDistance()) {
                    show_canvas_context_menu(context_menu_press_position_, rounded(event->globalPosition()));
                }
            }
            event->accept();
            return;
        }
        if (!hand_click_zoom_armed_) {
            end_pan();
            return;
        }
        if (buttons.testFlag(Qt::LeftButton)) {
            event->accept();
            return;
        }
    }
    if (hand_click_zoom_armed_) {
        // Another button coming up while the left one is held leaves the click zoom armed for the
        // left release.
        if (button != Qt::LeftButton && buttons.testFlag(Qt::LeftButton)) {
            event->accept();
            return;
        }
        hand_click_zoom_armed_ = false;
        zoom_click_step(event->position(), hand_click_zoom_out_);
        emit_info_for_widget_position(point);
        event->accept();
        return;
    }
    if (pan_drag_.active) {
        end_pan();
        return;
    }
    if (rotate_view_drag_ && left_let_go) {
        end_rotate_view_drag(false);
        event->accept();
        return;
    }
    if (eyedropper_.pick_active && left_let_go) {
        // Takes a last sample at the release point before the pick closes, so the final colour is
        // the one under the cursor at release and not the one from the last move.
        update_color_pick(point, rounded(event->globalPosition()));
        end_color_pick();
        event->accept();
        return;
    }
    if (transient_read_.pressed && left_let_go) {
        // The borrowed press ends here, so the grab taken at the press never outlives it.
        transient_read_.pressed = false;
        if (QWidget::mouseGrabber() == this) {
            releaseMouse();
        }
        // Copied to a local first, so the callback may replace or clear the stored one while it
        // runs. The pressed flag is already down as well, so a nested release does not report the
        // end twice.
        if (const auto callback = transient_read_.callback) {
            CanvasReadGesture gesture;
            gesture.document_position = document_point;
            gesture.global_position = rounded(event->globalPosition());
            gesture.modifiers = static_cast<std::uint32_t>(event->modifiers().toInt());
            gesture.phase = 2;
            callback(gesture);
        }
        last_widget_position_ = point;
        event->accept();
        return;
    }
    // The position in the chain matters: view gestures, colour picks and borrowed reads above
    // still end on a locked canvas, while the branches below are cut off. The Zoom tool passes, as
    // does a left release when the selection tool is allowed through the lock.
    if (edit_locked_ && tool_ != CanvasTool::Zoom && !(left_released && selection_tool_passes_edit_lock())) {
        clear_move_hover_outline();
        event->accept();
        return;
    }
    if (guide_drag_) {
        finish_guide_drag(point, event->modifiers());
        event->ignore();
        return;
    }
    if (left_released && artboard_drag_active()) {
        finish_artboard_drag(event);
        update_tool_cursor(event->modifiers());
        event->accept();
        return;
    }
    if (left_let_go && selection_move_.active) {
        release_selection_move(*event);
        event->accept();
        return;
    }
    if (left_let_go && marquee_resize_handle_ != 0) {
        release_marquee_resize(*event);
        event->accept();
        return;
    }
    if (left_let_go && marquee_drag_active_) {
        release_marquee_drag(*event);
        event->accept();
        return;
    }
    if (left_let_go && lasso_.active) {
        release_lasso_drag(*event);
        event->accept();
        return;
    }
    if (magnetic_.active) {
        event->accept();  // the lasso ends by a double click or a key
        return;
    }
    if (left_let_go && object_select_drag_.active) {
        // The release point is fed in as a last step before the gesture is finished; otherwise the
        // result would stop at the last move event. The brush and patch branches below follow the
        // same pattern.
        extend_object_select(document_point);
        finish_object_select(point);
        refresh_info_display();
        update();
        return;
    }
    if (left_let_go && patch_drag_.active) {
        release_patch_tool_drag(document_point);
        refresh_info_display();
        update();
        return;
    }
    if (left_let_go && spot_heal_active_) {
        // The constrained point has to be worked out before the axis state is reset. It both ends
        // this stroke and becomes the anchor a later connected stroke can start from, so the two
        // agree on the pixel.
        const QPoint p = axis_constrained_stroke_point(document_point, event->modifiers());
        extend_spot_heal_stroke(p);
        stroke_connect_anchor_ = QPointF(p);
        stroke_connect_alt_swapped_ = false;
        reset_axis_constrained_stroke();
        finish_spot_heal_stroke();
        refresh_info_display();
        update();
        return;
    }
    if (left_let_go && red_eye_gesture_active_) {
        finish_red_eye_gesture(document_point);
        refresh_info_display();
        return;
    }
    if (left_let_go && selection_brush_.in_stroke) {
        extend_selection_brush_stroke(document_point);
        finish_selection_brush_stroke();
        refresh_info_display();
        update_tool_cursor();
        update();
        return;
    }
    if (left_let_go && quick_select_.active) {
        extend_quick_select_stroke(document_point);
        finish_quick_select_stroke();
        refresh_info_display();
        update();
        return;
    }
    if (left_let_go && polygon_lasso_.active) {
        release_polygon_lasso(*event);
        event->accept();
        return;
    }
    if (warp_.handle_drag_active && left_let_go) {
        finish_warp_handle_drag(document_position_f(event->position()));
        event->accept();
        return;
    }
    // Handle drags and floating moves share drag_active; move_float_mode tells them apart. This
    // test must come first, because the next one accepts either kind.
    if (free_transform_.drag_active && !free_transform_.move_float_mode && left_let_go) {
        finish_free_transform_handle_drag(document_position_f(event->position()), event->modifiers());
        event->accept();
        return;
    }
    if (free_transform_.drag_active && left_let_go) {
        release_move_float(*event);
        event->accept();
        return;
    }
    if (paint_layer_pick_pending_ && left_released) {
        // A temporary move that never dragged picks the layer under the press.
        paint_layer_pick_pending_ = false;
        select_paint_layer_at(temporary_move_press_document_point_);
        // With a move still pending the release is not finished: it falls through to the layer
        // move branches, which have to close that move. Returning here would leave the move
        // pending after the button is up.
        if (!move_drag_pending_) {
            update_tool_cursor(event->modifiers());
            event->accept();
            return;
        }
    }
    if (move_layer_selection_ && left_let_go) {
        finish_move_layer_selection(*event);
        event->accept();
        return;
    }
    if ((move_drag_pending_ || move_drag_active_) && left_let_go) {
        const bool temporary = tool_has_ctrl_temporary_move(tool_) || tool_has_selection_temporary_move(tool_);
        release_move_layers(*event);
        if (temporary && left_released) {
            update_tool_cursor(event->modifiers());
        }
        event->accept();
        return;
    }
    if (text_layer_move_ && left_let_go) {
        finish_text_layer_move(event->position());
        event->accept();
        return;
    }
    if (text_entry_selection_drag_ && left_let_go) {
        text_entry_selection_drag_ = false;
        event->accept();
        return;
    }
    if (type_box_drag_active() && left_released) {
        finish_type_box_drag(document_point);
        event->accept();
        return;
    }
    if (zoom_tool_press_.held && left_let_go) {
        release_zoom_tool_press(*event);
        return;
    }
    // A negative drag_part means that no part of the crop frame is being dragged.
    if (tool_ == CanvasTool::PerspectiveCrop && left_released &&
        (perspective_crop_.rect_drag_pending || perspective_crop_.drag_part >= 0)) {
        finish_perspective_crop_mouse_release(event);
        event->accept();
        return;
    }
    if (tool_ == CanvasTool::Ruler && left_released && ruler_drag_active()) {
        finish_ruler_drag(event);
        event->accept();
        return;
    }
    // Called without any test of tool or button; the handler's return value says whether the
    // release was its own.
    if (release_crop_tool(event)) {
        event->accept();
        return;
    }
    // If the handler declines the release, the chain goes on to the tests below instead of
    // stopping here.
    if ((shape_point_drag_ || shape_resize_drag_) && release_shape_resize_handle(*event)) {
        event->accept();
        return;
    }
    if (shape_drag_.active && left_let_go) {
        release_shape_drag(*event);
        event->accept();
        return;
    }
    if (stroke_running_) {
        finish_paint_stroke(*event);
        event->ignore();
        return;
    }
    if (gradient_handle_drag_ && release_gradient_fill_handle(*event)) {
        event->accept();
        return;
    }
    // The path edit handler runs only if the pen handler declined. Both run before the borrowed
    // flags are cleared below, so they still see which kind of press they are ending.
    const bool path_tool_consumed = handle_pen_release(event) || handle_path_edit_release(event);
    if (left_released) {
        // The borrowed Path Select of a shape or Move press ends with its release.
        shape_ctrl_press_ = false;
        move_tool_path_select_ = false;
    }
    if (path_tool_consumed) {
        event->accept();
        return;
    }
    event->ignore();
}

// Makes the topmost visible layer under the point the sole selected and active one. With no
// document or no layer there, the selection stays as it was.
void CanvasWidget::select_paint_layer_at(QPoint document_point) {
    if (document_ == nullptr) {
        return;
    }
    const Layer* layer = topmost_visible_move_layer_at(document_point);
    if (layer == nullptr) {
        return;
    }
    const std::uint64_t id = layer->id();
    // Picking the layer that is already both the sole selection and the active one requests
    // nothing. Both parts are needed: a layer can be active while several are selected.
    if (selected_layer_ids_ == std::vector<std::uint64_t>{id} && document_->active_layer_id() == id) {
        return;
    }
    request_layer_selection({id}, id);
}

// Leaves the cursor alone during a pan or a layer move, which would otherwise lose their own
// cursor in the middle of the drag.
void CanvasWidget::refresh_type_tool_cursor() {
    if (tool_ == CanvasTool::Type && !pan_drag_.active && !layer_move_drag_) {
        update_tool_cursor();
    }
}

}  // namespace velmor::ui
