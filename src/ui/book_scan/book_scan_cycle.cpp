// The cycle every cover and page scan of the wizard goes through: the
// request, the running state, cancelling with a notice, the session's result
// and the scanned file's final name in the project's "scans" folder.

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QMessageBox>
#include <QProgressBar>
#include <QProgressDialog>
#include <QPushButton>
#include <QLabel>

#include "ui/book_scan/book_scan_dialog.h"
#include "ui/book_scan/book_scan_preview.h"
#include "ui/dialogs/dialog_utils.h"
#include "ui/shell/file_output.h"

namespace velmor::ui {

namespace {

// Joins a path relative to the book onto project.folder. QDir::filePath works on the text alone,
// so the result need not exist yet.
[[nodiscard]] QString in_folder(const BookProject& project, const QString& relative) {
    return QDir(QString::fromStdString(project.folder)).filePath(relative);
}

}  // namespace

// Scans the next pages with the project's own settings. The checks come first, so a refused start
// leaves scan_kind and the buttons as they were, and a missing project folder is reported before
// the scanner is opened.
void BookScanDialog::start_page_scan() {
    if (scan_in_progress()) {
        return;
    }
    if (!ensure_project_folder() || !ensure_session_open(true)) {
        return;
    }
    ScanRequest request;
    request.dpi = project.capture_dpi;
    request.color = project.capture_color;
    request.area_inches = scan_area_for_pages(project.scan_mode, project.book_area);
    // Numbered from the stored scans: with 4 of them the base is "scans/incoming-5".
    request.output_base =
        in_folder(project, QStringLiteral("scans/incoming-%1").arg(static_cast<int>(project.scans.size()) + 1));
    // Set before the scan starts, because scan_finished picks the destination from it: 2 hands
    // apply_page_scan the index -1, 3 hands it rescan_index, and 1 and 4 go to apply_cover_scan.
    scan_kind = 2;
    if (scan_button != nullptr) {
        scan_button->setEnabled(false);
        rescan_button->setEnabled(false);
        delete_scan_button->setEnabled(false);
        finished_button->setEnabled(false);
        cancel_button->setVisible(capabilities.applies_settings);
    }
    status_label->setText(tr("Scanning..."));
    // A range of 0 to 0 shows a busy bar until the session's first progress signal sets 0 to 100.
    progress_bar->setRange(0, 0);
    progress_bar->show();
    start_session_scan(request);
}

// Repeats the cover when one is being edited, otherwise the shown scan, or the last scan when none
// is shown. The kind stays in a local until the checks have passed, so an early return does not
// change scan_kind.
void BookScanDialog::rescan_selected() {
    apply_typed_tilt();
    if (scan_in_progress() || !ensure_session_open(true)) {
        return;
    }
    ScanRequest request;
    QString text;
    int kind = 3;
    if (editing_cover) {
        if (!project.cover.has_value()) {
            return;
        }
        request = cover_scan_request();
        scanning_back_cover =
            project.cover_style == BookCoverStyle::separate && showing_back_cover && project.back_cover.has_value();
        kind = 4;
        text = scanning_back_cover ? tr("Scanning the back cover...") : tr("Scanning the cover...");
    } else {
        if (project.scans.empty()) {
            return;
        }
        const int last = static_cast<int>(project.scans.size()) - 1;
        // Keeps the index inside the list: with 5 scans a shown_scan of 7 becomes 4, and no shown
        // scan gives 4 as well.
        const int index = shown_scan.has_value() ? std::clamp(*shown_scan, 0, last) : last;
        rescan_index = index;
        const bool shown = shown_scan.has_value();
        request.dpi = shown ? capture.dpi : project.capture_dpi;
        request.color = shown ? capture.color : project.capture_color;
        const bool wanted = shown ? capture.book_area : project.book_area;
        // The page mode comes from the scan being replaced, not from project.scan_mode, which may
        // have changed since.
        request.area_inches = scan_area_for_pages(project.scans[static_cast<std::size_t>(index)].mode, wanted);
        request.output_base = in_folder(project, QStringLiteral("scans/incoming-rescan"));
        text = tr("Scanning again...");
    }
    scan_kind = kind;
    scan_button->setEnabled(false);
    rescan_button->setEnabled(false);
    delete_scan_button->setEnabled(false);
    finished_button->setEnabled(false);
    cancel_button->setVisible(capabilities.applies_settings);
    status_label->setText(text);
    progress_bar->setRange(0, 0);
    progress_bar->show();
    start_session_scan(request);
}

// Leaves cover editing first, as rescan_selected would otherwise repeat the cover instead of a
// page.
void BookScanDialog::rescan_last() {
    apply_typed_tilt();
    if (project.scans.empty() || scan_in_progress()) {
        return;
    }
    editing_cover = false;
    clear_picked_scans();
    rescan_selected();
}

// Asks the session to stop; the scan ends when its result reaches scan_finished. The disabled
// button marks a cancel already under way, so a second call returns here.
void BookScanDialog::cancel_scan() {
    if (!session || !scan_in_progress() || cancel_button == nullptr || !cancel_button->isEnabled()) {
        return;
    }
    session->cancel();
    // Tells scan_finished not to answer a lost device with a retry when the user wanted the scan
    // to stop.
    cancel_requested = true;
    cancel_button->setEnabled(false);
    cancel_button->setText(tr("Cancelling..."));
    status_label->setText(tr("Cancelling the scan..."));
    auto* notice = new QProgressDialog(
        tr("Cancelling the scan. The scanner stops as soon as it can, which can take a moment if it is in the middle "
           "of a pass."),
        tr("Hide"), 0, 0, this);
    notice->setObjectName(QStringLiteral("bookScanCancellingDialog"));
    notice->setWindowTitle(tr("Cancelling Scan"));
    notice->setWindowModality(Qt::WindowModal);
    notice->setAutoClose(false);
    notice->setAutoReset(false);
    // QProgressDialog otherwise waits a few seconds before it shows itself.
    notice->setMinimumDuration(0);
    notice->setAttribute(Qt::WA_DeleteOnClose);
    // Hide closes the notice and nothing more; the cancelling goes on without it.
    connect(notice, &QProgressDialog::canceled, notice, &QWidget::close);
    cancel_notice = notice;
    notice->show();
}

void BookScanDialog::close_cancel_notice() {
    if (cancel_notice) {
        cancel_notice->close();
        cancel_notice = nullptr;
    }
    if (cancel_button != nullptr) {
        cancel_button->setText(tr("Cancel Scan"));
        cancel_button->setEnabled(true);
    }
}

// Takes the session's result. A retry may swallow it; otherwise the running state is reset before
// the status is looked at, so a cancelled or failed scan leaves the controls as usable as a good
// one.
void BookScanDialog::scan_finished(const ScanResult& result) {
    close_cancel_notice();
    // Starts the pause in which scanner_button_pressed drops a press as a double.
    since_last_scan.restart();
    const bool cancelled = std::exchange(cancel_requested, false);
    // One retry for a lost device. Returning here keeps scan_kind, rescan_index and the disabled
    // buttons, since the same scan is running again.
    if (result.device_lost && scan_in_progress() && !cancelled && !retried_after_device_loss &&
        retry_after_device_loss()) {
        return;
    }
    if (result.device_lost || devices_changed_during_scan) {
        devices_changed_during_scan = false;
        if (session_open) {
            session_open = false;
            session->close();
        }
    }
    // Read and reset in one step, so the early returns in the switch cannot leave the values
    // behind for the next scan.
    const int kind = std::exchange(scan_kind, 0);
    const bool back = std::exchange(scanning_back_cover, false);
    system_dialog_check->setEnabled(true);
    progress_bar->hide();
    cancel_button->hide();
    // The placeholder entry for "no scanner" carries an empty id, so a list holding just that
    // entry keeps the cover button off.
    cover_button->setEnabled(device_combo->count() > 0 && !device_combo->itemData(0).toString().isEmpty());
    if (back_cover_button != nullptr) {
        back_cover_button->setEnabled(true);
        back_cover_button->setText(tr("Scan Back Cover"));
    }
    scan_button->setEnabled(true);
    rescan_button->setEnabled(!project.scans.empty() || editing_cover);
    update_delete_button();
    finished_button->setEnabled(true);
    const int rescanned = std::exchange(rescan_index, -1);

    switch (result.status) {
        case ScanStatus::cancelled:
            status_label->setText(tr("Scan cancelled."));
            return;
        case ScanStatus::no_scanner: {
            const QString text = tr("No scanner was found.");
            status_label->setText(text);
            show_scan_error(text);
            return;
        }
        case ScanStatus::failed: {
            const QString text = result.message.isEmpty() ? tr("The scan failed.") : result.message;
            status_label->setText(text);
            show_scan_error(text);
            return;
        }
        case ScanStatus::scanned:
            break;
    }
    // The resolution the scanner reports wins over the requested one: a dpi_x of 0 with a request
    // for 300 gives 300.
    const double dpi = result.dpi_x > 0.0 ? result.dpi_x : pending_request.dpi;
    release_scan_details();
    if (kind == 2) {
        apply_page_scan(result.path, dpi, pending_request.color, -1);
    } else if (kind == 3) {
        apply_page_scan(result.path, dpi, pending_request.color, rescanned);
    } else {
        apply_cover_scan(result.path, result.dpi_x > 0.0 ? result.dpi_x : 300.0, kind == 4, back);
    }
    if (beep_check != nullptr && beep_check->isChecked()) {
        QApplication::beep();
    }
}

// Gives a scanned file its final name and returns the path relative to the book folder, or an
// empty string on failure. A PNG is renamed; another format, or a PNG that could not be renamed,
// is decoded and written again as PNG.
QString BookScanDialog::store_scan_file(const QString& incoming, const QString& base_name) {
    const QString relative = QStringLiteral("scans/") + base_name + QStringLiteral(".png");
    const QString target = in_folder(project, relative);
    if (QFileInfo(incoming).suffix().compare(QLatin1String("png"), Qt::CaseInsensitive) == 0) {
        // QFile::rename does not replace an existing file, so the old one goes first. The link
        // test is needed because exists() is false for a link whose target is gone.
        if (QFileInfo::exists(target) || QFileInfo(target).isSymLink()) {
            QFile::remove(target);
        }
        if (QFile::rename(incoming, target)) {
            return relative;
        }
    }
    QImageReader reader(incoming);
    reader.setAutoTransform(false);
    const QImage image = reader.read();
    if (image.isNull()) {
        return {};
    }
    if (QFileInfo::exists(target) || QFileInfo(target).isSymLink()) {
        QFile::remove(target);
    }
    if (!save_qimage_atomically(image, target, "PNG")) {
        return {};
    }
    // Removed after the new file is written, so a failed save still leaves the scan on disk.
    QFile::remove(incoming);
    return relative;
}

}  // namespace velmor::ui
