// The exports that write many files into one folder (open documents,
// artboards) and the multi-page PDF. The folder engine plans every name
// before it writes, never replaces a file under Add, and writes on the GUI
// thread behind a window-modal progress dialog that processes events
// between files; the documents it writes are copies, so nothing a queued
// request does meanwhile reaches them.

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProgressDialog>
#include <QSet>
#include <QStatusBar>

#include <exception>
#include <functional>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

#include "core/edit/artboards.h"
#include "core/edit/document_crop.h"
#include "formats/aseprite/aseprite_document.h"
#include "formats/psd/document_reader.h"
#include "formats/psd/write_options.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/dialogs/dialog_utils.h"
#include "ui/export/export_file_names.h"
#include "ui/export/flat_image_writer.h"
#include "ui/export/folder_export.h"
#include "ui/export/image_save_options.h"
#include "ui/export/image_sequence_naming.h"
#include "ui/pdf/pdf_export.h"
#include "ui/pdf/pdf_options_dialog.h"
#include "ui/pdf/pdf_page_documents.h"
#include "ui/save/document_save_coordinator.h"
#include "ui/session/document_session.h"
#include "ui/shell/localization.h"
#include "ui/shell/open_failure_messages.h"
#include "ui/shell/path_conversion.h"
#include "ui/window/main_window.h"

namespace velmor::ui {

namespace {

// Compares by id, not by reference, because a dialog that has run in between may have closed the
// session or made another one active. The presence test comes first, so session() is read only
// when there is one.
[[nodiscard]] bool same_session_active(MainWindow& window, std::int64_t id) {
    return window.has_active_document() && window.session().id == id;
}

// The numbered file for one number, as the naming writes it.
[[nodiscard]] QString numbered_file(const ImageSequenceNaming& naming, std::int64_t number, const QString& extension) {
    // Works on a copy of the naming with names switched off and the start moved to the wanted
    // number. A list of one empty name then yields exactly one file name, so the existence checks
    // and the final target go through the same formatting.
    ImageSequenceNaming one = naming;
    one.use_names = false;
    one.start = static_cast<std::int32_t>(number);
    return image_sequence_file_names({QString()}, one, extension).front();
}

// The artboard alone on a canvas of its bounds, its layers kept.
[[nodiscard]] Document artboard_page_document(const Document& document, const Layer& artboard) {
    // Copies the whole document, drops the other root layers, then crops the copy. The artboard
    // argument must belong to the source document, not to the copy: it is still read after the
    // erase. It must also carry artboard data, since its bounds are read without a null check.
    Document page = document;
    std::vector<Layer>& layers = page.layers();
    // Matches by id because the layers in the copy live at other addresses than the artboard
    // passed in.
    std::erase_if(layers, [&artboard](const Layer& layer) { return layer.id() != artboard.id(); });
    const Rect bounds = artboard.artboard()->bounds;
    // A refused crop becomes an exception that names the artboard. The pages are all built before
    // the folder engine runs, so one bad artboard stops the export before any file is planned or
    // written.
    if (!crop_document(page, bounds, EditColor{})) {
        throw std::runtime_error(
            QCoreApplication::translate("QObject", "The artboard %1 has no area to export.")
                .arg(QString::fromStdString(artboard.name()))
                .toStdString());
    }
    return page;
}

void show_export_failed(MainWindow& window, const std::exception& error) {
    show_critical_message(&window, MainWindow::tr("Export failed"), translated_file_message(error.what()),
                          QStringLiteral("exportFailedMessageBox"));
}

// Runs one folder export and ends it: the count and folder in the status
// bar, or the "Export failed" box.
void finish_folder_export(MainWindow& window, const ExportDocumentsFolderChoice& choice,
                          const std::function<std::optional<QStringList>()>& run) {
    // An empty result from run() means the user declined or cancelled, and nothing is reported
    // here, so a cancel message already in the status bar stays. An exception unwinds the engine
    // first, which destroys its progress dialog before the error box opens. Files written before
    // the failure stay on disk.
    try {
        if (const std::optional<QStringList> written = run()) {
            window.finish_file_export(MainWindow::tr("Exported %1 images to %2")
                                          .arg(written->size())
                                          .arg(QDir::toNativeSeparators(choice.folder.trimmed())),
                                      false, QString(), true);
        }
    } catch (const std::exception& error) {
        show_export_failed(window, error);
    }
}

}  // namespace

// The match is exact, case included, against the extensions the export dialog is offered.
bool MainWindow::export_documents_format_supported(const QString& extension) {
    for (const auto& choice : export_documents_format_choices()) {
        if (choice.second == extension) {
            return true;
        }
    }
    return false;
}

// Works in a fixed order: create the folder, plan every target, settle the PDF layer question,
// then write. Returns the written paths, or nullopt when there is nothing to export or the user
// backs out; failures are thrown. The documents are borrowed pointers and must stay valid until
// the return, also while events are processed. A non-null silent_error serves here only as the
// switch that turns off questions, progress and the remembered directory.
std::optional<QStringList> MainWindow::export_page_documents_to_folder(
    const std::vector<const Document*>& documents, const QStringList& names, const QString& folder_text,
    const QString& extension, const ImageSequenceNaming& naming, ExportDocumentsExistingFiles existing_files,
    const QString& title, QString* silent_error) {
    const QString trimmed = folder_text.trimmed();
    if (documents.empty() || trimmed.isEmpty()) {
        return std::nullopt;
    }
    const bool silent = silent_error != nullptr;
    // Names count only when there is one for each document; otherwise the files are numbered. The
    // export of open documents passes an empty list and so gets numbers.
    const bool use_names = naming.use_names && names.size() == static_cast<qsizetype>(documents.size());
    const QDir folder(trimmed);
    // mkpath also creates missing parent folders and succeeds when the folder already exists.
    if (!QDir().mkpath(folder.absolutePath())) {
        throw std::runtime_error(
            QCoreApplication::translate("QObject", "The folder %1 could not be created.")
                .arg(QDir::toNativeSeparators(folder.absolutePath()))
                .toStdString());
    }

    // Every target is planned before anything is written.
    QStringList targets;
    const std::size_t count = documents.size();
    // Overwrite takes the names just as the naming gives them, with no search for free ones. With
    // start 5 and three documents the numbers are 5, 6 and 7, whatever the folder holds.
    if (existing_files == ExportDocumentsExistingFiles::overwrite) {
        const QStringList planned = use_names ? image_sequence_file_names(names, naming, extension) : QStringList();
        QString first_existing;
        for (std::size_t i = 0; i < count; ++i) {
            const QString file = use_names ? planned.at(static_cast<qsizetype>(i))
                                           : numbered_file(naming, static_cast<std::int64_t>(naming.start) + i,
                                                           extension);
            targets.push_back(folder.filePath(file));
            // Only the first clash is kept, for the wording of the question; the loop still goes
            // on to collect every target.
            if (first_existing.isEmpty() && QFileInfo::exists(targets.back())) {
                first_existing = file;
            }
        }
        // One question covers the whole batch, with No as the default button. A silent call skips
        // it and overwrites.
        if (!first_existing.isEmpty() && !silent &&
            show_warning_message(this, title, tr("%1 already exists. Overwrite existing files?").arg(first_existing),
                                 QMessageBox::Yes | QMessageBox::No, QMessageBox::No,
                                 QStringLiteral("exportDocumentsOverwriteMessageBox")) != QMessageBox::Yes) {
            return std::nullopt;
        }
    } else if (use_names) {
        // Files planned earlier in this run are not on disk yet, so an existence check alone would
        // miss them. The paths are kept in lower case so that "Icon.png" and "icon.png" count as
        // one file, as they do on a file system that ignores case.
        QSet<QString> planned_lower;
        for (const QString& file : image_sequence_file_names(names, naming, extension)) {
            const QFileInfo planned(file);
            QString candidate = file;
            // Tries the plain name first, then adds a number from 2 upwards. If "Icon.png" and
            // "Icon 2.png" are taken, the result is "Icon 3.png". Each try starts again from the
            // planned base name, so the numbers don't pile up.
            for (int number = 2; QFileInfo::exists(folder.filePath(candidate)) ||
                                 planned_lower.contains(folder.filePath(candidate).toLower());
                 ++number) {
                // completeBaseName keeps everything before the last dot, so "v1.2.png" becomes
                // "v1.2 2.png" and not "v1 2.png".
                candidate = planned.completeBaseName() + QStringLiteral(" %1").arg(number);
                if (!planned.suffix().isEmpty()) {
                    candidate += QLatin1Char('.') + planned.suffix();
                }
            }
            targets.push_back(folder.filePath(candidate));
            planned_lower.insert(targets.back().toLower());
        }
    } else {
        // The counter runs on across the documents, so two planned files can't share a number.
        // With start 1 and only number 2 on disk, three documents get 1, 3 and 4.
        std::int64_t counter = naming.start;
        for (std::size_t i = 0; i < count; ++i) {
            while (QFileInfo::exists(folder.filePath(numbered_file(naming, counter, extension)))) {
                ++counter;
            }
            targets.push_back(folder.filePath(numbered_file(naming, counter, extension)));
            ++counter;
        }
    }

    ImageSaveOptions options = load_image_save_option_defaults();
    // The layer question is settled at most once, at the first document that would lose layers,
    // and the answer holds for every file. Backing out returns before any file is written, though
    // the folder may already have been created.
    if (extension.compare(QLatin1String("pdf"), Qt::CaseInsensitive) == 0) {
        for (const Document* document : documents) {
            if (flat_save_discards_layers(*document)) {
                const std::optional<bool> keep = resolve_pdf_layer_choice(true, !silent && !unattended_automation());
                if (!keep.has_value()) {
                    return std::nullopt;
                }
                options.pdf_editable_layers = *keep;
                break;
            }
        }
    }

    const int total = static_cast<int>(count);
    // Stays null for silent and unattended runs, so each later use has to test it.
    std::unique_ptr<QProgressDialog> progress;
    if (!silent && !unattended_automation()) {
        progress = std::make_unique<QProgressDialog>(tr("Writing image %1 of %2...").arg(1).arg(total), tr("Cancel"),
                                                     0, total, this);
        progress->setObjectName(QStringLiteral("exportDocumentsProgressDialog"));
        progress->setWindowTitle(title);
        progress->setWindowModality(Qt::WindowModal);
        progress->setMinimumDuration(0);
        // With auto close or auto reset on, reaching the maximum would hide or reset the dialog by
        // itself. Here the code closes it explicitly, on cancel and at the end.
        progress->setAutoClose(false);
        progress->setAutoReset(false);
        remember_dialog_position(*progress);
        progress->setValue(0);
        progress->show();
    }
    QStringList written;
    for (std::size_t i = 0; i < count; ++i) {
        if (progress) {
            progress->setLabelText(tr("Writing image %1 of %2...").arg(i + 1).arg(total));
            // The value is the number of files finished, so it is one less than the number in the
            // label: while the third file is written it stands at 2.
            progress->setValue(static_cast<int>(i));
            // Writing blocks the GUI thread, so a click on Cancel is delivered only here. It
            // therefore takes effect between files, never in the middle of one.
            QCoreApplication::processEvents();
            if (progress->wasCanceled()) {
                progress->close();
                // The files written so far stay in the folder, and the message counts them.
                // Returning nullopt instead of the partial list keeps the caller from replacing
                // this message with a success report.
                statusBar()->showMessage(
                    tr("Export cancelled after %1 of %2 images").arg(written.size()).arg(total));
                return std::nullopt;
            }
        }
        const QString& path = targets.at(static_cast<qsizetype>(i));
        const Document& page = *documents[i];
        // Photoshop and Aseprite files go to their own document writers. Everything else goes to
        // the flat writer, the only one that receives the save options and with them the PDF layer
        // choice.
        if (is_photoshop_document_extension(extension)) {
            psd::WriteOptions write_options;
            write_options.psb = extension == QLatin1String("psb");
            psd::DocumentIo::write_layered_rgb8_file(page, to_filesystem_path(path), std::move(write_options));
        } else if (extension == QLatin1String("ase") || extension == QLatin1String("aseprite")) {
            aseprite::DocumentIo::write_file(page, to_filesystem_path(path));
        } else {
            write_flat_image_file(page, path, extension, options, nullptr);
        }
        // Added only after the writer has returned, so the list and the cancel message never count
        // a file whose writing threw.
        written.push_back(path);
    }
    if (progress) {
        progress->setValue(total);
        progress->close();
    }
    // All targets share one folder, so the first path is enough to remember it.
    if (!silent && !written.isEmpty()) {
        remember_save_directory_for_path(written.front());
    }
    return written;
}

std::optional<QStringList> MainWindow::export_document_sessions_to_folder(const std::vector<std::int64_t>& session_ids,
                                                                          const QString& folder,
                                                                          const QString& extension,
                                                                          const ImageSequenceNaming& naming,
                                                                          ExportDocumentsExistingFiles existing_files) {
    // Copies: the progress dialog processes events, and a queued request may
    // edit or close a session meanwhile.
    std::vector<Document> copies;
    // Ids without an open session are skipped; the rest keep the order of the list, which is also
    // the order of the numbers.
    for (const std::int64_t id : session_ids) {
        if (const DocumentSession* open = session_with_id(id)) {
            copies.push_back(open->document);
        }
    }
    // Pointers are taken only once the vector of copies is complete. Taken in the first loop, they
    // would dangle as soon as a push_back moved the documents.
    std::vector<const Document*> pages;
    for (const Document& copy : copies) {
        pages.push_back(&copy);
    }
    // No names are passed, which makes the engine number the files, and the null error pointer
    // allows its questions and progress dialog.
    return export_page_documents_to_folder(pages, {}, folder, extension, naming, existing_files,
                                           tr("Export Documents to Folder"), nullptr);
}

std::optional<QStringList> MainWindow::export_artboards_to_folder(const Document& document,
                                                                  const std::vector<std::uint64_t>& artboard_ids,
                                                                  const QString& folder, const QString& extension,
                                                                  const ImageSequenceNaming& naming,
                                                                  ExportDocumentsExistingFiles existing_files,
                                                                  QString* silent_error) {
    std::vector<Document> pages;
    QStringList names;
    // These pointers reach into the caller's document, which therefore must not change until all
    // the pages are built.
    const std::vector<const Layer*> artboards = document_artboards(document);
    for (const std::uint64_t id : artboard_ids) {
        const auto found = std::find_if(artboards.begin(), artboards.end(),
                                        [id](const Layer* layer) { return layer->id() == id; });
        // An unknown id adds neither a page nor a name. The two lists have to stay the same
        // length, or the engine would fall back to numbers.
        if (found == artboards.end()) {
            continue;
        }
        pages.push_back(artboard_page_document(document, **found));
        // A name with nothing a file name can hold becomes "Frame <n>" after the prefix, not the bare prefix.
        QString name = sanitized_file_name(QString::fromStdString((*found)->name()));
        if (name.isEmpty()) {
            // The page has already been added, so the number is its place among the exported
            // pages, counted from 1, and not its place in the document: the second page exported
            // is "Frame 2".
            name = without_direction_isolates(
                QCoreApplication::translate("QObject", "Frame %1").arg(static_cast<qsizetype>(pages.size())));
        }
        names.push_back(naming.prefix + name);
    }
    std::vector<const Document*> page_pointers;
    for (const Document& page : pages) {
        page_pointers.push_back(&page);
    }
    ImageSequenceNaming named = naming;
    // Artboard files are named after their artboards even if the caller's naming asks for numbers.
    named.use_names = true;
    return export_page_documents_to_folder(page_pointers, names, folder, extension, named, existing_files,
                                           tr("Export Artboards to Files"), silent_error);
}

void MainWindow::export_documents_to_folder() {
    if (!has_active_document()) {
        show_status_error(tr("No document"));
        return;
    }
    const std::int64_t id = session().id;
    std::vector<DocumentOrderEntry> entries;
    for (const auto& open : session_store().sessions()) {
        entries.push_back({open->title.isEmpty() ? tr("Untitled") : open->title, open->id});
    }
    // The active session's id is only the preselection. The export works from the ids chosen, so
    // it needs no check afterwards that the same document is still active.
    const std::optional<ExportDocumentsFolderChoice> choice =
        run_export_documents_folder_dialog(this, entries, id, export_documents_format_choices(),
                                           last_save_directory(), ExportDocumentsFolderMode::documents, QString());
    if (!choice.has_value()) {
        return;
    }
    // The lambda captures by reference, which holds because finish_folder_export runs it before
    // returning.
    finish_folder_export(*this, *choice, [&] {
        return export_document_sessions_to_folder(choice->ids, choice->folder, choice->extension, choice->naming,
                                                  choice->existing_files);
    });
}

void MainWindow::export_artboards_to_files() {
    if (!has_active_document()) {
        show_status_error(tr("No document"));
        return;
    }
    const std::int64_t id = session().id;
    const std::vector<const Layer*> artboards = document_artboards(std::as_const(document()));
    if (artboards.empty()) {
        show_status_error(tr("This document has no artboards"));
        return;
    }
    std::vector<DocumentOrderEntry> entries;
    for (const Layer* artboard : artboards) {
        // The dialog entries hold signed ids, so the layer id is cast here and cast back unchanged
        // before the export. Name and id are copied, and the layer pointers aren't used once the
        // dialog has run.
        entries.push_back({QString::fromStdString(artboard->name()), static_cast<std::int64_t>(artboard->id())});
    }
    // The title without its last suffix starts the suggested prefix: "Poster.psd" gives "Poster -
    // ". A title such as ".psd" leaves nothing, hence the fallback.
    QString base = without_direction_isolates(QFileInfo(session().title).completeBaseName());
    if (base.isEmpty()) {
        base = without_direction_isolates(tr("Untitled"));
    }
    // The canvas's selected artboard, else the first one.
    std::int64_t preselected = entries.front().id;
    if (active_canvas_ != nullptr) {
        if (const std::optional<std::uint64_t> selected = active_canvas_->selected_root_artboard_id()) {
            preselected = static_cast<std::int64_t>(*selected);
        }
    }
    const std::optional<ExportDocumentsFolderChoice> choice = run_export_documents_folder_dialog(
        this, entries, preselected, export_documents_format_choices(), last_save_directory(),
        ExportDocumentsFolderMode::artboards, base + QStringLiteral(" - "));
    // The chosen ids mean something only in the document the dialog was filled from; in another
    // one they could match nothing or the wrong layers.
    if (!choice.has_value() || !same_session_active(*this, id)) {
        return;
    }
    finish_folder_export(*this, *choice, [&] {
        // A copy, for the same reason as the documents' export.
        const Document source = document();
        std::vector<std::uint64_t> ids;
        for (const std::int64_t chosen : choice->ids) {
            ids.push_back(static_cast<std::uint64_t>(chosen));
        }
        return export_artboards_to_folder(source, ids, choice->folder, choice->extension, choice->naming,
                                          choice->existing_files, nullptr);
    });
}

void MainWindow::export_multipage_pdf() {
    if (!has_active_document()) {
        show_status_error(tr("No document"));
        return;
    }
    const QString name = suggested_file_base_name(session().title, tr("Untitled")) + QStringLiteral(".pdf");
    QString path = get_save_file_name(this, tr("Export Multi-Page PDF"), QDir(last_save_directory()).filePath(name),
                                      QCoreApplication::translate("QObject", "%1 (*.pdf)")
                                          .arg(QCoreApplication::translate("QObject", "PDF Document")),
                                      nullptr, QStringLiteral("exportMultiPagePdfFileDialog"), {});
    // The document is checked again after each of the two dialogs, since it may have been closed
    // while one was open.
    if (path.isEmpty() || !has_active_document()) {
        return;
    }
    // Any capitalization of the suffix is accepted: "plan.PDF" stays as it is, while "plan"
    // becomes "plan.pdf".
    if (!path.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive)) {
        path += QStringLiteral(".pdf");
    }
    const std::optional<MultiPagePdfExportChoice> choice = prompt_pdf_options(true);
    if (!choice.has_value() || !has_active_document()) {
        return;
    }
    try {
        // Copies: the progress dialog lets queued requests run between pages.
        std::vector<Document> pages;
        switch (choice->source) {
        case MultiPagePdfSource::canvas:
            pages.push_back(document());
            break;
        case MultiPagePdfSource::artboards:
            pages = documents_for_artboards(document(), false);
            break;
        case MultiPagePdfSource::groups:
            pages = documents_for_top_level_groups(document(), choice->ungrouped_on_every_page,
                                                   choice->include_hidden_groups);
            break;
        case MultiPagePdfSource::documents:
            // Pages follow the order chosen in the dialog, not the order of the open sessions, and
            // a session closed since then is left out.
            for (const std::int64_t id : choice->documents) {
                for (const auto& open : session_store().sessions()) {
                    if (open->id == id) {
                        pages.push_back(open->document);
                    }
                }
            }
            break;
        }
        // As in the folder exports, the addresses are taken only when the page vector has stopped
        // growing.
        std::vector<const Document*> pointers;
        for (const Document& page : pages) {
            pointers.push_back(&page);
        }
        const PdfExportOptions& options = choice->options;
        const int total = static_cast<int>(pointers.size());
        QProgressDialog progress(tr("Writing page %1 of %2...").arg(1).arg(total), tr("Cancel"), 0, total, this);
        progress.setObjectName(QStringLiteral("multiPagePdfProgressDialog"));
        progress.setWindowTitle(tr("Export Multi-Page PDF"));
        progress.setWindowModality(Qt::WindowModal);
        progress.setMinimumDuration(0);
        progress.setAutoClose(false);
        progress.setAutoReset(false);
        remember_dialog_position(progress);
        progress.setValue(0);
        std::vector<std::string> notes;
        // The writer calls this with a page number that starts at 1, so page 3 of 5 sets the bar
        // to 2 finished pages. Events are processed before the cancel test so that a waiting click
        // counts. Returning false asks the writer to stop, and its false result is then reported
        // as a cancelled export.
        const bool written = write_multipage_pdf_file(pointers, path, options, &notes, [&](int page, int count) {
            progress.setLabelText(tr("Writing page %1 of %2...").arg(page).arg(count));
            progress.setValue(page - 1);
            QCoreApplication::processEvents();
            return !progress.wasCanceled();
        });
        progress.close();
        if (!written) {
            statusBar()->showMessage(tr("Export cancelled"));
            return;
        }
        // Reached only after a complete write, so a cancelled or failed export leaves the
        // remembered directory alone.
        offer_browser_download_for_saved_file(path);
        remember_save_directory_for_path(path);
        finish_file_export(tr("Exported %n page(s) to %1", nullptr, total).arg(path) + export_notes_suffix(notes),
                           false, QString(), true);
        // The status bar text is built with the notes in every case; the separate display is kept
        // for exports with editable layers and for runs with someone present.
        if (choice->options.editable_layers && !unattended_automation()) {
            show_pdf_export_notes(this, notes);
        }
    } catch (const std::exception& error) {
        show_export_failed(*this, error);
    }
}

}  // namespace velmor::ui
