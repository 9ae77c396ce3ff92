#include "ui/menus/appimage_menu_entry_command.h"

#include "ui/shell/appimage_menu_entry.h"
#include "ui/shell/preferences.h"
#include "ui/window/hotkey_registry.h"
#include "ui/window/main_window.h"

#include <QAction>
#include <QCoreApplication>
#include <QStatusBar>

namespace velmor::ui {

namespace {

QString tr(const char* text) {
    return QCoreApplication::translate("AppImageMenuEntry", text);
}

}  // namespace

void refresh_appimage_menu_entry_action(MainWindow& window) {
    auto* action = window.findChild<QAction*>(QStringLiteral("helpAppImageMenuEntryAction"));
    if (action == nullptr) {
        return;
    }
    const AppImageMenuEntryState state = appimage_menu_entry_state(resolve_appimage_menu_entry_paths());
    action->setVisible(state != AppImageMenuEntryState::Unavailable);
    action->setEnabled(state == AppImageMenuEntryState::NotInstalled || state == AppImageMenuEntryState::Installed);
    action->setText(state == AppImageMenuEntryState::Installed ? tr("Remove Velmor from Applications Menu")
                                                               : tr("Add Velmor to Applications Menu..."));
    action->setProperty("velmor.tooltipDetail",
                        state == AppImageMenuEntryState::ProvidedElsewhere
                            ? QStringLiteral("Velmor is already in the applications menu, added by another tool or "
                                             "package.")
                            : QString());
    refresh_action_tooltip(action);
}

void set_appimage_menu_entry(MainWindow& window, bool add) {
    const AppImageMenuEntryPaths paths = resolve_appimage_menu_entry_paths();
    const AppImageMenuEntryResult result = add ? add_appimage_menu_entry(paths) : remove_appimage_menu_entry(paths);
    if (result.ok && result.changed) {
        refresh_desktop_menu_caches(paths);
    }
    if (result.ok && !add) {
        set_stored_appimage_menu_entry_prompt_declined(true);
    }
    refresh_appimage_menu_entry_action(window);
    if (result.ok) {
        window.statusBar()->showMessage(add ? tr("Velmor was added to the applications menu")
                                            : tr("Velmor was removed from the applications menu"));
    } else {
        window.show_status_error((add ? tr("Could not add Velmor to the applications menu: %1")
                                      : tr("Could not remove Velmor from the applications menu: %1"))
                                     .arg(result.error));
    }
}

void toggle_appimage_menu_entry(MainWindow& window) {
    const bool installed =
        appimage_menu_entry_state(resolve_appimage_menu_entry_paths()) == AppImageMenuEntryState::Installed;
    set_appimage_menu_entry(window, !installed);
}

}  // namespace velmor::ui
