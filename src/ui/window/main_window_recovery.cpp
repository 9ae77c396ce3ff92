// The window as the recovery coordinator's host, and the queries about what
// the user is doing on the canvases that hold recovery and other work back.

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QStatusBar>
#include <QTextEdit>

#include <cstdio>
#include <exception>
#include <utility>

#include "core/model/layer_tree.h"
#include "core/process/path_text.h"
#include "formats/psd/document_reader.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/session/document_session.h"
#include "ui/shell/path_conversion.h"
#include "ui/shell/preferences.h"
#include "ui/text/imported_psd_text.h"
#include "ui/text/imported_text_layers.h"
#include "ui/window/animation_preview_window.h"
#include "ui/window/canvas_access_p.h"
#include "ui/window/main_window.h"

namespace velmor::ui {

namespace {

// The context is spelled out because the free functions and the adapter here have no tr() of the
// window to call. A count in n fills %n and picks the plural form; the default of -1 leaves the
// text without a number.
[[nodiscard]] QString translated(const char* text, int n = -1) {
    return QCoreApplication::translate("velmor::ui::MainWindow", text, nullptr, n);
}

// An empty result and a thrown exception both end as a failed recovery, since the call is made
// inside the try block of open_recovered_document.
[[nodiscard]] std::optional<Document> read_recovery_copy(const QString& psb_path) {
    return psd::DocumentIo::read_file(to_filesystem_path(psb_path), psd::ReadOptions{});
}

// The mark ties the session id to its revision and its current history state.
// collect_recovery_jobs compares it with the mark of the last written copy, so a session that has
// not moved on since then is not written again.
[[nodiscard]] RecoveryMark mark_of(const DocumentSession& session) {
    return RecoveryMark{session.id, session.revision, session.history.current_id};
}

// A script's temporary copy is never written; neither is an unmodified session.
[[nodiscard]] bool session_needs_recovery(const DocumentSession& session) {
    // Both the job collection and modified_session_mark use this one test, so they agree on which
    // sessions deserve a copy.
    return !session.temporary && session_is_modified(session);
}

}  // namespace

// ---- Window methods.

void MainWindow::start_document_recovery() {
    // The adapter is made first because the coordinator is given a reference to it, so
    // recovery_host_ must stay in place for as long as the coordinator uses it. The coordinator
    // itself is a child object of the window.
    recovery_host_ = std::make_shared<RecoveryHostAdapter>(this);
    recovery_coordinator_ =
        new DocumentRecoveryCoordinator(*recovery_host_, RecoveryInstanceFolder::recovery_root(), this);
    recovery_coordinator_->apply_preferences(stored_recovery_enabled(), stored_recovery_interval_minutes());
}

void MainWindow::apply_recovery_preferences() {
    // Without a coordinator there is nothing to update, and no setting is lost:
    // start_document_recovery reads the same stored values when it runs.
    if (recovery_coordinator_ != nullptr) {
        recovery_coordinator_->apply_preferences(stored_recovery_enabled(), stored_recovery_interval_minutes());
    }
}

// Any one of the three reasons is enough to hold recovery back: a modal dialog, the edit lock of a
// preview dialog, or work in progress on a canvas. The canvases are walked last, when the two
// cheaper tests have said no.
bool MainWindow::recovery_busy() const {
    return QApplication::activeModalWidget() != nullptr || preview_dialog_edit_locked() ||
           any_canvas_interaction_active();
}

QString MainWindow::recovery_directory() const {
    return recovery_coordinator_ != nullptr ? recovery_coordinator_->directory() : QString();
}

std::vector<recovery::RecoveryEntry> MainWindow::list_recovery_entries() const {
    return recovery_coordinator_ != nullptr ? recovery_coordinator_->list_entries()
                                            : std::vector<recovery::RecoveryEntry>();
}

// This goes to a static function of the coordinator class, so it gives an answer even before
// start_document_recovery has made the coordinator.
std::vector<OrphanedRecoveryFolder> MainWindow::list_orphaned_recovery() const {
    return DocumentRecoveryCoordinator::list_orphaned();
}

// An empty list is also what a window without a coordinator returns, so a caller cannot tell the
// two cases apart from the result.
QStringList MainWindow::write_recovery_now(bool wait) {
    return recovery_coordinator_ != nullptr ? recovery_coordinator_->write_now(wait) : QStringList();
}

std::vector<long long> MainWindow::recover_orphaned_documents() {
    return recovery_coordinator_ != nullptr ? recovery_coordinator_->recover_orphaned_documents()
                                            : std::vector<long long>();
}

int MainWindow::discard_orphaned_recovery() {
    // The discard is static and would run without an instance, but it is tied to an existing
    // coordinator here: a window that has not started recovery deletes nothing and reports 0.
    return recovery_coordinator_ != nullptr ? DocumentRecoveryCoordinator::discard_orphaned() : 0;
}

void MainWindow::discard_recovery_for_session(long long session_id) {
    if (recovery_coordinator_ != nullptr) {
        recovery_coordinator_->discard_for_session(session_id);
    }
}

void MainWindow::discard_recovery_folder_for_forced_exit() {
    if (recovery_coordinator_ != nullptr) {
        recovery_coordinator_->discard_folder_for_forced_exit();
    }
}

// A canvas counts as busy while a pointer interaction or similar work is in progress, or while it
// has a child widget with the inline text editor's object name. The name is the whole link to the
// editor, so renaming the widget there would stop typing from holding recovery back.
bool MainWindow::any_canvas_interaction_active() const {
    for (const CanvasWidget* canvas : open_canvases()) {
        if (canvas_access::interaction_in_progress(*canvas)) {
            return true;
        }
        // Text being typed on the canvas.
        if (canvas->findChild<QWidget*>(QStringLiteral("inlineTextEditor")) != nullptr) {
            return true;
        }
    }
    return false;
}

// Processing is reported either by the window's own counter or by an operation running on one
// canvas. This is separate from recovery_busy, which does not look at it; the question about
// changed files does.
bool MainWindow::document_processing_wait_active() const {
    if (document_processing_count_ > 0) {
        return true;
    }
    for (const CanvasWidget* canvas : open_canvases()) {
        if (canvas_access::processing_operation_active(*canvas)) {
            return true;
        }
    }
    return false;
}

void MainWindow::set_recovered_document_loader_for_testing(RecoveredDocumentLoader loader) {
    // An empty loader switches back to read_recovery_copy, because open_recovered_document tests
    // the stored function before each use.
    recovered_document_loader_ = std::move(loader);
}

// The copy is loaded, its text is finished, and it becomes a new active session that counts as
// modified. The result is false when nothing was loaded or an exception was thrown, and
// new_session_id is written only on success, so the caller's variable keeps its old value after a
// failure.
bool MainWindow::open_recovered_document(const QString& psb_path, const QString& title, const QString& document_path,
                                         long long* new_session_id) {
    try {
        std::optional<Document> loaded =
            recovered_document_loader_ ? recovered_document_loader_(psb_path) : read_recovery_copy(psb_path);
        if (!loaded.has_value()) {
            return false;
        }
        // Both text steps work on the local document before it becomes a session, so an exception
        // in either leaves the open sessions as they were.
        render_pending_imported_text_layers(*loaded);
        finish_read_document_text(*loaded);
        // The document is moved into the session here, so loaded must not be read below this call.
        // The callback adjusts the new session's path flag: with a path it is treated as source
        // only, without one the flag is false.
        add_document_session(std::move(*loaded), title, document_path, translated("Recover"),
                             SessionActivation::activate, [](DocumentSession& session) {
                                 // The path came from a sidecar that may be stale or crafted:
                                 // it is shown, but the first Save asks for a file name.
                                 session.path_is_source_only = !session.file_path.isEmpty();
                             });
        if (session_store_->empty()) {
            return false;
        }
        // The session just added is taken to be the last one in the store. This holds only while
        // add_document_session appends, so a change of the store's order must also change this
        // line.
        DocumentSession& added = *session_store_->sessions().back();
        apply_opening_view(added);
        // What was recovered exists in no file the user saved, so the session has to count as
        // modified. That also makes it eligible for a recovery copy of its own through
        // session_needs_recovery.
        mark_session_modified(added);
        if (new_session_id != nullptr) {
            *new_session_id = added.id;
        }
        return true;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "Recovery failed: %s (%s)\n", error.what(), psb_path.toUtf8().constData());
        return false;
    }
}

// ---- The adapter.

bool MainWindow::RecoveryHostAdapter::recovery_busy() const { return window->recovery_busy(); }

bool MainWindow::RecoveryHostAdapter::recovery_suppressed_for_automation() const {
    return window->unattended_automation_;
}

// One job is built for each session that has unsaved changes and whose present state differs from
// the mark already written. The jobs hold their own data, so the caller can work on them without
// going back to the sessions.
std::vector<RecoveryJob> MainWindow::RecoveryHostAdapter::collect_recovery_jobs(
    const std::unordered_map<long long, RecoveryMark>& written_marks) {
    std::vector<RecoveryJob> jobs;
    for (const auto& owned : window->session_store_->sessions()) {
        const DocumentSession& session = *owned;
        if (!session_needs_recovery(session)) {
            continue;
        }
        const RecoveryMark mark = mark_of(session);
        if (const auto written = written_marks.find(session.id);
            written != written_marks.end() && same_state(written->second, mark)) {
            continue;
        }
        RecoveryJob job;
        job.mark = mark;
        // The job gets a copy of the document. The steps below change visibility and disclosure in
        // that copy alone, and the session stays const throughout.
        job.document = session.document;
        // A playing animation preview has changed visibility only for show.
        if (const AnimationPreviewWindow* preview = animation_preview_window(*window)) {
            preview->restore_authored_visibility(&session.document, job.document);
        }
        // Which groups are collapsed and which effect lists are open is kept in the session, not
        // in the layers. It is written into the copied layers so that the recovery copy carries
        // the panel state along.
        apply_layer_group_disclosure(job.document.layers(), session.collapsed_groups);
        apply_layer_fx_disclosure(job.document.layers(), session.expanded_fx_layers, session.collapsed_filter_layers);
        job.entry = entry_for(session);
        jobs.push_back(std::move(job));
    }
    return jobs;
}

// No value covers three cases: the session is gone, it is a temporary copy, or it has no unsaved
// changes. In each of them there is no state worth a recovery copy.
std::optional<RecoveryMark> MainWindow::RecoveryHostAdapter::modified_session_mark(long long session_id) {
    const DocumentSession* session = window->session_store_->find_by_id(session_id);
    if (session == nullptr || !session_needs_recovery(*session)) {
        return std::nullopt;
    }
    return mark_of(*session);
}

// Unlike modified_session_mark this answers for any open session, modified or not. Only a closed
// session gives no value.
std::optional<recovery::RecoveryEntry> MainWindow::RecoveryHostAdapter::session_recovery_entry(long long session_id) {
    const DocumentSession* session = window->session_store_->find_by_id(session_id);
    if (session == nullptr) {
        return std::nullopt;
    }
    return entry_for(*session);
}

bool MainWindow::RecoveryHostAdapter::open_recovered_document(const QString& psb_path, const QString& title,
                                                              const QString& document_path,
                                                              long long* new_session_id) {
    return window->open_recovered_document(psb_path, title, document_path, new_session_id);
}

QString MainWindow::RecoveryHostAdapter::recovered_document_title(const std::string& stored_title) {
    // A stored title of "poster.psd" becomes "poster.psd (Recovered)" and an empty one becomes
    // "Untitled (Recovered)". The bytes are read as UTF-8, which matches what entry_for writes
    // with toStdString.
    const QString title = stored_title.empty() ? translated("Untitled") : QString::fromUtf8(stored_title);
    return translated("%1 (Recovered)").arg(title);
}

void MainWindow::RecoveryHostAdapter::report_recovery_folder_unavailable(const QString& folder) {
    window->show_status_error(
        translated("Could not save recovery information: %1").arg(QDir::toNativeSeparators(folder)));
}

void MainWindow::RecoveryHostAdapter::report_recovery_write_error(const QString& message) {
    window->show_status_error(translated("Could not save recovery information: %1").arg(message));
}

// Success and failure can both be reported in one call, the success first. Files that could not be
// opened take precedence over copies that could not be moved: with 3 opened, 1 unopened and 2
// unmoved, the messages are for the 3 and the 1.
void MainWindow::RecoveryHostAdapter::report_recovery_result(int opened, int failed_to_open, int failed_to_move) {
    if (opened > 0) {
        window->statusBar()->showMessage(translated("Recovered %n unsaved document(s) from the last session", opened));
    }
    const QString root = QDir::toNativeSeparators(RecoveryInstanceFolder::recovery_root());
    if (failed_to_open > 0) {
        // The translation call fills %n with the count and leaves %1 alone, so the folder has to
        // be put in afterwards with arg().
        window->show_status_error(
            translated("%n recovery file(s) could not be opened; see %1", failed_to_open).arg(root));
    } else if (failed_to_move > 0) {
        window->show_status_error(
            translated("%n recovered document(s) could not be moved to this session's recovery folder; the copies "
                       "stay in %1",
                       failed_to_move)
                .arg(root));
    }
}

// The title and path stored here are what a later recovery has to name the document with. When the
// path is left out, the entry keeps its empty default and the recovered session starts without a
// file.
recovery::RecoveryEntry MainWindow::RecoveryHostAdapter::entry_for(const DocumentSession& session) const {
    recovery::RecoveryEntry entry;
    entry.title = session.title.toStdString();
    // A path that only names where the document came from is not written back.
    if (!session.file_path.isEmpty() && !session.path_is_source_only) {
        entry.path = path_to_utf8(to_filesystem_path(session.file_path));
    }
    return entry;
}

}  // namespace velmor::ui
