/*
 * Gives the Crop tool single-key shortcuts without registering them as shortcuts, by catching key
 * events before the shortcut system acts on them. One table ties each key to an action's object
 * name and a label; the event handler and the hint refresh both read it, and both ask the hotkey
 * registry whether the key is free. Hints therefore need refreshing after shortcuts change, while
 * the handler checks afresh on each event.
 */
#include "ui/window/crop_option_keys.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QWidget>

#include <array>

#include "ui/canvas/canvas_widget.h"
#include "ui/window/hotkey_registry.h"
#include "ui/window/main_window.h"
#include "ui/window/window_key_routing.h"

namespace velmor::ui {

namespace {

struct CropOptionKey {
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    const char* action;  // object name in the crop options menu
    const char* label;
};

// The order matters: refresh_crop_key_hints uses entry 0 for the overlay combo's tooltip, and its
// hint array has the same length of four.
const std::array<CropOptionKey, 4> kKeys{{
    {Qt::Key_O, Qt::NoModifier, "cropOverlayNextAction", QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Next Overlay")},
    {Qt::Key_O, Qt::ShiftModifier, "cropOverlayTurnAction",
     QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Turn Overlay")},
    {Qt::Key_H, Qt::NoModifier, "cropShowCroppedAreaAction",
     QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Show Cropped Area")},
    {Qt::Key_P, Qt::NoModifier, "cropMoveImageAction",
     QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Move Image Under Crop Box")},
}};

// The context must equal the one in the table's QT_TRANSLATE_NOOP marks, or the labels stay
// untranslated.
[[nodiscard]] QString window_text(const char* text) {
    return QCoreApplication::translate("velmor::ui::MainWindow", text);
}

[[nodiscard]] QKeySequence sequence_of(const CropOptionKey& key) {
    return QKeySequence(QKeyCombination(key.modifiers, key.key));
}

[[nodiscard]] QAction* crop_action(const MainWindow& window, const char* name) {
    return window.findChild<QAction*>(QLatin1String(name));
}

}  // namespace

bool crop_option_key_available(const MainWindow& window, const QKeySequence& key) {
    for (const HotkeyCommand& command : window.hotkeys().commands()) {
        if (command.action.isNull() || !command.action->shortcuts().contains(key)) {
            continue;
        }
        // A command that has the key among its defaults does not block it. If the user gives O to
        // a command without that default, O belongs to that command and the crop key steps back.
        if (!command.default_shortcuts.contains(key)) {
            return false;
        }
    }
    return true;
}

// Handles both stages of a key press: accepting the ShortcutOverride stops a shortcut from taking
// the key, and the KeyPress that follows triggers the action.
bool handle_crop_option_key_event(MainWindow& window, QObject* watched, QEvent* event) {
    if (event == nullptr || (event->type() != QEvent::ShortcutOverride && event->type() != QEvent::KeyPress)) {
        return false;
    }
    CanvasWidget* canvas = window.active_canvas();
    if (canvas == nullptr || canvas->tool() != CanvasTool::Crop) {
        return false;
    }
    auto* key_event = static_cast<QKeyEvent*>(event);
    // Modifiers are compared exactly once the keypad flag is removed: Shift+O matches only the
    // second entry, and Ctrl+O matches none.
    const Qt::KeyboardModifiers modifiers = key_event->modifiers() & ~Qt::KeypadModifier;
    const CropOptionKey* match = nullptr;
    for (const CropOptionKey& key : kKeys) {
        if (key_event->key() == key.key && modifiers == key.modifiers) {
            match = &key;
        }
    }
    if (match == nullptr) {
        return false;
    }
    QAction* action = crop_action(window, match->action);
    if (action == nullptr || !canvas->crop_session_can_reset()) {
        return false;
    }
    QWidget* focus = QApplication::focusWidget();
    QWidget* target = focus != nullptr ? focus : &window;
    // Acts only on delivery to the focus widget, or to the window when nothing has focus, so an
    // event passing on to parent widgets cannot trigger twice. Dialogs, popups and text input keep
    // their letters.
    if (watched != target || !spacebar_canvas_pan_target_in_window(window, target) ||
        QApplication::activeModalWidget() != nullptr || QApplication::activePopupWidget() != nullptr ||
        spacebar_canvas_pan_blocked_by_text_input(window, target) ||
        !crop_option_key_available(window, sequence_of(*match))) {
        return false;
    }
    event->accept();
    // Auto-repeat and disabled actions trigger nothing, yet the key still counts as consumed.
    if (event->type() == QEvent::KeyPress && !key_event->isAutoRepeat() && action->isEnabled()) {
        action->trigger();
    }
    return true;
}

void refresh_crop_key_hints(MainWindow& window, bool update_actions) {
    std::array<QString, 4> hints;
    for (std::size_t i = 0; i < kKeys.size(); ++i) {
        const QKeySequence sequence = sequence_of(kKeys[i]);
        // An empty hint means the key is taken, and the texts below then leave it out.
        hints[i] =
            crop_option_key_available(window, sequence) ? sequence.toString(QKeySequence::NativeText) : QString();
    }
    if (update_actions) {
        for (std::size_t i = 0; i < kKeys.size(); ++i) {
            if (QAction* action = crop_action(window, kKeys[i].action)) {
                QString text = window_text(kKeys[i].label);
                if (!hints[i].isEmpty()) {
                    // Menus draw the text after a tab in the shortcut column, without this
                    // registering a shortcut.
                    text += QLatin1Char('\t') + hints[i];
                }
                // Writing only real differences keeps repeated refreshes from emitting change
                // signals.
                if (action->text() != text) {
                    action->setText(text);
                }
            }
        }
    }
    if (auto* combo = window.findChild<QComboBox*>(QStringLiteral("cropOverlayCombo"))) {
        QString tip = window_text("Composition guides drawn inside the crop box");
        if (!hints[0].isEmpty()) {
            tip += QLatin1Char('\n') +
                   window_text("%1 picks the next overlay once the crop box has been changed").arg(hints[0]);
        }
        if (combo->toolTip() != tip) {
            combo->setToolTip(tip);
        }
    }
}

}  // namespace velmor::ui
