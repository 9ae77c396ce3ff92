#pragma once

// While long work runs on the GUI thread behind a processing overlay, the
// window keeps painting and input reaches only the widgets marked reachable
// (the activity strip, whose Stop ends the work); other presses, moves,
// wheels and keys are dropped, and releases pass so that no gesture is left
// held. GUI thread.

#include <QApplication>
#include <QEvent>
#include <QObject>
#include <QWidget>

namespace velmor::ui {

// A widget with this dynamic property set to true, and its children, take
// input while processing runs.
inline constexpr char kReachableDuringProcessingProperty[] = "velmor.reachableDuringProcessing";

[[nodiscard]] inline bool reachable_during_processing(const QObject* target) {
    for (const QObject* object = target; object != nullptr; object = object->parent()) {
        if (object->property(kReachableDuringProcessingProperty).toBool()) {
            return true;
        }
        if (const auto* widget = qobject_cast<const QWidget*>(object); widget != nullptr && widget->isWindow()) {
            return false;
        }
    }
    return false;
}

// Pointer input reaches a window's widget through the window: the gate
// judges it at the widget.
[[nodiscard]] inline bool processing_gated_pointer_input(QEvent::Type type) {
    switch (type) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::Wheel:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TabletPress:
        case QEvent::TabletMove:
        case QEvent::ContextMenu:
        case QEvent::DragEnter:
        case QEvent::Drop:
            return true;
        default:
            return false;
    }
}

// Whether the gate drops the event: pointer input to a widget that is not
// reachable, and keys and shortcuts to anything but a reachable widget.
[[nodiscard]] inline bool processing_gate_drops(const QObject* watched, QEvent::Type type) {
    const bool widget = watched != nullptr && watched->isWidgetType();
    if (processing_gated_pointer_input(type)) {
        return widget && !reachable_during_processing(watched);
    }
    if (type == QEvent::KeyPress || type == QEvent::ShortcutOverride || type == QEvent::Shortcut) {
        return !widget || !reachable_during_processing(watched);
    }
    return false;
}

// While a work's own input filter lives (Remove Object's, which takes
// Escape as its cancel), that filter judges input instead of the gate. GUI
// thread.
[[nodiscard]] inline int& processing_input_owners() {
    static int owners = 0;
    return owners;
}

// Installed on the application while it lives.
class ProcessingInputGate : public QObject {
public:
    ProcessingInputGate() { qApp->installEventFilter(this); }
    ~ProcessingInputGate() override { qApp->removeEventFilter(this); }
    ProcessingInputGate(const ProcessingInputGate&) = delete;
    ProcessingInputGate& operator=(const ProcessingInputGate&) = delete;

    bool eventFilter(QObject* watched, QEvent* event) override {
        return processing_input_owners() == 0 && processing_gate_drops(watched, event->type());
    }
};

}  // namespace velmor::ui
