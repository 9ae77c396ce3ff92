#pragma once

// The window's side of updating: the start-up check, the offer, the pinned
// download with its progress window, the installation the close hands over
// to, and the messages around them. GUI thread only.

#include "ui/shell/update_check.h"
#include "ui/shell/update_install.h"

#include <QList>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

namespace velmor::ui {

class MainWindow;

// Removes leftovers of this version's download and, when due, checks for an
// update; an offered one opens the offer. The last-check time moves only
// after a check that reached the server.
void begin_startup_update_check(MainWindow& window);
[[nodiscard]] bool can_install_update(const UpdateInfo& info);
// The offer: "Update Now" when this copy can replace itself, else "Download"
// (the browser), with the notes of the versions in between.
void show_update_available(MainWindow& window, const UpdateInfo& info);
// Downloads the pinned file beside the AppImage (or into the updates folder),
// then asks the window to close; the close installs it.
void download_and_install_update(MainWindow& window, const UpdateInfo& info);
void show_update_launch_failure(MainWindow& window, const UpdateLaunchResult& result, const QUrl& download_url);
// Ends the application's event loop with 0 through the exit function.
void request_application_exit();
// The exit function, for a program that embeds the window; empty restores QCoreApplication::exit.
void set_application_exit_function(std::function<void()> exit);
void show_connector_restart_notice(MainWindow& window, const QList<QString>& clients);

// The download waiting for the window's close; taking it leaves none.
[[nodiscard]] bool has_pending_update_launch(const MainWindow& window);
[[nodiscard]] std::optional<UpdateInstallerLaunch> take_pending_update_launch(MainWindow& window);
void set_pending_update_launch(MainWindow& window, std::optional<UpdateInstallerLaunch> launch);

// The offer's text: how this copy is updated here.
[[nodiscard]] QString update_available_text(const QString& version, const QString& running_version,
                                            bool appimage);
// The reason a failed installation gives, for an AppImage or an installed copy.
[[nodiscard]] QString update_launch_failure_reason(const UpdateLaunchResult& result, bool appimage);

}  // namespace velmor::ui
