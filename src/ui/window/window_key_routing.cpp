/*
 * Handles events a main window filters for four jobs around its active canvas: panning with the
 * space bar, showing the canvas cursor under a pen, tooltips for a hovering pen, and digit keys
 * that set opacity or flow. The pan and digit handlers return true when they consumed the event;
 * the pen updates only watch. Their state sits in one KeyRoutingState, a child object of the
 * window that is created on first use. Its two cursor flags stand for entries on Qt's
 * application-wide override stack, so each push needs exactly one restore, and a pan's cursor
 * takes precedence over a pen's.
 */
#include "ui/window/window_key_routing.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QStatusBar>
#include <QStyle>
#include <QTabletEvent>
#include <QTextEdit>
#include <QTimer>
#include <QToolTip>

#include <algorithm>
#include <cmath>

#include "ui/canvas/canvas_widget.h"
#include "ui/window/main_window.h"
#include "ui/window/options_bar/options_bar.h"

namespace velmor::ui {

namespace {

// The object name by which state_of finds the state among the window's children.
constexpr char kStateName[] = "velmorKeyRoutingState";
// A second digit counts as part of the same number only if it comes in less than this time after
// the first.
constexpr qint64 kSecondDigitMs = 800;

// The window's space-bar pan and two-digit entry, kept beside the window.
class KeyRoutingState : public QObject {
public:
    KeyRoutingState() { setObjectName(QLatin1String(kStateName)); }
    // The override cursors are the application's: a window closed during a
    // pan or a pen hover must not leave its cursor over every other window.
    ~KeyRoutingState() override {
        // Override cursors are stacked, so each set flag is worth one restore.
        for (const bool pushed : {pan_cursor_pushed, pen_cursor_pushed}) {
            if (pushed) {
                QGuiApplication::restoreOverrideCursor();
            }
        }
    }
    // A copy would carry the flags along and restore the same cursor twice.
    KeyRoutingState(const KeyRoutingState&) = delete;
    KeyRoutingState& operator=(const KeyRoutingState&) = delete;

    // Held follows the key, panning follows the left button pressed while the key was down. They
    // end independently: a drag goes on after the key is released, until the button comes up.
    bool space_held = false;
    bool space_panning = false;
    // At most one of the two is set: show_pan_cursor removes the pen's cursor first, and the pen's
    // is not pushed while the pan's is there.
    bool pan_cursor_pushed = false;
    bool pen_cursor_pushed = false;

    // A pen hovering over a widget with a tooltip.
    QTimer* hover_timer = nullptr;
    // Guarded, because the widget may be deleted before the timer fires.
    QPointer<QWidget> hovered;
    // In global coordinates, updated by each move over the widget.
    QPoint hover_position;

    // The first digit typed, 0 to 9, or -1 when none waits for a second. The two flags below say
    // what it was applied to and mean nothing without it.
    int pending_digit = -1;
    bool pending_sets_flow = false;
    bool pending_layer_mode = false;
    QElapsedTimer digit_timer;
};

// Finds the window's state or creates it, also for the const queries, hence the cast. The state is
// the window's child, so the reference lasts no longer than the window.
KeyRoutingState& state_of(const MainWindow& window) {
    auto& owner = const_cast<MainWindow&>(window);
    // Asked for every event the window filters, deferred deletions of
    // thousands of script objects among them: the last one found is kept
    // rather than searched for among the window's many children.
    static QPointer<KeyRoutingState> last;
    // With several windows the cached state may belong to another one, so its parent is compared.
    // The guarded pointer turns null when that state is deleted.
    if (last != nullptr && last->parent() == &owner) {
        return *last;
    }
    auto* state = owner.findChild<KeyRoutingState*>(QLatin1String(kStateName), Qt::FindDirectChildrenOnly);
    if (state == nullptr) {
        // Named before it joins the window: the child event it causes comes
        // back through the window's filter, which must find it then.
        state = new KeyRoutingState();
        state->setParent(&owner);
    }
    last = state;
    return *state;
}

// Rounds to the nearest pixel, halves away from zero: 10.5 becomes 11 and -10.5 becomes -11.
QPoint rounded(QPointF point) {
    return QPoint(static_cast<int>(std::lround(point.x())), static_cast<int>(std::lround(point.y())));
}

// Does nothing unless the pen's cursor was pushed; a restore without a push would take away an
// override set by someone else.
void clear_pen_cursor(KeyRoutingState& state) {
    if (state.pen_cursor_pushed) {
        state.pen_cursor_pushed = false;
        QGuiApplication::restoreOverrideCursor();
    }
}

void show_pan_cursor(KeyRoutingState& state, Qt::CursorShape shape) {
    // The pan's hand replaces a pen's copy of the canvas cursor.
    clear_pen_cursor(state);
    // A second call changes the shape in place, so a whole drag leaves a single entry to restore.
    if (state.pan_cursor_pushed) {
        QGuiApplication::changeOverrideCursor(QCursor(shape));
    } else {
        QGuiApplication::setOverrideCursor(QCursor(shape));
        state.pan_cursor_pushed = true;
    }
}

void clear_pan_cursor(KeyRoutingState& state) {
    if (state.pan_cursor_pushed) {
        state.pan_cursor_pushed = false;
        QGuiApplication::restoreOverrideCursor();
    }
}

// Widgets placed inside the canvas count as the canvas.
bool on_canvas(const CanvasWidget& canvas, const QWidget* widget) {
    return widget != nullptr && (widget == &canvas || canvas.isAncestorOf(widget));
}

// Tools with which a digit sets the active layer's opacity through the window. This list and the
// next share no tool; a tool in neither leaves the digit keys alone.
bool is_layer_opacity_tool(CanvasTool tool) {
    switch (tool) {
        case CanvasTool::Move:
        case CanvasTool::Marquee:
        case CanvasTool::EllipticalMarquee:
        case CanvasTool::Lasso:
        case CanvasTool::MagneticLasso:
        case CanvasTool::MagicWand:
        case CanvasTool::QuickSelect:
        case CanvasTool::Pick:
        case CanvasTool::Type:
        case CanvasTool::Hand:
        case CanvasTool::Zoom:
        case CanvasTool::Pen:
        case CanvasTool::PathSelect:
        case CanvasTool::DirectSelect:
        case CanvasTool::Polygon:
        case CanvasTool::CustomShape:
        case CanvasTool::Patch:
        case CanvasTool::AddAnchor:
        case CanvasTool::DeleteAnchor:
        case CanvasTool::ConvertPoint:
        case CanvasTool::ObjectSelection:
        case CanvasTool::Artboard:
        case CanvasTool::PolygonalLasso:
        case CanvasTool::RedEye:
        case CanvasTool::Ruler:
        case CanvasTool::ContentAwareMove:
        case CanvasTool::RotateView:
        case CanvasTool::TypeMask:
        case CanvasTool::SelectionBrush: return true;
        default: return false;
    }
}

// Tools with which a digit changes the tool's own setting. Smudge and Gradient have a value each,
// the others use the brush opacity, and Brush and PatternStamp can also reach the flow.
bool is_tool_setting_tool(CanvasTool tool) {
    switch (tool) {
        case CanvasTool::Brush:
        case CanvasTool::Clone:
        case CanvasTool::Smudge:
        case CanvasTool::Eraser:
        case CanvasTool::Gradient:
        case CanvasTool::Line:
        case CanvasTool::Rect:
        case CanvasTool::Ellipse:
        case CanvasTool::HealingBrush:
        case CanvasTool::PatternStamp: return true;
        default: return false;
    }
}

// Looks the text up in the canvas class's translation context, although the code stands outside
// that class.
QString canvas_text(const char* source) { return QCoreApplication::translate("velmor::ui::CanvasWidget", source); }

}  // namespace

// Tells whether a widget belongs to this window for panning: one inside it, or one in a window
// whose chain of parents leads back to it.
bool spacebar_canvas_pan_target_in_window(const MainWindow& window, const QWidget* widget) {
    if (widget == nullptr) {
        return false;
    }
    const QWidget* top = widget->window();
    // Tested before anything else, so these two windows keep their space bar even when the main
    // window is their parent.
    if (top->objectName() == QLatin1String("scriptCanvasWindowDialog") ||
        top->objectName() == QLatin1String("pdfViewerWindow")) {
        return false;
    }
    if (widget == &window || window.isAncestorOf(widget) || top == &window) {
        return true;
    }
    // isAncestorOf stops at window borders, so the climb goes from window to window. For a dialog
    // opened from another dialog it visits both before it reaches the main window; a window
    // without a parent ends it.
    for (const QWidget* current = top; current != nullptr;) {
        const QWidget* parent = current->parentWidget();
        if (parent == nullptr) {
            return false;
        }
        current = parent->window();
        if (current == &window) {
            return true;
        }
    }
    return false;
}

// Looks from the widget upwards, so a child inside a spin box or an editable combo box is
// recognised by its container. The climb ends at the main window, which is itself checked first.
bool spacebar_canvas_pan_blocked_by_text_input(const MainWindow& window, const QWidget* widget) {
    for (const QWidget* current = widget; current != nullptr; current = current->parentWidget()) {
        // The property counts only on a widget that has the focus itself; merely having the
        // pointer over it does not block the pan.
        if (current->hasFocus() && current->property(kOptionsBarKeyboardFocusProperty).toBool()) {
            return true;
        }
        if (qobject_cast<const QLineEdit*>(current) != nullptr || qobject_cast<const QTextEdit*>(current) != nullptr ||
            qobject_cast<const QPlainTextEdit*>(current) != nullptr ||
            qobject_cast<const QAbstractSpinBox*>(current) != nullptr) {
            return true;
        }
        if (const auto* combo = qobject_cast<const QComboBox*>(current); combo != nullptr && combo->isEditable()) {
            return true;
        }
        if (current == &window) {
            break;
        }
    }
    return false;
}

bool spacebar_canvas_pan_active(const MainWindow& window) {
    const KeyRoutingState& state = state_of(window);
    return state.space_held || state.space_panning;
}

// Ends the pan whatever stage it is in. The flags and the cursor are cleared even without an
// active canvas, or the hand would stay on screen.
void reset_spacebar_canvas_pan(MainWindow& window) {
    KeyRoutingState& state = state_of(window);
    state.space_held = false;
    state.space_panning = false;
    if (CanvasWidget* canvas = window.active_canvas()) {
        canvas->end_pan();
        canvas->set_spacebar_panning(false);
    }
    clear_pan_cursor(state);
}

// Works the pan from presses, moves and keys anywhere in the window. Over the canvas it only
// tracks state and cursor and returns false, so that the canvas still gets the event; elsewhere it
// moves the canvas itself and consumes the event.
bool handle_spacebar_canvas_pan_event(MainWindow& window, QObject* watched, QEvent* event) {
    CanvasWidget* canvas = window.active_canvas();
    if (event == nullptr || canvas == nullptr) {
        return false;
    }
    KeyRoutingState& state = state_of(window);
    const QEvent::Type type = event->type();
    // Once the application is inactive, the release of key or button may go to another program, so
    // the pan is dropped here. A change between the application's own windows does not end it. The
    // event is not consumed.
    if ((state.space_held || state.space_panning) &&
        ((type == QEvent::WindowDeactivate && QGuiApplication::applicationState() != Qt::ApplicationActive) ||
         type == QEvent::ApplicationDeactivate)) {
        reset_spacebar_canvas_pan(window);
        return false;
    }
    // Events can also come through objects that are not widgets; the focus widget then stands in
    // as the target.
    QWidget* target = watched != nullptr && watched->isWidgetType() ? static_cast<QWidget*>(watched)
                                                                    : QApplication::focusWidget();
    const bool in_window = spacebar_canvas_pan_target_in_window(window, target);
    const bool canvas_target = on_canvas(*canvas, target);
    switch (type) {
        case QEvent::MouseButtonPress: {
            const auto* press = static_cast<QMouseEvent*>(event);
            if (press->button() != Qt::LeftButton || !state.space_held || !in_window) {
                return false;
            }
            if (canvas_target) {
                // A gesture already under way on the canvas is not switched to panning halfway.
                if (!canvas->pointer_gesture_active()) {
                    canvas->set_spacebar_panning(true);
                }
                state.space_panning = true;
                show_pan_cursor(state, Qt::ClosedHandCursor);
                return false;
            }
            // The canvas may decline to start the pan; the press then goes on to the widget under
            // the pointer and no state changes.
            if (!canvas->begin_pan_at_global_position(rounded(press->globalPosition()))) {
                return false;
            }
            state.space_panning = true;
            show_pan_cursor(state, Qt::ClosedHandCursor);
            event->accept();
            return true;
        }
        case QEvent::MouseButtonRelease: {
            if (static_cast<QMouseEvent*>(event)->button() != Qt::LeftButton || !state.space_panning) {
                return false;
            }
            // Cleared before the lambda runs, which picks the cursor from the key alone: an open
            // hand while space is still down, ready for another drag, otherwise none.
            state.space_panning = false;
            const auto after = [&state] {
                if (state.space_held) {
                    show_pan_cursor(state, Qt::OpenHandCursor);
                } else {
                    clear_pan_cursor(state);
                }
            };
            if (canvas_target) {
                after();
                return false;
            }
            canvas->end_pan();
            after();
            event->accept();
            return true;
        }
        case QEvent::MouseMove: {
            const auto* move = static_cast<QMouseEvent*>(event);
            // The button state is checked on the move itself, so a move without the left button
            // down does not drag the canvas.
            if (!state.space_panning || !in_window || (move->buttons() & Qt::LeftButton) == 0) {
                return false;
            }
            show_pan_cursor(state, Qt::ClosedHandCursor);
            if (canvas_target) {
                return false;
            }
            if (!canvas->pan_to_global_position(rounded(move->globalPosition()))) {
                return false;
            }
            event->accept();
            return true;
        }
        case QEvent::KeyPress: {
            const auto* key = static_cast<QKeyEvent*>(event);
            // Text inputs need the space as a character, and a press aimed at the canvas is left
            // to the canvas.
            if (key->key() != Qt::Key_Space || !in_window || canvas_target ||
                spacebar_canvas_pan_blocked_by_text_input(window, target)) {
                return false;
            }
            // Accepted before the repeat check: repeats are swallowed too, so a focused button
            // does not react to them, but the state is set up just once.
            event->accept();
            if (key->isAutoRepeat()) {
                return true;
            }
            state.space_held = true;
            canvas->set_spacebar_panning(true);
            // Space can be pressed again while a drag from an earlier press still runs; the hand
            // then stays closed.
            show_pan_cursor(state, state.space_panning ? Qt::ClosedHandCursor : Qt::OpenHandCursor);
            return true;
        }
        case QEvent::KeyRelease: {
            const auto* key = static_cast<QKeyEvent*>(event);
            // The target is not tested here, unlike on the press: the focus may have moved to a
            // text field meanwhile, and the hold must still end.
            if (key->key() != Qt::Key_Space || !(state.space_held || state.space_panning)) {
                return false;
            }
            event->accept();
            if (key->isAutoRepeat()) {
                return true;
            }
            state.space_held = false;
            canvas->set_spacebar_panning(false);
            // The drag outlives the key, so the closed hand stays until the button release clears
            // it.
            if (state.space_panning) {
                show_pan_cursor(state, Qt::ClosedHandCursor);
            } else {
                clear_pan_cursor(state);
            }
            return true;
        }
        default: return false;
    }
}

// Puts the canvas's cursor on the application's override stack, or takes it off again.
void set_canvas_pen_cursor_override(MainWindow& window, bool on) {
    KeyRoutingState& state = state_of(window);
    if (!on) {
        clear_pen_cursor(state);
        return;
    }
    CanvasWidget* canvas = window.active_canvas();
    // While the pan's hand shows, the request is ignored; a later tablet event over the canvas can
    // ask again.
    if (canvas == nullptr || state.pan_cursor_pushed) {
        return;
    }
    // Called for every tablet event over the canvas, so an existing entry is changed to follow the
    // canvas's current cursor instead of adding another.
    if (state.pen_cursor_pushed) {
        QGuiApplication::changeOverrideCursor(canvas->cursor());
    } else {
        QGuiApplication::setOverrideCursor(canvas->cursor());
        state.pen_cursor_pushed = true;
    }
}

// Only watches: a tablet event over the canvas sets the override, one over another widget removes
// it.
void update_pen_cursor_override(MainWindow& window, QObject* watched, QEvent* event) {
    CanvasWidget* canvas = window.active_canvas();
    if (canvas == nullptr) {
        return;
    }
    switch (event->type()) {
        case QEvent::TabletMove:
        case QEvent::TabletPress:
        case QEvent::TabletRelease: {
            // Some platforms show no cursor for a pen unless the application sets one.
            const QWidget* target = watched->isWidgetType() ? static_cast<QWidget*>(watched) : nullptr;
            set_canvas_pen_cursor_override(window, on_canvas(*canvas, target));
            break;
        }
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseMove:
            // Qt also makes mouse events out of pen and touch input. Those must leave the override
            // in place; only a real mouse takes the cursor back.
            if (static_cast<QMouseEvent*>(event)->source() == Qt::MouseEventNotSynthesized) {
                set_canvas_pen_cursor_override(window, false);
            }
            break;
        // No further tablet event may follow these, so the override has to be removed here.
        case QEvent::WindowDeactivate:
        case QEvent::ApplicationDeactivate:
        case QEvent::TabletLeaveProximity:
            set_canvas_pen_cursor_override(window, false);
            break;
        default:
            break;
    }
}

void cancel_pen_hover_tooltip(MainWindow& window) {
    KeyRoutingState& state = state_of(window);
    if (state.hover_timer != nullptr) {
        state.hover_timer->stop();
    }
    // Forgetting the widget matters as much as stopping the timer: the next move over the same
    // widget then counts as a new arrival and starts a new wait.
    state.hovered.clear();
}

// Runs when the wait is over and checks everything again, since by then the widget may be deleted,
// covered by another or without a tooltip.
void show_pen_hover_tooltip(MainWindow& window) {
    KeyRoutingState& state = state_of(window);
    QWidget* hovered = state.hovered.data();
    if (hovered != nullptr && QApplication::widgetAt(state.hover_position) == hovered &&
        !hovered->toolTip().isEmpty()) {
        QToolTip::showText(state.hover_position, hovered->toolTip(), hovered);
    }
}

// Starts the wait when a pen or finger arrives on a widget with a tooltip, and calls it off on a
// click, a real mouse move or a lost focus or pen. The widget is looked up by position, so the
// watched object plays no part.
void update_pen_hover_tooltip(MainWindow& window, QObject* watched, QEvent* event) {
    (void)watched;
    switch (event->type()) {
        case QEvent::MouseMove: {
            const auto* move = static_cast<QMouseEvent*>(event);
            if (move->source() == Qt::MouseEventNotSynthesized) {
                cancel_pen_hover_tooltip(window);
                return;
            }
            // A pen or a finger sends no hover tooltips of its own.
            const QPoint position = rounded(move->globalPosition());
            QWidget* widget = QApplication::widgetAt(position);
            if (widget == nullptr || widget->toolTip().isEmpty()) {
                cancel_pen_hover_tooltip(window);
                return;
            }
            KeyRoutingState& state = state_of(window);
            // Stored before the return below: the tooltip appears at the latest position, while
            // the wait still counts from the arrival on the widget.
            state.hover_position = position;
            if (state.hovered == widget) {
                return;
            }
            state.hovered = widget;
            if (state.hover_timer == nullptr) {
                // Created once and reused. It is a child of the state, and the window is the
                // connection's context, so no timeout can reach a destroyed window.
                state.hover_timer = new QTimer(&state);
                state.hover_timer->setSingleShot(true);
                QObject::connect(state.hover_timer, &QTimer::timeout, &window,
                                 [target = &window] { show_pen_hover_tooltip(*target); });
            }
            // Moving to another widget restarts the running timer. The delay comes from the style
            // and is at least 1 ms.
            state.hover_timer->start(std::max(1, QApplication::style()->styleHint(QStyle::SH_ToolTip_WakeUpDelay)));
            return;
        }
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::TabletPress:
        case QEvent::TabletRelease:
        case QEvent::WindowDeactivate:
        case QEvent::ApplicationDeactivate:
        case QEvent::TabletLeaveProximity:
            cancel_pen_hover_tooltip(window);
            return;
        default:
            return;
    }
}

// A first digit takes effect at once as tens, and a quick second one refines it: 4 gives 40, then
// 5 gives 45. Returns false, with nothing changed, when the key, tool or modifiers do not fit.
bool handle_opacity_digit_key(MainWindow& window, CanvasWidget& canvas, int key, Qt::KeyboardModifiers modifiers,
                              bool autorepeat) {
    // Autorepeat is refused because a held 5 would otherwise turn from 50 into 55.
    if (key < Qt::Key_0 || key > Qt::Key_9 || autorepeat) {
        return false;
    }
    const CanvasTool tool = canvas.tool();
    const bool layer_mode = is_layer_opacity_tool(tool);
    if (layer_mode) {
        // Layer opacity is not changed in the middle of a gesture or a free transform.
        if (canvas.pointer_gesture_active() || canvas.free_transform_active()) {
            return false;
        }
    } else if (!is_tool_setting_tool(tool)) {
        return false;
    }
    // Digits on the keypad carry a modifier of their own, which is masked out. Any other besides
    // Shift leaves the key to shortcuts.
    const Qt::KeyboardModifiers plain = modifiers & ~Qt::KeypadModifier;
    if (plain != Qt::NoModifier && plain != Qt::ShiftModifier) {
        return false;
    }
    const bool shift = plain == Qt::ShiftModifier;
    const bool airbrush = tool == CanvasTool::Brush && canvas.brush_build_up();
    bool sets_flow = false;
    // With Brush, a plain digit sets opacity and Shift sets flow; build-up swaps the two.
    // PatternStamp has Shift for flow without the swap. For other tools Shift makes no difference.
    if (tool == CanvasTool::Brush) {
        sets_flow = airbrush ? !shift : shift;
    } else if (tool == CanvasTool::PatternStamp) {
        sets_flow = shift;
    }

    KeyRoutingState& state = state_of(window);
    const int digit = key - Qt::Key_0;
    // A waiting digit joins only a second one meant for the same value: 4 for opacity and then
    // Shift+5 for flow gives a flow of 50, not 45.
    if (state.pending_digit >= 0 &&
        (state.pending_sets_flow != sets_flow || state.pending_layer_mode != layer_mode)) {
        state.pending_digit = -1;
        state.digit_timer.invalidate();
    }
    int value = 0;
    if (state.pending_digit >= 0 && state.digit_timer.isValid() && state.digit_timer.elapsed() < kSecondDigitMs) {
        // The pair is complete, so the next digit starts afresh: 4, 5, 6 typed quickly give 40, 45
        // and then 60.
        value = 10 * state.pending_digit + digit;
        state.pending_digit = -1;
        state.digit_timer.invalidate();
    } else {
        // A single 0 means 100. It waits like any other digit, so 0 and 5 give 5, and 0 and 0 give
        // 0.
        value = digit == 0 ? 100 : 10 * digit;
        state.pending_digit = digit;
        state.pending_sets_flow = sets_flow;
        state.pending_layer_mode = layer_mode;
        state.digit_timer.start();
    }
    value = std::clamp(value, 0, 100);

    // The window applies layer opacity itself; the canvas setters and status messages below are
    // for tool settings.
    if (layer_mode) {
        window.set_layer_opacity_from_digit_keys(value);
        return true;
    }
    QString status;
    if (sets_flow) {
        canvas.set_brush_flow(value);
        const bool airbrush_flow = airbrush && !shift;
        // The message reads the value back from the canvas, so it shows what the canvas holds. The
        // longer text appears when a plain digit set the flow because of build-up.
        status = (airbrush_flow ? canvas_text("Brush flow: %1% (Airbrush is on; Shift+number sets opacity)")
                                : canvas_text("Brush flow: %1%"))
                     .arg(canvas.brush_flow());
        window.statusBar()->showMessage(status);
        canvas.notify_brush_settings_changed();
        if (airbrush_flow) {
            window.show_airbrush_flow_digit_cue();
        }
        return true;
    }
    if (tool == CanvasTool::Smudge) {
        canvas.set_smudge_strength(value);
        status = canvas_text("Smudge strength: %1%").arg(canvas.smudge_strength());
    } else if (tool == CanvasTool::Gradient) {
        canvas.set_gradient_opacity(value);
        status = canvas_text("Gradient opacity: %1%").arg(canvas.gradient_opacity());
    } else {
        canvas.set_brush_opacity(value);
        status = canvas_text("Brush opacity: %1%").arg(canvas.brush_opacity());
    }
    window.statusBar()->showMessage(status);
    canvas.notify_brush_settings_changed();
    return true;
}

// Decides whether a digit key press is meant for the active canvas, then passes it to
// handle_opacity_digit_key.
bool handle_opacity_digit_key_event(MainWindow& window, QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress || !watched->isWidgetType()) {
        return false;
    }
    const auto* key = static_cast<QKeyEvent*>(event);
    CanvasWidget* canvas = window.active_canvas();
    if (key->key() < Qt::Key_0 || key->key() > Qt::Key_9 || canvas == nullptr || !window.has_active_document()) {
        return false;
    }
    auto* widget = static_cast<QWidget*>(watched);
    QWidget* focus = QApplication::focusWidget();
    // An unaccepted key press travels up through the parents and passes the filter at each. Only
    // the focus widget counts, or the window when nothing has the focus, so one press is not
    // applied twice.
    if (widget != (focus != nullptr ? focus : static_cast<QWidget*>(&window))) {
        return false;
    }
    // An open dialog or menu keeps its digits.
    if (QApplication::activeModalWidget() != nullptr || QApplication::activePopupWidget() != nullptr) {
        return false;
    }
    // The canvas takes its own digits, also in a floating document window.
    const bool canvas_focus = on_canvas(*canvas, widget);
    if (!canvas_focus) {
        // Away from the canvas, the focus must be in the main window proper and not in a text
        // input, where digits are typed text.
        if (widget->window() != &window || spacebar_canvas_pan_blocked_by_text_input(window, widget)) {
            return false;
        }
        // A canvas found here is not the active one, as that case was settled above; its digits
        // must not change the active canvas.
        for (const QWidget* current = widget; current != nullptr; current = current->parentWidget()) {
            if (qobject_cast<const CanvasWidget*>(current) != nullptr) {
                return false;
            }
        }
    }
    // A digit that was not used stays unaccepted and goes on to the focus widget.
    if (!handle_opacity_digit_key(window, *canvas, key->key(), key->modifiers(), key->isAutoRepeat())) {
        return false;
    }
    event->accept();
    return true;
}

}  // namespace velmor::ui
