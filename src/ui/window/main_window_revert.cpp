// Keeping open documents in step with their files: Revert, the reload
// question for a file that changed on disk, Reopen into the same session and
// Rename of the document's file, carried over to every session of the file,
// the recent files and the recovery sidecar.
//
// Revert and Reload open the file again as a new session and close the old
// one; the opens process events, so sessions are held by id and the window
// by a guarded pointer, and a gone target ends the step quietly.

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>

#include <exception>
#include <optional>
#include <utility>

#include "core/model/layer_tree.h"
#include "formats/content_sniffing.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/dialogs/dialog_utils.h"
#include "ui/dialogs/file_rename.h"
#include "ui/open/cmyk_open_notice.h"
#include "ui/open/open_file_filter.h"
#include "ui/session/document_session.h"
#include "ui/shell/open_failure_messages.h"
#include "ui/shell/open_records.h"
#include "ui/window/color_panel/palette_adoption.h"
#include "ui/window/document_float_window.h"
#include "ui/window/main_window.h"
#include "ui/window/open/interactive_loading.h"
#include "ui/window/open/painted_gimp_text.h"
#include "ui/window/script_run_control.h"
#include "ui/text/imported_psd_text.h"
#include "ui/text/imported_text_layers.h"

namespace velmor::ui {

namespace {

// The comparison is case sensitive, so the caller must pass the suffix in lower case, as
// reopen_document_session does; "AFPHOTO" would not match.
[[nodiscard]] bool is_affinity_suffix(const QString& suffix) {
    return suffix == QLatin1String("af") || suffix == QLatin1String("afphoto") ||
           suffix == QLatin1String("afpub") || suffix == QLatin1String("afdesign");
}

}  // namespace

// A session needs a file of its own to go back to. An empty path rules it out, and so does a smart
// object link, since such a session gets its content through its parent document or a linked file.
bool MainWindow::session_can_revert(const DocumentSession& session) const {
    if (session.file_path.isEmpty() || session.smart_object_link.has_value()) {
        return false;
    }
    // With a save_as_extension set the answer is yes at once, and the suffix of the path is not
    // compared with the list of openable extensions.
    if (!session.save_as_extension.isEmpty()) {
        return true;
    }
    const QString suffix = QFileInfo(session.file_path).suffix();
    const QList<QString> extensions = openable_file_extensions();
    // Case is ignored here, so a file named "SCAN.PSD" matches the entry "psd". A path without a
    // suffix is compared as an empty string.
    return std::any_of(extensions.begin(), extensions.end(), [&](const QString& each) {
        return each.compare(suffix, Qt::CaseInsensitive) == 0;
    });
}

bool MainWindow::active_document_can_revert() const {
    // The order matters: session() is reached only once there is known to be an active document.
    return has_active_document() && session_can_revert(session());
}

void MainWindow::refresh_revert_action() {
    if (revert_action_ != nullptr) {
        revert_action_->setEnabled(!preview_dialog_edit_locked() && active_document_can_revert());
    }
}

// True needs a stamp recorded for the session, a session that can revert, and a file on disk whose
// stamp is different. A file that has disappeared gives no stamp and so counts as unchanged, which
// keeps the reload question from offering something that cannot be read.
bool MainWindow::session_file_changed_on_disk(const DocumentSession& session) const {
    if (!session.file_stamp.has_value() || !session_can_revert(session)) {
        return false;
    }
    const std::optional<FileStamp> disk = file_stamp(session.file_path);
    if (!disk.has_value() || *disk == *session.file_stamp) {
        return false;
    }
    // A file still being written cannot be read yet and has not changed for us.
    QFile file(session.file_path);
    // Opening the file for reading is only a probe. The local QFile closes it again on return, and
    // a file that cannot be opened now can be noticed by a later check because the recorded stamp
    // is left as it was.
    return file.open(QIODevice::ReadOnly);
}

// Looks for an open session that already holds the version now on disk, which needs both the same
// stamp and the same path. The session passed in can itself be the answer.
DocumentSession* MainWindow::session_matching_disk(const DocumentSession& session) {
    const std::optional<FileStamp> disk = file_stamp(session.file_path);
    if (!disk.has_value()) {
        return nullptr;
    }
    for (const std::int64_t id : session_store().ids()) {
        DocumentSession* each = session_with_id(id);
        // The disk stamp is known to have a value here, so a session without a recorded stamp
        // cannot compare equal and is passed over.
        if (each != nullptr && each->file_stamp == disk && same_stored_path(each->file_path, session.file_path)) {
            return each;
        }
    }
    return nullptr;
}

// The reload question must not interrupt teardown, unattended runs, preview dialogs, processing,
// another modal dialog or a running script. ask_to_reload_changed_file tests this before and after
// its own box, because any of these can begin while the box is open.
bool MainWindow::changed_file_prompt_allowed() const {
    if (tearing_down_ || unattended_automation() || preview_dialog_edit_locked() ||
        document_processing_wait_active() || QApplication::activeModalWidget() != nullptr) {
        return false;
    }
    const ScriptRunControl* run = existing_script_run_control();
    // Without a run control no script can be active, so a null pointer counts as permission to
    // ask.
    return run == nullptr || !run->run_active();
}

// Checks that the question still makes sense, brings the document to the front, asks, and then
// hands over to replace_session_with_its_file. The id is the steady handle; the session pointer is
// looked up again after steps that may run other code.
void MainWindow::ask_to_reload_changed_file(std::int64_t session_id) {
    DocumentSession* target = session_with_id(session_id);
    if (target == nullptr || !changed_file_prompt_allowed() || !session_file_changed_on_disk(*target)) {
        return;
    }
    if (!has_active_document() || session().id != session_id) {
        activate_document_session(*target);
    }
    // Text still being typed is finished first, so it is part of the document when the modified
    // state is read below and the user gets the warning about unsaved changes. The pointer is then
    // fetched again by id.
    finish_active_text_editor();
    target = session_with_id(session_id);
    if (target == nullptr) {
        return;
    }
    const QString path = target->file_path;
    const QString name = QFileInfo(path).fileName();
    // A reload closes this session and opens another, which would leave open smart object contents
    // without the parent they belong to. So the user is told to close them first.
    if (!open_smart_object_child_sessions(session_id).empty()) {
        show_status_error(
            tr("%1 changed on disk. To reload it, close its open smart object contents, then open the file again")
                .arg(name));
        return;
    }
    const bool modified = session_is_modified(*target);
    QMessageBox box(modified ? QMessageBox::Warning : QMessageBox::Question, tr("File Changed on Disk"),
                    tr("%1 was changed on disk while it was open in Velmor.").arg(name), QMessageBox::NoButton,
                    this);
    box.setObjectName(QStringLiteral("changedFileMessageBox"));
    // File names are user data and may contain characters that look like markup; plain text shows
    // them as they are.
    box.setTextFormat(Qt::PlainText);
    box.setInformativeText(modified ? tr("This document has unsaved changes. Reload shows the version on disk, and "
                                         "your unsaved changes will be lost. Keep leaves the open document as it is.")
                                    : tr("Reload shows the version on disk. Keep leaves the open document as it is."));
    QPushButton* reload = box.addButton(tr("Reload"), QMessageBox::DestructiveRole);
    QPushButton* keep = box.addButton(tr("Keep"), QMessageBox::RejectRole);
    // Keep is both the default and the escape button, so pressing Enter or Escape at once does not
    // throw away unsaved work.
    box.setDefaultButton(keep);
    box.setEscapeButton(keep);
    const QPointer<MainWindow> self(this);
    (void)exec_dialog(box);
    // The window is tested first because the remaining tests use its members. After that the
    // button, the session and the permission are checked again, since all of them may have changed
    // while the box ran its own event loop.
    if (self == nullptr || box.clickedButton() != reload || session_with_id(session_id) == nullptr ||
        !changed_file_prompt_allowed()) {
        return;
    }
    // The file can be deleted while the question is on screen. Stopping here keeps the open
    // document, which may now be the last copy.
    if (!QFileInfo::exists(path)) {
        show_status_error(tr("%1 is no longer on disk").arg(QDir::toNativeSeparators(path)));
        return;
    }
    if (replace_session_with_its_file(session_id) && self != nullptr) {
        statusBar()->showMessage(tr("Reloaded %1").arg(name));
    }
}

// The new session is opened before the old one is closed, so a file that cannot be read leaves the
// old session untouched. The caller must have settled the question of unsaved changes already.
// True means that a new session was found and the window is still there.
bool MainWindow::replace_session_with_its_file(std::int64_t session_id) {
    DocumentSession* old = session_with_id(session_id);
    if (old == nullptr) {
        return false;
    }
    // The path and tab position are noted now, because the old session and its tab will be gone
    // when they are needed. A floating document has no tab, and -1 turns off the move at the end.
    const QString path = old->file_path;
    const int tab_index =
        old->float_window == nullptr && document_tabs_ != nullptr ? document_tabs_->indexOf(old->canvas) : -1;
    // Ids from this value on belong to sessions made during the open. If it is 12 and the old
    // session has id 9, both may have the same path, but only one with id 12 or higher can be
    // picked as the new one.
    const std::int64_t first_new_id = next_session_id_;
    const QPointer<MainWindow> self(this);
    open_document_path(path, OpenExisting::OpenAgain, PdfOpen::AllowViewer, TemplateOpen::AsFile);
    if (self == nullptr || tearing_down_) {
        return false;
    }
    DocumentSession* fresh = nullptr;
    for (const std::int64_t id : session_store().ids()) {
        DocumentSession* each = session_with_id(id);
        if (id >= first_new_id && each != nullptr && same_stored_path(each->file_path, path)) {
            fresh = each;
            break;
        }
    }
    // Nothing was opened for this path, for instance because the open failed or was cancelled. The
    // old session has not been touched at this point and stays as it is.
    if (fresh == nullptr) {
        return false;
    }
    // Closing the old session can run events and change the store, so only the id is carried
    // across and the pointer is looked up again below.
    const std::int64_t fresh_id = fresh->id;
    // The old session may have been closed while the file was opening, so it is looked up once
    // more. The close is passed as confirmed because a second question about the same unsaved
    // changes would be wrong here.
    if (DocumentSession* still = session_with_id(session_id)) {
        (void)close_document_session(*still, CloseConfirmation::confirmed);
        if (self == nullptr || tearing_down_) {
            return false;
        }
    }
    fresh = session_with_id(fresh_id);
    if (fresh != nullptr && tab_index >= 0 && document_tabs_ != nullptr) {
        const int now = document_tabs_->indexOf(fresh->canvas);
        if (now >= 0 && now != tab_index) {
            // Puts the new tab where the old one was. With tabs A, B, C and B replaced, a new tab
            // added at the end has index 2 once B is closed and moves back to 1. The limit keeps
            // the target within the tabs left if others were closed meanwhile.
            document_tabs_->tabBar()->moveTab(now, std::min(document_tabs_->count() - 1, tab_index));
        }
    }
    return true;
}

// The file and the smart object contents are checked before the question, so the user is not asked
// to give up changes for a revert that cannot happen. The work itself is done by
// replace_session_with_its_file.
void MainWindow::revert_active_document() {
    if (preview_dialog_edit_locked()) {
        (void)show_preview_dialog_edit_lock_message();
        return;
    }
    if (!active_document_can_revert()) {
        return;
    }
    // Finishing the text edit can change the document and even the active session, so the
    // existence of a document is tested again and the modified state is read afterwards.
    finish_active_text_editor();
    if (!has_active_document()) {
        return;
    }
    // Id, path and name are copied because the session they come from is closed during the revert,
    // while the name is still needed for the final message.
    const std::int64_t id = session().id;
    const QString path = session().file_path;
    const QString name = QFileInfo(path).fileName();
    if (!QFileInfo::exists(path)) {
        show_status_error(tr("%1 is no longer on disk").arg(QDir::toNativeSeparators(path)));
        return;
    }
    if (!open_smart_object_child_sessions(id).empty()) {
        show_status_error(tr("Close the open smart object contents of %1 before reverting").arg(name));
        return;
    }
    // Unattended runs revert without asking, and unsaved changes are dropped there. This differs
    // from reopen_document_session, which leaves a modified document alone in the same situation.
    if (session_is_modified(session()) && !unattended_automation()) {
        const QPointer<MainWindow> self(this);
        const QMessageBox::StandardButton answer = show_warning_message(
            this, tr("Revert"), tr("Revert %1 to the saved file? Your unsaved changes will be lost.").arg(name),
            QMessageBox::Yes | QMessageBox::Cancel, QMessageBox::Yes, QStringLiteral("revertDocumentMessageBox"));
        if (self == nullptr || tearing_down_ || answer != QMessageBox::Yes || session_with_id(id) == nullptr) {
            return;
        }
    }
    const QPointer<MainWindow> self(this);
    if (replace_session_with_its_file(id) && self != nullptr) {
        statusBar()->showMessage(tr("Reverted %1").arg(name));
    }
}

// Loads the file into the session that is already open, where Revert makes a new one. Id, canvas
// and tab therefore stay, while the document, history, disclosure state and notes are replaced. A
// cancelled or failed load returns before any of that is touched.
void MainWindow::reopen_document_session(DocumentSession& target) {
    if (preview_dialog_edit_locked()) {
        (void)show_preview_dialog_edit_lock_message();
        return;
    }
    const QString path = target.file_path;
    if (path.isEmpty()) {
        return;
    }
    // From here on the session is reached through its id. Activation, the question and the load
    // can all run events, after which the target reference may no longer be valid.
    const std::int64_t id = target.id;
    activate_document_session(target);
    if (!QFileInfo::exists(path)) {
        show_status_error(tr("File is missing"));
        return;
    }
    const QPointer<MainWindow> self(this);
    const bool unattended = unattended_automation();
    if (DocumentSession* asked = session_with_id(id); asked != nullptr && session_is_modified(*asked)) {
        // With no one there to answer, unsaved changes win: the session is kept and the file is
        // not read.
        if (unattended) {
            return;
        }
        const QString title = asked->title.isEmpty() ? tr("Untitled") : asked->title;
        const QMessageBox::StandardButton answer = show_warning_message(
            this, tr("Reopen document?"),
            tr("%1 has unsaved changes. Reopen the file from disk and discard them?").arg(title),
            QMessageBox::Yes | QMessageBox::Cancel, QMessageBox::Cancel, QStringLiteral("reopenDocumentMessageBox"));
        if (self == nullptr || tearing_down_ || answer != QMessageBox::Yes) {
            return;
        }
    }
    try {
        const ScriptRunControl* run = existing_script_run_control();
        const bool script_active = run != nullptr && run->run_active();
        // A running script normally suppresses prompts, except while it pauses for manual editing,
        // when the user is at work and can answer.
        const bool prompts_allowed = !script_active || run->manual_edit_pause();
        // The stamp is taken before the file is read. If the file changes during the load, the
        // session keeps the older stamp and a later check sees a difference; a stamp taken
        // afterwards would hide that change.
        const std::optional<FileStamp> stamp = file_stamp(path);
        PdfImportDialogStart start;
        start.reopen = true;
        std::optional<OpenDocumentResult> loaded = load_document_interactive(this, path, !unattended, prompts_allowed,
                                                                            &start);
        // The guard is tested before any member is used. An empty result means that there is no
        // document to put in, so the session stays as it was.
        if (self == nullptr || tearing_down_ || !loaded) {
            return;
        }
        OpenDocumentResult& result = *loaded;
        // Reopen never opens further sessions.
        result.extra_documents.clear();
        render_pending_imported_text_layers(result.document);
        finish_read_document_text(result.document);
        if (!unattended && is_affinity_suffix(QFileInfo(path).suffix().toLower())) {
            maybe_convert_af_image_layers(result.document);
            if (self == nullptr || tearing_down_) {
                return;
            }
        }
        DocumentSession* session_now = session_with_id(id);
        if (session_now == nullptr) {
            return;
        }
        // An open text editor belongs to the old document, so it is closed before that document is
        // replaced. The thumbnails go too, as they were made from the old layers, and the session
        // is looked up again because closing the editor can run other code.
        finish_active_text_editor();
        layer_thumbnail_cache_.clear();
        session_now = session_with_id(id);
        if (session_now == nullptr) {
            return;
        }
        DocumentSession& reopened = *session_now;
        // The new document is moved into the existing member, so its address stays the same, but
        // everything that described the old layers is stale now and is rebuilt in the lines below.
        reopened.document = std::move(result.document);
        reopened.file_stamp = stamp;
        reopened.save_as_extension = result.suggested_extension;
        QList<QString> notes = result.notes;
        // History is started after the new document is in place, so its first state is the
        // reopened file and undo cannot lead back into the old document.
        initialize_session_history(reopened, tr("Reopen"));
        // These sets refer to layers of the old document. They are emptied and then filled from
        // what the new file says about its own layers.
        reopened.collapsed_groups.clear();
        reopened.expanded_fx_layers.clear();
        reopened.collapsed_filter_layers.clear();
        collect_initially_collapsed_layer_groups(reopened.document.layers(), reopened.collapsed_groups);
        collect_initial_layer_fx_disclosure(reopened.document.layers(), reopened.expanded_fx_layers,
                                            reopened.collapsed_filter_layers);
        // Revision and saved revision get the same fresh number, so the session counts as
        // unmodified. With next_revision at 8 both become 8 and the next edit gets 9; a number
        // already in use could be mistaken for an earlier state.
        const std::int64_t revision = reopened.next_revision++;
        reopened.revision = revision;
        reopened.saved_revision = revision;
        // An empty string from set_session_cmyk_proof is taken as success, and only then are the
        // notes about the CMYK conversion filtered.
        if (result.source_was_cmyk && set_session_cmyk_proof(reopened, true).isEmpty()) {
            keep_cmyk_open_notes(notes, result.cmyk_open_profile,
                                 cmyk_open_notes_kept(unattended || script_active, false));
        }
        if (reopened.canvas != nullptr) {
            // The canvas is given the document again although its address has not changed, because
            // its content has been replaced as a whole.
            reopened.canvas->set_document(&reopened.document);
            reopened.canvas->fit_to_view_without_enlarging();
        }
        // The notes are stored in the session before the offer, which receives them by reference
        // and may change them. That is why the local list is read back afterwards.
        reopened.import_notes = notes;
        (void)offer_painted_gimp_text_conversion(*this, reopened, reopened.import_notes);
        // Comparing the address as well as the id makes sure that the reference still names the
        // live session after a prompt may have run.
        if (self == nullptr || tearing_down_ || session_with_id(id) != &reopened) {
            return;
        }
        notes = reopened.import_notes;
        // The layer panels show the active document. If the user has switched to another one
        // meanwhile, they are left alone.
        if (has_active_document() && session().id == id) {
            refresh_layer_list();
            refresh_layer_controls();
        }
        update_undo_redo_actions();
        update_document_action_state();
        refresh_document_tab_titles();
        set_session_import_status_note(reopened, notes);
        if (has_active_document() && session().id == id) {
            maybe_offer_indexed_palette_adoption(*this, true);
        }
        // The plain message appears only when there are no notes, so that it does not cover the
        // import note set just above.
        if (notes.isEmpty()) {
            statusBar()->showMessage(tr("Reopened %1").arg(path));
        }
    } catch (const std::exception& error) {
        if (self == nullptr || tearing_down_) {
            return;
        }
        show_open_failed_message_box(this, translated_file_message(error.what()), QDir::toNativeSeparators(path));
    }
}

// The dialog collects the new name and calls back to do the rename. The callback returns an empty
// string for success and otherwise the reason to show.
void MainWindow::rename_document_file(std::int64_t session_id) {
    DocumentSession* target = session_with_id(session_id);
    if (target == nullptr || target->file_path.isEmpty()) {
        return;
    }
    const QString old_path = QFileInfo(target->file_path).absoluteFilePath();
    if (!QFileInfo::exists(old_path)) {
        show_status_error(tr("File is missing"));
        return;
    }
    // A floating document gets the dialog on its own window, so the question appears where the
    // user is looking.
    QWidget* parent = target->float_window != nullptr ? static_cast<QWidget*>(target->float_window) : this;
    const QPointer<MainWindow> self(this);
    (void)request_file_rename(parent, old_path, [this, self, old_path](const QString& new_path) -> QString {
        // An existing file at the new path is not overwritten; it comes back as target_exists and
        // the user can choose another name.
        const FileRenameResult renamed = rename_file_without_replacing(old_path, new_path);
        switch (renamed.status) {
        case FileRenameStatus::ok:
            // At this point the file already has its new name on disk. A closed window merely
            // skips the bookkeeping, and the rename still counts as done.
            if (self != nullptr && !tearing_down_) {
                adopt_renamed_document_path(old_path, new_path);
                statusBar()->showMessage(tr("Renamed to %1").arg(QFileInfo(new_path).fileName()));
            }
            return {};
        case FileRenameStatus::source_missing:
            return tr("%1 is no longer on disk.").arg(QFileInfo(old_path).fileName());
        case FileRenameStatus::target_exists:
            return tr("A file named %1 already exists in this folder.").arg(QFileInfo(new_path).fileName());
        case FileRenameStatus::failed:
            break;
        }
        return tr("Could not rename the file: %1").arg(renamed.error_text);
    });
}

// All open sessions of the file are updated, as one file can be open more than once. Path, title,
// last save path and recovery sidecar change together for each session; the recent files and the
// window titles follow once at the end.
void MainWindow::adopt_renamed_document_path(const QString& old_path, const QString& new_path) {
    const QString old_name = QFileInfo(old_path).fileName();
    const QString new_name = QFileInfo(new_path).fileName();
    const std::string new_suffix = QFileInfo(new_path).suffix().toLower().toStdString();
    for (const std::int64_t id : session_store().ids()) {
        DocumentSession* each = session_with_id(id);
        if (each == nullptr || !same_stored_path(each->file_path, old_path)) {
            continue;
        }
        each->file_path = new_path;
        // A stored save extension is dropped when the new name already has a suffix of the same
        // format, since the name itself then says how to save. If the formats differ, the stored
        // extension stays in force.
        if (!each->save_as_extension.isEmpty() &&
            formats::extensions_share_format(each->save_as_extension.toLower().toStdString(), new_suffix)) {
            each->save_as_extension.clear();
        }
        // A title equal to the file name is replaced. One that continues after a space keeps its
        // ending: renaming "a.psd" to "b.psd" turns "a.psd copy" into "b.psd copy". The space in
        // the test keeps "a.psd2" from matching, and titles the user chose freely are left alone.
        if (each->title == old_name) {
            each->title = new_name;
        } else if (each->title.startsWith(old_name + QLatin1Char(' '))) {
            each->title = new_name + each->title.mid(old_name.size());
        }
        if (same_stored_path(each->last_save_path, old_path)) {
            each->last_save_path = new_path;
        }
        // The sidecar is refreshed after path and title are set, because it is written from the
        // session and would otherwise still name the old file.
        if (recovery_coordinator_ != nullptr) {
            recovery_coordinator_->refresh_sidecar(each->id);
        }
    }
    replace_recent_file(old_path, new_path);
    refresh_document_tab_titles();
    refresh_document_window_title();
}

}  // namespace velmor::ui
