#pragma once

// A web build's commands that only the desktop program runs: each of those
// menu actions, once rewired, shows a "Desktop Version Only" notice with a
// button to the desktop download page. This program applies the table to no
// window; a web build would. GUI thread only.

#include <QString>
#include <QUrl>

#include <functional>
#include <span>

class QAction;
class QMessageBox;
class QWidget;

namespace velmor::ui {

struct DesktopOnlyCommand {
    const char* object_name;       // Latin-1
    const char* message;           // UTF-8 custom English message, or null
    const char* message_box_name;  // Latin-1, or null
};

inline constexpr char kDesktopOnlyCommandProperty[] = "velmor.desktopOnlyCommand";

[[nodiscard]] std::span<const DesktopOnlyCommand> web_desktop_only_commands();
[[nodiscard]] QUrl desktop_download_url();
// The test opener when one is set, else the desktop; the outcome is ignored.
void open_desktop_download_page();
// Empty restores the desktop.
void set_desktop_download_opener_for_testing(std::function<void(const QUrl&)> opener);
// Adds "Get the Desktop Version" as the default button and opens the page
// when it was clicked; an unattended window shows nothing.
void exec_message_box_with_desktop_download(QMessageBox& box);
void show_desktop_only_message(QWidget* parent, const QString& title, const QString& text,
                               const QString& object_name);
void show_desktop_only_feature_message(QWidget* parent, const QString& feature);

// "File › Open Folder": the menus that lead to the action and its text
// without mnemonics or ellipsis; its text alone when no menu holds it.
[[nodiscard]] QString action_menu_path(const QAction* action, const QWidget* window);
// Once per action: its handlers with the window as receiver give way to the notice.
void make_desktop_only_command(QAction* action, QWidget* window, const DesktopOnlyCommand& command);
void apply_web_desktop_only_commands(QWidget& window);

}  // namespace velmor::ui
