// The export commands that write one file (a flat image, a web image, a
// sprite sheet) or one file per layer (an image sequence), and the imports
// that make a new document of many images. None of them changes the active
// document's path, modified state or history.

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStatusBar>

#include <exception>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/model/layer_tree.h"
#include "formats/animation_frames.h"
#include "formats/psd/document_reader.h"
#include "formats/psd/write_options.h"
#include "formats/svg/svg_reader.h"
#include "ui/dialogs/dialog_utils.h"
#include "ui/export/animated_export.h"
#include "ui/export/export_file_names.h"
#include "ui/export/export_images.h"
#include "ui/export/flat_image_writer.h"
#include "ui/export/image_save_options.h"
#include "ui/export/image_sequence_import.h"
#include "ui/export/image_sequence_naming.h"
#include "ui/export/sprite_sheets.h"
#include "ui/export/web_export.h"
#include "ui/open/file_format_table.h"
#include "ui/open/open_file_filter.h"
#include "ui/render/document_image.h"
#include "ui/render/image_conversion.h"
#include "ui/save/document_save_coordinator.h"
#include "ui/session/document_session.h"
#include "ui/session/save_progress.h"
#include "ui/shell/image_file_reader.h"
#include "ui/shell/localization.h"
#include "ui/shell/open_failure_messages.h"
#include "ui/shell/path_conversion.h"
#include "ui/window/animation_preview_window.h"
#include "ui/window/export/save_options_prompts.h"
#include "ui/pdf/pdf_options_dialog.h"
#include "ui/window/main_window.h"

namespace velmor::ui {

namespace {

// An event loop runs while a dialog is open, so the active document can change or go away
// meanwhile. The commands note the session id before their first dialog and go on only if it still
// matches. session() is read only once a document is known to be active.
[[nodiscard]] bool same_session_active(MainWindow& window, std::int64_t id) {
    return window.has_active_document() && window.session().id == id;
}

void show_export_failed(MainWindow& window, const std::exception& error) {
    show_critical_message(&window, MainWindow::tr("Export failed"), translated_file_message(error.what()),
                          QStringLiteral("exportFailedMessageBox"));
}

void show_import_failed(MainWindow& window, const QString& message) {
    show_critical_message(&window, MainWindow::tr("Import failed"), message, QStringLiteral("openFailedMessageBox"));
}

// The ending brings its own separator, as in ".png", "_001.png" or "-sheet.png".
[[nodiscard]] QString suggested_name(const DocumentSession& session, const QString& ending) {
    return suggested_file_base_name(session.title, MainWindow::tr("Untitled")) + ending;
}

// A one-layer document of the image with the source's print settings.
[[nodiscard]] Document single_image_document(const QImage& image, const QString& layer_name, const Document& source) {
    Document document = document_from_qimage(image, plain_utf8(layer_name));
    document.print_settings() = source.print_settings();
    return document;
}

// The document made by an import opens as a new, modified session fitted to the view.
void open_imported_document(MainWindow& window, Document document, const QString& title, const QString& history) {
    // When no layer id comes back, the document keeps whatever active layer it has.
    if (const auto active = default_non_group_layer_id(document.layers())) {
        document.set_active_layer(*active);
    }
    window.add_document_session(std::move(document), title, QString(), history,
                                MainWindow::SessionActivation::activate, {});
    // Valid because the session was added with activation, which makes it the current one.
    DocumentSession& added = window.session();
    window.apply_opening_view(added);
    window.update_undo_redo_actions();
    window.mark_session_modified(added);
}

}  // namespace

// The extension of the chosen path picks both the questions and the writer. PDF has its own
// prompt, the Photoshop formats and SVG ask nothing and keep the document's defaults, and the rest
// go through ask_export_options. All writers share one error handler, which returns before the
// folder is remembered or success is reported.
void MainWindow::export_flat_image() {
    if (!has_active_document()) {
        show_status_error(tr("No document"));
        return;
    }
    const std::int64_t id = session().id;
    stop_animation_preview_for(*this, &document());
    QString selected_filter;
    const QString answer =
        get_save_file_name(this, tr("Export Flat Image"),
                           file_dialog_initial_path(QString(), suggested_name(session(), QStringLiteral(".png"))),
                           export_image_filter(), &selected_filter, QStringLiteral("exportFlatImageFileDialog"), {});
    if (answer.isEmpty() || !same_session_active(*this, id)) {
        return;
    }
    const QString path = path_with_default_extension(answer, selected_filter);
    // Read from the completed path and not from the raw answer, so a name typed without an
    // extension can follow the selected filter.
    const QString extension = extension_for_path(path);
    const bool photoshop = is_photoshop_document_extension(extension);
    ImageSaveOptions options = image_save_defaults_for_document();
    if (is_pdf_extension(extension)) {
        const std::optional<MultiPagePdfExportChoice> choice = prompt_pdf_options(false);
        if (!choice.has_value() || !same_session_active(*this, id)) {
            return;
        }
        // The PDF answers are laid over the document's defaults, whereas the general prompt below
        // returns a full set that replaces them.
        apply_pdf_choice_to_save_options(*choice, options);
    } else if (!photoshop && extension != QLatin1String("svg")) {
        const QSize canvas(document().width(), document().height());
        std::optional<ImageSaveOptions> asked =
            ask_export_options(*this, extension, canvas, !is_pdf_extension(extension));
        if (!asked.has_value() || !same_session_active(*this, id)) {
            return;
        }
        options = std::move(*asked);
        if (extension != QLatin1String("pdf")) {
            const Document& source = document();
            // The animation choice is offered for more than one top-level layer or for at least
            // two animation frames, so a single layer that yields two frames qualifies and one
            // that yields a single frame does not. Whether it is available is a separate question,
            // which needs at least one layer to export.
            options.offer_animation_choice =
                source.layers().size() > 1 || animation::animation_frames(source.layers(), false).size() >= 2;
            options.animation_available = !animation_export_layers(source).empty();
        }
    }
    std::vector<std::string> notes;
    try {
        if (photoshop) {
            psd::WriteOptions write_options;
            // Only "psb" turns this on; the other Photoshop extensions leave it off.
            write_options.psb = extension == QLatin1String("psb");
            psd::DocumentIo::write_flat_rgb8_file(document(), to_filesystem_path(path), std::move(write_options));
        } else if (extension == QLatin1String("svg")) {
            // Declared outside the call so that a converted document placed in it lives until the
            // write is done.
            std::optional<Document> holder;
            svg::DocumentIo::write_file(document_for_8bit_writer(document(), holder), to_filesystem_path(path),
                                        &notes);
        } else {
            // The callback reads this local copy and not the open document, so the write does not
            // depend on that document staying active or unchanged.
            const Document copy = document();
            run_save_write(path, true, true, [&](SaveProgress& progress) {
                // Needs a name: an unnamed temporary would be destroyed at once, while the scope
                // has to last for the whole write.
                const ScopedSaveProgress scope(progress);
                write_flat_image_file(copy, path, extension, options, &notes);
            });
        }
    } catch (const std::exception& error) {
        show_export_failed(*this, error);
        return;
    }
    offer_browser_download_for_saved_file(path);
    // Reached only after a write that did not throw, so a failed export does not change the
    // remembered folder.
    remember_save_directory_for_path(path);
    finish_file_export(tr("Exported %1").arg(path) + export_notes_suffix(notes), options.export_reveal_in_file_explorer, path, true);
    // The notes are already part of the status text; this dialog shows them again for PDFs with
    // editable layers. Unattended runs skip it, as nobody is there to close it.
    if (is_pdf_extension(extension) && options.pdf_editable_layers && !unattended_automation()) {
        show_pdf_export_notes(this, notes);
    }
}

namespace {

// Common path of the three animated exports: it rules out a missing document and an empty set of
// layers, then hands over to the web export with the format preset. Title and object name serve
// only the message about missing layers.
void export_animated_layers(MainWindow& window, WebExportFormat format, const QString& title,
                            const QString& object_name) {
    if (!window.has_active_document()) {
        window.show_status_error(MainWindow::tr("No document"));
        return;
    }
    if (animation_export_layers(window.document()).empty()) {
        show_information_message(&window, title, MainWindow::tr("There are no visible layers to export."),
                                 object_name);
        return;
    }
    // A local object passed by pointer, so it is valid only until export_for_web returns.
    const WebExportOpening opening{format, true, true};
    window.export_for_web(&opening);
}

}  // namespace

void MainWindow::export_animated_gif() {
    export_animated_layers(*this, WebExportFormat::gif, tr("Export Animated GIF"),
                           QStringLiteral("animatedGifNoLayersMessageBox"));
}

void MainWindow::export_animated_webp() {
    export_animated_layers(*this, WebExportFormat::webp, tr("Export Animated WebP"),
                           QStringLiteral("animatedWebpNoLayersMessageBox"));
}

void MainWindow::export_animated_png() {
    export_animated_layers(*this, WebExportFormat::png, tr("Export Animated PNG"),
                           QStringLiteral("animatedPngNoLayersMessageBox"));
}

// Writes one file per top-level layer, all named from a single answer in the save dialog. The
// document is checked again after each dialog, because the names collected at the start must still
// match the layers when the files are written.
void MainWindow::export_image_sequence() {
    if (!has_active_document()) {
        show_status_error(tr("No document"));
        return;
    }
    const std::int64_t id = session().id;
    QStringList all_names;
    QStringList visible_names;
    // The loop does not descend into groups, so a group contributes one name and later one file.
    // Both lists keep layer order, which the write loop relies on.
    for (const Layer& layer : document().layers()) {
        all_names.push_back(QString::fromStdString(layer.name()));
        if (layer.visible()) {
            visible_names.push_back(all_names.back());
        }
    }
    if (all_names.isEmpty()) {
        show_information_message(this, tr("Export Image Sequence"), tr("There are no layers to export."),
                                 QStringLiteral("imageSequenceNoLayersMessageBox"));
        return;
    }
    QString selected_filter;
    const QString answer = get_save_file_name(
        this, tr("Export Image Sequence"),
        file_dialog_initial_path(QString(), suggested_name(session(), QStringLiteral("_001.png"))),
        export_image_filter(), &selected_filter, QStringLiteral("imageSequenceExportFileDialog"), {});
    if (answer.isEmpty() || !same_session_active(*this, id)) {
        return;
    }
    const QString path = path_with_default_extension(answer, selected_filter);
    const QString extension = extension_for_path(path);
    const QFileInfo chosen(path);
    // completeBaseName drops only the last suffix, so "walk.v2_001.png" hands "walk.v2_001" to the
    // naming.
    const std::optional<ImageSequenceExportChoice> choice = prompt_image_sequence_export_options(
        this, visible_names, all_names, naming_from_save_base_name(chosen.completeBaseName()), extension);
    if (!choice.has_value() || !same_session_active(*this, id)) {
        return;
    }
    const QSize frame_size(document().width(), document().height());
    const std::optional<ImageSaveOptions> asked = ask_export_options(*this, extension, frame_size, false);
    if (!asked.has_value() || !same_session_active(*this, id)) {
        return;
    }
    const ImageSaveOptions& options = *asked;
    // Must be built from the same set of layers that the write loop visits, since files.at(k) is
    // matched to them by position alone.
    const QStringList files =
        image_sequence_file_names(choice->visible_only ? visible_names : all_names, choice->naming, extension);
    const QDir folder = chosen.absoluteDir();
    int existing = 0;
    for (const QString& file : files) {
        const QString full = folder.filePath(file);
        // The path picked in the save dialog is not counted; the question concerns the further
        // files, which the user did not name directly.
        if (full != path && QFileInfo::exists(full)) {
            ++existing;
        }
    }
    if (existing > 0 &&
        show_warning_message(this, tr("Export Image Sequence"),
                             tr("%1 of %2 files already exist in this folder. Overwrite them?")
                                 .arg(existing)
                                 .arg(files.size()),
                             QMessageBox::Yes | QMessageBox::No, QMessageBox::No,
                             QStringLiteral("imageSequenceOverwriteMessageBox")) != QMessageBox::Yes) {
        return;
    }
    // The overwrite question was one more dialog, so the session is checked a last time before its
    // layers are read.
    if (!same_session_active(*this, id)) {
        return;
    }
    try {
        const Document& source = document();
        qsizetype k = 0;
        for (const Layer& layer : source.layers()) {
            // Hidden layers are skipped before k advances, just as they were left out of the
            // names. With layers A, hidden B and C, the visible-only export writes A to file 0 and
            // C to file 1.
            if (choice->visible_only && !layer.visible()) {
                continue;
            }
            const Document frame = single_image_document(render_layer_isolated(source, layer), tr("Frame"), source);
            write_flat_image_file(frame, folder.filePath(files.at(k)), extension, options, nullptr);
            ++k;
        }
    } catch (const std::exception& error) {
        // The first failing layer ends the export; files written before it stay in the folder.
        show_export_failed(*this, error);
        return;
    }
    remember_save_directory_for_path(path);
    // The result is a set of files, so the folder is reported in place of a single path.
    finish_file_export(tr("Exported %1 images to %2").arg(files.size()).arg(folder.absolutePath()),
                       options.export_reveal_in_file_explorer, folder.absolutePath(), false);
}

// Asks for files, then for options, and only then decodes the images, so cancelling either dialog
// costs no full load. A new document is opened only when the whole load has succeeded.
void MainWindow::import_image_sequence() {
    if (preview_dialog_edit_locked()) {
        show_preview_dialog_edit_lock_message();
        return;
    }
    const QStringList chosen =
        get_open_file_names(this, tr("Image Sequence to Layers"), last_open_directory(), open_file_filter(), nullptr,
                            QStringLiteral("imageSequenceImportFileDialog"), FilterNameDetails::Hide);
    if (chosen.isEmpty()) {
        return;
    }
    // A single pick is expanded to its numbered sequence, so choosing one frame is enough; several
    // picks are used as they are, in sorted order.
    const QStringList paths = chosen.size() == 1 ? expand_numbered_sequence(chosen.front()) : sorted_sequence_paths(chosen);
    QSize canvas(-1, -1);
    for (const QString& path : paths) {
        const QSize size = sequence_frame_header_size(path);
        // Width and height grow separately, so frames of 100x50 and 80x120 give a canvas of
        // 100x120. A frame with a negative size is left out, and if that holds for all of them the
        // prompt receives -1 by -1.
        if (size.width() >= 0 && size.height() >= 0) {
            canvas = QSize(std::max(canvas.width(), size.width()), std::max(canvas.height(), size.height()));
        }
    }
    if (!prompt_image_sequence_import_options(this, paths, canvas)) {
        return;
    }
    QString error;
    std::optional<Document> imported;
    try {
        // Failure comes in two forms: no document with the reason in error, or an exception whose
        // text is put there below. One check after the try handles both.
        imported = document_from_image_sequence(paths, &error);
    } catch (const std::exception& failure) {
        error = translated_file_message(failure.what());
    }
    if (!imported.has_value()) {
        show_import_failed(*this, error);
        return;
    }
    // Taken now because the next line moves the document away.
    const auto count = imported->layers().size();
    open_imported_document(*this, std::move(*imported), tr("Image Sequence"), tr("Import image sequence"));
    statusBar()->showMessage(tr("Imported %1 images as layers").arg(count));
}

// Reads the whole image first, since the options prompt needs its size, and then cuts it into
// layers. Exceptions from reading, slicing or opening end in one handler, and cancelling the
// prompt leaves without a message.
void MainWindow::import_sprite_sheet() {
    if (preview_dialog_edit_locked()) {
        show_preview_dialog_edit_lock_message();
        return;
    }
    const QString path =
        get_open_file_name(this, tr("Sprite Sheet to Layers"), last_open_directory(), open_file_filter(), nullptr,
                           QStringLiteral("spriteSheetImportFileDialog"), FilterNameDetails::Hide);
    if (path.isEmpty()) {
        return;
    }
    try {
        QImage sheet;
        {
            // The inner block ends this limit right after the read, before the options dialog
            // opens.
            const ScopedFrameAllocationLimit allocation_limit;
            ImageFileRead read = read_image_file(path, default_image_read_limits(), true);
            // Thrown so that a failed read reaches the user by the same route as the other import
            // errors.
            if (read.image.isNull()) {
                throw std::runtime_error(read.error.toStdString());
            }
            // Gives the slicing one fixed pixel layout, whatever format the reader returned.
            sheet = read.image.convertToFormat(QImage::Format_RGBA8888);
        }
        const std::optional<SpriteSheetImportOptions> options = prompt_sprite_sheet_import_options(this, sheet.size());
        if (!options.has_value()) {
            return;
        }
        std::optional<Document> sliced = slice_sprite_sheet(sheet, *options, tr("Frame %1"));
        if (!sliced.has_value()) {
            show_information_message(this, tr("Sprite Sheet to Layers"),
                                     tr("No non-empty cells were found with these settings."),
                                     QStringLiteral("spriteSheetEmptyMessageBox"));
            return;
        }
        // Read before the move below, which leaves sliced without its layers.
        const auto count = sliced->layers().size();
        open_imported_document(*this, std::move(*sliced), tr("Sprite Frames"), tr("Import sprite sheet"));
        statusBar()->showMessage(tr("Imported %1 frames from %2").arg(count).arg(path));
    } catch (const std::exception& error) {
        show_import_failed(*this, translated_file_message(error.what()));
    }
}

// Composes the sheet before asking for a file name, so a composing error shows up early and the
// save options can be given the size of the sheet instead of that of the document. The id is still
// checked after each dialog, because the print settings are read from the document at the end.
void MainWindow::export_sprite_sheet() {
    if (!has_active_document()) {
        show_status_error(tr("No document"));
        return;
    }
    const std::int64_t id = session().id;
    int visible = 0;
    for (const Layer& layer : document().layers()) {
        // Counts visible top-level layers only. The prompt receives this number, and zero ends the
        // command before it opens.
        visible += layer.visible() ? 1 : 0;
    }
    if (visible == 0) {
        show_information_message(this, tr("Export Sprite Sheet"), tr("There are no visible layers to export."),
                                 QStringLiteral("spriteSheetNoLayersMessageBox"));
        return;
    }
    const std::optional<SpriteSheetExportOptions> sheet_options = prompt_sprite_sheet_export_options(this, visible);
    if (!sheet_options.has_value() || !same_session_active(*this, id)) {
        return;
    }
    QImage sheet;
    try {
        sheet = compose_sprite_sheet(document(), *sheet_options);
    } catch (const std::exception& error) {
        show_export_failed(*this, error);
        return;
    }
    // A null sheet ends the command quietly; unlike an exception it brings no text to show.
    if (sheet.isNull()) {
        return;
    }
    QString selected_filter;
    const QString answer = get_save_file_name(
        this, tr("Export Sprite Sheet"),
        file_dialog_initial_path(QString(), suggested_name(session(), QStringLiteral("-sheet.png"))),
        export_image_filter(), &selected_filter, QStringLiteral("spriteSheetExportFileDialog"), {});
    if (answer.isEmpty() || !same_session_active(*this, id)) {
        return;
    }
    const QString path = path_with_default_extension(answer, selected_filter);
    const QString extension = extension_for_path(path);
    const std::optional<ImageSaveOptions> asked = ask_export_options(*this, extension, sheet.size(), false);
    if (!asked.has_value() || !same_session_active(*this, id)) {
        return;
    }
    const ImageSaveOptions& options = *asked;
    try {
        // The check just above ensures that document() is still the source; only its print
        // settings are taken, as the pixels come from the sheet.
        const Document written = single_image_document(sheet, tr("Sprite Sheet"), document());
        write_flat_image_file(written, path, extension, options, nullptr);
    } catch (const std::exception& error) {
        show_export_failed(*this, error);
        return;
    }
    offer_browser_download_for_saved_file(path);
    remember_save_directory_for_path(path);
    finish_file_export(tr("Exported sprite sheet %1").arg(path), options.export_reveal_in_file_explorer, path, true);
}

}  // namespace velmor::ui
