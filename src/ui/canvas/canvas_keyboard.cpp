// Keys on the focused canvas: Escape cancels the running gesture (or resets
// a rotated view, or deselects layers), Return and Enter commit, arrows
// nudge, Space turns the pointer into the hand, Control+A selects all. Each
// step either uses the key and accepts it or passes it on; what the canvas
// does not use goes to the base widget and from there to the window's
// shortcuts.

#include <QCoreApplication>
#include <QKeyEvent>

#include <atomic>

#include "core/model/document.h"
#include "ui/canvas/canvas_widget.h"

namespace velmor::ui {

namespace {

// Shared by all canvases in the process, so two of them never draw the same token from it. Relaxed
// ordering is enough because only the uniqueness of the number matters.
std::atomic<std::uint64_t> layer_nudge_hold_counter{0};

[[nodiscard]] bool is_modifier_key(int key) noexcept {
    return key == Qt::Key_Shift || key == Qt::Key_Control || key == Qt::Key_Meta || key == Qt::Key_Alt;
}

// The flag a modifier key sets; the event may not carry it yet (or still carries it).
[[nodiscard]] Qt::KeyboardModifier modifier_of_key(int key) noexcept {
    switch (key) {
    case Qt::Key_Shift:
        return Qt::ShiftModifier;
    case Qt::Key_Control:
        return Qt::ControlModifier;
    case Qt::Key_Alt:
        return Qt::AltModifier;
    case Qt::Key_Meta:
        return Qt::MetaModifier;
    default:
        return Qt::NoModifier;
    }
}

[[nodiscard]] bool is_arrow_key(int key) noexcept {
    return key == Qt::Key_Left || key == Qt::Key_Up || key == Qt::Key_Right || key == Qt::Key_Down;
}

[[nodiscard]] bool is_return_key(int key) noexcept { return key == Qt::Key_Return || key == Qt::Key_Enter; }

// Qt adds the keypad flag to keys from the numeric pad, which would make exact comparisons with
// NoModifier or ShiftModifier fail for its arrows.
[[nodiscard]] Qt::KeyboardModifiers without_keypad(Qt::KeyboardModifiers modifiers) noexcept {
    return modifiers & ~Qt::KeyboardModifiers(Qt::KeypadModifier);
}

// Shift moves ten pixels a press, anything else one; keys other than arrows give (0, 0).
[[nodiscard]] QPoint nudge_direction(const QKeyEvent& event) noexcept {
    // The match is exact, so Shift+Left gives (-10, 0) but Control+Shift+Left gives (-1, 0).
    // Document y grows downwards, hence the negative step for Up.
    const int step = without_keypad(event.modifiers()) == Qt::ShiftModifier ? 10 : 1;
    switch (event.key()) {
        case Qt::Key_Left:
            return {-step, 0};
        case Qt::Key_Up:
            return {0, -step};
        case Qt::Key_Right:
            return {step, 0};
        case Qt::Key_Down:
            return {0, step};
        default:
            return {};
    }
}

}  // namespace

std::uint64_t CanvasWidget::next_layer_nudge_hold_token() noexcept {
    // fetch_add returns the value before the addition, so the first token is 1 and 0 stays free to
    // mean that no hold is running.
    return layer_nudge_hold_counter.fetch_add(1, std::memory_order_relaxed) + 1;
}

// With the token back at 0, the next arrow event starts a new edit run even if it is an
// autorepeat.
void CanvasWidget::end_layer_nudge_hold() noexcept {
    layer_nudge_hold_key_ = 0;
    layer_nudge_hold_token_ = 0;
}

void CanvasWidget::set_unused_escape_callback(std::function<bool()> callback) {
    unused_escape_callback_ = nullptr;
    unused_escape_callback_ = std::move(callback);
}

// Accepts an arrow alone or with Shift. Arrows with Control, Alt or Meta are not nudges and stay
// available to later steps and the base widget.
bool CanvasWidget::usable_nudge_arrow(const QKeyEvent& event) noexcept {
    if (!is_arrow_key(event.key())) {
        return false;
    }
    const Qt::KeyboardModifiers held = without_keypad(event.modifiers());
    return held == Qt::NoModifier || held == Qt::ShiftModifier;
}

// Space means different things during different gestures, and the first match wins: crop, shape
// drag, marquee drag, marquee resize, and only then the panning hand. The move branches record the
// pointer and the geometry at this moment, so that later movement is measured from here.
// keyReleaseEvent takes the state back.
void CanvasWidget::begin_space_key_hold(Qt::KeyboardModifiers modifiers) {
    Q_UNUSED(modifiers);
    if (begin_crop_space_move()) {
        return;
    }
    if (shape_drag_.active) {
        // Space moves the dragged shape instead of sizing it.
        shape_drag_.space_move = true;
        shape_drag_.space_anchor = document_position_f(QPointF(last_widget_position_));
        setCursor(Qt::SizeAllCursor);
        return;
    }
    if (marquee_drag_active_) {
        // The marquee moves with the pointer while Space is held.
        marquee_space_move_.active = true;
        marquee_space_move_.anchor = document_position(last_widget_position_);
        marquee_space_move_.start = marquee_drag_start_;
        marquee_space_move_.current = marquee_drag_current_;
        setCursor(Qt::SizeAllCursor);
        return;
    }
    if (marquee_resize_handle_ != 0) {
        // The resized rectangle moves whole while Space is held.
        marquee_space_move_.active = true;
        marquee_space_move_.anchor = document_position(last_widget_position_);
        marquee_space_move_.start_rect = marquee_resize_start_rect_;
        marquee_space_move_.current_rect = marquee_resize_rect_;
        setCursor(Qt::SizeAllCursor);
        return;
    }
    spacebar_panning_ = true;
    setCursor(pan_drag_.active ? Qt::ClosedHandCursor : Qt::OpenHandCursor);
}

// The order of the steps decides who gets a key. Running gestures come first so that Escape and
// Return reach them even under an edit lock; the lock then stops most editing keys; lassos,
// guides, paths, selection commands and nudges follow. While processing_wait_ is set every key is
// swallowed.
void CanvasWidget::keyPressEvent(QKeyEvent* event) {
    if (processing_wait_) {
        event->accept();
        return;
    }
    const int key = event->key();
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    const bool autorepeat = event->isAutoRepeat();
    const bool escape = key == Qt::Key_Escape;
    const auto take = [event] { event->accept(); };

    // A folded move belongs to the state before this key.
    flush_pending_drag_move();
    if (!autorepeat && tool_ == CanvasTool::Clone && key == tool_modifier_key(ToolModifierRole::RetouchSource, tool_)) {
        set_clone_overlay_alt_held(true);
    }
    if (escape) {
        // These are dropped on every Escape without using the key up, so the same press can still
        // cancel a gesture below.
        context_menu_pending_ = false;
        clear_gradient_fill_drag_hold();
    }
    if (escape && !autorepeat && brush_adjust_.active) {
        end_brush_adjust_drag(false);
        take();
        return;
    }
    // Any other key ends the run of nudges, modifiers included. If Left is held and Shift is then
    // pressed, the next repeat of Left takes a new token and so starts a new edit run.
    if (key != layer_nudge_hold_key_) {
        end_layer_nudge_hold();
    }

    if (marquee_modifier_key(*event, true)) {
        return take();
    }
    if (escape && tool_ == CanvasTool::Artboard && artboard_drag_active()) {
        cancel_artboard_drag();
        return take();
    }
    if (escape && tool_ == CanvasTool::Ruler && ruler_drag_active()) {
        cancel_ruler_drag();
        return take();
    }
    // Crop keys are not offered while edits are locked; the key then goes on to the steps below.
    if (!edit_locked_ && handle_crop_session_key(*event)) {
        return take();
    }
    if (escape && warp_.active) {
        cancel_warp_transform();
        return take();
    }
    // Return is not taken here in the middle of a handle drag, so a warp is not committed with the
    // drag half done. The free transform below follows the same rule.
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && warp_.active && !warp_.handle_drag_active) {
        commit_warp_transform();
        return take();
    }
    if (escape && free_transform_active()) {
        cancel_free_transform();
        return take();
    }
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && free_transform_active() && !free_transform_.drag_active) {
        commit_free_transform();
        return take();
    }
    // Arrows nudge the box; a run of nudges is one step inside the session.
    if (free_transform_active() && !free_transform_.drag_active && !free_transform_.move_float_mode &&
        usable_nudge_arrow(*event)) {
        const QPoint direction = nudge_direction(*event);
        // The session step and the preview rectangle are read before the box moves: the first is
        // the state the step returns to, the second the area that has to be repainted once the box
        // has left it. The arrow is accepted even if the source cannot be prepared, so it never
        // goes on to nudge the layer underneath.
        if (!direction.isNull() && prepare_free_transform_source()) {
            const TransformSessionStep before = current_transform_session_step();
            const QRect previous = transform_preview_document_rect();
            free_transform_.rect.translate(QPointF(direction));
            record_transform_session_step(before, true);
            refresh_transform_composited_preview_cache(false, false);
            update_transform_preview_region(previous);
            notify_transform_controls_changed();
        }
        return take();
    }
    // A modifier pressed mid-drag can switch between resizing and distorting.
    if (free_transform_active() && free_transform_.drag_active && is_modifier_key(key) && !autorepeat) {
        update_free_transform_preview(document_position_f(QPointF(last_widget_position_)),
                                      modifiers | modifier_of_key(key));
    }
    // The key is not accepted here: a modifier only refreshes the cursor and goes on, since later
    // steps may react to it too.
    if (is_modifier_key(key) && !autorepeat) {
        refresh_transform_hover_cursor(key, modifiers | modifier_of_key(key));
    }
    if (escape && spot_heal_active_) {
        cancel_spot_heal_stroke();
        reset_axis_constrained_stroke();
        update();
        return take();
    }
    // Return finishes the patch at the last known pointer position, as if the button had been
    // released there. Return with a modifier other than the keypad flag is not taken by this step.
    if (patch_drag_.active && (escape || (is_return_key(key) && (modifiers & ~Qt::KeypadModifier) == 0))) {
        if (escape) {
            cancel_patch_tool_drag();
            update();
        } else {
            release_patch_tool_drag(document_position(last_widget_position_));
        }
        return take();
    }
    if (escape && red_eye_gesture_active_) {
        cancel_red_eye_gesture();
        return take();
    }
    if (escape && selection_brush_.in_stroke) {
        // The saved selection has to be restored before it is cleared, or there would be nothing
        // to go back to.
        restore_selection_before_edit();
        clear_selection_before_edit();
        cancel_selection_brush_stroke();
        update_tool_cursor();
        update();
        return take();
    }
    if (escape && selection_move_active()) {
        cancel_selection_move();
        return take();
    }
    if (shape_drag_.active && (key == Qt::Key_Shift || key == Qt::Key_Alt)) {
        refresh_shape_drag_modifiers(modifiers | (key == Qt::Key_Shift ? Qt::ShiftModifier : Qt::AltModifier));
    }
    if (escape && shape_drag_.active) {
        cancel_shape_drag();
        return take();
    }
    if (shape_resize_drag_ && (key == Qt::Key_Shift || key == Qt::Key_Alt) && !autorepeat) {
        update_shape_resize_drag(shape_resize_drag_->last_widget_position,
                                 modifiers | (key == Qt::Key_Shift ? Qt::ShiftModifier : Qt::AltModifier));
    }
    if (escape && (shape_point_drag_ || shape_resize_drag_)) {
        cancel_shape_resize_drag();
        return take();
    }
    if (escape && move_layer_selection_) {
        cancel_move_layer_selection();
        return take();
    }
    // A shape waiting to be committed answers to both keys, but not while another shape is being
    // dragged, when they belong to the drag.
    if (has_pending_pixel_shape() && !shape_drag_.active && (escape || is_return_key(key))) {
        if (escape) {
            cancel_pending_pixel_shape();
        } else {
            commit_pending_pixel_shape();
        }
        return take();
    }
    if (escape && (marquee_drag_active_ || marquee_resize_handle_ != 0)) {
        cancel_marquee_gestures();
        return take();
    }
    // Escape cancels the running view gesture.
    if (escape && rotate_view_drag_ && modifiers == Qt::NoModifier) {
        end_rotate_view_drag(true);
        return take();
    }

    // A dialog borrowing the canvas hears of an Escape: its press was cancelled, or nothing ran.
    if (escape && has_transient_read_interaction()) {
        // Remembered before the flag is reset, because it chooses the phase reported below: 3 for
        // a press that was cancelled, 4 for an Escape with no press running.
        const bool was_pressed = transient_read_.pressed;
        if (was_pressed) {
            transient_read_.pressed = false;
            if (QWidget::mouseGrabber() == this) {
                releaseMouse();
            }
        }
        CanvasReadGesture gesture;
        gesture.document_position = document_position(last_widget_position_);
        gesture.global_position = mapToGlobal(last_widget_position_);
        gesture.modifiers = static_cast<std::uint32_t>(modifiers.toInt());
        gesture.phase = was_pressed ? 3 : 4;
        // The callback runs from a local copy, so it stays alive even if it clears or replaces the
        // interaction that owns it.
        if (const auto callback = transient_read_.callback) {
            callback(gesture);
        }
        return take();
    }

    // From here on an edit lock applies. Space still works, since panning changes no document.
    // Selection tools that pass the lock keep their lasso keys, modifiers and nudge arrows.
    // Everything else is accepted and stops here, so Escape neither turns the view back nor
    // deselects layers while the lock is on.
    if (edit_locked_) {
        if (key == Qt::Key_Space && !autorepeat) {
            begin_space_key_hold(modifiers);
            return take();
        }
        const bool lasso_key = (escape || key == Qt::Key_Backspace || is_return_key(key) || key == Qt::Key_Delete) &&
                               (magnetic_lasso_active() || polygon_lasso_active());
        const bool passes = selection_tool_passes_edit_lock() &&
                            (lasso_key || is_modifier_key(key) || usable_nudge_arrow(*event));
        if (!passes) {
            // The message appears once per press: modifiers alone and the repeats of a held key
            // stay silent.
            if (!is_modifier_key(key) && !autorepeat) {
                show_edit_locked_message();
            }
            return take();
        }
    }

    if (magnetic_lasso_active()) {
        if (escape) {
            cancel_magnetic_lasso();
            return take();
        }
        // Deleting removes the latest anchor and not the whole outline, and is handled before the
        // guide and path steps that also use these keys.
        if (key == Qt::Key_Backspace || key == Qt::Key_Delete) {
            pop_magnetic_anchor();
            return take();
        }
        if (is_return_key(key)) {
            finish_magnetic_lasso(!modifiers.testFlag(Qt::AltModifier));
            return take();
        }
    }
    if (polygon_lasso_active()) {
        if (escape) {
            cancel_polygon_lasso();
            return take();
        }
        if (key == Qt::Key_Backspace || key == Qt::Key_Delete) {
            pop_polygon_lasso_vertex();
            return take();
        }
        if (is_return_key(key)) {
            finish_polygon_lasso();
            return take();
        }
        // Pressing Shift redraws the pending segment without a mouse move. The key is not
        // accepted, so the path step below sees it as well.
        if (key == Qt::Key_Shift && !polygon_lasso_.button_down) {
            update_polygon_lasso_rubber_band(document_position(last_widget_position_), modifiers);
        }
    }

    // Return with the Patch tool removes the selected object.
    if (is_return_key(key) && (modifiers & ~Qt::KeypadModifier) == Qt::NoModifier && tool_ == CanvasTool::Patch &&
        has_selection()) {
        // An installed handler replaces the built-in removal. It is copied first so that it may
        // safely be changed while it runs, and the key counts as used whatever the outcome.
        if (const auto requested = remove_object_requested_) {
            requested();
        } else {
            (void)remove_object_in_selection(RemoveObjectMethod::ContentAware, -1, true);
        }
        return take();
    }
    if (escape && guide_drag_) {
        cancel_guide_drag();
        return take();
    }
    // With guides locked or none selected, the key goes on to the path editing steps.
    if ((key == Qt::Key_Backspace || key == Qt::Key_Delete) && !view_aids_.guides_locked && has_selected_guides()) {
        clear_selected_guides();
        return take();
    }

    // Both switches last while Control is held and are undone in keyReleaseEvent. The key is not
    // accepted, so it can still reach the handlers below.
    if (key == Qt::Key_Control && !autorepeat) {
        set_arrow_swap(true);
        set_shape_ctrl_path_select(true);
    }
    if (is_return_key(key) && modifiers.testFlag(Qt::ControlModifier) && panel_path_targeted_ &&
        path_load_selection_callback_) {
        const auto callback = path_load_selection_callback_;
        callback();
        return take();
    }
    if (key == Qt::Key_Shift && !autorepeat) {
        refresh_path_drag_for_modifiers(modifiers);
    }
    // The handlers are asked in turn and the first one that uses the key ends the search, so a
    // gradient handle takes precedence over the pen and the pen over path editing.
    if (handle_gradient_handle_key(*event) || handle_pen_key(event) || handle_path_edit_key(event)) {
        return take();
    }

    // Repeats are excluded, so holding Control+A selects once. In Quick Mask mode the key is still
    // taken, with an error in place of a selection.
    if (key == Qt::Key_A && !autorepeat && without_keypad(modifiers) == Qt::ControlModifier) {
        if (quick_mask_.active) {
            report_status_error(QCoreApplication::translate("velmor::ui::CanvasWidget",
                                                            "Select All is unavailable in Quick Mask mode"));
        } else {
            run_selection_command(QCoreApplication::translate("velmor::ui::CanvasWidget", "Select All"),
                                  [this] { select_all(); });
        }
        return take();
    }

    if (key == Qt::Key_Space && !autorepeat) {
        begin_space_key_hold(modifiers);
        return take();
    }

    // Layer nudge: the arrows of one held key share a token, so they make one edit run.
    const QPoint direction = usable_nudge_arrow(*event) ? nudge_direction(*event) : QPoint();
    // An arrow is offered to the selection first, then to a selected artboard, and to the layers
    // last, so one press moves one kind of thing.
    if (nudge_selection_with_arrow(direction)) {
        return take();
    }
    if (!direction.isNull() && nudge_selected_artboard(direction)) {
        return take();
    }
    // The Pen and anchor tools leave the arrows to the path's own keys.
    if (!direction.isNull() && !pen_family_tool_active()) {
        // During a pointer gesture the list is left empty, so the arrows cannot move layers that
        // the gesture may be working on.
        const std::vector<std::uint64_t> ids =
            pointer_gesture_active() ? std::vector<std::uint64_t>() : movable_layer_ids();
        if (ids.empty()) {
            if (active_layer_locks_position()) {
                show_layer_position_locked_message();
                return take();
            }
        } else {
            // A first press draws a new token and its repeats reuse it. If holding Left runs under
            // token 5, letting go and pressing Left again runs under 6 or higher, which makes a
            // second edit run.
            if (!(autorepeat && layer_nudge_hold_key_ == key && layer_nudge_hold_token_ != 0)) {
                layer_nudge_hold_token_ = next_layer_nudge_hold_token();
            }
            layer_nudge_hold_key_ = key;
            begin_processing_operation(QString(), -1);
            tick_processing_operation();
            const QRegion region = move_active_layer_by(direction, layer_nudge_hold_token_);
            // A large nudge renders on the move commit job; a small one is composited at once.
            if (!region.isEmpty() && !defer_nudge_patches(region, ids)) {
                document_changed_effect_bounds(region);
            }
            end_processing_operation();
            // The layer has moved under a resting pointer and no mouse event will follow, so the
            // hover outline is refreshed here.
            if (underMouse()) {
                update_move_hover_outline(last_widget_position_, modifiers);
            }
            return take();
        }
    }

    // An Escape nothing used: a turned view turns back, else the window may use it, else layers are deselected.
    if (escape && modifiers == Qt::NoModifier && !autorepeat && !pointer_gesture_active()) {
        // One Escape does one thing. With a turned view and a selected layer, the first press
        // straightens the view; the second goes to the window's callback and deselects only if
        // that returns false.
        if (rotation_degrees_ != 0.0) {
            set_view_rotation(0.0);
            return take();
        }
        if (unused_escape_callback_) {
            const auto callback = unused_escape_callback_;
            if (callback()) {
                return take();
            }
        }
        // Either sign of a selection is enough, since the list can be empty while the document
        // still has an active layer.
        if (document_ != nullptr && (!selected_layer_ids_.empty() || document_->active_layer_id())) {
            request_layer_deselection();
            return take();
        }
    }
    QWidget::keyPressEvent(event);
}

// The clone overlay, nudge hold, Control switches and Space flags are reset even while
// processing_wait_ is set; otherwise a key let go during the wait would seem to be held
// afterwards.
void CanvasWidget::keyReleaseEvent(QKeyEvent* event) {
    if (!processing_wait_) {
        flush_pending_drag_move();
    }
    const int key = event->key();
    const bool autorepeat = event->isAutoRepeat();
    if (!autorepeat && tool_ == CanvasTool::Clone && key == tool_modifier_key(ToolModifierRole::RetouchSource, tool_)) {
        set_clone_overlay_alt_held(false);
    }
    // Some platforms send release events for a held key as it repeats. Ignoring those keeps the
    // hold, and with it the token, until the key really goes up.
    if (!autorepeat && key == layer_nudge_hold_key_) {
        end_layer_nudge_hold();
    }
    if (free_transform_active() && free_transform_.drag_active && is_modifier_key(key) && !autorepeat &&
        !processing_wait_) {
        update_free_transform_preview(document_position_f(QPointF(last_widget_position_)),
                                      event->modifiers() & ~Qt::KeyboardModifiers(modifier_of_key(key)));
    }
    if (is_modifier_key(key) && !autorepeat && !processing_wait_) {
        refresh_transform_hover_cursor(key, event->modifiers() & ~Qt::KeyboardModifiers(modifier_of_key(key)));
    }
    if (key == Qt::Key_Control && !autorepeat) {
        set_arrow_swap(false);
        set_shape_ctrl_path_select(false);
    }
    if (key == Qt::Key_Shift && !autorepeat && !processing_wait_) {
        refresh_path_drag_for_modifiers(event->modifiers());
    }
    if (key == Qt::Key_Alt && !autorepeat && !processing_wait_) {
        lasso_alt_released();
    }
    if (!processing_wait_ && marquee_modifier_key(*event, false)) {
        event->accept();
        return;
    }
    // A Space that was moving a shape never turned on the panning hand, so this case ends on its
    // own. Sizing resumes with the modifiers held now.
    if (key == Qt::Key_Space && !autorepeat && shape_drag_.space_move) {
        shape_drag_.space_move = false;
        refresh_shape_drag_modifiers(event->modifiers());
        refresh_tool_cursor();
        event->accept();
        return;
    }
    if (shape_drag_.active && (key == Qt::Key_Shift || key == Qt::Key_Alt) && !autorepeat) {
        const Qt::KeyboardModifier released = key == Qt::Key_Shift ? Qt::ShiftModifier : Qt::AltModifier;
        refresh_shape_drag_modifiers(event->modifiers() & ~Qt::KeyboardModifiers(released));
    }
    if (shape_resize_drag_ && (key == Qt::Key_Shift || key == Qt::Key_Alt) && !autorepeat) {
        const Qt::KeyboardModifier released = key == Qt::Key_Shift ? Qt::ShiftModifier : Qt::AltModifier;
        update_shape_resize_drag(shape_resize_drag_->last_widget_position,
                                 event->modifiers() & ~Qt::KeyboardModifiers(released));
    }
    if (key == Qt::Key_Space && !autorepeat) {
        // The release does not know which meaning the press had, so all of the remaining Space
        // states are cleared together.
        spacebar_panning_ = false;
        marquee_space_move_.active = false;
        crop_.space_move = false;
        // While a pan drag is still running the cursor is left as it is, because the drag goes on
        // without Space.
        if (!pan_drag_.active) {
            set_tool(tool_);  // the same tool: its cursor comes back
        }
        event->accept();
        return;
    }
    QWidget::keyReleaseEvent(event);
}

}  // namespace velmor::ui
