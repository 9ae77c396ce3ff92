// How scripts and the connector reach open documents: queries by session id,
// opening and creating documents, temporary copies for a run, saving and
// exporting, and one-step undo and redo. Every operation looks its session up
// again after anything that may run the event loop.

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cstdint>
#include <exception>
#include <new>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/model/document.h"
#include "core/model/layer_tree.h"
#include "core/model/pixel_buffer.h"
#include "scripting/script_engine_host.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/export/animated_export.h"
#include "ui/export/image_save_options.h"
#include "ui/export/folder_export.h"
#include "ui/export/image_sequence_naming.h"
#include "ui/pdf/pdf_export.h"
#include "ui/pdf/pdf_image_import.h"
#include "ui/session/document_session.h"
#include "ui/shell/localization.h"
#include "ui/window/animation_preview_window.h"
#include "ui/window/main_window.h"

namespace velmor::ui {

namespace {

// The limit holds for each side by itself: 30000 by 30000 is accepted, 30001 by 1 is not.
constexpr int kMaximumDocumentSide = 30000;

}  // namespace

// ---- Queries.

std::vector<std::int64_t> ScriptEngineHost::session_ids() const { return window_.session_store().ids(); }

// These queries answer an unknown id with an empty or false value and raise nothing. A caller that
// must tell a closed document from one with an empty value has to check session_ids.
QString ScriptEngineHost::session_title(std::int64_t session_id) const {
    const DocumentSession* session = window_.session_with_id(session_id);
    return session != nullptr ? session->title : QString();
}

QString ScriptEngineHost::session_file_path(std::int64_t session_id) const {
    const DocumentSession* session = window_.session_with_id(session_id);
    return session != nullptr ? session->file_path : QString();
}

QStringList ScriptEngineHost::session_import_notes(std::int64_t session_id) const {
    const DocumentSession* session = window_.session_with_id(session_id);
    return session != nullptr ? session->import_notes : QStringList();
}

bool ScriptEngineHost::session_cmyk_proof(std::int64_t session_id) const {
    const DocumentSession* session = window_.session_with_id(session_id);
    return session != nullptr && session->cmyk_proof;
}

QString ScriptEngineHost::set_session_cmyk_proof(std::int64_t session_id, bool on) {
    DocumentSession* session = window_.session_with_id(session_id);
    if (session == nullptr) {
        // The sentence is returned, not thrown, so raising it in the script is left to the caller.
        return tr("The document is no longer open.");
    }
    return window_.set_session_cmyk_proof(*session, on);
}

bool ScriptEngineHost::session_modified(std::int64_t session_id) const {
    const DocumentSession* session = window_.session_with_id(session_id);
    // The test is for inequality, so a revision below the saved one counts as modified too.
    return session != nullptr && session->revision != session->saved_revision;
}

bool ScriptEngineHost::session_can_undo(std::int64_t session_id, bool redo) const {
    const DocumentSession* session = window_.session_with_id(session_id);
    if (session == nullptr) {
        return false;
    }
    return redo ? !session->history.redo_states.empty() : !session->history.undo_states.empty();
}

bool ScriptEngineHost::restore_session_history(std::int64_t session_id, bool redo) {
    // One edit in any document of the run blocks undo and redo for all of them, because the test
    // looks at the run's whole set and not at this session. Outside a run there is nothing to
    // test.
    if (run_ != nullptr && !run_->undo_step_sessions.empty()) {
        throw_js_error(tr("Undo and redo must run before any edits in a script."));
        return false;
    }
    // An empty history is an ordinary false, unlike the error above, and so is a closed session.
    if (!session_can_undo(session_id, redo)) {
        return false;
    }
    // No null test is needed here: session_can_undo has just answered true, which it does only for
    // a session it found.
    DocumentSession* session = window_.session_with_id(session_id);
    // The panels follow the restored document once, after both steps.
    window_.begin_deferred_panel_refreshes();
    // The destructor ends the deferral on every way out, including an exception from activation or
    // from the undo itself. Without it the panels would stay deferred.
    struct RefreshesEnd {
        MainWindow& window;
        ~RefreshesEnd() { window.end_deferred_panel_refreshes(false, nullptr); }
    } refreshes_end{window_};
    // An active tab needs no second activation, which would refresh every panel again.
    if (session->float_window != nullptr || session->canvas == nullptr || session->canvas != window_.active_canvas()) {
        // undo and redo below take no session and work on the window's active document, so the
        // target has to be made active first.
        window_.activate_document_session(*session);
    }
    if (redo) {
        window_.redo();
    } else {
        window_.undo();
    }
    return true;
}

// ---- Opening and creating.

std::int64_t ScriptEngineHost::open_document_file(const QString& path) {
    pump_progress_indicator();
    // The open call's own outcome is not read here; the new session is recognised by comparing the
    // ids before and after. With 1 and 2 before and 1, 2 and 5 after, the answer is 5.
    const std::vector<std::int64_t> before = session_ids();
    // OpenAgain matters to that comparison: merely bringing forward a session that is already open
    // would add no id, and the call would answer 0.
    window_.open_document_path(path, MainWindow::OpenExisting::OpenAgain, MainWindow::PdfOpen::ImportOnly,
                               MainWindow::TemplateOpen::AsUntitled);
    for (const std::int64_t id : session_ids()) {
        if (std::find(before.begin(), before.end(), id) == before.end()) {
            return id;
        }
    }
    // 0 stands for no new document, here as in create_document and create_temporary_copy.
    return 0;
}

std::vector<std::int64_t> ScriptEngineHost::open_pdf_images(const QString& path,
                                                            const std::vector<int>& image_indices,
                                                            bool transparency_as_layer_mask, QString* error) {
    pump_progress_indicator();
    // The images are loaded before the session list is touched, so a failed load opens nothing,
    // and the loader has `error` to explain itself.
    std::optional<std::vector<PdfImportedImage>> images =
        load_pdf_images(path, image_indices, {}, error, transparency_as_layer_mask);
    if (!images || images->empty()) {
        return {};
    }
    const std::vector<std::int64_t> before = session_ids();
    window_.open_imported_pdf_images(path, std::move(*images), {});
    std::vector<std::int64_t> added;
    // One PDF can add several sessions, so all new ids are collected, in the order session_ids
    // lists them.
    for (const std::int64_t id : session_ids()) {
        if (std::find(before.begin(), before.end(), id) == before.end()) {
            added.push_back(id);
        }
    }
    return added;
}

std::int64_t ScriptEngineHost::create_document(int width, int height, const QString& name) {
    pump_progress_indicator();
    // A size out of range answers 0 without raising an error, before any pixels are allocated.
    if (width < 1 || width > kMaximumDocumentSide || height < 1 || height > kMaximumDocumentSide) {
        return 0;
    }
    Document document(width, height, PixelFormat::rgba8());
    PixelBuffer white(width, height, PixelFormat::rgba8());
    // 255 in every channel, alpha included, makes the background opaque white.
    white.clear(255);
    Layer* background = document.add_pixel_layer("Background", std::move(white));
    // The layer pointer refers into the document, so it has to be used before the document is
    // moved into its session below.
    document.set_active_layer(background->id());
    const QString title = name.isEmpty() ? tr("Untitled") : name;
    window_.add_document_session(std::move(document), title, QString(), QString(),
                                 MainWindow::SessionActivation::activate, {});
    // The new session is found through the active canvas, which works only because it was added
    // with SessionActivation::activate. Added in the background, the call would return the id of
    // the document that was active before.
    const DocumentSession* shown = window_.session_for_canvas(window_.active_canvas());
    return shown != nullptr ? shown->id : 0;
}

std::int64_t ScriptEngineHost::create_temporary_copy(std::int64_t session_id) {
    pump_progress_indicator();
    const DocumentSession* source = window_.session_with_id(session_id);
    // A copy needs a run to belong to, since it is entered in that run's temporary sessions below.
    // These cases answer 0 quietly, while the dialog lock that follows raises an error.
    if (source == nullptr || run_ == nullptr || engine_interrupted()) {
        return 0;
    }
    if (window_.preview_dialog_edit_locked()) {
        throw_js_error(MainWindow::tr("Finish the open dialog before editing the document"));
        return 0;
    }
    // Read before the copy is activated; later the active session would be the copy itself, and it
    // would name itself as the one to return to.
    const std::int64_t return_id = active_session_id();
    // Everything needed from the source is read before the new session is added; the pointer is
    // not used after that.
    const bool cmyk_proof = source->cmyk_proof;
    stop_animation_preview_for(window_, &source->document);
    Document copy = source->document;
    // Which groups and effects are folded is kept in the session, not in the document, so it is
    // written into the copied layers for the new session to start with the same folding.
    apply_layer_group_disclosure(copy.layers(), source->collapsed_groups);
    apply_layer_fx_disclosure(copy.layers(), source->expanded_fx_layers, source->collapsed_filter_layers);
    const QString title = QObject::tr("%1 copy").arg(source->title);
    window_.add_document_session(std::move(copy), title, QString(), QString(),
                                 MainWindow::SessionActivation::background, {});
    // The copy is added in the background, so the active canvas does not lead to it as in
    // create_document. It is taken to be the last id in the list.
    const std::vector<std::int64_t> ids = session_ids();
    if (ids.empty()) {
        return 0;
    }
    DocumentSession* added = window_.session_with_id(ids.back());
    // If nothing was added, the last id may be the source's own. Stopping here keeps the user's
    // document from being marked as temporary.
    if (added == nullptr || added->id == session_id) {
        return 0;
    }
    // The marks are set before the activation below, so whatever that refreshes already sees a
    // temporary session with its return id and proof setting.
    added->return_session_id = return_id;
    added->temporary = true;
    added->cmyk_proof = cmyk_proof;
    // Kept in a local so that the return does not read through the session pointer after the
    // activation.
    const std::int64_t copy_id = added->id;
    if (run_ != nullptr) {
        run_->temporary_sessions.insert(copy_id);
    }
    window_.activate_document_session(*added);
    return copy_id;
}

// ---- Saving and exporting.

bool ScriptEngineHost::save_session_to_path(std::int64_t session_id, const QString& path,
                                            std::optional<ImageSaveOptions> options, bool as_copy) {
    pump_progress_indicator();
    DocumentSession* session = window_.session_with_id(session_id);
    if (session == nullptr) {
        return false;
    }
    // The save call below takes a path but no session and works on the active document. The
    // session stays active afterwards, for an export as well.
    window_.activate_document_session(*session);
    // The callback lets the writer ask for a cancel while it works; report.cancelled then picks
    // between the two warnings below.
    MainWindow::SaveToPathPolicy policy{true, true, as_copy, [this] { return external_interrupt_requested(); }};
    MainWindow::SaveToPathReport report;
    const bool saved = window_.save_document_to_path(path, std::move(options), std::move(policy), &report);
    const QString method = as_copy ? QStringLiteral("exportAs") : QStringLiteral("saveAs");
    // For messages and the record of written files only; the writer gets the path as it was passed
    // in.
    const QString shown = QDir::toNativeSeparators(path);
    if (!saved) {
        // A failed save raises no script error here: it emits a warning and returns false, so the
        // caller decides whether the run goes on.
        emit_message(MessageKind::Warning, report.cancelled
                                               ? tr("%1 was cancelled; %2 was not changed.").arg(method, shown)
                                               : tr("%1 could not write %2: %3").arg(method, shown, report.reason));
    } else if (external_interrupt_requested()) {
        // The cancel came too late to stop the write. The file exists, so the call still returns
        // true and the file is recorded below.
        emit_message(MessageKind::Warning, tr("%1 wrote %2 before the cancel took effect.").arg(method, shown));
    }
    if (saved) {
        // A cancel that comes after this check still has the answer name the file.
        files_written_.emplace_back(method, shown);
        // Notes are shown only for a file that was written. They are looked up in the QObject
        // translation context, and a note without a translation appears in its source wording.
        for (const std::string& note : report.notes) {
            emit_message(MessageKind::Info, tr("%1 wrote %2: %3")
                                                .arg(method, shown,
                                                     QCoreApplication::translate("QObject", note.c_str())));
        }
    }
    return saved;
}

QStringList ScriptEngineHost::files_written_notes() const {
    QStringList notes;
    // The list grows with each successful save until forget_files_written clears it, so a path
    // written twice is named twice.
    for (const auto& [method, shown] : files_written_) {
        notes << tr("%1 wrote %2 before the cancel took effect.").arg(method, shown);
    }
    return notes;
}

void ScriptEngineHost::forget_files_written() noexcept { files_written_.clear(); }

std::optional<ImageSaveOptions> ScriptEngineHost::save_options_for_session(std::int64_t session_id) {
    DocumentSession* session = window_.session_with_id(session_id);
    if (session == nullptr) {
        return std::nullopt;
    }
    // The defaults are asked for without naming a document, so the session has to be active first
    // or they would describe another one.
    window_.activate_document_session(*session);
    ImageSaveOptions options = window_.image_save_defaults_for_document();
    // Scripts reopen what they save: PDF layers are not kept for reopening.
    options.pdf_keep_layers_for_reopening = false;
    return options;
}

namespace {

// The document of the session through the animated writer; its sentence on failure.
bool export_session_animation(ScriptEngineHost& host, std::int64_t session_id, const QString& path,
                              const ImageSaveOptions& options, AnimatedFormat format, QString* error) {
    host.pump_progress_indicator();
    // Looked up only after the progress call above, so no session pointer is held across it.
    const DocumentSession* session = host.window().session_with_id(session_id);
    if (session == nullptr) {
        *error = ScriptEngineHost::tr("One of the documents is no longer open.");
        // The reason is written straight to `error`, so the animated exports need a valid pointer,
        // whereas export_sessions_to_pdf accepts null.
        return false;
    }
    stop_animation_preview_for(host.window(), &session->document);
    try {
        // Failure arrives as an exception; a normal return counts as success.
        write_animated_layers(session->document, path, options, nullptr, format);
    } catch (const std::bad_alloc&) {
        throw;  // the member barrier names the member
    } catch (const std::exception& failure) {
        *error = QCoreApplication::translate("velmor::ui::ScriptEngineHost", failure.what());
        return false;
    }
    return true;
}

}  // namespace

bool ScriptEngineHost::export_session_animated_webp(std::int64_t session_id, const QString& path,
                                                    const ImageSaveOptions& options, QString* error) {
    return export_session_animation(*this, session_id, path, options, AnimatedFormat::webp, error);
}

bool ScriptEngineHost::export_session_animated_png(std::int64_t session_id, const QString& path,
                                                   const ImageSaveOptions& options, QString* error) {
    return export_session_animation(*this, session_id, path, options, AnimatedFormat::png, error);
}

bool ScriptEngineHost::export_sessions_to_pdf(const std::vector<std::int64_t>& session_ids, const QString& path,
                                              const PdfExportOptions& options, QString* error) {
    pump_progress_indicator();
    std::vector<const Document*> pages;
    // All documents are looked up before the file is started, so one closed session ends the
    // export with nothing written. Pages follow the order of the ids, and an id given twice gives
    // two pages.
    for (const std::int64_t id : session_ids) {
        const DocumentSession* session = window_.session_with_id(id);
        if (session == nullptr) {
            if (error != nullptr) {
                *error = tr("One of the documents is no longer open.");
            }
            return false;
        }
        // The pages are borrowed from the sessions, not copied, so the sessions must stay open
        // until the writer returns.
        pages.push_back(&session->document);
    }
    try {
        return write_multipage_pdf_file(pages, path, options, nullptr);
    } catch (const std::bad_alloc&) {
        // bad_alloc is itself a std::exception, so without this handler the next one would turn
        // running out of memory into an ordinary export error.
        throw;
    } catch (const std::exception& failure) {
        if (error != nullptr) {
            *error = QString::fromUtf8(failure.what());
        }
        return false;
    }
}

std::optional<QStringList> ScriptEngineHost::export_artboards(std::int64_t session_id,
                                                              const std::vector<std::uint64_t>& artboard_ids,
                                                              const QString& folder, const QString& format,
                                                              const std::optional<QString>& prefix, bool overwrite,
                                                              QString* error) {
    pump_progress_indicator();
    const DocumentSession* session = window_.session_with_id(session_id);
    if (session == nullptr) {
        *error = tr("The document is no longer open.");
        return std::nullopt;
    }
    // Checked before the document is copied or the folder is used. The format comes without its
    // dot, which the message adds.
    if (!MainWindow::export_documents_format_supported(format)) {
        *error = tr("exportArtboards cannot write .%1 files.").arg(format);
        return std::nullopt;
    }
    ImageSequenceNaming naming;
    naming.use_names = true;
    // A prefix from the script wins even when it is empty, which gives names without any prefix.
    // Otherwise the title supplies it: "Poster.final.psd" becomes "Poster.final - ", since only
    // the last extension is dropped. A title with no base name, such as ".psd", adds none.
    if (prefix) {
        naming.prefix = *prefix;
    } else if (const QString base = QFileInfo(session->title).completeBaseName(); !base.isEmpty()) {
        naming.prefix = base + QStringLiteral(" - ");
    }
    // A copy: writing may process events, and a queued request may edit or close the session.
    const Document source = session->document;
    try {
        return window_.export_artboards_to_folder(
            source, artboard_ids, folder, format, naming,
            overwrite ? ExportDocumentsExistingFiles::overwrite : ExportDocumentsExistingFiles::add, error);
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception& failure) {
        *error = without_direction_isolates(translate_data_text(failure.what()));
        // No value means the export failed and `error` holds the reason, which keeps it distinct
        // from a list that is merely empty.
        return std::nullopt;
    }
}

}  // namespace velmor::ui
