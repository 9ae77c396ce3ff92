/*
 * Watches the action's own events and, through the application object, events sent to other
 * objects. Key events update the release flag and the trace, then pass on unchanged. A shortcut
 * event for the action never passes on: the filter either swallows it or delivers it itself, which
 * lets it mark the delivery and restart the timer after the handler returns. That timer and the
 * release flag decide what happens to the next shortcut event.
 */
#include "ui/menus/shortcut_double_trigger_guard.h"

#include <QAction>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QTimer>
#include <QWidget>

#include "ui/canvas/quick_mask_trace.h"

namespace velmor::ui {

namespace {

// Keeps the low 25 bits of a combined key, where Qt holds the key code; the modifier bits lie
// above them, so Shift+Q is reduced to Q.
constexpr int kKeyWithoutModifiers = 0x1ffffff;

// The application filter can see one key event several times as it passes through the window, the
// widget and its parents. Asking for the focus object keeps the trace to one of them.
[[nodiscard]] bool receiver_has_focus(const QObject* watched) {
    return watched != nullptr && watched == QGuiApplication::focusObject();
}

}  // namespace

ShortcutDoubleTriggerGuard::ShortcutDoubleTriggerGuard(QAction* action) : QObject(action), action_(action) {
    action_->installEventFilter(this);
    if (QCoreApplication* application = QCoreApplication::instance()) {
        application->installEventFilter(this);
    }
    connect(action_, &QAction::triggered, this, [this] {
        if (!dispatching_) {
            quick_mask_trace(QStringLiteral("triggered directly (menu, toolbox button or script)"));
        }
    });
}

bool ShortcutDoubleTriggerGuard::matches_shortcut_key(int key) const {
    for (const QKeySequence& shortcut : action_->shortcuts()) {
        // Sequences of several keys are skipped. Modifiers are ignored, so the release of Q still
        // matches Shift+Q when Shift was let go first.
        if (shortcut.count() == 1 && (shortcut[0].toCombined() & kKeyWithoutModifiers) == key) {
            return true;
        }
    }
    return false;
}

bool ShortcutDoubleTriggerGuard::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (watched == action_ && type == QEvent::Shortcut) {
        const qint64 elapsed = since_trigger_.isValid() ? since_trigger_.elapsed() : -1;
        // At 150 ms the event is dropped in either case, at 300 ms only while the key is
        // unreleased, and at 500 ms it passes. The -1 of a timer not yet started also passes. A
        // drop leaves timer and flag as they were.
        if (elapsed >= 0 && (elapsed < kAlwaysDropMs || (elapsed < kDropUnreleasedMs && !key_released_))) {
            quick_mask_trace(QStringLiteral("shortcut trigger dropped: %1 ms after the previous one finished, key %2")
                                 .arg(elapsed)
                                 .arg(key_released_ ? QStringLiteral("released") : QStringLiteral("not released")));
            event->accept();
            return true;
        }
        quick_mask_trace(QStringLiteral("shortcut trigger accepted (%1 ms after the previous one)").arg(elapsed));
        // Cleared before delivery, so that a release arriving in a nested loop of the handler
        // still counts.
        key_released_ = false;
        dispatching_ = true;
        // QAction::event is protected; through QObject it is the same virtual call.
        static_cast<QObject*>(action_)->event(event);
        dispatching_ = false;
        since_trigger_.restart();
        // The handler may have run a nested loop: time from when the event loop is back.
        QTimer::singleShot(0, this, [this] { since_trigger_.restart(); });
        // The action has already received the event. Returning false would let Qt deliver it once
        // more.
        return true;
    }
    if (type == QEvent::KeyPress || type == QEvent::KeyRelease || type == QEvent::ShortcutOverride) {
        const auto* key = static_cast<const QKeyEvent*>(event);
        if (matches_shortcut_key(key->key())) {
            // Auto-repeat sends releases while the key is still held down, so they do not count. A
            // release seen by an unfocused object does.
            if (type == QEvent::KeyRelease && !key->isAutoRepeat()) {
                key_released_ = true;
            }
            if (receiver_has_focus(watched)) {
                const QString kind = type == QEvent::KeyPress     ? QStringLiteral("press")
                                     : type == QEvent::KeyRelease ? QStringLiteral("release")
                                                                  : QStringLiteral("shortcut override");
                quick_mask_trace(QStringLiteral("key %1%2, time %3, spontaneous %4, to %5")
                                     .arg(kind, key->isAutoRepeat() ? QStringLiteral(" (auto-repeat)") : QString())
                                     .arg(key->timestamp())
                                     .arg(event->spontaneous() ? 1 : 0)
                                     .arg(object_label(watched)));
            }
        }
        return QObject::eventFilter(watched, event);
    }
    if (type == QEvent::InputMethod && receiver_has_focus(watched)) {
        const auto* input = static_cast<const QInputMethodEvent*>(event);
        quick_mask_trace(QStringLiteral("input method event to %1: commit %2 characters, preedit %3 characters")
                             .arg(object_label(watched))
                             .arg(input->commitString().size())
                             .arg(input->preeditString().size()));
    }
    return QObject::eventFilter(watched, event);
}

QString ShortcutDoubleTriggerGuard::object_label(const QObject* object) {
    if (object == nullptr) {
        return QStringLiteral("(none)");
    }
    QString label = QString::fromLatin1(object->metaObject()->className());
    if (!object->objectName().isEmpty()) {
        label += QStringLiteral(" '%1'").arg(object->objectName());
    }
    if (const auto* widget = qobject_cast<const QWidget*>(object)) {
        label += widget->testAttribute(Qt::WA_InputMethodEnabled) ? QStringLiteral(" (input method on)")
                                                                  : QStringLiteral(" (input method off)");
    }
    return label;
}

}  // namespace velmor::ui
