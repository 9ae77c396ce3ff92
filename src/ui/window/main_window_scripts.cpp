// The window's side of the script host: the factory registered from the
// scripting library, the automation flag that depends on the running script,
// the script folders and one command per script.

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <QStandardPaths>
#include <QStatusBar>

#include <utility>

#include "ui/session/document_session.h"
#include "ui/window/document_float_window.h"
#include "ui/window/main_window.h"
#include "ui/window/script_folders.h"
#include "ui/window/script_run_control.h"
#include "ui/window/scripts/script_commands.h"

namespace velmor::ui {

namespace {

// Connects the window to a script host it knows only through a registered factory, and keeps one
// action per script file. The factory is shared by the whole process, while each window creates
// its host on first demand and then keeps using it. A rescan reads the bundled and user folders,
// brings actions and hotkeys in line with what was found, and refreshes the script manager.
// Triggering an action passes its current path to the host, unless a script is already running.
MainWindow::ScriptHostFactory& script_host_factory() {
    static MainWindow::ScriptHostFactory factory;
    return factory;
}

}  // namespace

// A window that already has a host keeps it, since the factory is consulted only when there is
// none.
void MainWindow::set_script_host_factory(ScriptHostFactory factory) { script_host_factory() = std::move(factory); }

ScriptRunControl* MainWindow::script_run_control() {
    if (ScriptRunControl* host = existing_script_run_control()) {
        return host;
    }
    const ScriptHostFactory& factory = script_host_factory();
    // Without a registered factory the window has no scripting, so callers must handle null.
    if (!factory) {
        return nullptr;
    }
    script_host_ = factory(*this);
    return script_host_.data();
}

// Never creates a host, which lets timers and const queries ask about a run without side effects.
ScriptRunControl* MainWindow::existing_script_run_control() const noexcept { return script_host_.data(); }

bool MainWindow::unattended_automation() const {
    const ScriptRunControl* host = existing_script_run_control();
    if (host == nullptr) {
        return unattended_automation_;
    }
    // A pause for manual editing outranks both flags: even with unattended_automation_ set the
    // result is false, so dialogs may appear for the person editing.
    if (host->manual_edit_pause()) {
        return false;
    }
    return unattended_automation_ || host->unattended_run();
}

QString MainWindow::bundled_scripts_directory() const {
    const QString program_dir = QCoreApplication::applicationDirPath();
    // The folder beside the program wins over the shared one. For a program in /opt/app/bin the
    // second candidate cleans up to /opt/app/share/velmor/scripts. The result is empty when
    // neither is a directory.
    const QStringList candidates{program_dir + QStringLiteral("/scripts"),
                                 program_dir + QStringLiteral("/../share/velmor/scripts")};
    for (const QString& candidate : candidates) {
        const QFileInfo info(candidate);
        if (info.isDir()) {
            return QDir::cleanPath(info.absoluteFilePath());
        }
    }
    return {};
}

QString MainWindow::user_scripts_directory() const {
    QString folder = qEnvironmentVariable("VELMOR_USER_SCRIPTS_DIR");
    if (folder.isEmpty()) {
        folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/scripts");
    }
    // A relative override is resolved against the working directory here, so later changes of that
    // directory do not affect the returned path.
    folder = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    QDir().mkpath(folder);
    return folder;
}

ScriptScan MainWindow::rescan_scripts() {
    // One scan feeds both the commands and the caller, so they describe the same state of the
    // folders.
    ScriptScan scan = scan_scripts(bundled_scripts_directory(), user_scripts_directory());
    refresh_script_commands(scan);
    refresh_script_manager_tree(*this);
    return scan;
}

void MainWindow::refresh_script_commands(const ScriptScan& scan) {
    QSet<QString> seen;
    bool changed = false;
    // The lambda receives itself as self because a lambda held in an auto variable cannot name
    // itself to recurse into subfolders.
    const auto visit = [&](const auto& self, const std::vector<ScriptFolderEntry>& entries) -> void {
        for (const ScriptFolderEntry& entry : entries) {
            if (entry.is_folder) {
                self(self, entry.children);
                continue;
            }
            // The id comes from the relative path, so a bundled and a user script at the same
            // relative path share one action.
            const QString id = script_hotkey_command_id(entry.relative_path);
            seen.insert(id);
            QList<QKeySequence> shortcuts;
            if (!entry.hotkey.isEmpty()) {
                shortcuts.append(QKeySequence::fromString(entry.hotkey, QKeySequence::PortableText));
            }
            QAction* action = script_actions_.value(id);
            if (action != nullptr) {
                // The property remembers the hotkey from the last scan, so defaults are set again
                // only when the script's own hotkey differs.
                if (action->property("velmor.scriptHotkey").toString() != entry.hotkey) {
                    action->setProperty("velmor.scriptHotkey", entry.hotkey);
                    hotkeys_.set_default_shortcuts(id, shortcuts);
                    changed = true;
                }
            } else {
                action = new QAction(this);
                action->setMenuRole(QAction::NoRole);
                action->setObjectName(QStringLiteral("scriptAction.") + id);
                action->setProperty("velmor.scriptCommandId", id);
                action->setProperty("velmor.commandSearchDataEntry", true);
                action->setProperty("velmor.scriptHotkey", entry.hotkey);
                action->setProperty("velmor.scriptRelativePath", entry.relative_path);
                // The path is read when the action fires, not captured, because every scan may
                // point the action at another file.
                connect(action, &QAction::triggered, this,
                        [this, action] { run_script_from_menu(action->property("velmor.scriptPath").toString()); });
                register_hotkey(action, id, shortcuts, QStringLiteral("scripts"));
                // Its key works before any menu lists the script.
                addAction(action);
                // A window shortcut works only in a window that holds the action, so floating
                // document windows that are already open get it too.
                for (const auto& session : session_store_->sessions()) {
                    if (session->float_window != nullptr) {
                        session->float_window->addAction(action);
                    }
                }
                script_actions_.insert(id, action);
                changed = true;
            }
            // These values are refreshed for known actions as well. User scripts are visited last,
            // so theirs remain where an id occurs in both folders.
            action->setText(entry.overridden ? tr("%1 (modified)").arg(entry.title) : entry.title);
            action->setIcon(script_entry_icon(entry));
            action->setProperty("velmor.scriptPath", entry.path);
            action->setProperty("velmor.scriptBundledPath", entry.bundled_path);
            action->setProperty("velmor.scriptDisplayName", entry.title);
        }
    };
    visit(visit, scan.bundled);
    visit(visit, scan.user);
    // Drops commands whose script was not found: with a, b and c known and a and c seen, b goes.
    // erase() returns the next position, so the loop advances itself only for entries it keeps.
    for (auto it = script_actions_.begin(); it != script_actions_.end();) {
        if (seen.contains(it.key())) {
            ++it;
            continue;
        }
        hotkeys_.unregister_command(it.key());
        if (it.value() != nullptr) {
            // Deferred deletion keeps the action alive if this scan was started from its own
            // triggered signal.
            it.value()->deleteLater();
        }
        it = script_actions_.erase(it);
        changed = true;
    }
    // Applied once after additions, hotkey changes and removals, so the actions receive a complete
    // set of shortcuts.
    if (changed) {
        hotkeys_.apply_to_actions();
    }
}

void MainWindow::run_script_from_menu(const QString& path) {
    ScriptRunControl* host = script_run_control();
    if (host == nullptr) {
        return;
    }
    // A second script is refused, not queued, and the message names the one still running.
    if (host->run_active()) {
        show_status_error(tr("A script is already running: %1").arg(host->active_run_name()));
        return;
    }
    statusBar()->showMessage(tr("Running script %1...").arg(QFileInfo(path).fileName()));
    host->run_file(path, {}, false);
}

}  // namespace velmor::ui
