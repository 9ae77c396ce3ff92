// The main window's undo commands: recording snapshots, selection steps and
// stroke patches, undo, redo and the restore that follows them.

#include <QCoreApplication>
#include <QPlainTextEdit>
#include <QStatusBar>
#include <QTextDocument>
#include <QTextEdit>
#include <QTimer>

#include <algorithm>
#include <optional>
#include <utility>

#include "ui/canvas/canvas_widget.h"
#include "ui/canvas/text/inline_text_edit.h"
#include "ui/session/canvas_events.h"
#include "ui/session/document_session.h"
#include "ui/session/history_memory_budget.h"
#include "ui/session/session_canvas_access_p.h"
#include "ui/session/undo_snapshot.h"
#include "ui/shell/memory_budgets.h"
#include "ui/window/channels/main_window_channels.h"
#include "ui/window/main_window.h"
#include "ui/window/session/release_off_thread.h"
#include "ui/window/session/window_history.h"

namespace velmor::ui {

namespace {

// Records undo states and steps through them. Snapshots and selection steps build a state and pass
// it to record_history_push, which drops the stroke candidate and the redo list and then applies
// the memory budget. Undo and redo first serve whatever is open on the canvas, such as a text
// editor or a transform; only then do they rotate the session's history and finish in the shared
// apply_history_restore_tail. A paint stroke opens a candidate at its start and completes it at
// its end, provided no other state was recorded in between.
[[nodiscard]] QString window_text(const char* text) {
    return QCoreApplication::translate("velmor::ui::MainWindow", text);
}

[[nodiscard]] DocumentSession* current_session(MainWindow& window) {
    return window.session_for_canvas(window.active_canvas());
}

void show_status(MainWindow& window, const QString& text) {
    window.statusBar()->showMessage(text);
}

struct EditorHistory {
    bool can_undo = false;
    bool can_redo = false;
};

// A widget that is neither kind of text edit reports no history, which disables both actions.
[[nodiscard]] EditorHistory inline_editor_history(const QWidget& editor) {
    const QTextDocument* text = nullptr;
    if (const auto* rich = qobject_cast<const QTextEdit*>(&editor)) {
        text = rich->document();
    } else if (const auto* plain = qobject_cast<const QPlainTextEdit*>(&editor)) {
        text = plain->document();
    }
    if (text == nullptr) {
        return {};
    }
    return {text->isUndoAvailable(), text->isRedoAvailable()};
}

// The inline editor steps its own text history, past the program's own
// formatting steps; the session's stays as it is.
void step_inline_editor(QWidget& editor, bool undo) {
    if (auto* rich = qobject_cast<QTextEdit*>(&editor)) {
        // The edit's own undo runs only when no formatting step was taken, so one command makes
        // one step.
        if (!step_text_session_history(*rich, undo)) {
            undo ? rich->undo() : rich->redo();
        }
    } else if (auto* plain = qobject_cast<QPlainTextEdit*>(&editor)) {
        undo ? plain->undo() : plain->redo();
    }
}

}  // namespace

// ---- Recording.

void MainWindow::record_history_push(DocumentSession& session, SessionHistory::State state, const QString& label) {
    // A newly recorded state ends every stroke-patch candidate.
    pending_stroke_patch_.reset();
    // A new state drops the redo list; an undone filter's pixels are freed off this thread.
    if (!session.history.redo_states.empty()) {
        // The exchange leaves the session an empty list at once, and only the detached states
        // travel to the release.
        release_off_thread(std::exchange(session.history.redo_states, {}));
    }
    session.history.record_push(std::move(state), label);
    // Runs after the push, so that the new state is counted too.
    enforce_history_memory_budget(*this, session);
}

void enforce_history_memory_budget(MainWindow& window, DocumentSession& session) {
    // A negative setting counts as zero; converted directly, -1 would become an enormous unsigned
    // budget.
    const auto budget = static_cast<std::uint64_t>(std::max<std::int64_t>(0, history_memory_budget_bytes()));
    const DocumentSession* current = current_session(window);
    // The budget covers the sessions of the whole store, so a push in one document can cost
    // another its old states.
    const bool current_lost_state = enforce_session_history_budget(window.session_store(), budget, current).second;
    // The history panel, which shows the current session, is rebuilt here only
    // when a change elsewhere trimmed it; otherwise the caller rebuilds it.
    if (current_lost_state && current != &session) {
        window.refresh_history_panel();
    }
}

void MainWindow::initialize_session_history(DocumentSession& session, const QString& label) {
    session.history.initialize(label);
    if (&session == current_session(*this)) {
        refresh_history_panel();
    }
}

void MainWindow::push_undo_snapshot(const QString& label) {
    push_undo_snapshot(session(), label, 0);
}

// To be called before the document is changed, because the state holds the document as it is now.
// Open gestures and a pending shape are settled first: committing a shape records a state of its
// own, which must lie below this one.
void MainWindow::push_undo_snapshot(DocumentSession& session, const QString& label, std::uint64_t merge_key) {
    close_open_layer_gestures();
    if (session.canvas != nullptr) {
        session.canvas->commit_pending_pixel_shape();
    }
    const DocumentSession* current = current_session(*this);

    if (snapshot_joins_newest_step(session.history, merge_key)) {
        // The change joins the newest undo step; nothing is copied.
        session.history.restore_whole_neighbours(session.document);
        // A joined change still modifies the document, even though it adds no step, label or panel
        // entry.
        mark_session_modified(session);
        return;
    }

    // Taken before the session is marked modified, so the state carries the revision that belongs
    // to its content.
    const std::int64_t revision = session.revision;
    // Stays empty for a session without a canvas, which has no processing to wait for.
    SnapshotWait wait;
    if (CanvasWidget* canvas = session.canvas) {
        wait = [canvas](const std::function<bool()>& ready) { session_canvas::wait_for_processing(*canvas, ready); };
    }
    Document copy = copy_document_for_undo(session.document, wait);

    SessionHistory::State state;
    state.document = std::move(copy);
    state.revision = revision;
    if (session.canvas != nullptr) {
        state.selection = session.canvas->capture_selection_snapshot();
    }
    record_history_push(session, std::move(state), label);
    // Set once the new step is on top, where the next push hands its own key to the join test
    // together with this history.
    session.history.merge_key = merge_key;
    mark_session_modified(session);
    if (&session == current) {
        refresh_history_panel();
        show_status(*this, label);
    }
    // Also runs for a session in the background; the actions are worked out from the current
    // session anyway.
    update_undo_redo_actions();
}

// The caller passes the selection from before the change, since the canvas may already be about to
// replace it. Unlike a snapshot, the step does not mark the session modified.
void MainWindow::push_selection_history(DocumentSession& session, const QString& label, SelectionSnapshot selection,
                                        bool mergeable) {
    if (session.canvas != nullptr) {
        session.canvas->commit_pending_pixel_shape();
    }
    const bool is_current = &session == current_session(*this);
    // Three mergeable changes in a row thus leave one undo step, which leads back to the selection
    // before the first.
    if (selection_change_joins_newest_step(session.history, mergeable)) {
        // The newest undo state already holds the selection from before the
        // first change of this run of mergeable changes.
        if (is_current) {
            show_status(*this, label);
        }
        return;
    }
    SessionHistory::State state;
    state.document = session.document;
    state.revision = session.revision;
    state.selection = std::move(selection);
    record_history_push(session, std::move(state), label);
    // Set after recording, so it describes the step just added.
    session.history.selection_step_mergeable = mergeable;
    if (is_current) {
        refresh_history_panel();
        show_status(*this, label);
        // The step is recorded before the canvas installs the new selection.
        QTimer::singleShot(0, this, [this] { refresh_saved_selection_actions(*this); });
    }
    update_undo_redo_actions();
}

namespace {

// A stroke on the pixels of a layer that covers the canvas writes them in
// place: its undo state leaves the layer's buffer out and keeps the
// pre-stroke pixels of each tile the stroke writes, so the first dab copies
// no whole layer. Layers that may grow during the stroke keep the whole copy.
void keep_stroke_pixels_in_history(CanvasWidget& canvas, DocumentSessionStore& store, DocumentSession& session,
                                   const PendingStrokePatch& begun) {
    if (begun.target != StrokePatch::Target::layer_pixels) {
        return;
    }
    const Layer* layer = session.document.find_layer(begun.layer_id);
    if (layer == nullptr || layer->kind() != LayerKind::pixel || layer->pixels().empty()) {
        return;
    }
    const Rect bounds = layer->bounds();
    const Rect canvas_rect = Rect::from_size(session.document.width(), session.document.height());
    // The union equals the layer's bounds only if the layer covers the whole canvas. On 800 by
    // 600, a 1000 by 700 layer at (-50, -50) passes; an 800 by 600 layer at (10, 0) widens the
    // union to 810 and keeps its whole copy. The buffer must also match the bounds in size.
    if (unite_rect(bounds, canvas_rect) != bounds || bounds.width != layer->pixels().width() ||
        bounds.height != layer->pixels().height()) {
        return;
    }
    // If the history declines, the whole copy stays in place and no keeper is installed.
    if (!session.history.omit_top_stroke_target(session.document, begun.target, begun.layer_id, begun.channel_id)) {
        return;
    }
    // The keeper outlives this call, so it captures ids and the store instead of the session or
    // layer. A session closed meanwhile is not found and nothing is kept; the store itself must
    // outlast the keeper.
    DocumentSessionStore* sessions = &store;
    const std::int64_t session_id = begun.session_id;
    const std::int64_t state_id = begun.undo_state_id;
    const std::int64_t current_id = begun.current_state_id;
    const std::uint64_t layer_id = begun.layer_id;
    canvas.set_stroke_pixels_keeper(
        layer_id, [sessions, session_id, state_id, current_id, layer_id](Rect rect, const PixelBuffer& pixels) {
            if (DocumentSession* kept = sessions->find_by_id(session_id)) {
                kept->history.keep_stroke_pixels(kept->document, state_id, current_id,
                                                 StrokePatch::Target::layer_pixels, layer_id, 0, rect, pixels);
            }
        });
}

}  // namespace

// Phase 0 opens a stroke and any other phase ends it.
void MainWindow::handle_paint_stroke_history_event(CanvasWidget* canvas, const PaintStrokeHistoryEvent& event) {
    DocumentSession* session = session_for_canvas(canvas);
    if (event.phase == 0) {
        // A candidate left from an earlier stroke is dropped even if the new one does not qualify.
        pending_stroke_patch_.reset();
        if (const std::optional<ui::PendingStrokePatch> begun =
                begin_stroke_patch(session, event, stroke_patch_history_, path_stroke_active_)) {
            pending_stroke_patch_ = PendingStrokePatch{begun->session_id,       begun->undo_state_id,
                                                       begun->current_state_id, begun->target,
                                                       begun->layer_id,         begun->channel_id};
            if (canvas != nullptr && event.writers_keep_tiles) {
                keep_stroke_pixels_in_history(*canvas, *session_store_, *session, *begun);
            }
        }
        return;
    }
    if (canvas != nullptr) {
        // Removed before any early return, so that later writes to the layer are not reported for
        // a finished stroke.
        canvas->set_stroke_pixels_keeper(0, nullptr);
    }
    if (!pending_stroke_patch_.has_value()) {
        return;
    }
    // Copied out and cleared first, so a candidate is used at most once whatever happens below.
    const PendingStrokePatch kept = *pending_stroke_patch_;
    pending_stroke_patch_.reset();
    // A stroke that ends on another session than it began on leaves no patch.
    if (session == nullptr || session->id != kept.session_id) {
        return;
    }
    const ui::PendingStrokePatch taken{kept.session_id, kept.undo_state_id, kept.history_current_id,
                                       kept.target,     kept.layer_id,      kept.channel_id};
    // A finished patch changes what the history stores, so the budget is applied again.
    if (finish_stroke_patch(*session_store_, taken, event.dirty_rect)) {
        enforce_history_memory_budget(*this, *session);
    }
}

void MainWindow::update_undo_redo_actions() {
    // Both stay off without a current session and while the preview dialog holds its edit lock.
    bool undo_enabled = false;
    bool redo_enabled = false;
    const DocumentSession* current = current_session(*this);
    if (!preview_dialog_edit_locked() && current != nullptr) {
        CanvasWidget* canvas = active_canvas_;
        // An open text editor comes first, as in undo and redo, so the actions show its history
        // and not the session's.
        if (QWidget* editor = session_canvas::open_inline_text_editor(*canvas)) {
            const EditorHistory editor_history = inline_editor_history(*editor);
            undo_enabled = editor_history.can_undo;
            redo_enabled = editor_history.can_redo;
        } else {
            const bool transforming =
                session_canvas::free_transform_active(*canvas) || session_canvas::warp_transform_active(*canvas);
            // A pending shape or a transform enables undo even with an empty list, because undo
            // then acts on that and not on a recorded state.
            undo_enabled = transforming || canvas->has_pending_pixel_shape() ||
                           !current->history.undo_states.empty();
            // During a transform only its own steps count; the session's redo list is out of reach
            // until it ends.
            redo_enabled = transforming ? session_canvas::transform_session_redo_step_count(*canvas) >= 1
                                        : !current->history.redo_states.empty();
        }
    }
    if (undo_action_ != nullptr) {
        undo_action_->setEnabled(undo_enabled);
    }
    if (redo_action_ != nullptr) {
        redo_action_->setEnabled(redo_enabled);
    }
}

// ---- Undo and redo.

void MainWindow::undo() {
    close_open_layer_gestures();
    CanvasWidget* canvas = active_canvas_;
    // Ignored while a pointer gesture is running, which is still working on the document.
    if (canvas == nullptr || canvas->pointer_gesture_active()) {
        return;
    }
    if (QWidget* editor = session_canvas::open_inline_text_editor(*canvas)) {
        step_inline_editor(*editor, true);
        update_undo_redo_actions();
        return;
    }
    if (canvas->has_pending_pixel_shape()) {
        // The shape was never recorded, so dropping it is the whole undo step and the history
        // stays as it was.
        canvas->cancel_pending_pixel_shape();
        update_undo_redo_actions();
        return;
    }
    if (session_canvas::path_transform_active(*canvas)) {
        session_canvas::cancel_path_transform(*canvas);
        update_undo_redo_actions();
        return;
    }
    const bool warp = session_canvas::warp_transform_active(*canvas);
    if (warp || session_canvas::free_transform_active(*canvas)) {
        // Takes back one step of the transform. With no step left, a transform without changes is
        // cancelled, while one that still has changes stays open.
        if (!session_canvas::undo_transform_session_step(*canvas) &&
            !session_canvas::transform_session_has_changes(*canvas)) {
            warp ? session_canvas::cancel_warp_transform(*canvas) : session_canvas::cancel_free_transform(*canvas);
        }
        update_undo_redo_actions();
        return;
    }
    DocumentSession* session = session_for_canvas(canvas);
    if (session == nullptr || session->history.undo_states.empty()) {
        return;
    }
    // Goes into the rotation as the present selection, for the opposite list, and comes out as the
    // one to restore.
    SelectionSnapshot selection = canvas->capture_selection_snapshot();
    HistoryRefreshRegion refresh;
    rotate_session_history(*session, true, selection, refresh);
    apply_history_restore_tail(*this, *session, refresh, std::move(selection), window_text("Undo"));
}

void MainWindow::redo() {
    close_open_layer_gestures();
    CanvasWidget* canvas = active_canvas_;
    if (canvas == nullptr || canvas->pointer_gesture_active()) {
        return;
    }
    if (QWidget* editor = session_canvas::open_inline_text_editor(*canvas)) {
        step_inline_editor(*editor, false);
        update_undo_redo_actions();
        return;
    }
    // A path transform offers no redo, and stepping the session beneath it would change the
    // document it works on.
    if (session_canvas::path_transform_active(*canvas)) {
        return;
    }
    // Committing records an undo state, which empties the redo list.
    canvas->commit_pending_pixel_shape();
    if (session_canvas::warp_transform_active(*canvas) || session_canvas::free_transform_active(*canvas)) {
        session_canvas::redo_transform_session_step(*canvas);
        update_undo_redo_actions();
        return;
    }
    DocumentSession* session = session_for_canvas(canvas);
    // Tested after the commit above, which may just have emptied the list; redo then does nothing
    // more.
    if (session == nullptr || session->history.redo_states.empty()) {
        return;
    }
    SelectionSnapshot selection = canvas->capture_selection_snapshot();
    HistoryRefreshRegion refresh;
    rotate_session_history(*session, false, selection, refresh);
    apply_history_restore_tail(*this, *session, refresh, std::move(selection), window_text("Redo"));
}

// Brings canvas and panels in line with a document that the rotation has already replaced. The
// canvas gets document and selection first, since the refreshes after it read the new state.
void apply_history_restore_tail(MainWindow& window, DocumentSession& session, const HistoryRefreshRegion& refresh,
                                SelectionSnapshot selection, const QString& message) {
    retarget_smart_object_children(window.session_store(), session);
    const bool repaint_everything = refresh.full;
    // A step that changed no pixels, such as a pure selection step, has an empty region and causes
    // no document repaint.
    const bool region_empty = !repaint_everything && refresh.region.isEmpty();
    if (session.canvas != nullptr) {
        session.canvas->set_document_for_history_restore(&session.document, region_empty);
        session.canvas->apply_selection_snapshot(selection);
    }
    window.update_document_action_state();
    if (CanvasWidget* canvas = window.active_canvas()) {
        // A region may be judged not worth a partial repaint; it is then treated like a full one.
        if (repaint_everything || history_restore_repaints_everything(refresh.region)) {
            canvas->document_changed();
        } else if (!region_empty) {
            canvas->document_changed(refresh.region);
        }
    }
    window.refresh_layer_list();
    window.refresh_layer_controls();
    show_status(window, message);
    // Panel and actions come after the rotation, so they show the new lengths of both lists.
    window.refresh_history_panel();
    window.update_undo_redo_actions();
    window.refresh_document_tab_titles();
}

}  // namespace velmor::ui
