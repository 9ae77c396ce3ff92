/*
 * Turns table rows and argument lists into menu actions and submenus whose texts can follow a
 * change of language. Texts arrive untranslated: the translation is shown at once, and the source
 * string is bound to the action for later. An entry is first created, by the window, by a factory
 * or directly here, and then wired under a key so that triggering it finds its command.
 */
#include "ui/menus/menu_entry_builders.h"

#include <QAction>
#include <QCoreApplication>
#include <QMenu>

#include "ui/dialogs/translation_binding.h"
#include "ui/menus/menu_action_factories.h"
#include "ui/window/main_window.h"

namespace velmor::ui {

QAction* add_table_entry(MainWindow& window, QMenu* menu, const MenuEntry& entry, EntryOwner owner) {
    QAction* action = nullptr;
    const bool has_id = *entry.command_id != '\0';
    // The window builds an entry that has an id and either sits in a menu or works window-wide.
    // The other branch gets the entries without an id, and those with an id but no menu that are
    // only owned by the window.
    if (has_id && (menu != nullptr || owner == EntryOwner::window_level)) {
        action = window.add_recipe_action(menu, {entry.text, entry.object_name, entry.command_id, entry.keys,
                                                 entry.document_action},
                                          {});
    } else {
        const QString text = QCoreApplication::translate(kDefaultTranslationContext, entry.text);
        if (menu != nullptr) {
            action = menu->addAction(text);
        } else {
            action = new QAction(text, &window);
            if (owner == EntryOwner::window_level) {
                window.addAction(action);
            }
        }
        bind_action_text(action, entry.text);
        action->setObjectName(QLatin1String(entry.object_name));
        if (has_id) {
            window.register_hotkey(action, QString::fromLatin1(entry.command_id), entry.keys, QString());
        }
        if (entry.document_action) {
            window.register_document_action(action);
        }
    }
    // An entry whose id is "" is wired by its object name, so a row needs one of the two to reach
    // a command.
    window.wire_menu_entry(action, QLatin1String(has_id ? entry.command_id : entry.object_name));
    if (entry.status_tip != nullptr) {
        set_bound_status_tip(action, entry.status_tip);
    }
    return action;
}

QAction* add_menu_command_entry(MainWindow& window, QMenu* menu, const char* text, const char* object_name,
                                const char* command_id, const char* status_tip, bool channel_view_blocked) {
    QAction* action =
        add_command_action(window, menu, text, object_name, command_id, status_tip, {}, channel_view_blocked);
    window.wire_menu_entry(action, QLatin1String(command_id));
    return action;
}

QKeySequence key_of(const char* portable) { return QKeySequence(QString::fromLatin1(portable)); }

QKeySequence key_of(Qt::KeyboardModifiers modifiers, Qt::Key key) {
    return QKeySequence(QKeyCombination(modifiers, key));
}

QMenu* add_bound_submenu(QMenu* parent, const char* title, const char* object_name) {
    QMenu* submenu = parent->addMenu(QCoreApplication::translate(kDefaultTranslationContext, title));
    submenu->setObjectName(QLatin1String(object_name));
    bind_action_text(submenu->menuAction(), title);
    // With NoRole, macOS does not move the submenu's entry because of words in its title, as Qt's
    // default text heuristic could.
    submenu->menuAction()->setMenuRole(QAction::NoRole);
    return submenu;
}

void set_bound_status_tip(QAction* action, const char* status_tip) {
    bind_translated_status_tip(action, status_tip);
    action->setStatusTip(QCoreApplication::translate(kDefaultTranslationContext, status_tip));
}

}  // namespace velmor::ui
