/*
 * Fills the scripts menu from a folder scan and serves right clicks on its entries. A rebuild
 * refreshes the window's script actions first, removes what the previous rebuild added, then adds
 * entries from the scan. Dynamic properties carry the state: one marks menus that have the event
 * filter, one marks items the rebuild owns, and others on each script action hold its id and
 * paths. The filter turns right clicks and keyboard requests into a context menu, whose chosen
 * work runs after the menus have closed.
 */
#include "ui/window/scripts/scripts_menu.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QStatusBar>

#include <functional>
#include <vector>

#include "ui/window/main_window.h"
#include "ui/window/script_folders.h"
#include "ui/window/scripts/script_commands.h"

namespace velmor::ui {

namespace {

// Set on a menu once the event filter is installed; the filter ignores menus without it.
constexpr const char* kScriptsMenuMark = "velmor.scriptsMenu";
// Set on folder and separator items made by a rebuild, which the next rebuild must delete and not
// just remove.
constexpr const char* kScriptMenuEntry = "velmor.scriptMenuEntry";
constexpr const char* kFilterName = "scriptsMenuContextFilter";

[[nodiscard]] QString text(const char* source) { return QCoreApplication::translate("velmor::ui::MainWindow", source); }

// In a marked menu a right press is swallowed, so it never triggers the
// entry, and the release (or a context-menu event) opens the script's menu.
class ScriptsMenuFilter : public QObject {
public:
    // Owned by the window, so the reference it keeps cannot outlive its target; the object name
    // lets menu_filter find it again.
    explicit ScriptsMenuFilter(MainWindow& window) : QObject(&window), window_(window) {
        setObjectName(QString::fromLatin1(kFilterName));
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* menu = qobject_cast<QMenu*>(watched);
        if (menu == nullptr || !menu->property(kScriptsMenuMark).toBool()) {
            return QObject::eventFilter(watched, event);
        }
        switch (event->type()) {
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonDblClick:
                // True swallows the event. Left and middle presses return false and reach the menu
                // as usual.
                return static_cast<QMouseEvent*>(event)->button() == Qt::RightButton;
            case QEvent::MouseButtonRelease: {
                auto* mouse = static_cast<QMouseEvent*>(event);
                if (mouse->button() != Qt::RightButton) {
                    return false;
                }
                show_script_context_menu(window_, menu, mouse->position().toPoint());
                return true;
            }
            case QEvent::ContextMenu: {
                // The mouse's own context-menu event follows its release, which
                // already opened the menu; only the keyboard's opens one here.
                auto* request = static_cast<QContextMenuEvent*>(event);
                if (request->reason() != QContextMenuEvent::Mouse) {
                    // From the keyboard: the highlighted entry's.
                    QAction* active = menu->activeAction();
                    // The centre of the highlighted entry stands in for a click, as
                    // show_script_context_menu finds its action by position. Without a highlighted
                    // entry the event's own position is used.
                    show_script_context_menu(window_, menu,
                                             active != nullptr ? menu->actionGeometry(active).center() : request->pos());
                }
                return true;
            }
            default:
                return false;
        }
    }

private:
    MainWindow& window_;
};

// One filter per window: reused when it exists, created on the first call.
QObject& menu_filter(MainWindow& window) {
    if (auto* existing = window.findChild<ScriptsMenuFilter*>(QString::fromLatin1(kFilterName),
                                                              Qt::FindDirectChildrenOnly)) {
        return *existing;
    }
    return *new ScriptsMenuFilter(window);
}

void configure_scripts_context_menu(QMenu* menu, QObject& filter) {
    // The mark makes repeated calls harmless; the top menu passes through here on every rebuild.
    if (menu == nullptr || menu->property(kScriptsMenuMark).toBool()) {
        return;
    }
    menu->setProperty(kScriptsMenuMark, true);
    menu->setContextMenuPolicy(Qt::CustomContextMenu);
    menu->installEventFilter(&filter);
}

// Adds one folder level and calls itself for sub-folders. With mark set, folder items are tagged
// for deletion by the next rebuild. Nested levels pass false, because a nested menu is a child of
// its parent menu and is deleted with it.
void fill_scripts_menu(MainWindow& window, QMenu* menu, const std::vector<ScriptFolderEntry>& entries, bool mark) {
    for (const ScriptFolderEntry& entry : entries) {
        if (entry.is_folder) {
            QMenu* sub = menu->addMenu(script_folder_display_name(entry.name));
            // Stops macOS from moving the item to the application menu because of its title.
            sub->menuAction()->setMenuRole(QAction::NoRole);
            configure_scripts_context_menu(sub, menu_filter(window));
            if (mark) {
                sub->menuAction()->setProperty(kScriptMenuEntry, true);
            }
            fill_scripts_menu(window, sub, entry.children, false);
            continue;
        }
        // Finds the window's action by command id: "Games/snake.js" is looked up as
        // "script.Games%2Fsnake.js". A script without a registered action is left out. Adding the
        // action does not transfer its ownership to the menu.
        if (QAction* action = window.script_actions().value(script_hotkey_command_id(entry.relative_path))) {
            menu->addAction(action);
        }
    }
}

// Closes from the inside out: the clicked menu, the scripts menu, then the menu that holds it.
// Either pointer may be null.
void close_menu_chain(QMenu* clicked, QMenu* scripts) {
    if (clicked != nullptr) {
        clicked->close();
    }
    if (scripts != nullptr) {
        scripts->close();
        if (auto* parent = qobject_cast<QMenu*>(scripts->parentWidget())) {
            parent->close();
        }
    }
}

}  // namespace

void rebuild_scripts_menu(MainWindow& window) {
    QMenu* scripts = window.scripts_menu();
    if (scripts == nullptr) {
        return;
    }
    const ScriptScan scan = scan_scripts(window.bundled_scripts_directory(), window.user_scripts_directory());
    // Must come before the filling below, which takes its actions from the window's table.
    window.refresh_script_commands(scan);
    configure_scripts_context_menu(scripts, menu_filter(window));
    // The loop walks a copy of the action list, so removing actions inside it is fine.
    for (QAction* action : scripts->actions()) {
        if (action->property(kScriptMenuEntry).toBool()) {
            scripts->removeAction(action);
            if (QMenu* sub = action->menu()) {
                // A sub-menu owns its menu action, so deleting the menu frees both; the else
                // branch handles the separator. Deletion is deferred to the event loop, in case an
                // event for the item is still being handled.
                sub->deleteLater();
            } else {
                action->deleteLater();
            }
        } else if (action->property("velmor.scriptCommandId").isValid()) {
            // Script actions belong to the window and are only taken out, ready to be added again.
            scripts->removeAction(action);
        }
    }
    fill_scripts_menu(window, scripts, scan.bundled, true);
    if (!scan.user.empty()) {
        QAction* separator = scripts->addSeparator();
        // Marked like a folder, or a new separator would pile up with every rebuild.
        separator->setProperty(kScriptMenuEntry, true);
        fill_scripts_menu(window, scripts, scan.user, true);
    }
}

void show_script_context_menu(MainWindow& window, QMenu* menu, QPoint position) {
    if (menu == nullptr) {
        return;
    }
    QAction* action = menu->actionAt(position);
    // Only script actions carry a command id, so folders, separators and fixed entries stop here.
    if (action == nullptr || !action->property("velmor.scriptCommandId").isValid()) {
        return;
    }
    // Copied out now because a rescan may change or delete the action while the context menu is
    // open; the work below uses only these copies.
    const QString path = action->property("velmor.scriptPath").toString();
    const QString relative_path = action->property("velmor.scriptRelativePath").toString();
    const QString shipped_path = action->property("velmor.scriptBundledPath").toString();
    const QString display_name = action->property("velmor.scriptDisplayName").toString();
    // Each entry's work tests this pointer before it uses the window.
    QPointer<MainWindow> guard(&window);

    QMenu context(&window);
    context.setObjectName(QStringLiteral("scriptMenuContextMenu"));
    // The chosen work runs once the context menu has closed, so that a
    // dialog it opens does not run inside the menu's own loop.
    std::function<void()> chosen;
    // Adds an entry whose click only stores its work in chosen. Capturing chosen by reference
    // holds because exec below blocks this function until the menu closes.
    const auto add = [&](const char* label, const char* object_name, std::function<void()> work) {
        QAction* entry = context.addAction(text(label));
        entry->setObjectName(QString::fromLatin1(object_name));
        QObject::connect(entry, &QAction::triggered, &context, [&chosen, work = std::move(work)] { chosen = work; });
    };
    add("Run", "scriptMenuRunAction", [guard, path] {
        if (guard) {
            guard->run_script_from_menu(path);
        }
    });
    add("Edit in Script Manager...", "scriptMenuEditAction", [guard, path] {
        if (guard) {
            open_script_in_manager(*guard, path);
        }
    });
    add("Show in Folder", "scriptMenuRevealAction", [guard, path] {
        if (guard) {
            guard->reveal_path_in_file_explorer(path, true);
        }
    });
    add("Command Line Example...", "scriptMenuCliAction", [guard, path] {
        if (guard) {
            show_cli_example_dialog(guard, path);
        }
    });
    add("Assign Hotkey...", "scriptMenuHotkeyAction", [guard, display_name] {
        if (guard) {
            guard->show_preferences(MainWindow::PreferencesPage::Hotkeys, display_name);
        }
    });
    add("Set Icon from Current Window", "scriptMenuIconAction", [guard, relative_path] {
        if (!guard) {
            return;
        }
        QString written;
        const QString error = write_script_icon_from_current_window(*guard, relative_path, &written);
        // An empty error means the icon was written, and the rescan then picks it up.
        if (!error.isEmpty()) {
            guard->show_status_error(error);
            return;
        }
        guard->statusBar()->showMessage(text("Saved icon to %1").arg(QDir::toNativeSeparators(written)));
        (void)guard->rescan_scripts();
    });
    // Offered only for an action with a shipped path; path is then the file to be deleted.
    if (!shipped_path.isEmpty()) {
        context.addSeparator();
        add("Revert to Bundled", "scriptMenuRevertAction", [guard, path, shipped_path] {
            if (!guard) {
                return;
            }
            QString error;
            if (confirm_and_revert_override(guard, path, shipped_path, &error)) {
                (void)guard->rescan_scripts();
            } else if (!error.isEmpty()) {
                // Declining leaves the error empty, so nothing is reported.
                guard->show_status_error(error);
            }
        });
    }
    // The menus may be deleted by a rebuild while the context menu runs; these pointers then
    // become null.
    QPointer<QMenu> clicked(menu);
    QPointer<QMenu> scripts(window.scripts_menu());
    (void)context.exec(menu->mapToGlobal(position));
    // Still empty when the menu was dismissed, and the menus underneath then stay open.
    if (!chosen) {
        return;
    }
    // Closed first, so the work does not start under open popup menus.
    close_menu_chain(clicked, scripts);
    chosen();
}

void browse_user_scripts_folder(MainWindow& window) {
    window.reveal_path_in_file_explorer(window.user_scripts_directory(), false);
}

}  // namespace velmor::ui
