// The common ending of exports and the reveal of written files in the
// desktop's file browser.

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStatusBar>
#include <QUrl>

#include <utility>

#include "ui/shell/theme_events.h"
#include "ui/window/main_window.h"

namespace velmor::ui {

namespace {

const QString kFileManagerService = QStringLiteral("org.freedesktop.FileManager1");

// One opener for the whole process, handed out by reference so that the setter can replace it in
// place. It starts empty, which means the desktop's own handler is used.
[[nodiscard]] MainWindow::FolderOpener& folder_opener() {
    static MainWindow::FolderOpener opener;
    return opener;
}

void open_folder_url(const QUrl& url) {
    if (const MainWindow::FolderOpener& opener = folder_opener()) {
        opener(url);
        return;
    }
    QDesktopServices::openUrl(url);
}

// Asks the desktop's file manager to show the file selected; false when no
// file manager serves the session bus. Whether it then shows it is not checked.
[[nodiscard]] bool show_item_over_dbus(const QString& absolute_path) {
    // A file manager that is installed but not running has no registered name, so the answer is
    // false and the caller opens the folder instead.
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || bus.interface() == nullptr ||
        !bus.interface()->isServiceRegistered(kFileManagerService).value()) {
        return false;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(kFileManagerService, QStringLiteral("/org/freedesktop/FileManager1"),
                                                       kFileManagerService, QStringLiteral("ShowItems"));
    call << QStringList{QUrl::fromLocalFile(absolute_path).toString(QUrl::FullyEncoded)} << QString();
    // Only queues the message and does not wait for a reply, so the window is not held up by the
    // file manager.
    return bus.send(call);
}

}  // namespace

// Takes effect for every window, and passing an empty opener brings the desktop handler back.
void MainWindow::set_folder_opener_for_testing(FolderOpener opener) {
    folder_opener() = std::move(opener);
}

void MainWindow::finish_file_export(const QString& message, bool reveal, const QString& path, bool is_file) {
    statusBar()->showMessage(message);
    fire_theme_event(ThemeSoundEvent::ExportDone);
    // The reveal comes last, so a path that has vanished is reported after the export message.
    if (reveal && !path.isEmpty()) {
        reveal_path_in_file_explorer(path, is_file);
    }
}

void MainWindow::reveal_path_in_file_explorer(const QString& path, bool is_file) {
    const QFileInfo info(path);
    if (is_file) {
        if (!info.exists()) {
            show_status_error(QCoreApplication::translate("velmor::ui::MainWindow", "File is missing"));
            return;
        }
#ifdef Q_OS_MACOS
        QProcess::startDetached(QStringLiteral("open"), {QStringLiteral("-R"), info.absoluteFilePath()});
#else
        // The fallback cannot select the file. It opens the folder that holds it, so /a/b.png
        // opens /a.
        if (!show_item_over_dbus(info.absoluteFilePath())) {
            open_folder_url(QUrl::fromLocalFile(info.absolutePath()));
        }
#endif
        return;
    }
    // Also true for a path that names a regular file, which is then reported as a missing folder.
    if (!info.isDir()) {
        show_status_error(QCoreApplication::translate("velmor::ui::MainWindow", "Folder is missing"));
        return;
    }
    open_folder_url(QUrl::fromLocalFile(info.absoluteFilePath()));
}

}  // namespace velmor::ui
