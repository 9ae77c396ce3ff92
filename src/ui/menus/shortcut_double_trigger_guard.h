#pragma once

// Keeps one key press from triggering an action twice when the platform
// delivers its shortcut twice: a shortcut event for the action is dropped
// when the previous accepted one finished less than 200 ms before, or less
// than 500 ms before while the action's single-key shortcut has not been
// released since. Triggers that do not come as shortcut events (menu, tool
// button, QAction::trigger from a script) always run and leave the timing
// alone.
//
// With "VELMOR_QUICK_MASK_TRACE=1" it traces accepted and dropped triggers,
// the guarded key's presses and releases to the focus object, direct
// triggers, and the lengths only of input-method text: commit and preedit
// strings may be passwords typed elsewhere and are never written.
//
// The guard is the action's child and filters the action and the
// application object. GUI thread only.

#include <QElapsedTimer>
#include <QObject>

class QAction;

namespace velmor::ui {

class ShortcutDoubleTriggerGuard : public QObject {
    Q_OBJECT

public:
    static constexpr qint64 kAlwaysDropMs = 200;
    static constexpr qint64 kDropUnreleasedMs = 500;

    explicit ShortcutDoubleTriggerGuard(QAction* action);

    bool eventFilter(QObject* watched, QEvent* event) override;

    // "(none)" for null; else the class name, " 'name'" when named and, for a
    // widget, whether input methods are on.
    [[nodiscard]] static QString object_label(const QObject* object);

private:
    [[nodiscard]] bool matches_shortcut_key(int key) const;

    QAction* action_;
    QElapsedTimer since_trigger_;
    bool key_released_ = true;
    bool dispatching_ = false;
};

}  // namespace velmor::ui
