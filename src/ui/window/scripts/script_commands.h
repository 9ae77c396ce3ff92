#pragma once

// What the Scripts menu and the Script Manager share: the command-line
// example dialog, the revert of a user copy to its shipped script, and the
// way into the Script Manager. The Manager runs scripts through the script
// host of the scripting library above this floor, which registers how to
// open it (register_script_manager there); until then the commands that open
// it do nothing. GUI thread only.

#include <QString>

#include <functional>

class QWidget;

namespace velmor::ui {

class MainWindow;

struct ScriptManagerHooks {
    // Shows the window's one Script Manager, made on first use, with the
    // script loaded when the path is non-empty.
    std::function<void(MainWindow&, const QString& script_path)> open;
    // Writes the running script's window (or the active image) as the
    // script's icon; an error text, empty on success with the path written.
    std::function<QString(MainWindow&, const QString& relative_path, QString* written_path)> write_icon;
    // Rebuilds an open Manager's tree after the window's rescan, keeping its selection.
    std::function<void(MainWindow&)> refresh_tree;
};

void set_script_manager_hooks(ScriptManagerHooks hooks);

// "file.scripts.editor": shown, raised and activated when it is open.
void open_script_editor(MainWindow& window);
// The Manager with the script loaded ("Edit in Script Manager...").
void open_script_in_manager(MainWindow& window, const QString& script_path);
void refresh_script_manager_tree(MainWindow& window);
// Empty when no host can give an image.
[[nodiscard]] QString write_script_icon_from_current_window(MainWindow& window, const QString& relative_path,
                                                            QString* written_path);

// The window-modal "Command Line Example" dialog for the script: exactly
// script_cli_example_command's line for this program, every argument quoted,
// with Copy and Close. Nothing for an empty path; returns at once.
void show_cli_example_dialog(QWidget* parent, const QString& script_path);

// Asks "Delete your modified copy of %1 and restore the bundled script?" and
// deletes the user copy on Yes. False when declined (error untouched) or when
// the delete failed ("Could not delete %1" in the error).
bool confirm_and_revert_override(QWidget* parent, const QString& user_copy_path, const QString& shipped_path,
                                 QString* error);

}  // namespace velmor::ui
