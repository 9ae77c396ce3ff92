/*
 * Shows the load-selection pointer on the widget that widget_at_ reports while Control is held
 * with no mouse button down, and removes it when that stops being true. update() works out the
 * wanted widget and operation, compares them with the pair last shown and changes the cursor on a
 * difference. An application-wide event filter feeds the same update() on modifier key events, so
 * the pointer changes without a mouse move. The widget is held weakly because it may be destroyed
 * while it shows the pointer.
 */
#include "ui/canvas/selection_load_cursor.h"

#include <QApplication>
#include <QCursor>
#include <QKeyEvent>

#include <utility>

#include "ui/canvas/drawn_cursors.h"

namespace velmor::ui {

namespace {

// Sees every key event of the application and never consumes one.
class ModifierKeyWatcher : public QObject {
public:
    explicit ModifierKeyWatcher(std::function<void(const QKeyEvent&)> callback) : callback_(std::move(callback)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) {
            const auto* key = static_cast<const QKeyEvent*>(event);
            if (key->key() == Qt::Key_Shift || key->key() == Qt::Key_Control || key->key() == Qt::Key_Alt) {
                callback_(*key);
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void(const QKeyEvent&)> callback_;
};

}  // namespace

int thumbnail_click_selection_operation(Qt::KeyboardModifiers modifiers) {
    const bool shift = modifiers.testFlag(Qt::ShiftModifier);
    const bool alt = modifiers.testFlag(Qt::AltModifier);
    // Both keys are tested before Alt alone, otherwise Shift+Alt would end as 2.
    if (shift && alt) {
        return 3;
    }
    if (alt) {
        return 2;
    }
    return shift ? 1 : 0;
}

SelectionLoadCursor::SelectionLoadCursor(WidgetAt widget_at, CursorOwner cursor_owner,
                                         ModifiersChanged modifiers_changed)
    : widget_at_(std::move(widget_at)),
      cursor_owner_(std::move(cursor_owner)),
      modifiers_changed_(std::move(modifiers_changed)) {}

SelectionLoadCursor::~SelectionLoadCursor() = default;

void SelectionLoadCursor::release_widget() {
    QWidget* current = widget_.data();
    // A widget named by cursor_owner_ keeps its cursor, yet it is forgotten below like any other.
    if (current != nullptr && !(cursor_owner_ && cursor_owner_() == current)) {
        current->unsetCursor();
    }
    widget_.clear();
    operation_ = -1;
}

void SelectionLoadCursor::update(QPoint global_position, Qt::KeyboardModifiers modifiers) {
    QWidget* wanted = nullptr;
    int wanted_operation = -1;
    // With a button down the wanted widget stays null, so a drag takes the pointer off.
    if (modifiers.testFlag(Qt::ControlModifier) && QApplication::mouseButtons() == Qt::NoButton && widget_at_) {
        wanted = widget_at_(global_position);
        if (wanted != nullptr) {
            wanted_operation = thumbnail_click_selection_operation(modifiers);
        }
    }
    if (wanted == widget_.data() && wanted_operation == operation_) {
        return;
    }
    // A new operation on the same widget skips the release: pressing Alt goes from 0 to 2 by
    // replacing the cursor, with no unset in between.
    if (wanted != widget_.data()) {
        release_widget();
    }
    if (wanted != nullptr) {
        wanted->setCursor(load_selection_pointer_cursor(wanted_operation));
        widget_ = wanted;
        operation_ = wanted_operation;
    }
}

void SelectionLoadCursor::clear() { release_widget(); }

void SelectionLoadCursor::watch_modifier_keys(bool on) {
    // The watcher's existence is the on state, so a repeated call never installs a second filter.
    if (on == (watcher_ != nullptr)) {
        return;
    }
    if (!on) {
        // Qt drops a destroyed object from the event filter list, so no explicit removal is
        // needed.
        watcher_.reset();
        return;
    }
    watcher_ = std::make_unique<ModifierKeyWatcher>([this](const QKeyEvent& event) {
        const Qt::KeyboardModifier own = event.key() == Qt::Key_Control ? Qt::ControlModifier
                                         : event.key() == Qt::Key_Shift ? Qt::ShiftModifier
                                                                        : Qt::AltModifier;
        Qt::KeyboardModifiers state = event.modifiers();
        // The event's own key is set from press or release, so the result does not depend on
        // whether modifiers() already counts it. Releasing Shift while Control and Alt stay down
        // gives operation 2.
        state.setFlag(own, event.type() == QEvent::KeyPress);
        if (modifiers_changed_) {
            modifiers_changed_(state);
        }
        // A key event carries no mouse position, so the current one is read here.
        update(QCursor::pos(), state);
    });
    QCoreApplication::instance()->installEventFilter(watcher_.get());
}

}  // namespace velmor::ui
