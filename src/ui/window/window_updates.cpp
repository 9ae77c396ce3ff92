/*
 * Checks for a newer release at startup, offers it in a dialog, downloads it and leaves the result
 * for the window's close to launch. A due check leads to the prompt, and the prompt either goes on
 * to the download or opens the browser. The finished download is stored on the window before the
 * window is asked to close, because the close is what picks it up; a refused close withdraws it.
 * Failures to download or launch end in a message box that offers the browser instead. Dialogs and
 * one local event loop run inside these functions, so callbacks hold guarded pointers to whatever
 * may be gone by then.
 */
#include "ui/window/window_updates.h"

#include "ui/dialogs/dialog_utils.h"
#include "ui/dialogs/model_download_dialog.h"
#include "ui/dialogs/release_notes_dialog.h"
#include "ui/shell/appimage_paths.h"
#include "ui/shell/localization.h"
#include "ui/shell/model_download.h"
#include "ui/shell/preferences.h"
#include "ui/shell/release_notes.h"
#include "ui/shell/theme_file.h"
#include "ui/window/main_window.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDateTime>
#include <QDesktopServices>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>

#include <memory>
#include <utility>

namespace velmor::ui {

namespace {

constexpr int kLeftoverCleanupDelayMs = 30000;
constexpr int kReleaseNotesTimeoutMs = 6000;

// Free functions have no class context of their own, so the texts are looked up under the main
// window's; another context string here would miss those translations.
QString tr(const char* text) {
    return QCoreApplication::translate("velmor::ui::MainWindow", text);
}

// Holds the finished download until the window's close takes it.
class PendingUpdateLaunch : public QObject {
public:
    // The window is the parent and owns the holder, which therefore goes away with it.
    explicit PendingUpdateLaunch(QObject* parent) : QObject(parent) {
        setObjectName(QStringLiteral("velmorPendingUpdateLaunch"));
    }
    std::optional<UpdateInstallerLaunch> launch;
};

// The class has no Q_OBJECT, so the type in findChild does not tell it from other QObjects; the
// object name does. That name must match the constructor's and stay unique among the window's
// direct children. Null until a launch has been stored once.
PendingUpdateLaunch* pending_holder(const MainWindow& window) {
    return window.findChild<PendingUpdateLaunch*>(QStringLiteral("velmorPendingUpdateLaunch"),
                                                  Qt::FindDirectChildrenOnly);
}

// An empty or invalid address is skipped silently, which callers use for "nothing chosen"; a
// status message appears only when a valid address could not be opened.
void open_download_link(MainWindow& window, const QUrl& url) {
    if (url.isValid() && !url.isEmpty() && !QDesktopServices::openUrl(url)) {
        window.show_status_error(tr("Could not open the download link"));
    }
}

// A warning with "Download" (the browser) and "Not Now"; whether "Download" was chosen.
bool ask_to_download_in_browser(MainWindow& window, const QString& text, Qt::TextFormat format,
                                const QString& object_name) {
    QMessageBox box(QMessageBox::Warning, tr("Update Available"), text, QMessageBox::NoButton, &window);
    box.setObjectName(object_name);
    box.setTextFormat(format);
    QPushButton* download = box.addButton(tr("Download"), QMessageBox::AcceptRole);
    box.addButton(tr("Not Now"), QMessageBox::RejectRole);
    box.setDefaultButton(download);
    exec_dialog(box);
    // Comparing with the button itself means that closing the box in another way counts as "Not
    // Now".
    return box.clickedButton() == download;
}

// Returned by reference so that the setter can replace the function in place; empty until one is
// set.
std::function<void()>& application_exit() {
    static std::function<void()> exit;
    return exit;
}

// Decimal megabytes, rounded to the nearest: 1499999 bytes give "1", 1500000 give "2", and
// anything under 500000 gives "0".
QString megabytes(qint64 bytes) {
    return QString::number((bytes + 500000) / 1000000);
}

}  // namespace

QString update_available_text(const QString& version, const QString& running_version, bool appimage) {
    const QString how = appimage ? tr("Download the new AppImage and start it in place of this one.")
                                 : tr("Update Velmor with your package manager, or download the new version "
                                      "from the Velmor website.");
    // Both values go into one arg() call, so a percent sign followed by a digit in the first is
    // not taken for a placeholder by the second.
    return tr("Velmor %1 is available. You are using version %2.").arg(version, running_version) +
           QStringLiteral("\n\n") + how;
}

// Empty for a successful launch and for a status outside the listed ones. The AppImage flag
// changes the wording only for a missing file and a wrong checksum.
QString update_launch_failure_reason(const UpdateLaunchResult& result, bool appimage) {
    switch (result.status) {
        case Launched:
            return {};
        case FileMissing:
            return appimage ? tr("The downloaded AppImage is no longer on this computer.")
                            : tr("The downloaded installer is no longer on this computer.");
        case ChecksumMismatch:
            return appimage ? tr("The downloaded AppImage does not match the checksum published for this update.")
                            : tr("The downloaded installer does not match the checksum published for this "
                                 "update.");
        case NotSignedByPublisher:
            return tr("The downloaded installer is not signed by %1, the publisher of this copy of Velmor.")
                .arg(result.expected_signer);
        case SignedByOtherPublisher:
            return tr("The downloaded installer is signed by %1, not by %2, the publisher of this copy of Velmor.")
                .arg(result.actual_signer, result.expected_signer);
        case InstallerNotStarted:
            return tr("This copy of Velmor cannot start an installer; update it with your package manager.");
        case ReplaceFailed:
            return tr("The new AppImage could not be put in place of this one.");
    }
    return {};
}

// Only looks; the launch stays stored until it is taken.
bool has_pending_update_launch(const MainWindow& window) {
    const PendingUpdateLaunch* holder = pending_holder(window);
    return holder != nullptr && holder->launch.has_value();
}

std::optional<UpdateInstallerLaunch> take_pending_update_launch(MainWindow& window) {
    PendingUpdateLaunch* holder = pending_holder(window);
    if (holder == nullptr) {
        return std::nullopt;
    }
    // The exchange leaves the holder empty, so a second call returns nothing and a launch is
    // handed out once. A plain move would leave the optional engaged with a moved-from value.
    return std::exchange(holder->launch, std::nullopt);
}

// Makes the holder on first use and reuses it afterwards; a newer launch replaces one still
// waiting, and an empty optional clears it.
void set_pending_update_launch(MainWindow& window, std::optional<UpdateInstallerLaunch> launch) {
    PendingUpdateLaunch* holder = pending_holder(window);
    if (holder == nullptr) {
        holder = new PendingUpdateLaunch(&window);
    }
    holder->launch = std::move(launch);
}

void begin_startup_update_check(MainWindow& window) {
    const QString clients = qEnvironmentVariable("VELMOR_UPDATE_CONNECTOR_CLIENTS");
    if (!clients.isEmpty()) {
        // Removed once read, so that neither a later call nor a child process that inherits the
        // environment shows the notice again.
        qunsetenv("VELMOR_UPDATE_CONNECTOR_CLIENTS");
        // Names are separated by a bar and empty parts dropped: "A||B" gives A and B, while "|"
        // gives an empty list, for which the notice shows nothing.
        const QList<QString> names = clients.split(QLatin1Char('|'), Qt::SkipEmptyParts);
        QPointer<MainWindow> guard(&window);
        // A zero delay puts the notice off until the event loop runs, so the message box does not
        // block startup here.
        QTimer::singleShot(0, &window, [guard, names] {
            if (guard) {
                show_connector_restart_notice(*guard, names);
            }
        });
    }
    // The notice above is queued before this test, so it appears even where update checks are not
    // available.
    if (!update_checks_available()) {
        return;
    }
    const QString running = running_velmor_version();
    // Cleanup is arranged before the setting and the interval are looked at, so leftovers go even
    // when the user has turned checks off. The window is the timer's context: if it is destroyed
    // first, the call is dropped.
    QTimer::singleShot(kLeftoverCleanupDelayMs, Qt::CoarseTimer, &window, [running] { remove_update_download(running); });
    if (const QString appimage = appimage_file_path(); !appimage.isEmpty()) {
        remove_appimage_update_download(appimage, running);
    }
    if (!app_settings().value(QStringLiteral("updates/checkOnStartup"), true).toBool()) {
        return;
    }
    if (!startup_update_check_due(stored_update_check_interval_days(), stored_update_last_check_secs(),
                                  QDateTime::currentSecsSinceEpoch())) {
        return;
    }
    // The reply arrives later, possibly after the window is gone, hence the guard.
    QPointer<MainWindow> guard(&window);
    request_update_check(&window, running, [guard](UpdateCheckResult result) {
        if (!guard) {
            return;
        }
        // A check that never reached the server is tried again at the next start.
        if (result.status != NetworkError) {
            set_stored_update_last_check_secs(QDateTime::currentSecsSinceEpoch());
        }
        // A version the user chose to skip stays quiet here; the check still counted as done,
        // since its time was stored above.
        if (result.update && update_prompt_wanted(result.update->version, stored_update_skipped_version())) {
            show_update_available(*guard, *result.update);
        }
    });
}

// Running as an AppImage decides alone which kind of package counts: an installer in the update
// information does not help an AppImage, nor the reverse.
bool can_install_update(const UpdateInfo& info) {
    if (const QString appimage = appimage_file_path(); !appimage.isEmpty()) {
        return update_has_appimage_install(info) && appimage_can_be_replaced(appimage);
    }
    return update_has_installer(info) && installed_copy_can_self_update();
}

void show_update_available(MainWindow& window, const UpdateInfo& info) {
    const bool installable = can_install_update(info);
    const QString running = running_velmor_version();
    UpdateAvailableDialog dialog(update_available_text(info.version, running, !appimage_file_path().isEmpty()),
                                 tr("Don't ask again about version %1").arg(info.version), &window);
    QPushButton* install = nullptr;
    QPushButton* download = nullptr;
    QPushButton* installer = nullptr;
    QUrl installer_url;
    if (installable) {
        install = dialog.addButton(tr("Update Now"), QDialogButtonBox::AcceptRole);
        install->setObjectName(QStringLiteral("updateInstallNowButton"));
        dialog.setDefaultButton(install);
        // Offered beside "Update Now" only when there is a usable address, for users who would
        // rather run the installer themselves.
        installer_url = update_direct_download_url(info, false);
        if (installer_url.isValid() && !installer_url.isEmpty()) {
            installer = dialog.addButton(tr("Download Installer"), QDialogButtonBox::AcceptRole);
            installer->setObjectName(QStringLiteral("updateDownloadInstallerButton"));
        }
    } else {
        download = dialog.addButton(tr("Download"), QDialogButtonBox::AcceptRole);
        download->setObjectName(QStringLiteral("updateDownloadButton"));
        dialog.setDefaultButton(download);
    }
    dialog.addButton(tr("Not Now"), QDialogButtonBox::RejectRole)->setObjectName(QStringLiteral("updateNotNowButton"));
    // The notes may arrive while the dialog is open or not at all; the dialog lives on this stack
    // frame, so a late reply must find a null pointer instead.
    QPointer<UpdateAvailableDialog> notes_target(&dialog);
    request_release_notes(
        &dialog, running, info.version, LocalizationManager::instance().current_language(),
        [notes_target](ReleaseNotesResult result) {
            if (notes_target) {
                notes_target->set_release_notes(result);
            }
        },
        kReleaseNotesTimeoutMs);
    exec_dialog(dialog);
    QAbstractButton* clicked = dialog.clickedButton();
    // Returns before the check box is read: a version being installed now is not also recorded as
    // skipped.
    if (install != nullptr && clicked == install) {
        download_and_install_update(window, info);
        return;
    }
    // Applies to "Download" as well as "Not Now", so ticking the box and downloading in the
    // browser silences this version too.
    if (dialog.skip_version_checked()) {
        set_stored_update_skipped_version(info.version);
    }
    // Stays empty when no download button was clicked, and opening an empty address does nothing.
    QUrl target;
    if (download != nullptr && clicked == download) {
        target = info.download_url;
    } else if (installer != nullptr && clicked == installer) {
        target = installer_url;
    }
    open_download_link(window, target);
}

// Downloads with a progress dialog while a local event loop keeps the window responsive, then
// stores the launch and closes the window. It returns after the user cancelled, the download
// failed or the close was decided.
void download_and_install_update(MainWindow& window, const UpdateInfo& info) {
    const QString appimage = appimage_file_path();
    const bool appimage_mode = !appimage.isEmpty();
    const QString file_name = appimage_mode ? QFileInfo(appimage_update_download_name(appimage, info.version)).fileName()
                                            : update_installer_file_name();
    const QUrl url = appimage_mode ? info.appimage_install_url : info.installer_url;
    const qint64 size = appimage_mode ? info.appimage_install_size : info.installer_size;
    const QByteArray sha256 = appimage_mode ? info.appimage_install_sha256 : info.installer_sha256;
    const QUrl browser_url = update_direct_download_url(info, appimage_mode);
    // An AppImage is downloaded beside the running one, an installer into a folder of its own
    // version.
    const QString folder = appimage_mode ? QFileInfo(appimage).absolutePath() : update_download_folder(info.version);
    // Holds copies of the version and the total, so it stays valid inside the progress callback.
    // With a size of 52400000 and 10000000 received it reads "10 of 52 MB".
    auto progress_text = [version = info.version, total = megabytes(size)](qint64 received) {
        return tr("Downloading Velmor %1... %2 of %3 MB").arg(version, megabytes(received), total);
    };

    auto dialog = std::make_unique<ModelDownloadDialog>(&window);
    dialog->setObjectName(QStringLiteral("updateDownloadDialog"));
    dialog->setWindowTitle(tr("Update Available"));
    dialog->set_heading(progress_text(0));
    remember_dialog_position(*dialog);
    dialog->show();

    QEventLoop loop;
    // Set by the finish callback together with quit(). If the job ends before the loop starts,
    // that quit() has no effect, and without this flag exec() would wait for a second one that
    // never comes.
    bool finished = false;
    ModelDownloadResult outcome;
    QPointer<ModelDownloadDialog> shown(dialog.get());
    const std::shared_ptr<ModelDownload> job = start_model_download(
        &window, folder, {DownloadableModelFile{file_name, url, size, sha256, {}}},
        [shown, progress_text](const ModelDownloadProgress& progress) {
            if (shown) {
                shown->set_heading(progress_text(progress.received));
                shown->set_progress(progress);
            }
        },
        [&loop, &finished, &outcome](ModelDownloadResult result) {
            outcome = std::move(result);
            finished = true;
            loop.quit();
        });
    // Closing the dialog only asks the job to cancel; the loop still ends through the finish
    // callback, which fills in the outcome.
    QObject::connect(dialog.get(), &QDialog::rejected, dialog.get(), [job] {
        if (job) {
            job->cancel();
        }
    });
    if (!finished && job) {
        loop.exec();
    }
    // Gone before any message below, so the progress dialog does not stay open beside it; the
    // guarded pointer turns null for late progress reports.
    dialog.reset();

    // Tested before the failure case, so that a user's own cancel gives a status message and not a
    // warning box.
    if (outcome.cancelled) {
        window.statusBar()->showMessage(tr("Download cancelled"));
        return;
    }
    if (!outcome.ok) {
        if (ask_to_download_in_browser(window, tr("The update could not be downloaded: %1").arg(outcome.error),
                                       Qt::AutoText, QStringLiteral("updateDownloadFailedMessageBox"))) {
            open_download_link(window, browser_url);
        }
        return;
    }
    UpdateInstallerLaunch launch;
    launch.installer_path = folder + QLatin1Char('/') + file_name;
    launch.app_dir = QCoreApplication::applicationDirPath();
    launch.process_id = QCoreApplication::applicationPid();
    launch.expected_size = size;
    launch.expected_sha256 = sha256;
    launch.download_url = browser_url;
    launch.appimage_path = appimage;
    // Must come before close(), whose handling takes the launch from the holder.
    set_pending_update_launch(window, launch);
    if (window.close()) {
        request_application_exit();
        return;
    }
    // The close was refused, for instance by the user. Taking the launch back keeps a later,
    // unrelated close from starting the installation; the message appears only if it was still
    // waiting.
    if (take_pending_update_launch(window).has_value()) {
        window.statusBar()->showMessage(tr("The update was not installed because Velmor stayed open"));
    }
}

void show_update_launch_failure(MainWindow& window, const UpdateLaunchResult& result, const QUrl& download_url) {
    if (result.status == Launched) {
        return;
    }
    const QString reason = update_launch_failure_reason(result, !appimage_file_path().isEmpty());
    // Plain text keeps the line breaks and shows signer names in the reason literally, even if
    // they contain markup characters.
    if (ask_to_download_in_browser(
            window, tr("The update was not installed.\n\n%1\n\nYou can still download it in your browser.").arg(reason),
            Qt::PlainText, QStringLiteral("updateInstallFailedMessageBox"))) {
        open_download_link(window, download_url);
    }
}

// Calls the function that was set, or ends the application's event loop with code 0 when there is
// none.
void request_application_exit() {
    if (application_exit()) {
        application_exit()();
    } else {
        QCoreApplication::exit(0);
    }
}

// An empty function brings back the default exit.
void set_application_exit_function(std::function<void()> exit) {
    application_exit() = std::move(exit);
}

void show_connector_restart_notice(MainWindow& window, const QList<QString>& clients) {
    if (clients.isEmpty()) {
        return;
    }
    QMessageBox box(QMessageBox::Information, tr("Velmor Updated"),
                    tr("Velmor was updated to version %1.\n\nThese apps are still connected to the old version: "
                       "%2.\n\nRestart them to finish updating.")
                        .arg(running_velmor_version(), clients.join(QStringLiteral(", "))),
                    QMessageBox::Ok, &window);
    box.setObjectName(QStringLiteral("updateConnectorNoticeMessageBox"));
    // The names come from the environment, so they are shown as written and not interpreted as
    // rich text.
    box.setTextFormat(Qt::PlainText);
    exec_dialog(box);
}

}  // namespace velmor::ui
