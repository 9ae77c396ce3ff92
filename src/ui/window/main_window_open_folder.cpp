// File > Open Folder: every supported image of one folder as a document of
// its own, the first through the open road and in front, the others loaded
// as background tabs, behind a progress that can be cancelled.

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QProgressDialog>
#include <QStatusBar>

#include <cstdio>
#include <exception>
#include <optional>

#include "ui/dialogs/dialog_utils.h"
#include "ui/export/image_sequence_import.h"
#include "ui/open/cmyk_open_notice.h"
#include "ui/open/open_file_filter.h"
#include "ui/open/open_finishing.h"
#include "ui/save/document_save_coordinator.h"
#include "ui/session/document_session.h"
#include "ui/shell/open_failure_messages.h"
#include "ui/shell/open_records.h"
#include "ui/window/watermarks/watermark_commands.h"
#include "ui/window/main_window.h"
#include "ui/window/open/interactive_loading.h"
#include "ui/window/open/painted_gimp_text.h"
#include "ui/window/script_run_control.h"
#include "ui/text/imported_psd_text.h"
#include "ui/text/imported_text_layers.h"

namespace velmor::ui {

namespace {

// Plain readable files of the folder that the open road takes; PDF and
// Illustrator files would each start an import of their own.
[[nodiscard]] QStringList open_folder_candidates(const QString& folder) {
    QStringList candidates;
    const QFileInfo info(folder);
    // A path that is not a directory gives an empty list, so the caller reports it the same way as
    // a folder without images.
    if (!info.isDir()) {
        return candidates;
    }
    // Subfolders are not entered. The listing is left unsorted because sorted_sequence_paths puts
    // the final list in order, and that order decides which file comes to the front.
    const QFileInfoList entries = QDir(folder).entryInfoList(QDir::Files | QDir::Readable, QDir::NoSort);
    for (const QFileInfo& entry : entries) {
        const QString suffix = entry.suffix().toLower();
        if (suffix == QLatin1String("pdf") || suffix == QLatin1String("ai")) {
            continue;
        }
        const QString path = QDir::toNativeSeparators(entry.absoluteFilePath());
        if (is_supported_open_path(path)) {
            candidates.append(path);
        }
    }
    return sorted_sequence_paths(candidates);
}

}  // namespace

// Only picks the folder. The edit lock is tested before the dialog appears, and open_folder_path
// tests it again because it can also be called with a path directly.
void MainWindow::open_folder() {
    if (preview_dialog_edit_locked()) {
        (void)show_preview_dialog_edit_lock_message();
        return;
    }
    const QString folder =
        get_existing_directory(this, tr("Open Folder"), last_open_directory(), QStringLiteral("openFolderDialog"));
    if (!folder.isEmpty()) {
        (void)open_folder_path(folder);
    }
}

// Returns how many documents this call newly opened. Files that were already open are not counted,
// and a locked window or a folder without candidates gives 0. If the window goes away midway, the
// count reached so far is returned.
int MainWindow::open_folder_path(const QString& folder) {
    if (preview_dialog_edit_locked()) {
        (void)show_preview_dialog_edit_lock_message();
        return 0;
    }
    const QString display = QDir::toNativeSeparators(QFileInfo(folder).absoluteFilePath());
    QString label = QFileInfo(QFileInfo(folder).absoluteFilePath()).fileName();
    // A root such as "/" has no file name, so the whole path serves as the label.
    if (label.isEmpty()) {
        label = display;
    }
    const QStringList candidates = open_folder_candidates(folder);
    if (candidates.isEmpty()) {
        show_status_error(tr("No supported images in %1").arg(display));
        return 0;
    }
    const int count = static_cast<int>(candidates.size());
    // Event processing and nested dialogs below can destroy this window. After each of them self
    // is tested before tearing_down_, since reading a member of a destroyed window would be
    // invalid.
    const QPointer<MainWindow> self(this);
    const bool unattended = unattended_automation();
    int opened = 0;
    int already_open = 0;
    QStringList failed;
    // Stays 0 until one file has been opened or found open. While it is 0, files take the
    // foreground road; afterwards they load as background tabs.
    std::int64_t first_id = 0;
    CmykProofOpenNotice notice;
    notice.file_count = 0;
    bool cancelled = false;

    begin_open_batch();
    // Pairs end_open_batch with begin_open_batch on every way out, early returns and exceptions
    // included. The guarded pointer skips the call when the window no longer exists.
    struct BatchEnd {
        QPointer<MainWindow> window;
        ~BatchEnd() {
            if (window != nullptr) {
                window->end_open_batch();
            }
        }
    } batch_end{self};

    QProgressDialog progress(tr("Opening image %1 of %2...").arg(1).arg(count), tr("Cancel"), 0, count, this);
    progress.setObjectName(QStringLiteral("openFolderProgressDialog"));
    set_progress_dialog_title(progress, tr("Opening %1"), label);
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(0);
    // Without these two settings the dialog would reset and hide itself on reaching its maximum;
    // here the code closes it explicitly after the loop.
    progress.setAutoClose(false);
    progress.setAutoReset(false);
    remember_dialog_position(progress);
    progress.setValue(0);

    for (int index = 0; index < count; ++index) {
        const QString& path = candidates[index];
        // The label counts from one, the bar counts finished files: with three files, the last
        // shows "3 of 3" while the bar stands at 2.
        progress.setLabelText(tr("Opening image %1 of %2...").arg(index + 1).arg(count));
        progress.setValue(index);
        QCoreApplication::processEvents();
        // Events ran: a window closed meanwhile is no target any more.
        if (self == nullptr || tearing_down_) {
            return opened;
        }
        // Cancelling takes effect between files only. Documents opened so far stay, and the steps
        // after the loop still run.
        if (progress.wasCanceled()) {
            cancelled = true;
            break;
        }
        const QFileInfo info(path);
        const bool is_template = is_photoshop_template_extension(info.suffix().toLower());
        // A template opens as an untitled document without a path, so an open session is no reason
        // to skip it.
        if (!is_template) {
            if (DocumentSession* open = session_for_file_path(session_store(), path); open != nullptr) {
                ++already_open;
                // An already open file can take the front place too; the remaining files then load
                // in the background.
                if (first_id == 0) {
                    first_id = open->id;
                }
                continue;
            }
        }
        if (first_id == 0) {
            // Success is read from the active session changing. With session 7 active before, 8
            // afterwards counts as opened, while still 7 counts as failed. A failure leaves
            // first_id at 0, so the next file tries the foreground road again.
            const std::int64_t before = has_active_document() ? session().id : 0;
            open_document_path(path, OpenExisting::Activate, PdfOpen::AllowViewer, TemplateOpen::AsUntitled);
            if (self == nullptr || tearing_down_) {
                return opened;
            }
            if (has_active_document() && session().id != before) {
                ++opened;
                first_id = session().id;
            } else {
                failed.append(info.fileName());
            }
            continue;
        }
        try {
            const ScriptRunControl* run = existing_script_run_control();
            const bool script_active = run != nullptr && run->run_active();
            // Prompts are held back while a script runs, unless it is paused for a manual edit.
            const bool prompts_allowed = !script_active || run->manual_edit_pause();
            // Taken before the file is read, so a write during loading is not mistaken for the
            // state that was loaded.
            const std::optional<FileStamp> stamp = is_template ? std::nullopt : file_stamp(path);
            std::optional<OpenDocumentResult> loaded =
                load_document_interactive(this, path, !unattended, prompts_allowed, nullptr);
            if (self == nullptr || tearing_down_) {
                return opened;
            }
            // No result without an exception counts neither as opened nor as failed.
            if (!loaded) {
                continue;
            }
            OpenDocumentResult& result = *loaded;
            const QString title = is_template ? info.completeBaseName() : result.file_name;
            const QString session_path = is_template ? QString() : path;
            render_pending_imported_text_layers(result.document);
            finish_read_document_text(result.document);
            // Noted before the call, because the new session takes this id and is looked up by it
            // afterwards.
            const std::int64_t new_id = next_session_id_;
            add_document_session(std::move(result.document), title, session_path, tr("Open"),
                                 SessionActivation::background, {});
            DocumentSession* added = session_with_id(new_id);
            if (added == nullptr) {
                continue;
            }
            added->file_stamp = stamp;
            added->save_as_extension = result.suggested_extension;
            QList<QString> notes = result.notes;
            // An empty return from set_session_cmyk_proof means the proof was set; only then does
            // the file enter the shared notice.
            if (result.source_was_cmyk && set_session_cmyk_proof(*added, true).isEmpty()) {
                keep_cmyk_open_notes(notes, result.cmyk_open_profile,
                                     cmyk_open_notes_kept(unattended || script_active, false));
                ++notice.file_count;
                notice.from_photoshop_data = notice.from_photoshop_data || result.cmyk_open_profile.from_photoshop_data;
                // Holds only while every counted document passes; one miss makes it false for the
                // whole batch, and later documents are not asked.
                if (notice.psd_saves_cmyk) {
                    notice.psd_saves_cmyk = cmyk_proof_psd_save_color_mode(added->document).color_mode == 4;
                }
            }
            added->import_notes = notes;
            (void)offer_painted_gimp_text_conversion(*this, *added, added->import_notes);
            if (self == nullptr || tearing_down_) {
                return opened;
            }
            // The conversion offer may have let the session close or changed its notes, so both
            // the pointer and the notes are fetched afresh.
            added = session_with_id(new_id);
            if (added == nullptr) {
                continue;
            }
            notes = added->import_notes;
            set_session_import_status_note(*added, notes);
            ++opened;
            start_open_watermark_check(*this, new_id);
            if (result.photoshop_import_flag && !unattended) {
                // The prompt may run later, so it captures the id and copies instead of the
                // session pointer, and checks window and session again when it runs.
                run_or_hold_open_prompts(new_id, [self, new_id, title, notes] {
                    if (self != nullptr && !self->tearing_down_ && self->session_with_id(new_id) != nullptr &&
                        show_import_notices_popup(self, title, notes, true)) {
                        self->forget_open_batch_import_note(new_id);
                    }
                });
            }
        } catch (const std::exception& error) {
            if (self == nullptr || tearing_down_) {
                return opened;
            }
            // One unreadable file is recorded and the loop goes on with the next.
            failed.append(info.fileName());
            if (unattended) {
                std::fprintf(stderr, "Open failed: %s (%s)\n", error.what(), path.toUtf8().constData());
            }
            QCoreApplication::processEvents();
            if (self == nullptr || tearing_down_) {
                return opened;
            }
        }
    }
    progress.setValue(count);
    progress.close();

    // Brings the first document forward if another is active by now. If it was closed meanwhile,
    // the lookup finds nothing and the active tab stays.
    if (DocumentSession* first = session_with_id(first_id);
        first != nullptr && (!has_active_document() || session().id != first_id)) {
        activate_document_session(*first);
    }
    if (opened + already_open > 0) {
        add_recent_folder(folder);
        if (!unattended) {
            remember_open_directory_for_path(candidates.front());
        }
    }
    QString message;
    // Already open files are left out of the number: five images with two already open give
    // "Opened 3". Only a run with nothing new and no failures says that all were open.
    if (cancelled) {
        message = tr("Opened %1 of %2 images from %3").arg(opened).arg(count).arg(display);
    } else if (opened == 0 && already_open > 0 && failed.isEmpty()) {
        message = tr("The images in %1 are already open").arg(display);
    } else {
        message = tr("Opened %n image(s) from %1", nullptr, opened).arg(display);
    }
    if (!failed.isEmpty()) {
        message += tr(" (%n could not be opened)", nullptr, static_cast<int>(failed.size()));
        if (!unattended) {
            show_information_message(this, tr("Open Folder"),
                                     tr("These files could not be opened:\n\n%1").arg(failed.join(QLatin1Char('\n'))),
                                     QStringLiteral("openFolderFailedMessageBox"));
            // The message box ran its own event loop, so the window is tested again before the
            // status bar is touched.
            if (self == nullptr || tearing_down_) {
                return opened;
            }
        }
    }
    statusBar()->showMessage(message);
    update_undo_redo_actions();
    // One notice covers all converted files of the folder, instead of one for each.
    if (notice.file_count > 0) {
        show_cmyk_proof_open_notice(this, notice, unattended);
    }
    return opened;
}

}  // namespace velmor::ui
