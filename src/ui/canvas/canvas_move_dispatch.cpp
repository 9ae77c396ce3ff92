// The mouse move: at most one gesture owns a move, or the current tool shows
// its hover feedback. While a drag runs, moves that arrive faster than the
// canvas repaints fold into one pending move whose stroke samples are kept,
// so the handler runs once per event-loop pass without losing samples.

#include <QApplication>
#include <QMetaObject>
#include <QMouseEvent>
#include <QPointingDevice>

#include <cmath>

#include "ui/canvas/canvas_widget.h"

namespace velmor::ui {

namespace {

// Rounds to the nearest pixel with halves going away from zero, so (10.5, -0.5) becomes (11, -1).
[[nodiscard]] QPoint rounded(QPointF p) {
    return QPoint(static_cast<int>(std::round(p.x())), static_cast<int>(std::round(p.y())));
}

}  // namespace

// A set provider takes the place of the built-in lookup in coalesced_stroke_positions; an empty
// one brings the built-in lookup back.
void CanvasWidget::set_coalesced_mouse_positions_provider(CoalescedMousePositionsProvider provider) {
    coalesced_mouse_positions_provider_ = std::move(provider);
}

// Decides both whether a move may be folded and whether a folded one is still worth replaying. The
// three tools listed count even with no button held.
bool CanvasWidget::coalesced_drag_gesture_applies() const {
    return stroke_running_ || pan_drag_.active || rotate_view_drag_ || layer_move_drag_ ||
           gradient_handle_drag_.has_value() || tool_ == CanvasTool::Type || tool_ == CanvasTool::PathSelect ||
           tool_ == CanvasTool::DirectSelect;
}

// Returns true when the move was stored for later and the caller must not handle it. Replayed and
// tablet-made moves, and events the application sent itself, are never folded.
bool CanvasWidget::defer_coalesced_drag_move(const QMouseEvent& event) {
    if (replaying_drag_move_ || tablet_synthesised_ || !coalesced_drag_gesture_applies() || !event.spontaneous()) {
        return false;
    }
    if (drag_move_pass_open_) {
        if (stroke_running_) {
            // The earlier pending position becomes an ordinary sample before the new event's
            // samples are added, which keeps the path in order. If B and then C fold, the list
            // holds B's samples, B, then C's samples, and C itself is the replayed event.
            if (pending_drag_move_.present) {
                deferred_stroke_positions_.push_back(pending_drag_move_.position);
            }
            for (const QPointF& position : coalesced_stroke_positions(event)) {
                deferred_stroke_positions_.push_back(position);
            }
        }
        // Only the newest position, buttons and modifiers survive; outside a stroke, the moves in
        // between are dropped.
        pending_drag_move_ =
            PendingDragMove{true, event.position(), event.globalPosition(), event.buttons(), event.modifiers()};
        return true;
    }
    // The first move of a burst runs at once; the queued end of the pass
    // replays whatever folded behind it.
    begin_drag_move_pass();
    return false;
}

void CanvasWidget::begin_drag_move_pass() {
    drag_move_pass_open_ = true;
    // The queued call runs after control returns to the event loop, so moves delivered before then
    // fold together.
    QMetaObject::invokeMethod(this, &CanvasWidget::end_drag_move_pass, Qt::QueuedConnection);
}

// Closes the pass and replays what it gathered. If nothing folded, no new pass is opened and the
// next move is handled at once.
void CanvasWidget::end_drag_move_pass() {
    drag_move_pass_open_ = false;
    if (!pending_drag_move_.present) {
        return;
    }
    const bool consuming = layer_move_drag_ || magnetic_lasso_active() || pan_drag_.active || rotate_view_drag_ ||
                           stroke_running_ || gradient_handle_drag_.has_value() || tool_ == CanvasTool::Type ||
                           tool_ == CanvasTool::PathSelect || tool_ == CanvasTool::DirectSelect;
    // The next pass opens before the replay, so real moves arriving during or after it fold again.
    // The replay itself gets through because of its own flag.
    if (consuming) {
        begin_drag_move_pass();
    }
    flush_pending_drag_move();
}

// Turns the stored move back into a mouse event and runs it through the normal handler. Does
// nothing when no move is stored.
void CanvasWidget::flush_pending_drag_move() {
    if (!pending_drag_move_.present) {
        return;
    }
    // The stored state is taken out and emptied before dispatch, so a handler that folds or
    // flushes again starts from a clean slate and no sample is used twice.
    const PendingDragMove pending = pending_drag_move_;
    std::vector<QPointF> positions = std::move(deferred_stroke_positions_);
    pending_drag_move_ = PendingDragMove{};
    deferred_stroke_positions_.clear();
    if (!coalesced_drag_gesture_applies()) {
        return;  // the gesture ended in between
    }
    QMouseEvent replay(QEvent::MouseMove, pending.position, pending.position, pending.global_position, Qt::NoButton,
                       pending.buttons, pending.modifiers, QPointingDevice::primaryPointingDevice());
    // The previous value is kept so that a nested replay doesn't switch the flag off for the outer
    // one.
    const bool was_replaying = replaying_drag_move_;
    replaying_drag_move_ = true;
    if (stroke_running_) {
        replay_stroke_positions_ = std::move(positions);
    }
    // Restores the state on every exit, exceptions included. Samples the handler didn't read are
    // dropped here, or the next real move would draw them.
    struct Restore {
        CanvasWidget& canvas;
        bool was_replaying;
        ~Restore() {
            canvas.replay_stroke_positions_.reset();
            canvas.replaying_drag_move_ = was_replaying;
        }
    } restore{*this, was_replaying};
    mouseMoveEvent(&replay);
}

// Returns the extra positions behind one move, without relying on the caller to know whether it is
// a replay. Callers add the event's own position themselves.
std::vector<QPointF> CanvasWidget::coalesced_stroke_positions(const QMouseEvent& event) {
    if (replay_stroke_positions_) {
        std::vector<QPointF> positions = std::move(*replay_stroke_positions_);
        // The replayed samples can be taken once; a second call during the same replay goes on to
        // the other sources.
        replay_stroke_positions_.reset();
        return positions;
    }
    if (tablet_synthesised_) {
        // Moves made from tablet input carry no extra mouse samples, so the caller works with the
        // event position alone.
        return {};
    }
    if (coalesced_mouse_positions_provider_) {
        return coalesced_mouse_positions_provider_(event);
    }
    return coalesced_mouse_positions(*this, event, coalesced_mouse_state_);
}

// Offers the move to one possible owner after another and returns at the first that takes it. The
// order is the priority: panning, view rotation and colour picking come before the edit lock and
// so keep working on a locked canvas.
void CanvasWidget::mouseMoveEvent(QMouseEvent* event) {
    // The processing wait is tested first, so moves during it are swallowed without opening a pass
    // or storing samples.
    if (processing_wait_ || defer_coalesced_drag_move(*event)) {
        event->accept();
        return;
    }
    if (!tablet_synthesised_) {
        // A real mouse move has no pen data, so the last pen sample must not carry over into it.
        pen_sample_.reset();
    }
    pointer_moved_ = true;
    if (move_preview_point_handle(*event, false)) {
        event->accept();
        // This exit comes before the final step exists, so the edge scroll has to be updated by
        // hand.
        sync_canvas_drag_edge_scroll(event);
        return;
    }
    const QPointF position = event->position();
    const QPoint point = rounded(position);
    const Qt::MouseButtons buttons = event->buttons();
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    // The adjustment lives only while the right button is down; a move without it ends the drag,
    // for example when the release went elsewhere.
    if (brush_adjust_.active && !tablet_synthesised_) {
        if (buttons.testFlag(Qt::RightButton)) {
            brush_adjust_pointer_moved(point);
        } else {
            end_brush_adjust_drag(true);
        }
        event->accept();
        return;
    }
    const auto record = [this, point, event] {
        last_widget_position_ = point;
        event->accept();
    };

    // Runs on every way out once the pointer's ruler state is known.
    struct FinalStep {
        CanvasWidget& canvas;
        const QMouseEvent& event;
        ~FinalStep() {
            // The arrow over the rulers is set last, to win over any cursor chosen on the way. It
            // is left out while a button is down or another interaction has its own cursor.
            if (canvas.pointer_over_rulers_ && event.buttons() == Qt::NoButton && !canvas.guide_drag_ &&
                !canvas.spacebar_panning_ && !canvas.eyedropper_.loupe_visible &&
                !canvas.has_transient_read_interaction()) {
                canvas.setCursor(Qt::ArrowCursor);
            }
            canvas.sync_canvas_drag_edge_scroll(&event);
        }
    };
    // Must be set before the final step is created, since its destructor reads it on every later
    // return.
    pointer_over_rulers_ = rect().contains(point) && over_ruler_bars(point);
    const FinalStep final_step{*this, *event};
    emit_info_for_widget_position(point);

    set_clone_overlay_alt_held(tool_modifier_held(ToolModifierRole::RetouchSource, tool_, modifiers));
    track_brush_hover_position(point);
    track_eyedropper_sample_outline(point);
    track_stroke_connect_preview(point, modifiers);
    if (!preview_point_handles_.empty()) {
        // The position is stored before the cursor update so that the update sees the pointer's
        // new place.
        last_widget_position_ = point;
        update_tool_cursor();
    }

    if (track_paint_temporary_move(*event)) {
        record();
        return;
    }
    if (pan_drag_.active) {
        // While a click zoom is still armed the pointer hasn't become a drag yet, so the view
        // stays still.
        if (hand_click_zoom_armed_) {
            record();
            return;
        }
        clear_move_hover_outline();
        // The pan is worked out from the start of the drag rather than step by step, so errors
        // don't add up. Starting at pan (100, 50) and pointer (10, 10), a pointer at (25, 4) gives
        // (115, 44).
        const QPointF pan = pan_drag_.start_pan + (position - pan_drag_.start_position);
        record();
        if (pan != pan_) {
            pan_ = pan;
            constrain_pan();
            update();
            notify_view_changed();
        }
        return;
    }
    if (buttons.testFlag(Qt::RightButton) && !buttons.testFlag(Qt::LeftButton)) {
        // A right drag gives up the context menu once it has gone far enough. With a drag distance
        // of 10, moving 6 across and 4 down is enough. The menu stays pending if the brush rows
        // hook is set and the tool has a brush footprint cursor.
        if (context_menu_pending_ && !(brush_context_rows_hook_ && tool_uses_brush_footprint_cursor(tool_)) &&
            (point - context_menu_press_position_).manhattanLength() >= QApplication::startDragDistance()) {
            context_menu_pending_ = false;
        }
        record();
        return;
    }
    if (hand_click_zoom_armed_) {
        record();
        return;
    }
    if (rotate_view_drag_) {
        update_rotate_view_drag(position, modifiers);
        return;
    }
    // Without the left button the drag is cancelled instead of being continued by hovering.
    if (gradient_handle_drag_) {
        if (buttons.testFlag(Qt::LeftButton)) {
            update_gradient_fill_handle_drag(position, modifiers);
        } else {
            cancel_gradient_fill_handle_drag();
        }
        record();
        return;
    }
    if (buttons == Qt::NoButton && gradient_handles_enabled() && move_gradient_fill_handle(position, modifiers)) {
        record();
        return;
    }
    if (transient_read_.pressed) {
        const bool held = buttons.testFlag(Qt::LeftButton);
        if (!held) {
            // The button was released without this state being told. The flag and the mouse grab
            // are cleared before the callback runs, so it sees the read as already ended.
            transient_read_.pressed = false;
            if (QWidget::mouseGrabber() == this) {
                releaseMouse();
            }
        }
        // The callback is copied first, so it stays alive even if it replaces or clears the member
        // while running.
        if (const auto callback = transient_read_.callback) {
            CanvasReadGesture gesture;
            gesture.document_position = document_position(point);
            gesture.global_position = rounded(event->globalPosition());
            gesture.modifiers = static_cast<std::uint32_t>(modifiers.toInt());
            // A move with the left button held sends phase 1; the one that finds it released sends
            // phase 3, and no further moves follow because the pressed flag is off.
            gesture.phase = held ? 1 : 3;
            callback(gesture);
        }
        transient_read_.last_widget_position = point;
        record();
        return;
    }
    if (eyedropper_.pick_active) {
        if (buttons.testFlag(Qt::LeftButton)) {
            update_color_pick(point, rounded(event->globalPosition()));
        } else {
            end_color_pick();
        }
        record();
        return;
    }
    // From here on the move could affect the document, so a locked canvas stops it. The Zoom tool
    // and the selection tools that pass the lock go on.
    if (edit_locked_ && tool_ != CanvasTool::Zoom && !selection_tool_passes_edit_lock()) {
        clear_move_hover_outline();
        record();
        return;
    }
    if (guide_drag_) {
        clear_move_hover_outline();
        record();
        update_guide_drag(point, modifiers);
        return;
    }
    if (space_hand_hover(*event)) {
        event->accept();
        return;
    }
    update_tool_drag_or_hover(*event);
    event->accept();
}

// Hands the move to the one running drag, or to hover feedback when there is none. The first
// matching state wins, so the order of the tests matters. The last pointer position is stored
// after the drag handler, which can therefore still compare with the previous one.
void CanvasWidget::update_tool_drag_or_hover(const QMouseEvent& event) {
    // Without the left button an artboard drag doesn't claim the move, and the tests below get
    // their turn.
    if (artboard_drag_active() && event.buttons().testFlag(Qt::LeftButton)) {
        update_artboard_drag(&event);
        last_widget_position_ = rounded(event.position());
        update_artboard_tool_cursor(last_widget_position_);
        return;
    }
    if (shape_point_drag_ || shape_resize_drag_) {
        move_shape_resize_handle(event);
        last_widget_position_ = rounded(event.position());
        return;
    }
    if (selection_move_.active) {
        drag_selection_move(event);
        last_widget_position_ = rounded(event.position());
        return;
    }
    if (marquee_drag_active_ || marquee_resize_handle_ != 0) {
        move_marquee_drag(event);
        last_widget_position_ = rounded(event.position());
        return;
    }
    if (lasso_.active) {
        move_lasso_drag(event);
        last_widget_position_ = rounded(event.position());
        return;
    }
    if (polygon_lasso_.active) {
        move_polygon_lasso(event);
        last_widget_position_ = rounded(event.position());
        return;
    }
    if (magnetic_.active) {
        move_magnetic_lasso(event);
        last_widget_position_ = rounded(event.position());
        return;
    }
    if (object_select_drag_.active) {
        clear_move_hover_outline();
        extend_object_select(document_position(rounded(event.position())));
        refresh_info_display();
        last_widget_position_ = rounded(event.position());
        return;
    }
    if (patch_drag_.active) {
        clear_move_hover_outline();
        update_patch_tool_drag(document_position(rounded(event.position())));
        refresh_info_display();
        last_widget_position_ = rounded(event.position());
        return;
    }
    if (spot_heal_active_) {
        clear_move_hover_outline();
        // The point is constrained with the event's own modifiers before it joins the stroke, so a
        // straight-line key takes effect from this move on.
        extend_spot_heal_stroke(
            axis_constrained_stroke_point(document_position(rounded(event.position())), event.modifiers()));
        refresh_info_display();
        last_widget_position_ = rounded(event.position());
        return;
    }
    if (red_eye_gesture_active_) {
        clear_move_hover_outline();
        update_red_eye_gesture(document_position(rounded(event.position())));
        refresh_info_display();
        last_widget_position_ = rounded(event.position());
        return;
    }
    if (selection_brush_.in_stroke) {
        clear_move_hover_outline();
        // The samples between two events come first and the event's position last, so a fast
        // stroke follows the real path and not a straight chord.
        for (const QPointF& position : coalesced_stroke_positions(event)) {
            extend_selection_brush_stroke(document_position(rounded(position)));
        }
        extend_selection_brush_stroke(document_position(rounded(event.position())));
        last_widget_position_ = rounded(event.position());
        return;
    }
    if (quick_select_.active) {
        clear_move_hover_outline();
        extend_quick_select_stroke(document_position(rounded(event.position())));
        last_widget_position_ = rounded(event.position());
        return;
    }
    if (warp_.handle_drag_active) {
        // Uses the unrounded document position, so a handle can be placed between whole pixels.
        set_warp_handle_document_position(warp_.drag_handle, document_position_f(event.position()));
        last_widget_position_ = rounded(event.position());
        return;
    }
    // An active transform drag splits in two: the float mode is left for the next test, which
    // needs no check of its own.
    if (free_transform_.drag_active && !free_transform_.move_float_mode) {
        update_free_transform_preview(document_position_f(event.position()), event.modifiers());
        last_widget_position_ = rounded(event.position());
        return;
    }
    if (free_transform_.drag_active) {
        drag_move_float(event);
        last_widget_position_ = rounded(event.position());
        return;
    }
    if (move_layer_selection_) {
        // A move without the button means the release was lost.
        if (!event.buttons().testFlag(Qt::LeftButton)) {
            // Cancelling does not return, and neither does an update that answers false; in both
            // cases the move can still go to a layer drag or the hover code.
            cancel_move_layer_selection();
        } else if (update_move_layer_selection(event)) {
            last_widget_position_ = rounded(event.position());
            return;
        }
    }
    if (move_drag_pending_ || move_drag_active_) {
        drag_move_layers(event);
        last_widget_position_ = rounded(event.position());
        return;
    }
    if (text_layer_move_) {
        drag_text_layer_move(event.position());
        last_widget_position_ = rounded(event.position());
        return;
    }
    if (text_entry_selection_drag_) {
        if (event.buttons().testFlag(Qt::LeftButton) && text_entry_selection_drag_callback_) {
            // Called through a copy, so the callback may replace or clear the member without
            // destroying itself while it runs.
            const auto drag = text_entry_selection_drag_callback_;
            drag(event.position(), false);
        } else {
            // With the button up or no callback set, the drag is over and later moves are free for
            // other uses.
            text_entry_selection_drag_ = false;
        }
        last_widget_position_ = rounded(event.position());
        return;
    }
    if (type_box_drag_active()) {
        update_type_box_drag(document_position(rounded(event.position())));
        last_widget_position_ = rounded(event.position());
        return;
    }
    if (shape_drag_.active) {
        move_shape_drag(event);
        last_widget_position_ = rounded(event.position());
        return;
    }
    if (stroke_running_) {
        // A stroke comes late in the chain, so the selection, transform and layer drags above take
        // the move first if one of them is active.
        advance_paint_stroke_for_move(event);
        last_widget_position_ = rounded(event.position());
        return;
    }
    if (zoom_tool_press_.held) {
        move_zoom_tool_press(event);
        last_widget_position_ = rounded(event.position());
        return;
    }
    if (tool_ == CanvasTool::PerspectiveCrop && perspective_crop_session_pending()) {
        update_perspective_crop_drag(document_position_f(event.position()), event.modifiers());
        last_widget_position_ = rounded(event.position());
        update_perspective_crop_cursor(last_widget_position_);
        return;
    }
    if (tool_ == CanvasTool::Ruler && ruler_drag_active()) {
        update_ruler_drag(document_position_f(event.position()), event.modifiers());
        last_widget_position_ = rounded(event.position());
        update_ruler_cursor(last_widget_position_);
        return;
    }
    // The crop tool decides by itself whether the move is its own; on false, the pen and path code
    // gets it.
    if (move_crop_tool(event)) {
        last_widget_position_ = rounded(event.position());
        return;
    }
    const QPointF document_point = document_position_f(event.position());
    // Path editing is asked only when the pen code declines, so a single move can't drive both.
    if (handle_pen_move(&event, document_point) || handle_path_edit_move(&event, document_point)) {
        last_widget_position_ = rounded(event.position());
        // A pen tool without the left button shows its hover cursor; otherwise the arrow appears
        // only when no path part is being dragged.
        if (pen_family_tool_active() && !event.buttons().testFlag(Qt::LeftButton)) {
            (void)apply_pen_cursor(event.position(), event.modifiers());
        } else if (path_drag_kind_ == 0) {
            apply_arrow_cursor();
        }
        return;
    }
    update_tool_hover(event);
}

// Chooses cursor and outline for a move that no drag took. The position is stored first because
// the hit tests below read it.
void CanvasWidget::update_tool_hover(const QMouseEvent& event) {
    last_widget_position_ = rounded(event.position());
    // A transform session other than the float mode owns the cursor everywhere, so no tool
    // feedback is mixed in.
    if (free_transform_active() && !free_transform_.move_float_mode) {
        apply_session_transform_cursor(event.position(), event.modifiers());
        return;
    }
    // Over the Move tool's box: its handles show their own cursors.
    if (tool_ == CanvasTool::Move && !free_transform_active()) {
        const auto handle = static_cast<TransformHandle>(move_transform_handle_at(last_widget_position_));
        // Inside the box the plain Move cursor applies, and the outline of the layer under the
        // pointer is shown only when layers are selected automatically.
        if (handle == TransformHandle::Inside) {
            apply_move_tool_cursor(last_widget_position_);
            if (auto_select_layer_) {
                update_move_hover_outline(last_widget_position_, event.modifiers());
            } else {
                clear_move_hover_outline();
            }
            return;
        }
        if (handle != TransformHandle::None) {
            if (!apply_move_box_handle_cursor(event.position(), event.modifiers())) {
                // The plain box cursor is the fallback when the handle code sets none, and it
                // needs a box to work out the direction.
                if (const std::optional<QRectF> box = move_transform_controls_rect()) {
                    set_transform_cursor_at(event.position(), handle, *box, 0.0);
                }
            }
            clear_move_hover_outline();
            return;
        }
    }
    // Shape handles are tried before the general cursor, which would otherwise overwrite theirs.
    if (shape_tool_active() && !shape_drag_.active && move_shape_resize_handle(event)) {
        return;
    }
    // The cursor follows the keys of this move, not a keyboard state that may lag behind it.
    const bool temporary_move_tool = tool_has_ctrl_temporary_move(tool_) || tool_has_selection_temporary_move(tool_);
    if (temporary_move_tool) {
        // These overrides last only for the cursor update below. If they stayed set, a later key
        // press would be judged by the modifiers of an old mouse move.
        cursor_modifier_override_ = event.modifiers();
    }
    if (pen_family_tool_active()) {
        pen_modifier_override_ = event.modifiers();
    }
    if (tool_ == CanvasTool::Type) {
        type_control_override_ = event.modifiers().testFlag(Qt::ControlModifier);
    }
    update_tool_cursor();
    cursor_modifier_override_.reset();
    pen_modifier_override_.reset();
    type_control_override_.reset();
    // Over a selection that a drag would move, the move cursor shows.
    const bool movable = can_move_selection_at(document_position(last_widget_position_), event.modifiers());
    if (movable) {
        setCursor(Qt::SizeAllCursor);
        // Remembers that the move cursor came from here, so it can be taken back once the pointer
        // leaves the selection.
        selection_move_cursor_shown_ = true;
    } else if (selection_move_cursor_shown_) {
        // Runs only on the first move off the selection: the cursor is unset and the tool's own is
        // chosen again. Without the flag this would be repeated on every hover.
        selection_move_cursor_shown_ = false;
        unsetCursor();
        update_tool_cursor();
    }
    update_move_hover_outline(last_widget_position_, event.modifiers());
}

}  // namespace velmor::ui
