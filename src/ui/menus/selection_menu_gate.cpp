/*
 * Disables the given entries while their menu is open and the active canvas has no selection.
 * Opening the menu stores each action's enabled state in a property on the action; closing it
 * restores that state and clears the property, so the limit does not outlast the menu.
 */
#include "ui/menus/selection_menu_gate.h"

#include <QAction>
#include <QMenu>
#include <QPointer>
#include <QVariant>

#include <utility>

#include "ui/canvas/canvas_widget.h"
#include "ui/window/main_window.h"

namespace velmor::ui {

void install_selection_menu_gate(MainWindow& window, QMenu* menu, QList<QAction*> entries) {
    if (menu == nullptr) {
        return;
    }
    QList<QPointer<QAction>> guarded;
    for (QAction* action : entries) {
        guarded.append(action);
    }
    QObject::connect(menu, &QMenu::aboutToShow, &window, [&window, guarded] {
        const CanvasWidget* canvas = window.active_canvas();
        const bool selection = canvas != nullptr && canvas->has_selection();
        for (const QPointer<QAction>& action : guarded) {
            if (!action) {
                continue;
            }
            const QVariant stored = action->property(kEnabledBeforeMenuProperty);
            // A stored value wins over isEnabled: if two open menus gate one action, the second
            // would otherwise save the disabled state set by the first and later restore that.
            const bool before = stored.isValid() ? stored.toBool() : action->isEnabled();
            action->setProperty(kEnabledBeforeMenuProperty, before);
            action->setEnabled(before && selection);
        }
    });
    QObject::connect(menu, &QMenu::aboutToHide, &window, [guarded = std::move(guarded)] {
        for (const QPointer<QAction>& action : guarded) {
            if (!action) {
                continue;
            }
            const QVariant stored = action->property(kEnabledBeforeMenuProperty);
            if (stored.isValid()) {
                action->setEnabled(stored.toBool());
                action->setProperty(kEnabledBeforeMenuProperty, QVariant());
            }
        }
    });
}

}  // namespace velmor::ui
