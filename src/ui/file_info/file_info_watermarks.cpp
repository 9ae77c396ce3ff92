// The Watermarks page of File Info: watermarks the metadata declares, the
// scan of the pixels as they look now, and its report kept for the run.

#include "ai/inference.h"
#include "render/compositor.h"
#include "ui/file_info/file_info_dialog_p.h"
#include "ui/shell/model_files.h"

#include <QApplication>
#include <QDialog>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>

#include <exception>

namespace velmor::ui {

// Runs in the calling thread, so the window does not respond until it ends; the wait cursor
// signals that. It only stores the report, and the callers follow it with refresh() to show the
// result. report is assigned after both steps have succeeded, and restoring the cursor after the
// catch block balances the override on either path.
void FileInfoRun::scan() {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        const PixelBuffer pixels = Compositor{}.flatten_rgb8(document, nullptr);
        report = scan_watermarks(pixels, working.observed, nullptr);
    } catch (const std::exception&) {
        // Too large to flatten: the previous report, if any, stays.
    }
    QApplication::restoreOverrideCursor();
}

// Shows three things in turn: what the metadata declares, the last scan if there was one, and an
// offer to fetch the TrustMark models when they are absent. It never starts a scan while building;
// that happens only in the button handlers.
void FileInfoRun::build_watermarks_page() {
    RowsBuilder rows(new QWidget);
    rows.heading(file_info_tr("Declared in metadata"));
    bool declared = false;
    for (const FileInfoObserved& item : working.observed) {
        if (item.privacy == MetadataPrivacy::watermark) {
            rows.row(file_info_tr("Content Credentials:"), item.value);
            declared = true;
        }
    }
    if (!declared) {
        rows.note(file_info_tr("The file's metadata declares no watermark."));
    }
    rows.heading(file_info_tr("Invisible watermarks in the pixels"));
    rows.note(file_info_tr("Scan for Watermarks checks the image as it looks now for the open invisible watermarks "
                           "that Stable Diffusion 1.x, 2.x and SDXL add to the images they generate, and for Adobe "
                           "TrustMark once the watermark models are downloaded. Cropping, resizing or repainting the "
                           "image usually removes them."));
    auto* scan_button = new QPushButton(file_info_tr("Scan for Watermarks"));
    scan_button->setObjectName(QStringLiteral("fileInfoScanWatermarksButton"));
    // The order matters: commit() comes before the scan, which reads working.observed, and
    // refresh() comes last because it turns the new report into entries, names and this page.
    QObject::connect(scan_button, &QPushButton::clicked, dialog, [this] {
        commit();
        scan();
        refresh();
    });
    rows.widget(scan_button);
    if (report) {
        // The verdicts are worked out again on each rebuild from the stored scan and the current
        // metadata, so a change to observed shows up without scanning the pixels again.
        report->checks =
            watermark_checks(report->invisible, report->trustmark, report->trustmark_error, working.observed);
        QString result = file_info_tr("None of the known watermarks was found.");
        QStringList found;
        bool unchecked = false;
        for (const WatermarkCheck& check : report->checks) {
            if (check.status == WatermarkCheckStatus::found) {
                found.append(check.name);
            } else if (check.status == WatermarkCheckStatus::not_checked) {
                unchecked = true;
            }
        }
        // A find outranks a gap: with one kind found and two not checked, the line reads "Found:
        // ..." and the gaps show only in the table below. The plain "none" text remains only when
        // nothing was found and nothing was left unchecked.
        if (!found.isEmpty()) {
            result = file_info_tr("Found: %1.").arg(found.join(QStringLiteral(", ")));
        } else if (unchecked) {
            result = file_info_tr("None of the watermarks that could be checked was found. Some kinds were not "
                                  "checked.");
        }
        auto* result_label = new QLabel(result);
        result_label->setObjectName(QStringLiteral("fileInfoWatermarkScanResult"));
        result_label->setWordWrap(true);
        result_label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        rows.widget(result_label);
        auto* results = new QWidget;
        results->setObjectName(QStringLiteral("fileInfoWatermarkScanResults"));
        auto* grid = new QGridLayout(results);
        grid->setContentsMargins(0, 2, 0, 2);
        grid->setHorizontalSpacing(14);
        grid->setVerticalSpacing(5);
        // The detail column takes the spare width, since it is the one whose text wraps.
        grid->setColumnStretch(2, 1);
        int row = 0;
        for (const WatermarkCheck& check : report->checks) {
            const QString token = watermark_check_status_token(check.status);
            // Object names repeat on every row, so each label also carries the check's id and
            // status token as properties, which tell the cells of one check from those of another.
            // The labels belong to results, and the grid only positions them.
            const auto cell = [&](const QString& text, const char* name, bool wrap) {
                auto* label = new QLabel(text, results);
                label->setObjectName(QLatin1String(name));
                label->setWordWrap(wrap);
                label->setTextInteractionFlags(Qt::TextSelectableByMouse);
                label->setProperty("watermarkCheck", check.id);
                label->setProperty("watermarkStatus", token);
                return label;
            };
            grid->addWidget(cell(check.name, "fileInfoWatermarkCheckName", false), row, 0,
                            Qt::AlignLeft | Qt::AlignVCenter);
            grid->addWidget(cell(watermark_check_status_text(check.status), "fileInfoWatermarkCheckStatus", false),
                            row, 1, Qt::AlignLeft | Qt::AlignVCenter);
            grid->addWidget(cell(check.detail, "fileInfoWatermarkCheckDetail", true), row, 2, Qt::AlignVCenter);
            ++row;
        }
        rows.widget(results);
    }
    // With the models present nothing is added. Without them, the download is offered if the
    // runtime is available and a download callback was supplied. Failing that, the "cannot read"
    // note appears only before the first scan, as later the table lists the checks.
    if (!ai::trustmark_models_available()) {
        if (ai::trustmark_runtime_available() && watermarks.download_models) {
            rows.note(file_info_tr("Adobe TrustMark, the open watermark behind durable Content Credentials, needs the "
                                   "watermark models (Adobe's, MIT License): a %1 MB download from %2, made only "
                                   "when you ask.")
                          .arg(watermark_model_download_megabytes())
                          .arg(model_download_source_text(watermark_model_files())));
            auto* download = new QPushButton(file_info_tr("Download Watermark Models"));
            download->setObjectName(QStringLiteral("fileInfoDownloadWatermarkModelsButton"));
            QObject::connect(download, &QPushButton::clicked, dialog, [this] {
                commit();
                // If the callback returns false the page stays as it is, with no rescan and no
                // refresh.
                if (!watermarks.download_models(dialog)) {
                    return;
                }
                // An existing report was made without the models, so it is redone to include
                // TrustMark. If there was no scan before, the download does not start one.
                if (report) {
                    scan();
                }
                refresh();
            });
            rows.widget(download);
        } else if (!report) {
            rows.note(file_info_tr("This version of Velmor cannot read TrustMark watermarks."));
        }
    }
    rows.note(watermark_scan_limits_note());
    replace_page(watermarks_page, rows);
}

}  // namespace velmor::ui
