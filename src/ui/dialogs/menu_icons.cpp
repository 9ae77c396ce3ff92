/*
 * Walks a menu's actions to change how their icons show in menus, recursing through submenus in
 * one function and marking a single entry in the other.
 */
#include "ui/dialogs/menu_icons.h"

#include <QAction>
#include <QIcon>
#include <QMenu>
#include <QPixmap>

namespace velmor::ui {

void hide_menu_action_icons(QMenu* menu) {
    if (menu == nullptr) {
        return;
    }
    for (QAction* action : menu->actions()) {
        action->setIconVisibleInMenu(false);
        // An action without a submenu hands on null, which ends the recursion.
        hide_menu_action_icons(action->menu<QMenu*>());
    }
}

void reserve_menu_icon_column(QMenu* menu) {
    if (menu == nullptr) {
        return;
    }
    QAction* first = nullptr;
    for (QAction* action : menu->actions()) {
        if (action->isSeparator()) {
            continue;
        }
        // One entry with an icon or a check mark already settles it, so the scan ends before
        // anything is changed.
        if (!action->icon().isNull() || action->isCheckable()) {
            return;
        }
        if (first == nullptr) {
            first = action;
        }
    }
    if (first == nullptr) {
        return;
    }
    QPixmap clear(16, 16);
    clear.fill(Qt::transparent);
    first->setIcon(QIcon(clear));
    first->setIconVisibleInMenu(false);
}

}  // namespace velmor::ui
