// The canvas's generic event entry, its application-wide event filter, and
// the leave and resize handlers.

#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QVariant>
#include <QWindow>

#include "ui/canvas/brush_menu_cursor_guard.h"
#include "ui/canvas/canvas_input_setup.h"
#include "ui/canvas/canvas_widget.h"

namespace velmor::ui {

bool CanvasWidget::request_navigation_frame() {
    QWindow* frame = window() != nullptr ? window()->windowHandle() : nullptr;
    if (frame == nullptr) {
        return false;
    }
    frame_window_ = frame;
    frame->requestUpdate();
    return true;
}

void CanvasWidget::refresh_tool_cursor() {
    if (pan_drag_.active) {
        return;
    }
    update_tool_cursor();
}

bool CanvasWidget::view_gesture_blocked_by_pointer() const noexcept {
    return pointer_gesture_active() || pan_drag_.active || hand_click_zoom_armed_ || zoom_tool_press_.held ||
           zoom_drag_.active;
}

bool CanvasWidget::event(QEvent* event) {
    switch (event->type()) {
        case QEvent::Show:
            install_touchpad_direct_manipulation();
            // The window exists once the canvas shows; its screen decides the ratio.
            dpr_watch_->attach(window() != nullptr ? window()->windowHandle() : nullptr);
            break;
        case QEvent::ShortcutOverride: {
            auto* key = static_cast<QKeyEvent*>(event);
            const bool plain_delete = key->modifiers() == Qt::NoModifier &&
                                      (key->key() == Qt::Key_Backspace || key->key() == Qt::Key_Delete);
            // In quick mask the canvas answers Control+A itself, before the window's Select All.
            const bool quick_mask_select_all =
                quick_mask_.active && key->key() == Qt::Key_A && !key->isAutoRepeat() &&
                (key->modifiers() & ~Qt::KeyboardModifiers(Qt::KeypadModifier)) == Qt::ControlModifier;
            // Every key during a processing wait: a menu shortcut must not edit under it.
            // Backspace and Delete remove the pen's last point, not the layer.
            const bool pen_point_delete = plain_delete && tool_ == CanvasTool::Pen && pen_session_active_;
            // An open lasso takes them back step by step.
            const bool lasso_step_delete = plain_delete && (polygon_lasso_active() || magnetic_lasso_active());
            // A selected gradient stop and a running handle drag take their keys before the menus.
            const bool gradient_key = (key->key() == Qt::Key_Escape && gradient_handle_drag_) ||
                                      (plain_delete && gradient_handles_enabled() && gradient_fill_selected_stop());
            if (processing_wait_ || quick_mask_select_all || pen_point_delete || lasso_step_delete || gradient_key ||
                (plain_delete && !view_aids_.guides_locked && guide_selection_index_ >= 0)) {
                event->accept();
                return true;
            }
            break;
        }
        case QEvent::NativeGesture:
            if (handle_native_gesture(static_cast<QNativeGestureEvent*>(event))) {
                return true;
            }
            break;
        case QEvent::ToolTip:
            if (show_gradient_fill_handle_tooltip(event)) {
                return true;
            }
            break;
        default:
            break;
    }
    // Pointer, key and tablet handlers paint and render: what they throw ends here.
    bool handled = true;
    if (!run_event_work([&] { handled = QWidget::event(event); })) {
        event->accept();
    }
    return handled;
}

bool CanvasWidget::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type == QEvent::ApplicationDeactivate) {
        end_drag_edge_scroll();
    }
    if ((type == QEvent::Move || type == QEvent::Resize) && watched->isWidgetType()) {
        auto* child = static_cast<QWidget*>(watched);
        if (child->parentWidget() == this && child->property("velmor.viewClippedChild").toBool()) {
            apply_view_clip(child);
            return false;
        }
    }
    if (type == QEvent::UpdateRequest && !frame_window_.isNull() && watched == frame_window_.data()) {
        if (pan_drag_.active) {
            flush_pending_drag_move();
        }
        // The request also flushes the backing store: the frame is advanced
        // and the event always goes on, so that no frame, the last one
        // included, is lost.
        if (zoom_animation_active()) {
            advance_zoom_animation();
        }
        if (zoom_animation_active()) {
            frame_window_->requestUpdate();
        } else {
            frame_window_.clear();
        }
        return false;
    }
    if (type == QEvent::MouseMove && watched->isWidgetType() && !canvas_context_menu_.isNull() &&
        canvas_context_menu_->property("velmor.brushRowsMenu").toBool() &&
        static_cast<QWidget*>(watched)->window() == canvas_context_menu_.data()) {
        follow_brush_rows_menu_pointer(static_cast<const QMouseEvent&>(*event));
    }
    if ((type == QEvent::KeyPress || type == QEvent::KeyRelease) && isVisible()) {
        const auto* key = static_cast<const QKeyEvent*>(event);
        if (!key->isAutoRepeat()) {
            track_modifier_key(*key, type == QEvent::KeyPress);
        }
    }
    return QWidget::eventFilter(watched, event);
}

void CanvasWidget::follow_brush_rows_menu_pointer(const QMouseEvent& event) {
    // The footprint follows the pointer outside the menu, over the canvas.
    QMenu& menu = *canvas_context_menu_;
    const QPoint global(qRound(event.globalPosition().x()), qRound(event.globalPosition().y()));
    const QPoint canvas_point = mapFromGlobal(global);
    BrushMenuCursorGuard* guard = BrushMenuCursorGuard::of(menu);
    if (!menu.rect().contains(menu.mapFromGlobal(global)) && isVisible() && rect().contains(canvas_point)) {
        track_brush_hover_position(canvas_point);
        refresh_tool_cursor();
        if (guard != nullptr) {
            guard->show(cursor());
        }
        return;
    }
    if (guard != nullptr) {
        guard->restore();
    }
    QEvent leave(QEvent::Leave);
    leaveEvent(&leave);
}

void CanvasWidget::track_modifier_key(const QKeyEvent& event, bool pressed) {
    Qt::KeyboardModifiers held = event.modifiers();
    Qt::KeyboardModifier own = Qt::NoModifier;
    switch (event.key()) {
        case Qt::Key_Shift:
            own = Qt::ShiftModifier;
            break;
        case Qt::Key_Control:
            own = Qt::ControlModifier;
            break;
        case Qt::Key_Alt:
            own = Qt::AltModifier;
            break;
        default:
            break;
    }
    held.setFlag(own, pressed);
    set_stroke_connect_preview_modifiers(held);
    if (tool_ == CanvasTool::Hand || spacebar_panning_) {
        return;  // the hand's cursor follows Control and Alt once the hand gestures exist
    }
    if (pan_drag_.active) {
        return;
    }
    // Swap status: the tool's partner is named while its swap key is held.
    const CanvasTool partner = alt_swapped_toning_tool(tool_);
    if (partner != tool_ && event.key() == tool_modifier_key(ToolModifierRole::ToningSwap, tool_) &&
        !stroke_running_) {
        const bool swapped = held.testFlag(tool_modifier(ToolModifierRole::ToningSwap, tool_));
        show_status(swapped
                        ? resolve_tool_modifier_names(tr("%1 while %SWAP_KEY% is held"), tool_).arg(tool_name(partner))
                        : tool_name(tool_));
        return;
    }
    if (event.key() == Qt::Key_Shift || event.key() == Qt::Key_Alt || event.key() == Qt::Key_Control) {
        update_tool_cursor(held);
    }
}

void CanvasWidget::leaveEvent(QEvent* event) {
    pointer_over_rulers_ = false;
    pointer_moved_ = false;
    clear_move_hover_outline();
    hide_stroke_connect_preview();
    invalidate_clone_overlay();
    invalidate_brush_overlay();
    brush_hover_shown_ = false;
    if (!brush_hover_outline_painted_rect_.isEmpty()) {
        update(brush_hover_outline_painted_rect_.adjusted(-2, -2, 2, 2));
    }
    hide_eyedropper_sample_outline();
    QWidget::leaveEvent(event);
}

void CanvasWidget::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    finish_zoom_animation();
    bool recentred = false;
    if (last_view_size_.width() >= 0 && last_view_size_.height() >= 0) {
        if (!pointer_gesture_active() && !pan_drag_.active && !hand_click_zoom_armed_) {
            recentred = keep_view_centered_across_resize(last_view_size_);
        }
        last_view_size_ = size();
    }
    if (isVisible()) {
        const bool limited = constrain_pan();
        if (recentred || limited) {
            update();
            notify_view_changed();
        }
    }
    sync_scroll_bars();
}

}  // namespace velmor::ui
