// The main window's History panel: rebuilding its rows, jumping to a state
// and opening a state as a new document.

#include <QAction>
#include <QListWidget>
#include <QListWidgetItem>
#include <QMenu>
#include <QStatusBar>

#include <cstddef>
#include <optional>
#include <utility>

#include "ui/canvas/canvas_widget.h"
#include "ui/dialogs/dialog_utils.h"
#include "ui/session/document_session.h"
#include "ui/session/undo_snapshot.h"
#include "ui/shell/theme_manager.h"
#include "ui/window/history_panel.h"
#include "ui/window/main_window.h"
#include "ui/window/session/window_history.h"

namespace velmor::ui {

namespace {

// Turns a clicked history row into a number of undo or redo steps and carries them out as one
// restore, or copies a state into a new document without stepping the source's history. Rows carry
// state ids, not positions, and each request looks its id up afresh, so an id that has gone just
// causes the list to be refreshed. The panel is optional: refreshing without one still updates the
// document info. The last method serves the command registry and is independent of history.
struct HistoryJump {
    bool undo = true;
    std::size_t steps = 0;  // 0: the id is in neither list
};

// Undo states are searched from the newest, redo states from the next one.
[[nodiscard]] HistoryJump find_history_jump(const SessionHistory& history, std::int64_t id) {
    const std::size_t undo_count = history.undo_states.size();
    for (std::size_t n = 1; n <= undo_count; ++n) {
        // The newest undo state is at the back, so n is also the number of steps. With undo ids 3,
        // 5 and 8, id 5 is found at n = 2 and gives two undo steps.
        if (history.undo_states[undo_count - n].id == id) {
            return {true, n};
        }
    }
    const std::size_t redo_count = history.redo_states.size();
    for (std::size_t n = 1; n <= redo_count; ++n) {
        // The next redo state is also at the back: with redo ids 12, 11 and 10, id 11 takes two
        // redo steps.
        if (history.redo_states[redo_count - n].id == id) {
            return {false, n};
        }
    }
    return {};
}

}  // namespace

void MainWindow::create_history_panel() {
    if (history_panel_ != nullptr) {
        return;
    }
    auto* panel = new HistoryPanel(this);
    panel->hide();
    // Stored before the refresh at the end, which finds the panel through this member.
    history_panel_ = panel;
    QListWidget* list = panel->list();
    register_document_widget(list);
    connect(list, &QListWidget::itemClicked, this, &MainWindow::handle_history_row_clicked);
    connect(list, &QListWidget::customContextMenuRequested, this, &MainWindow::show_history_context_menu);
    update_document_action_state();
    refresh_history_panel();
}

HistoryPanel* MainWindow::history_panel() const {
    // The cast holds as long as the member is given nothing but a HistoryPanel, as
    // create_history_panel does.
    return static_cast<HistoryPanel*>(history_panel_.data());
}

void MainWindow::refresh_history_panel() {
    if (HistoryPanel* panel = history_panel()) {
        const DocumentSession* session = session_for_canvas(active_canvas_);
        // Without a session the panel is handed null for the history, so it isn't left showing the
        // rows of another document.
        panel->show_history(session != nullptr ? &session->history : nullptr, theme().history_future_text);
    }
    refresh_document_info();
}

void MainWindow::handle_history_row_clicked(QListWidgetItem* row) {
    if (row != nullptr) {
        jump_to_history_state(row->data(Qt::UserRole).toLongLong());
    }
}

void MainWindow::jump_to_history_state(std::int64_t id) {
    close_open_layer_gestures();
    CanvasWidget* canvas = active_canvas_;
    // A jump is refused while the pointer is in the middle of a gesture on the canvas.
    if (canvas == nullptr || canvas->pointer_gesture_active()) {
        return;
    }
    // Has to precede the search: steps are counted from the current state, so anything the commit
    // records would make an earlier count wrong.
    canvas->commit_pending_pixel_shape();
    DocumentSession* session = session_for_canvas(canvas);
    if (session == nullptr) {
        return;
    }
    if (preview_dialog_edit_locked()) {
        show_preview_dialog_edit_lock_message();
        refresh_history_panel();
        return;
    }
    // The current id is in neither list to be stepped to, so it is given zero steps and takes the
    // same path as an unknown id.
    const HistoryJump jump = id == session->history.current_id ? HistoryJump{} : find_history_jump(session->history, id);
    if (jump.steps == 0) {
        // Puts the list's current row back on the current state.
        refresh_history_panel();
        return;
    }
    // One restore for the whole jump: the region accumulates over the steps
    // and the selection of the final state comes back.
    SelectionSnapshot selection = canvas->capture_selection_snapshot();
    HistoryRefreshRegion refresh;
    for (std::size_t step = 0; step < jump.steps; ++step) {
        // Each call moves the session by one state, with selection and refresh passed along. Three
        // steps mean three calls but a single tail afterwards.
        rotate_session_history(*session, jump.undo, selection, refresh);
    }
    // The label is read after the loop, so it belongs to the state landed on. The selection is
    // moved out here and must not be used afterwards.
    apply_history_restore_tail(*this, *session, refresh, std::move(selection), session->history.current_label);
    refresh_history_panel();
}

void MainWindow::show_history_context_menu(const QPoint& position) {
    HistoryPanel* panel = history_panel();
    if (panel == nullptr || !has_active_document() || preview_dialog_edit_locked()) {
        return;
    }
    QListWidget* list = panel->list();
    const QListWidgetItem* row = list->itemAt(position);
    if (row == nullptr) {
        return;
    }
    // Read now: the rows may be rebuilt while the menu runs.
    const std::int64_t id = history_row_state_id(*row);
    QMenu menu(list);
    QAction* open_as_new = menu.addAction(tr("New Document From This State"));
    hide_menu_action_icons(&menu);
    // The position is relative to the viewport, hence the mapping through it. A dismissed menu
    // returns null, which doesn't match the action.
    if (menu.exec(list->viewport()->mapToGlobal(position)) == open_as_new) {
        // Passing the id lets the state be looked up again, in case the history changed while the
        // menu was open.
        open_history_state_as_new_document(id);
    }
}

void MainWindow::open_history_state_as_new_document(std::int64_t id) {
    DocumentSession* session = session_for_canvas(active_canvas_);
    if (session == nullptr) {
        return;
    }
    if (preview_dialog_edit_locked()) {
        show_preview_dialog_edit_lock_message();
        return;
    }

    std::optional<Document> copy;
    QString label;
    SessionHistory& history = session->history;
    if (id == history.current_id) {
        // A free transform in progress is committed and recorded.
        if (active_canvas_->free_transform_active()) {
            active_canvas_->commit_free_transform();
        }
        // Copied after the commit, so the new document includes the transform, and the label read
        // next is the one current by then.
        copy = session->document;
        label = history.current_label;
    } else {
        // The index counts from the front here, unlike the steps of a jump: with undo ids 3, 5 and
        // 8, id 5 is index 1. A filled copy ends this loop and skips the redo loop.
        for (std::size_t index = 0; index < history.undo_states.size() && !copy; ++index) {
            if (history.undo_states[index].id == id) {
                copy = history.materialize(session->document, true, index);
                label = history.undo_states[index].label;
            }
        }
        for (std::size_t index = 0; index < history.redo_states.size() && !copy; ++index) {
            if (history.redo_states[index].id == id) {
                copy = history.materialize(session->document, false, index);
                label = history.redo_states[index].label;
            }
        }
    }
    // The id has left both lists, so the rows are brought up to date and no document is made.
    if (!copy) {
        refresh_history_panel();
        return;
    }

    // An unlabelled state is numbered from the store's size: with 2 sessions it becomes
    // "Untitled-3".
    const QString title =
        label.isEmpty() ? tr("Untitled-%1").arg(static_cast<qulonglong>(session_store_->size() + 1)) : label;
    // The new session is found by its id, so that a refused activation can
    // never mark the source session.
    const std::int64_t new_id = next_session_id_;
    add_document_session(std::move(*copy), title, QString(), tr("New document"), SessionActivation::activate, {});
    if (DocumentSession* created = session_with_id(new_id)) {
        apply_opening_view(*created);
        mark_session_modified(*created);
    }
    statusBar()->showMessage(tr("Created new document from \"%1\"").arg(title));
}

// Entries whose action is null are left out, so the result can be shorter than the registry. The
// pointers are borrowed, and callers must not delete them.
std::vector<std::pair<QString, QAction*>> MainWindow::registered_command_actions() const {
    std::vector<std::pair<QString, QAction*>> commands;
    commands.reserve(hotkeys_.commands().size());
    for (const HotkeyCommand& command : hotkeys_.commands()) {
        if (command.action != nullptr) {
            commands.emplace_back(command.id, command.action.data());
        }
    }
    return commands;
}

}  // namespace velmor::ui
