// The main window's filter over every object of the process: the order in
// which it takes the window's keys, the pen's cursor and tooltips, the
// inline editor's wheel, the other canvases' first click and focus, the
// recent-files menus and the document tab bar.

#include "ui/window/main_window.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QPointingDevice>
#include <QTextEdit>
#include <QTimer>
#include <QWheelEvent>

#include "ui/canvas/canvas_widget.h"
#include "ui/canvas/text/inline_text_edit.h"
#include "ui/dialogs/dialog_utils.h"
#include "ui/window/crop_option_keys.h"
#include "ui/window/layers/gradient_fill_bakes.h"
#include "ui/window/text_editor_overlay_routing.h"
#include "ui/window/window_key_routing.h"
#include "ui/window/window_layout_p.h"

namespace velmor::ui {

namespace {

[[nodiscard]] bool is_popup_window(const QObject* watched) {
    return watched->isWidgetType() && static_cast<const QWidget*>(watched)->windowType() == Qt::Popup;
}

// A canvas of a session that is not the active one.
[[nodiscard]] CanvasWidget* other_session_canvas(MainWindow& window, QObject* watched) {
    auto* canvas = qobject_cast<CanvasWidget*>(watched);
    if (canvas == nullptr || canvas == window.active_canvas() || window.session_for_canvas(canvas) == nullptr) {
        return nullptr;
    }
    return canvas;
}

// The focus reaching another document's canvas makes it the active one,
// except when the focus only came back with its window.
void handle_other_canvas_focus(MainWindow& window, CanvasWidget& canvas, const QFocusEvent& focus) {
    switch (focus.reason()) {
        case Qt::ActiveWindowFocusReason:
            QTimer::singleShot(0, &window, [target = &window, guarded = QPointer<CanvasWidget>(&canvas)] {
                if (!guarded.isNull() && guarded != target->active_canvas() && guarded->hasFocus()) {
                    guarded->clearFocus();
                }
            });
            break;
        case Qt::PopupFocusReason:
        case Qt::MenuBarFocusReason:
            break;
        default:
            window.activate_document_canvas(&canvas, {});
    }
}

[[nodiscard]] QTextEdit* inline_editor_of(const QObject* watched) {
    for (const QObject* object = watched; object != nullptr; object = object->parent()) {
        if (object->objectName() == QLatin1String("inlineTextEditor")) {
            return qobject_cast<QTextEdit*>(const_cast<QObject*>(object));
        }
        if (object != watched) {
            return nullptr;  // only the editor or its viewport
        }
    }
    return nullptr;
}

// Characters typed with Alt or Control+Alt (AltGr on many keyboards) reach
// the inline editor instead of firing the window's shortcuts.
[[nodiscard]] bool inline_editor_takes_alt_text(const QObject* watched, const QKeyEvent& key) {
    if (watched->objectName() != QLatin1String("inlineTextEditor")) {
        return false;
    }
    const Qt::KeyboardModifiers held = key.modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier);
    return (held == Qt::AltModifier || held == (Qt::ControlModifier | Qt::AltModifier)) && !key.text().isEmpty() &&
           key.text().at(0).isPrint();
}

// The Bold and Italic keys on the open inline editor toggle its face; their
// shortcut override keeps the window's own shortcuts from taking them.
bool handle_inline_editor_face_key(MainWindow& window, QObject* watched, QEvent* event) {
    if ((event->type() != QEvent::ShortcutOverride && event->type() != QEvent::KeyPress) ||
        watched->objectName() != QLatin1String("inlineTextEditor") ||
        watched->property("velmor.textEditorFinished").toBool()) {
        return false;
    }
    const auto* key = static_cast<QKeyEvent*>(event);
    const bool bold = key->matches(QKeySequence::Bold);
    if (!bold && !key->matches(QKeySequence::Italic)) {
        return false;
    }
    event->accept();
    if (event->type() == QEvent::KeyPress) {
        if (bold) {
            window.toggle_text_bold_face();
        } else {
            window.toggle_text_italic_face();
        }
    }
    return true;
}

// The wheel over the inline editor pans or zooms the canvas, and the editor keeps its text in place.
bool forward_inline_editor_wheel(MainWindow& window, QObject* watched, QWheelEvent& wheel) {
    CanvasWidget* canvas = window.active_canvas();
    QTextEdit* editor = inline_editor_of(watched);
    if (canvas == nullptr || editor == nullptr) {
        return false;
    }
    const QPointF global = wheel.globalPosition();
    const QPointingDevice* device =
        wheel.pointingDevice() != nullptr ? wheel.pointingDevice() : QPointingDevice::primaryPointingDevice();
    QWheelEvent forwarded(canvas->mapFromGlobal(global), global, wheel.pixelDelta(), wheel.angleDelta(),
                          wheel.buttons(), wheel.modifiers(), wheel.phase(), wheel.inverted(), wheel.source(), device);
    QCoreApplication::sendEvent(canvas, &forwarded);
    reset_text_editor_scroll(editor);
    window.refresh_document_info();
    wheel.accept();
    return true;
}

// A press elsewhere than on the canvas, or a key that is not a lone
// modifier while the canvas holds no gesture, lands the background renders
// first, so that the next command sees the document they make.
[[nodiscard]] bool event_lands_gradient_fill_bakes(const MainWindow& window, QObject* watched, const QEvent* event) {
    if (!watched->isWidgetType() || !gradient_fill_bake_pending(window)) {
        return false;
    }
    const CanvasWidget* canvas = window.active_canvas();
    switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::ContextMenu:
        case QEvent::TabletPress:
            return watched != canvas;
        case QEvent::KeyPress:
        case QEvent::ShortcutOverride: {
            const int key = static_cast<const QKeyEvent*>(event)->key();
            const bool modifier = key == Qt::Key_Shift || key == Qt::Key_Control || key == Qt::Key_Meta ||
                                  key == Qt::Key_Alt || key == Qt::Key_AltGr || key == Qt::Key_unknown;
            return !modifier && (canvas == nullptr || !canvas->pointer_gesture_active());
        }
        default:
            return false;
    }
}

}  // namespace

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (!tearing_down_ && event_lands_gradient_fill_bakes(*this, watched, event)) {
        finish_pending_gradient_fill_bake(*this);
    }
    // The closed size popup gives the keyboard back to the text edit.
    if (type == QEvent::Hide && watched->objectName() == QLatin1String("textSizePopup")) {
        QTimer::singleShot(0, this, [this] { return_keyboard_to_text_editor(); });
    }
    // A closed popup leaves the pointer over a widget whose cursor shows again.
    if (type == QEvent::Hide && is_popup_window(watched)) {
        QTimer::singleShot(0, this, [] { refresh_cursor_under_pointer(); });
    }
    // Space pans and digits set opacity from anywhere in the window.
    if (!tearing_down_ && (handle_spacebar_canvas_pan_event(*this, watched, event) ||
                           handle_opacity_digit_key_event(*this, watched, event) ||
                           handle_crop_option_key_event(*this, watched, event))) {
        return true;
    }
    if (handle_options_bar_focus_event(watched, event)) {
        return true;
    }
    if (type == QEvent::ShortcutOverride && inline_editor_takes_alt_text(watched, *static_cast<QKeyEvent*>(event))) {
        event->accept();
        return true;
    }
    if (!tearing_down_ && handle_inline_editor_face_key(*this, watched, event)) {
        return true;
    }
    if (type == QEvent::MouseButtonPress && watched->isWidgetType() && active_canvas_ != nullptr) {
        if (handle_text_ctrl_move_press(static_cast<QWidget*>(watched), *static_cast<QMouseEvent*>(event))) {
            event->accept();
            return true;
        }
    }
    if (!tearing_down_ && route_text_box_handle_event(watched, event)) {
        event->accept();
        return true;
    }
    if (!tearing_down_ && watched->parent() != nullptr &&
        watched->parent()->objectName() == QLatin1String("inlineTextEditor") &&
        handle_text_editor_viewport_mouse_event(*this, qobject_cast<QTextEdit*>(watched->parent()), event)) {
        return true;
    }
    if (!tearing_down_) {
        if (type == QEvent::FocusIn) {
            if (CanvasWidget* canvas = other_session_canvas(*this, watched)) {
                handle_other_canvas_focus(*this, *canvas, *static_cast<QFocusEvent*>(event));
            }
        } else if (type == QEvent::MouseButtonPress || type == QEvent::TabletPress) {
            // The first press on another document's canvas makes it the active one and goes on to it.
            CanvasWidget* canvas = other_session_canvas(*this, watched);
            if (canvas != nullptr && !canvas->processing_wait_active()) {
                activate_document_canvas(canvas, {});
            }
        }
        update_pen_cursor_override(*this, watched, event);
        update_pen_hover_tooltip(*this, watched, event);
    }
    if (handle_recent_menu_event(watched, event)) {
        return true;
    }
    if (type == QEvent::Wheel && forward_inline_editor_wheel(*this, watched, *static_cast<QWheelEvent*>(event))) {
        return true;
    }
    if (handle_window_resize_event(*this, watched, event)) {
        return true;
    }
    if (watched == menuWidget() && (type == QEvent::Resize || type == QEvent::Show || type == QEvent::StyleChange)) {
        position_window_chrome_controls(*this);
    }
    if (handle_document_tab_bar_event(watched, event)) {
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

}  // namespace velmor::ui
