// The scanner commands: a start step asks the scanner sheet for one image and
// returns; the sheet's answer reaches a finish step on the GUI thread, which
// opens, prints or divides the scan, or reports why not. The scanned
// temporary file never outlives its finish step.

#include <QFile>
#include <QPointer>
#include <QStatusBar>

#include <exception>
#include <functional>
#include <memory>
#include <utility>

#include "core/process/environment.h"
#include "ui/book_scan/book_scan_dialog.h"
#include "ui/dialogs/dialog_utils.h"
#include "ui/export/scanner_acquire.h"
#include "ui/open/document_loading.h"
#include "ui/print/photocopy_dialog.h"
#include "ui/render/document_image.h"
#include "ui/render/image_conversion.h"
#include "ui/session/document_session.h"
#include "ui/shell/open_failure_messages.h"
#include "ui/window/main_window.h"

namespace velmor::ui {

namespace {

// Both ends are accepted. A value outside 10 to 4800 counts as not reported rather than as an
// error.
constexpr double kMinScanDpi = 10.0;
constexpr double kMaxScanDpi = 4800.0;

// Zero, negative numbers and NaN all fail here, NaN because both comparisons with it are false.
[[nodiscard]] bool plausible_dpi(double dpi) { return dpi >= kMinScanDpi && dpi <= kMaxScanDpi; }

// The scanner's resolution where it reported a plausible one, else the
// file's, else 300.
void apply_scan_resolution(Document& document, const ScannerAcquireResult& result) {
    // A reference into the document, so the writes below change the loaded file's own settings. On
    // entry they hold whatever the loader found in the file.
    DocumentPrintSettings& print = document.print_settings();
    // Each axis is judged alone. With 300 reported for x and 0 for y, and a file that says 200 by
    // 200, the result is 300 by 200.
    if (plausible_dpi(result.resolution_x)) {
        print.horizontal_resolution = result.resolution_x;
    }
    if (plausible_dpi(result.resolution_y)) {
        print.vertical_resolution = result.resolution_y;
    }
    // This tests what is now in the document, whichever source it came from: a file's 72 stays
    // when the scanner reported 0, while a file's 0 becomes 300.
    if (!plausible_dpi(print.horizontal_resolution)) {
        print.horizontal_resolution = 300.0;
    }
    if (!plausible_dpi(print.vertical_resolution)) {
        print.vertical_resolution = 300.0;
    }
}

// Deletes the scanned file when the scope ends, whatever happens before.
class ScannedFileRemoval {
public:
    // The path is held by value, so the result it came from may be moved or changed afterwards.
    // With remove false the object does nothing, which keeps a file that is not a temporary one.
    ScannedFileRemoval(QString path, bool remove) : path_(std::move(path)), remove_(remove) {}
    ~ScannedFileRemoval() {
        if (remove_ && !path_.isEmpty()) {
            QFile::remove(path_);
        }
    }
    // Not copyable, because each copy would delete the same path when its own scope ended.
    ScannedFileRemoval(const ScannedFileRemoval&) = delete;
    ScannedFileRemoval& operator=(const ScannedFileRemoval&) = delete;

private:
    QString path_;
    bool remove_;
};

// Status 1 to 3 reported, status 0 loaded with the resolution rule; nothing
// when there is nothing to go on with.
std::optional<Document> scanned_document(MainWindow& window, const ScannerAcquireResult& result, const QString& title,
                                         const QString& load_failure_title) {
    switch (result.status) {
        case ScannerAcquireStatus::acquired: break;
        // Cancelling is the user's own choice, so it ends without a message.
        case ScannerAcquireStatus::cancelled: return std::nullopt;
        case ScannerAcquireStatus::no_device:
            show_information_message(&window, title,
                                     MainWindow::tr("No scanner was found. Connect a scanner that SANE recognizes "
                                                    "and try again."),
                                     QStringLiteral("scannerNoDeviceMessageBox"));
            return std::nullopt;
        // Every other status lands here and shows the error text that came with the result.
        default:
            show_critical_message(&window, title, result.error, QStringLiteral("scannerFailedMessageBox"));
            return std::nullopt;
    }
    try {
        // The resolution is applied inside the same try, so a throw from either step ends in the
        // message below and no document reaches the caller.
        OpenDocumentResult loaded = load_document_from_path(result.path, TiffPagesChoice::First, false);
        apply_scan_resolution(loaded.document, result);
        // The explicit move matters: a member of a local object is not moved implicitly on return,
        // so without it the whole document would be copied.
        return std::move(loaded.document);
    } catch (const std::exception& error) {
        show_critical_message(&window, load_failure_title, translated_file_message(error.what()),
                              QStringLiteral("openFailedMessageBox"));
        return std::nullopt;
    }
}

// The start step the three scanner commands share; `again` repeats it for
// as long as the finish step asks.
void start_scan(MainWindow& window, bool& active, const std::function<bool(ScannerAcquireResult, bool)>& finish,
                const std::function<void()>& again) {
    if (window.preview_dialog_edit_locked()) {
        window.show_preview_dialog_edit_lock_message();
        return;
    }
    // A path in this variable stands in for the scanner: no sheet opens and the active flag is not
    // touched.
    const QString fake = QString::fromStdString(environment_variable("VELMOR_FAKE_SCANNER_FILE").value_or(std::string()));
    if (!fake.isEmpty()) {
        ScannerAcquireResult result;
        result.status = ScannerAcquireStatus::acquired;
        result.path = fake;
        // Finish runs synchronously and is told not to remove the file, since the same path is
        // read again on each round. The loop ends when finish answers false; `again` is not used
        // on this route.
        while (finish(result, false)) {
        }
        return;
    }
    // The three commands pass the same flag, so while one sheet is open a further scan command of
    // any kind is ignored.
    if (active) {
        return;
    }
    active = true;
    // The answer can arrive after the window is gone. QPointer turns null when the window is
    // destroyed, and both `active` and the captured finish step refer to that window, so nothing
    // of theirs may be touched before the check.
    QPointer<MainWindow> guarded(&window);
    acquire_image_from_scanner_async(&window, [guarded, &active, finish, again](ScannerAcquireResult result) {
        if (!guarded) {
            // With no window there is no finish step to delete the temporary file, so it is
            // deleted here.
            if (result.status == ScannerAcquireStatus::acquired && !result.path.isEmpty()) {
                QFile::remove(result.path);
            }
            return;
        }
        // Cleared before finish runs, because `again` comes back through start_scan, which would
        // return at once if the flag were still set.
        active = false;
        // The window is checked a second time because finish can show message boxes and dialogs,
        // during which it may be destroyed. An empty `again` is skipped.
        if (finish(std::move(result), true) && guarded && again) {
            again();
        }
    });
}

}  // namespace

void MainWindow::import_from_scanner() {
    start_scan(*this, scanner_acquire_active_,
               [this](ScannerAcquireResult result, bool remove) {
                   // The false answer means one scan per command, which is why no repeat function
                   // is passed below.
                   finish_scanner_import(std::move(result), remove);
                   return false;
               },
               {});
}

void MainWindow::photocopy_from_scanner() {
    start_scan(*this, scanner_acquire_active_,
               [this](ScannerAcquireResult result, bool remove) {
                   finish_photocopy_scan(std::move(result), remove);
                   return false;
               },
               {});
}

void MainWindow::import_and_divide_from_scanner() {
    start_scan(*this, scanner_acquire_active_,
               [this](ScannerAcquireResult result, bool remove) {
                   // Here the finish step's answer is passed on: true starts the command again
                   // from the top, lock check included.
                   return finish_divide_scanner_import(std::move(result), remove);
               },
               [this] { import_and_divide_from_scanner(); });
}

void MainWindow::import_scan_book_pdf() {
    if (preview_dialog_edit_locked()) {
        show_preview_dialog_edit_lock_message();
        return;
    }
    run_book_scan_dialog(this);
}

void MainWindow::finish_scanner_import(ScannerAcquireResult result, bool remove_scanned_file) {
    // Declared before the document is loaded, so its destructor runs after everything below on
    // each way out. It takes the path from the result before anything else uses it.
    const ScannedFileRemoval removal(result.path, remove_scanned_file);
    std::optional<Document> scanned = scanned_document(*this, result, tr("Import from Scanner"), tr("Import failed"));
    if (!scanned.has_value()) {
        return;
    }
    const auto failed = [this](const std::exception& error) {
        show_critical_message(this, tr("Import failed"), translated_file_message(error.what()),
                              QStringLiteral("openFailedMessageBox"));
    };
    // The work is split into stages that each report and return on failure. If the session could
    // not be added, no opening view is applied and no session is marked modified.
    try {
        add_document_session(std::move(*scanned), tr("Scanned Image"), QString(), tr("Import from scanner"),
                             SessionActivation::activate, {});
    } catch (const std::exception& error) {
        failed(error);
        return;
    }
    try {
        apply_opening_view(session());
        update_undo_redo_actions();
    } catch (const std::exception& error) {
        failed(error);
        return;
    }
    try {
        mark_session_modified(session());
        statusBar()->showMessage(tr("Imported image from scanner"));
    } catch (const std::exception& error) {
        failed(error);
    }
}

void MainWindow::finish_photocopy_scan(ScannerAcquireResult result, bool remove_scanned_file) {
    const ScannedFileRemoval removal(result.path, remove_scanned_file);
    const std::optional<Document> scanned = scanned_document(*this, result, tr("Photocopy"), tr("Photocopy"));
    if (!scanned.has_value()) {
        return;
    }
    // The message appears only when the dialog returns true; otherwise the scan is dropped without
    // one.
    if (run_photocopy_dialog(this, *scanned)) {
        statusBar()->showMessage(tr("Photocopy sent to printer"));
    }
}

bool MainWindow::finish_divide_scanner_import(ScannerAcquireResult result, bool remove_scanned_file) {
    const ScannedFileRemoval removal(result.path, remove_scanned_file);
    std::optional<Document> scanned =
        scanned_document(*this, result, tr("Divide Scanned Photos"), tr("Divide Scanned Photos"));
    if (!scanned.has_value()) {
        return false;
    }
    // The whole canvas is flattened into one RGBA buffer, held through a shared pointer so that
    // the flow can keep it independently of the scanned document.
    auto pixels = std::make_shared<const PixelBuffer>(pixels_from_image_rgba(
        qimage_from_document_rect(*scanned, QRect(0, 0, scanned->width(), scanned->height()), true)));
    if (!run_divide_photos_flow(std::move(pixels), scanned->print_settings())) {
        return false;
    }
    // Yes is the default, so Enter goes on to the next batch. The scanned file is removed only
    // after this question is answered, when the function's locals are destroyed.
    return show_warning_message(this, tr("Divide Scanned Photos"), tr("Scan another batch of photos?"),
                                QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes,
                                QStringLiteral("dividePhotosScanAgainMessageBox")) == QMessageBox::Yes;
}

}  // namespace velmor::ui
