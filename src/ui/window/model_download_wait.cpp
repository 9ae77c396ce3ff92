/*
 * Blocks the caller in a nested event loop while a model download runs and the window goes on
 * processing events. Progress reports update the dialog or the status bar. Rejecting the dialog,
 * or a true from stop_requested, only cancels the job; the completion handler is what stores the
 * result and quits the loop. Two local timers drive the stop check and the caller's tick.
 */
#include "ui/window/model_download_wait.h"

#include <QEventLoop>
#include <QPointer>
#include <QStatusBar>
#include <QTimer>

#include <memory>

#include "ui/dialogs/dialog_utils.h"
#include "ui/dialogs/model_download_dialog.h"
#include "ui/shell/model_files.h"
#include "ui/window/main_window.h"

namespace velmor::ui {

namespace {

// How often a waiting download looks whether its stop was asked for.
constexpr int kStopPollMs = 50;

}  // namespace

ModelDownloadResult wait_for_model_download(MainWindow& window, const ModelDownloadWait& wait) {
    // The parent widget owns the dialog too. If the parent is destroyed during the wait this turns
    // null, and the later uses skip it.
    QPointer<ModelDownloadDialog> dialog;
    if (wait.show_dialog) {
        dialog = new ModelDownloadDialog(wait.parent != nullptr ? wait.parent : &window);
        dialog->setObjectName(wait.dialog_object_name);
        dialog->setWindowTitle(wait.dialog_title);
        dialog->set_heading(wait.heading(0));
        remember_dialog_position(*dialog);
        dialog->show();
    } else if (wait.show_status) {
        window.statusBar()->showMessage(wait.heading(0));
    }
    QEventLoop loop;
    auto result = std::make_shared<ModelDownloadResult>();
    auto finished = std::make_shared<bool>(false);
    QPointer<MainWindow> guard(&window);
    const std::shared_ptr<ModelDownload> job = start_model_download(
        &window, downloaded_models_folder(), wait.files,
        [dialog, guard, heading = wait.heading, show_status = wait.show_status,
         progressed = wait.progressed](const ModelDownloadProgress& progress) {
            if (dialog) {
                dialog->set_heading(heading(progress.received));
                dialog->set_progress(progress);
            } else if (guard && show_status) {
                guard->statusBar()->showMessage(heading(progress.received));
            }
            if (progressed) {
                progressed();
            }
        },
        [result, finished, &loop](ModelDownloadResult done) {
            *result = std::move(done);
            *finished = true;
            loop.quit();
        });
    if (dialog && job) {
        // Rejecting hides the dialog but does not end the wait: the loop runs on until the
        // cancelled job reports back.
        QObject::connect(dialog.data(), &QDialog::rejected, &loop, [job] { job->cancel(); });
    }
    QTimer stop_watch;
    if (wait.stop_requested && job) {
        stop_watch.setInterval(kStopPollMs);
        QObject::connect(&stop_watch, &QTimer::timeout, &loop, [job, stop = wait.stop_requested] {
            if (stop()) {
                job->cancel();
            }
        });
        stop_watch.start();
    }
    QTimer ticker;
    if (wait.tick) {
        ticker.setInterval(200);
        QObject::connect(&ticker, &QTimer::timeout, &loop, [tick = wait.tick] { tick(); });
        ticker.start();
    }
    // The completion handler may already have run by now. Its quit() would have reached a loop
    // that was not running and been lost, so entering exec() would then wait for good.
    if (!*finished && job) {
        (void)loop.exec(dialog ? QEventLoop::AllEvents : QEventLoop::ExcludeUserInputEvents);
    }
    ticker.stop();
    stop_watch.stop();
    delete dialog.data();
    // With no job and no completion call nothing has filled in the result, so the reason is set
    // here.
    if (!job && !*finished) {
        result->error = QStringLiteral("the download could not start");
    }
    return *result;
}

}  // namespace velmor::ui
