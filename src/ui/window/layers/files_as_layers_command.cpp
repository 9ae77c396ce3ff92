/*
 * Adds image files to the active document as layers, chosen in a file dialog or passed in as
 * paths. The interactive function wraps the work in a progress dialog, then updates the layer
 * list, canvas, selection and status bar. The work itself reads all files first, builds the new
 * layers on a copy of the document, and replaces the session's document only after the commit
 * callback agrees. Events run during the reading, so the window is watched through a guarded
 * pointer and the session is found again by id.
 */
#include "ui/window/layers/files_as_layers_command.h"

#include <QApplication>
#include <QFileInfo>
#include <QPointer>
#include <QProgressDialog>
#include <QStatusBar>

#include <cstdio>
#include <exception>
#include <utility>

#include "core/model/layer_tree_rearrange.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/dialogs/dialog_utils.h"
#include "ui/layers/files_as_layers.h"
#include "ui/open/open_file_filter.h"
#include "ui/session/document_session.h"
#include "ui/window/main_window.h"

namespace velmor::ui {

namespace {

QString text(const char* source) {
    return QCoreApplication::translate("velmor::ui::MainWindow", source);
}

QString text_n(const char* source, int n) {
    return QCoreApplication::translate("velmor::ui::MainWindow", source, nullptr, n);
}

}  // namespace

// Asks for the files and passes them on without a target, so the current selection decides where
// they land.
void import_files_as_layers(MainWindow& window) {
    if (!window.has_active_document()) {
        return;
    }
    if (window.preview_dialog_edit_locked()) {
        (void)window.show_preview_dialog_edit_lock_message();
        return;
    }
    QString folder;
    const QStringList paths =
        get_open_file_names(&window, text("Files as Layers"), last_open_directory(), open_file_filter(), nullptr,
                            QStringLiteral("importFilesAsLayersFileDialog"), FilterNameDetails::Hide, &folder);
    const bool unattended = window.unattended_automation();
    if (paths.isEmpty()) {
        // A cancelled dialog still remembers the folder browsed to. Unattended runs leave the
        // remembered folder alone.
        if (!unattended) {
            remember_open_directory(folder);
        }
        return;
    }
    if (!unattended) {
        remember_open_directory_for_path(paths.front());
    }
    (void)add_files_as_layers_interactive(window, paths, std::nullopt, text("Files as Layers"));
}

void import_files_as_layers_with_paths(MainWindow& window, const QList<QString>& paths) {
    (void)add_files_as_layers_interactive(window, paths, std::nullopt, text("Files as Layers"));
}

bool add_files_as_layers_interactive(MainWindow& window, const QList<QString>& paths,
                                     std::optional<LayerInsertionTarget> target, const QString& label) {
    if (!window.has_active_document()) {
        return false;
    }
    if (window.preview_dialog_edit_locked()) {
        (void)window.show_preview_dialog_edit_lock_message();
        return false;
    }
    // Ending the text edit may change what is open, so the active document is tested again.
    window.finish_active_text_editor();
    if (!window.has_active_document()) {
        return false;
    }
    // Without an explicit target the first selected layer becomes the target, with position 1.
    // With no selection the target stays absent, and the layers remain where the reading step put
    // them.
    if (!target) {
        const std::vector<std::uint64_t> selected = window.selected_layer_ids();
        if (!selected.empty()) {
            target = LayerInsertionTarget{selected.front(), true, 1};
        }
    }
    // Kept as an id because the session may be closed, or another one activated, while events run.
    const std::int64_t session_id = window.session().id;
    const QPointer<MainWindow> self(&window);
    const int count = static_cast<int>(paths.size());
    QProgressDialog progress(text("Adding file %1 of %2...").arg(1).arg(count), text("Cancel"), 0, count, &window);
    progress.setObjectName(QStringLiteral("filesAsLayersProgressDialog"));
    progress.setWindowTitle(label);
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(0);
    // Closing and resetting are done by hand below; otherwise the dialog could hide itself on
    // reaching its maximum.
    progress.setAutoClose(false);
    progress.setAutoReset(false);
    remember_dialog_position(progress);
    progress.setValue(0);
    progress.show();

    QString error;
    const AddFilesAsLayersResult result = add_files_as_layers(
        window, window.session(), paths, target, FailedFilesPolicy::AddLoaded,
        [&progress](int index, int total) {
            progress.setMaximum(total);
            progress.setLabelText(text("Adding file %1 of %2...").arg(index).arg(total));
            // `index` counts from 1 and the bar shows finished files, so file 3 of 5 sets the
            // value to 2.
            progress.setValue(index - 1);
            // Lets the dialog repaint and a click on Cancel arrive before the flag is read;
            // returning false stops the reading.
            QCoreApplication::processEvents();
            return !progress.wasCanceled();
        },
        [&window](DocumentSession& session) {
            // Called just before the document is replaced, so a cancelled or failed import adds no
            // undo step.
            window.push_undo_snapshot(session, text("Add files as layers"), 0);
            return true;
        },
        &error);
    // Tested before anything touches the window again, as it may have been destroyed while the
    // files were read.
    if (self == nullptr) {
        return false;
    }
    progress.setValue(progress.maximum());
    progress.close();

    DocumentSession* session = window.session_with_id(session_id);
    if (!window.isVisible() || session == nullptr) {
        return false;
    }
    // Another document may have been activated meanwhile; the list and selection calls below need
    // the one that received the layers.
    if (!window.has_active_document() || window.session().id != session_id) {
        window.activate_document_session(*session);
    }
    const bool unattended = window.unattended_automation();
    const auto report_failures = [&] {
        // Unattended runs get no message box, which would wait for someone to close it.
        if (!result.failure_messages.isEmpty() && !unattended) {
            show_information_message(
                &window, label,
                text("These files could not be added as layers:\n\n%1").arg(result.failure_messages.join('\n')),
                QStringLiteral("filesAsLayersFailedMessageBox"));
        }
    };
    if (result.cancelled) {
        window.statusBar()->showMessage(text("Cancelled adding files as layers"));
        return false;
    }
    if (result.added_layer_ids.empty()) {
        // The error can hold one line per failed file; the status bar shows the first, and the
        // message box lists them all.
        window.show_status_error(error.section(QLatin1Char('\n'), 0, 0));
        report_failures();
        return false;
    }
    // Position 0 on a group opens that group in the list, so the new layers inside it can be seen
    // and selected.
    if (target && target->has_target_layer && target->position == 0) {
        if (const Layer* group = session->document.find_layer(target->target_layer_id);
            group != nullptr && group->kind() == LayerKind::group) {
            session->collapsed_groups.erase(target->target_layer_id);
        }
    }
    window.refresh_layer_list();
    window.refresh_layer_controls();
    if (CanvasWidget* canvas = session->canvas) {
        canvas->document_changed();
    }
    window.select_layers_in_layer_list(result.added_layer_ids, result.added_layer_ids.front(), false);
    QString status = text_n("Added %n layer(s)", static_cast<int>(result.added_layer_ids.size()));
    if (!result.failed_paths.isEmpty()) {
        status += text_n(" (%n could not be opened)", static_cast<int>(result.failed_paths.size()));
    }
    report_failures();
    // The message box runs an event loop too, so the window is checked once more. The result is
    // still true because the layers are in the document.
    if (self == nullptr) {
        return true;
    }
    window.statusBar()->showMessage(status);
    window.update_undo_redo_actions();
    return true;
}

// The error text is written on every normal return, so it is empty after a success, a cancel or a
// refused commit. `commit` must be callable, as it is invoked without a test.
AddFilesAsLayersResult add_files_as_layers(MainWindow& window, DocumentSession& session, const QList<QString>& paths,
                                           std::optional<LayerInsertionTarget> target, FailedFilesPolicy policy,
                                           const std::function<bool(int, int)>& progress,
                                           const std::function<bool(DocumentSession&)>& commit, QString* error) {
    const std::int64_t session_id = session.id;
    const QPointer<MainWindow> self(&window);
    const bool unattended = window.unattended_automation();
    AddFilesAsLayersResult result;
    QString message;
    // Failures go to stderr only in unattended runs; in both cases they are also collected for the
    // caller.
    FilesAsLayersReading reading = read_files_as_layers(paths, progress, [unattended](const QString& reason,
                                                                                      const QString& path) {
        if (unattended) {
            std::fprintf(stderr, "Add as layer failed: %s (%s)\n", reason.toUtf8().constData(),
                         path.toUtf8().constData());
        }
    });
    result.failed_paths = reading.failed_paths;
    result.failure_messages = reading.failure_messages;
    // The shared exit: copies the message out if the caller wants it and returns the result as
    // filled so far.
    const auto finish = [&]() -> AddFilesAsLayersResult {
        if (error != nullptr) {
            *error = message;
        }
        return result;
    };
    if (reading.cancelled) {
        result.cancelled = true;
        return finish();
    }
    if (reading.read.empty()) {
        message = result.failure_messages.isEmpty() ? text("None of the files could be added as layers")
                                                    : result.failure_messages.join(QLatin1Char('\n'));
        return finish();
    }
    // Under this policy a single failure rejects the whole batch, while `AddLoaded` carries on
    // with the files that could be read.
    if (policy == FailedFilesPolicy::AllOrNothing && !result.failure_messages.isEmpty()) {
        message = result.failure_messages.join(QLatin1Char('\n'));
        return finish();
    }
    // Events ran while reading: the window or the session may be gone.
    DocumentSession* target_session = self == nullptr ? nullptr : window.session_with_id(session_id);
    if (target_session == nullptr) {
        message = text("The document is no longer open.");
        return finish();
    }
    // All changes go to this copy, so the early returns below leave the open document as it was.
    Document working = target_session->document;
    std::vector<std::uint64_t> added;
    try {
        added = add_read_files_as_layers(working, reading.read);
    } catch (const std::bad_alloc&) {
        // Running out of memory is passed on to the caller; other standard exceptions become the
        // error message.
        throw;
    } catch (const std::exception& failure) {
        message = QString::fromUtf8(failure.what());
        return finish();
    }
    if (target && target->has_target_layer) {
        LayerDropRequest drop;
        // The drop request takes the ids in the reverse of the order they were added, while the
        // result keeps the original order.
        drop.layer_ids.assign(added.rbegin(), added.rend());
        drop.target_layer_id = target->target_layer_id;
        // Limits the position to the range 0 to 2 before the cast, so 7 becomes 2 and -1 becomes
        // 0.
        drop.position = static_cast<LayerDropPosition>(std::clamp(target->position, 0, 2));
        if (!move_layers_for_drop(working.layers(), drop)) {
            message = text("The drop target is no longer in the document");
            return finish();
        }
    }
    // A refusal ends with no ids and no message, and the working copy is dropped.
    if (!commit(*target_session)) {
        return finish();
    }
    // The callback is foreign code that may close the session, so the pointer from before the call
    // is not reused.
    target_session = self == nullptr ? nullptr : window.session_with_id(session_id);
    if (target_session == nullptr) {
        message = text("The document is no longer open.");
        return finish();
    }
    // The single point where the open document changes; the ids are reported only once this has
    // happened.
    target_session->document = std::move(working);
    result.added_layer_ids = std::move(added);
    return finish();
}

}  // namespace velmor::ui
