/*
 * Downloads and deletes the text recognition models for the window, and gives the engine picker a
 * callback that runs the download. A download checks that the models can run and are not there
 * yet, waits for the transfer, and then checks the folder again before it reports success.
 * Failures come back as false with a message, while a cancelled wait leaves the message empty,
 * which the callback relies on to stay silent.
 */
#include "ui/window/ocr/ocr_model_commands.h"

#include <QCoreApplication>
#include <QPointer>
#include <QStatusBar>

#include <utility>

#include "ai/inference.h"
#include "ui/shell/ai_model_setup.h"
#include "ui/shell/model_files.h"
#include "ui/window/main_window.h"
#include "ui/window/model_download_wait.h"

namespace velmor::ui {

namespace {

QString window_text(const char* text) { return QCoreApplication::translate("velmor::ui::MainWindow", text); }

// Accepts a null `error` and returns false in every case, so callers can report and leave in one
// statement.
bool fail(QString* error, const QString& message) {
    if (error != nullptr) {
        *error = message;
    }
    return false;
}

// Holds the replacement list for the whole process. The setter writes it and download_files reads
// it; an empty list means no replacement.
std::vector<DownloadableModelFile>& test_files() {
    static std::vector<DownloadableModelFile> files;
    return files;
}

const std::vector<DownloadableModelFile>& download_files() {
    return test_files().empty() ? ocr_model_download_files() : test_files();
}

}  // namespace

void set_ocr_download_files_for_testing(std::vector<DownloadableModelFile> files) { test_files() = std::move(files); }

bool download_ocr_models(MainWindow& window, QString* error, QWidget* parent) {
    configure_automatic_selection_models();
    if (!ai::ocr_models_supported() || !ai::ocr_runtime_unavailable_reason().empty()) {
        return fail(error, QStringLiteral("this version of Velmor cannot run the text recognition models"));
    }
    if (downloaded_ocr_models_present(downloaded_models_folder())) {
        return true;
    }
    ModelDownloadWait wait;
    wait.files = download_files();
    qint64 bytes = 0;
    for (const DownloadableModelFile& file : wait.files) {
        bytes += file.size;
    }
    const int total = model_download_megabytes(bytes);
    // Captures the total by value, so the heading does not depend on the locals of this function.
    wait.heading = [total](qint64 received) {
        return window_text("Downloading the text recognition models... %1 of %2 MB")
            .arg(model_download_megabytes(received))
            .arg(total);
    };
    wait.dialog_object_name = QStringLiteral("ocrModelDownloadDialog");
    wait.dialog_title = window_text("Text Recognition Models");
    wait.parent = parent;
    const ModelDownloadResult result = wait_for_model_download(window, wait);
    if (!result.ok) {
        // Cancellation wins over any error text: the empty string is how callers tell it from a
        // failure.
        return fail(error, result.cancelled ? QString() : result.error);
    }
    // A finished transfer is not enough. Success is promised only when the same check that looks
    // for the models finds them.
    if (!downloaded_ocr_models_present(downloaded_models_folder())) {
        return fail(error, QStringLiteral("the downloaded files are not where Velmor looks for them"));
    }
    return true;
}

bool delete_ocr_models(MainWindow& /*window*/, QString* error) {
    configure_automatic_selection_models();
    // Comes before the deletion, because Windows can refuse to delete a file that is still in use.
    ai::release_ocr_models();
    QString message;
    const bool deleted = delete_downloaded_ocr_models(downloaded_models_folder(), &message);
    return deleted || fail(error, message);
}

void install_ocr_model_downloader(MainWindow& window) {
    // The callback can outlive the window. The guard turns null when the window is destroyed,
    // where a plain pointer would dangle.
    set_ocr_model_downloader([guard = QPointer<MainWindow>(&window)](QWidget* parent) {
        if (!guard) {
            return false;
        }
        QString error;
        const bool ok = download_ocr_models(*guard, &error, parent);
        // The wait pumps events: the window may have gone meanwhile.
        if (!guard) {
            return ok;
        }
        if (ok) {
            guard->statusBar()->showMessage(window_text("Downloaded the text recognition models"));
        } else if (!error.isEmpty()) {
            // Not reached on cancellation, whose error is empty; the status bar then stays as it
            // is.
            guard->show_status_error(window_text("The text recognition models could not be downloaded: %1").arg(error));
        }
        return ok;
    });
}

}  // namespace velmor::ui
