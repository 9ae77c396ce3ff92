// File > Export > Export for Web and the animated-layer exports that open it:
// the dialog on a shared copy of the document, then the file the preview
// showed, or, when the engine no longer held it, the same job encoded again
// on the save worker. Every wait processes events, so the window and the
// session are looked up again after each one and a late result is dropped.

#include <QCoreApplication>
#include <QFileInfo>
#include <QPointer>

#include <exception>
#include <stdexcept>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ui/dialogs/dialog_utils.h"
#include "ui/export/animated_export.h"
#include "ui/export/export_file_names.h"
#include "ui/export/export_images.h"
#include "ui/export/web_export.h"
#include "ui/export/web_export_preview_engine.h"
#include "ui/session/document_session.h"
#include "ui/session/save_progress.h"
#include "ui/shell/file_output.h"
#include "ui/shell/localization.h"
#include "ui/shell/open_failure_messages.h"
#include "ui/web_export/web_export_dialog.h"
#include "ui/window/animation_preview_window.h"
#include "ui/window/main_window.h"

namespace velmor::ui {

namespace {

// The labels are looked up in the "QObject" translation context. The patterns list the endings the
// file dialog offers; a value outside the enumerators gives an empty filter.
[[nodiscard]] QString web_export_filter(WebExportFormat format) {
    const auto text = [](const char* source) { return QCoreApplication::translate("QObject", source); };
    switch (format) {
    case WebExportFormat::jpeg:
        return QStringLiteral("%1 (*.jpg *.jpeg)").arg(text("JPEG Image"));
    case WebExportFormat::webp:
        return QStringLiteral("%1 (*.webp)").arg(text("WebP Image"));
    case WebExportFormat::png:
        return QStringLiteral("%1 (*.png)").arg(text("PNG Image"));
    case WebExportFormat::gif:
        return QStringLiteral("%1 (*.gif)").arg(text("GIF Image"));
    case WebExportFormat::avif:
        return QStringLiteral("%1 (*.avif)").arg(text("AVIF Image"));
    case WebExportFormat::jxl:
        return QStringLiteral("%1 (*.jxl)").arg(text("JPEG XL Image"));
    }
    return {};
}

// A typed name keeps an ending of the chosen format ("photo.jpeg" for JPEG); any other gains the format's.
[[nodiscard]] QString web_export_path(const QString& answer, WebExportFormat format) {
    // Only the part after the last dot counts, in lower case: for PNG, "Logo.PNG" stays as typed,
    // while "logo.v2" has the suffix "v2" and becomes "logo.v2.png".
    const QString suffix = QFileInfo(answer).suffix().toLower();
    const QString extension = web_export_extension(format);
    if (suffix == extension || (format == WebExportFormat::jpeg && suffix == QLatin1String("jpeg"))) {
        return answer;
    }
    return answer + QLatin1Char('.') + extension;
}

// The test to repeat after each wait. The guarded pointer comes first, because the other two calls
// would reach into a destroyed window; the id then tells the exported document from another one
// made active meanwhile.
[[nodiscard]] bool same_session_active(const QPointer<MainWindow>& window, std::int64_t id) {
    return !window.isNull() && window->has_active_document() && window->session().id == id;
}

// Writes the loop count into the open document's metadata, not into the exported copy. The first
// animation flag set decides the key; with none of the three set, the key stays null and the
// metadata is left alone.
void remember_loop_count(MainWindow& window, const WebExportJob& job) {
    const ImageSaveOptions& options = job.options;
    const char* key = nullptr;
    int count = 0;
    if (options.webp_animate) {
        key = "webp.loop_count";
        count = options.webp_loop_count;
    } else if (options.jxl_animate) {
        key = "jxl.loop_count";
        count = options.jxl_loop_count;
    } else if (options.png_animate) {
        key = "apng.loop_count";
        count = options.png_loop_count;
    }
    if (key != nullptr) {
        window.document().metadata().text_entries[key] = std::to_string(count);
    }
}

}  // namespace

// Null `opening` starts the dialog without a preset. Control passes through two dialogs and
// perhaps an encoding wait, and a failed check after one of them returns without a message.
void MainWindow::export_for_web(const WebExportOpening* opening) {
    if (!has_active_document()) {
        show_status_error(tr("No document"));
        return;
    }
    // Both calls come before the copy below, so whatever they change in the document is already
    // part of it.
    finish_active_text_editor();
    stop_animation_preview_for(*this, &document());
    // Kept by value, since session() names whichever document is active at the time of the call.
    const std::int64_t id = session().id;
    const QPointer<MainWindow> self(this);
    // The dialog and the encoding job read this copy, so edits made to the open document during
    // the waits do not reach the export.
    auto copy = std::make_shared<const Document>(document());
    // A local copy of the caller's const opening, because the transparency flag is filled in here.
    // That takes a look at the frames, so it is done for animations alone.
    std::optional<WebExportOpening> start;
    if (opening != nullptr) {
        start = *opening;
        if (start->animation) {
            start->frames_have_transparency = animation_export_frames_have_transparency(*copy);
        }
    }
    std::optional<WebExportDialogResult> result = request_web_export(this, copy, start);
    // From here `this` may already be gone: only locals are used until the check has passed.
    if (!result.has_value() || !same_session_active(self, id)) {
        return;
    }
    const WebExportFormat format = result->job.format;
    const QString answer = get_save_file_name(
        this, tr("Export for Web"),
        file_dialog_initial_path(QString(), suggested_file_base_name(session().title, tr("Untitled")) +
                                                QLatin1Char('.') + web_export_extension(format)),
        web_export_filter(format), nullptr, QStringLiteral("exportForWebFileDialog"), {});
    if (answer.isEmpty() || !same_session_active(self, id)) {
        return;
    }
    const QString path = web_export_path(answer, format);
    std::vector<std::string> notes;
    try {
        // Bytes from the dialog are written as they are, with the warnings that belong to them, so
        // the file matches the preview and nothing is encoded twice.
        if (result->bytes) {
            notes = result->warnings;
            write_encoded_image_file(path, *result->bytes);
        } else {
            std::vector<std::uint8_t> bytes;
            const WebExportJob job = result->job;
            // The lambda borrows bytes, notes and job by reference, so this call must not return
            // before the job has finished. The document is captured by value, which keeps it alive
            // for the job.
            run_save_write(path, true, true, [&bytes, &notes, &job, copy](SaveProgress& progress) {
                const ScopedSaveProgress scope(progress);
                // Declared before `flat` and so destroyed after it, as the reference may point to
                // a document placed in here.
                std::optional<Document> holder;
                const Document& flat = document_for_8bit_writer(*copy, holder);
                if (!job.animated) {
                    // A still takes two steps, the prepared document and then its encoding, and
                    // both add to the same notes. An animation goes through one call that returns
                    // its own warnings, appended below.
                    const std::shared_ptr<const Document> transformed =
                        WebExportPreviewEngine::prepare(flat, job.geometry, job.convert_to_srgb, &notes);
                    bytes = WebExportPreviewEngine::encode_still(flat, job, transformed, notes);
                    return;
                }
                WebExportResult encoded = WebExportPreviewEngine::encode(flat, job, nullptr);
                notes.insert(notes.end(), encoded.warnings.begin(), encoded.warnings.end());
                bytes = *encoded.bytes;
            });
            // The wait processed events: a closed window or document drops the file.
            if (!same_session_active(self, id)) {
                return;
            }
            write_encoded_image_file(path, bytes);
        }
    } catch (const std::exception& error) {
        // The failure may come out of the wait, when the window no longer exists, so the message
        // is shown only while it does. Either way the return skips everything that follows a
        // successful export.
        if (!self.isNull()) {
            show_critical_message(this, tr("Export failed"), translated_file_message(error.what()),
                                  QStringLiteral("exportFailedMessageBox"));
        }
        return;
    }
    // The count goes to the active document, which must still be the exported one.
    if (result->job.animated && same_session_active(self, id)) {
        remember_loop_count(*this, result->job);
    }
    offer_browser_download_for_saved_file(path);
    remember_save_directory_for_path(path);
    // Warnings gathered on either path end up behind the status text.
    finish_file_export(tr("Exported %1").arg(path) + export_notes_suffix(notes), result->settings.reveal_when_done,
                       path, true);
}

}  // namespace velmor::ui
