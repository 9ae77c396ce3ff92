// Divide Scanned Photos: the Divide Photos dialog confirms the regions, each
// is cut out and turned upright behind a window-modal progress dialog that
// processes events between photos, and the photos open as new documents,
// are saved as numbered files, or both.

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProgressDialog>
#include <QStatusBar>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "ui/dialogs/dialog_utils.h"
#include "ui/export/divide_photos.h"
#include "ui/export/flat_image_writer.h"
#include "ui/export/image_save_options.h"
#include "ui/render/document_image.h"
#include "ui/render/image_conversion.h"
#include "ui/session/document_session.h"
#include "ui/shell/localization.h"
#include "ui/shell/open_failure_messages.h"
#include "ui/shell/open_records.h"
#include "ui/window/main_window.h"

namespace velmor::ui {

namespace {

// Runs `step(i)` for each of `count` items behind the progress dialog;
// false when cancelled.
bool run_with_progress(MainWindow& window, const QString& label, const QString& object_name, std::size_t count,
                       const std::function<void(std::size_t)>& step) {
    // The range is percent and not items, so the same dialog setup fits any count.
    QProgressDialog progress(label, MainWindow::tr("Cancel"), 0, 100, &window);
    progress.setObjectName(object_name);
    progress.setWindowModality(Qt::WindowModal);
    // The dialog stays hidden when the work is expected to take less than a second.
    progress.setMinimumDuration(1000);
    remember_dialog_position(progress);
    progress.setValue(0);
    for (std::size_t i = 0; i < count; ++i) {
        // Percent of the items already finished: with 4 items the loop sets 0, 25, 50 and 75, and
        // 100 follows after it.
        progress.setValue(static_cast<int>(i * 100 / std::max<std::size_t>(count, 1)));
        // The loop blocks the GUI thread, so a click on Cancel arrives only here. Cancelling
        // therefore takes effect between items; a step that has begun is not interrupted.
        QCoreApplication::processEvents();
        if (progress.wasCanceled()) {
            return false;
        }
        step(i);
    }
    progress.setValue(100);
    return true;
}

// Wraps one photo in a single-layer document of the same size and pixel format. The print settings
// are handed in because a bare pixel buffer carries none, and the resolution would otherwise be
// lost.
[[nodiscard]] Document photo_document(const PixelBuffer& photo, const DocumentPrintSettings& print,
                                      const std::string& layer_name) {
    Document document(photo.width(), photo.height(), photo.format());
    document.print_settings() = print;
    document.add_pixel_layer(layer_name, photo);
    return document;
}

}  // namespace

void MainWindow::divide_current_document_photos() {
    if (!has_active_document()) {
        show_status_error(tr("No document"));
        return;
    }
    if (preview_dialog_edit_locked()) {
        show_preview_dialog_edit_lock_message();
        return;
    }
    const Document& source = document();
    // The whole canvas is rendered once and then shared read-only by the dialog and the
    // extraction. The print settings are passed by value, so the flow keeps no reference to this
    // document while its dialogs run and new sessions are added.
    auto pixels = std::make_shared<const PixelBuffer>(
        pixels_from_image_rgba(qimage_from_document_rect(source, QRect(0, 0, source.width(), source.height()), true)));
    (void)run_divide_photos_flow(std::move(pixels), source.print_settings());
}

// Returns true only when photos were opened or saved; an empty source, a cancelled dialog, no
// usable region or a failed save give false. The source must stay unchanged during the flow, since
// regions confirmed in the dialog are cut from the same pixels afterwards.
bool MainWindow::run_divide_photos_flow(std::shared_ptr<const PixelBuffer> source,
                                        DocumentPrintSettings print_settings) {
    if (!source || source->empty()) {
        return false;
    }
    const DividePhotosSettings stored = stored_divide_photos_settings(last_save_directory());
    const std::optional<DividePhotosDialogResult> chosen = request_divide_photos(
        this, source, print_settings.horizontal_resolution, stored, divide_photos_format_choices());
    if (!chosen.has_value()) {
        return false;
    }
    const DividePhotosSettings& settings = chosen->settings;
    // Stored as soon as the dialog is accepted, so the choices are kept even when a later step is
    // cancelled or finds nothing.
    store_divide_photos_settings(settings);
    if (chosen->regions.empty()) {
        show_status_error(tr("No photos were found"));
        return false;
    }
    std::vector<PixelBuffer> photos;
    // Turns the photo by the complement of up_direction to a full circle: 1 gives 3 quarter turns,
    // 3 gives 1. The modulo maps 0 to (4 - 0) % 4 = 0, which skips the rotation below.
    const int quarter_turns = (4 - settings.up_direction) % 4;
    const bool finished = run_with_progress(
        *this, tr("Dividing photos..."), QStringLiteral("dividePhotosProgressDialog"), chosen->regions.size(),
        [&](std::size_t i) {
            PixelBuffer piece = extract_photo_region(*source, chosen->regions[i], settings.extract_mode);
            if (!piece.empty() && quarter_turns != 0) {
                piece = rotated_quarter_turns(piece, quarter_turns);
            }
            // Empty pieces are dropped, so photos can be shorter than the list of regions. Titles
            // and file numbers below count photos and not regions.
            if (!piece.empty()) {
                photos.push_back(std::move(piece));
            }
        });
    // Nothing has been opened or written yet, so cancelling here just discards the pieces cut so
    // far.
    if (!finished) {
        statusBar()->showMessage(tr("Cancelled Divide Scanned Photos"));
        return false;
    }
    if (photos.empty()) {
        show_status_error(tr("No photos were found"));
        return false;
    }
    // Opens one photo as a session and returns it, so each caller can finish its state: mark it
    // modified, or record the file it was saved to. The pointer is used right away, before the
    // next photo is opened.
    const auto open_photo = [&](const PixelBuffer& photo, const QString& title, const QString& path) {
        add_document_session(photo_document(photo, print_settings, "Background"), title, path,
                             tr("Divide scanned photos"), SessionActivation::activate, {});
        // The call above activated the new session, so session() now yields that one and no longer
        // the scanned document.
        DocumentSession& added = session();
        apply_opening_view(added);
        return &added;
    };
    // Output 0 opens the photos without saving. They get an empty path and are marked modified,
    // because their pixels are in no file yet; titles count from 1.
    if (settings.output == 0) {
        for (std::size_t k = 0; k < photos.size(); ++k) {
            mark_session_modified(*open_photo(photos[k], tr("Photo %1").arg(k + 1), QString()));
        }
        statusBar()->showMessage(tr("Divided into %n photo(s)", nullptr, static_cast<int>(photos.size())));
        return true;
    }
    // Every other output value saves first, and 2 also opens the results. Saving comes before
    // opening, so a declined overwrite, a cancel or a failed write leaves no new documents behind.
    const std::optional<QStringList> written = save_divided_photos_to_folder(
        photos, print_settings, settings.folder, settings.prefix, settings.format, settings.existing_files);
    if (!written.has_value()) {
        return false;
    }
    const int count = static_cast<int>(written->size());
    const QString folder = QDir::toNativeSeparators(settings.folder);
    if (settings.output == 2) {
        for (qsizetype i = 0; i < written->size(); ++i) {
            const QString& path = written->at(i);
            // The paths come back one for each photo and in the same order, so index i pairs a
            // file with its pixels. The document is built from the pixels in memory, not by
            // reading the file back.
            DocumentSession* opened = open_photo(photos[static_cast<std::size_t>(i)], QFileInfo(path).fileName(), path);
            // The session was not made by reading the file, so its stamp has to be filled in here,
            // after the write.
            opened->file_stamp = file_stamp(path);
        }
        statusBar()->showMessage(tr("Saved %n photo(s) to %1 and opened them", nullptr, count).arg(folder));
    } else {
        const QString message = tr("Saved %n photo(s) to %1", nullptr, count).arg(folder);
        statusBar()->showMessage(message);
        show_information_message(this, tr("Divide Scanned Photos"), message,
                                 QStringLiteral("dividePhotosSavedMessageBox"));
    }
    return true;
}

// Settles every target path before writing anything, so the overwrite question comes before the
// first file is touched. Returns the paths in photo order, or nothing when there are no photos,
// the folder text is blank, the user declines or cancels, or a write throws.
std::optional<QStringList> MainWindow::save_divided_photos_to_folder(const std::vector<PixelBuffer>& photos,
                                                                     const DocumentPrintSettings& print_settings,
                                                                     const QString& folder_text,
                                                                     const QString& prefix, const QString& extension,
                                                                     DividePhotosExistingFiles existing_files) {
    const QString trimmed = folder_text.trimmed();
    if (photos.empty() || trimmed.isEmpty()) {
        return std::nullopt;
    }
    const QDir folder(trimmed);
    // Creates missing parent folders as well; a folder that exists is left as it is.
    QDir().mkpath(folder.absolutePath());
    QStringList paths;
    if (existing_files == DividePhotosExistingFiles::overwrite) {
        QString first_existing;
        for (std::size_t i = 0; i < photos.size(); ++i) {
            const QString name = divide_photo_file_name(prefix, static_cast<int>(i + 1), extension);
            paths.push_back(folder.filePath(name));
            // Only the first clash is kept, as the name to show in the one question that covers
            // all files. The loop still runs on, because it also collects the paths.
            if (first_existing.isEmpty() && QFileInfo::exists(paths.back())) {
                first_existing = name;
            }
        }
        if (!first_existing.isEmpty() &&
            show_warning_message(this, tr("Divide Scanned Photos"),
                                 tr("%1 already exists. Overwrite existing photos?").arg(first_existing),
                                 QMessageBox::Yes | QMessageBox::No, QMessageBox::No,
                                 QStringLiteral("dividePhotosOverwriteMessageBox")) != QMessageBox::Yes) {
            return std::nullopt;
        }
    } else {
        int counter = 1;
        for (std::size_t i = 0; i < photos.size(); ++i) {
            // Skips numbers already taken on disk and fills gaps: with files 1 and 3 present,
            // three photos get 2, 4 and 5.
            while (QFileInfo::exists(folder.filePath(divide_photo_file_name(prefix, counter, extension)))) {
                ++counter;
            }
            paths.push_back(folder.filePath(divide_photo_file_name(prefix, counter, extension)));
            // The path just chosen is not on disk yet, so exists() would not see it; the increment
            // keeps two photos from getting the same number.
            ++counter;
        }
    }
    ImageSaveOptions options = load_image_save_option_defaults();
    // The loaded defaults may hold another scale; the photos are written at their own size.
    options.export_scale = 1;
    const std::string layer_name = plain_utf8(tr("Background"));
    // An exception from a step passes through run_with_progress, which destroys its dialog on the
    // way out, and the first failing photo ends the save.
    try {
        const bool finished = run_with_progress(*this, tr("Saving photos..."),
                                                QStringLiteral("dividePhotosSaveProgressDialog"), photos.size(),
                                                [&](std::size_t i) {
                                                    write_flat_image_file(
                                                        photo_document(photos[i], print_settings, layer_name),
                                                        paths.at(static_cast<qsizetype>(i)), extension, options,
                                                        nullptr);
                                                });
        // Photos written before the cancel stay in the folder, though no paths are returned for
        // them.
        if (!finished) {
            statusBar()->showMessage(tr("Cancelled Divide Scanned Photos"));
            return std::nullopt;
        }
    } catch (const std::exception& error) {
        show_critical_message(this, tr("Save failed"), translated_file_message(error.what()),
                              QStringLiteral("exportFailedMessageBox"));
        return std::nullopt;
    }
    return paths;
}

}  // namespace velmor::ui
