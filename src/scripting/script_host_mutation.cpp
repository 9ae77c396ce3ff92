// API-call brackets, the undo steps a run pushes, refresh batching and slow
// mode.

#include <QCoreApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJSEngine>
#include <QTimer>

#include <algorithm>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "core/model/document.h"
#include "core/model/layer.h"
#include "scripting/script_engine_host.h"
#include "scripting/script_host_access_p.h"
#include "scripting/script_watchdog.h"
#include "ui/canvas/canvas_edit_target.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/session/document_session.h"
#include "ui/session/undo_snapshot.h"
#include "ui/window/main_window.h"
#include "ui/window/mcp_activity.h"
#include "ui/window/paths/main_window_paths.h"
#include "ui/window/session/window_history.h"

namespace velmor::ui {

namespace {

constexpr int kSlowModeStepMs = 60;
constexpr int kMostPendingRects = 32;

[[nodiscard]] QString decimal(std::int64_t value) { return QString::number(value); }

// The step just pushed for the session waits until the changes joining it are over.
void note_open_undo_step(MainWindow& window, std::map<std::int64_t, PendingHistoryStep>& steps,
                         std::int64_t session_id) {
    // The session is looked up again by id because taking a step can run the event loop, and the
    // session may be closed by then. A session that is gone gets no entry.
    if (const DocumentSession* session = window.session_with_id(session_id)) {
        if (const std::optional<PendingHistoryStep> step = newest_history_step(*session)) {
            // One entry is kept for each session, so a second step pushed within the same call
            // replaces the first here.
            steps[session_id] = *step;
        }
    }
}

}  // namespace

// ---- Brackets.

void ScriptEngineHost::begin_api_call() {
    // Only the outermost call closes the text panel batch or waits for a pause. A nested call does
    // neither, so it cannot stop halfway through the work of the call around it.
    if (api_depth_ == 0) {
        // The exchange comes first and uses the flag up: one request keeps the batch open across
        // one outermost call. A paused run closes the batch even then.
        if (!std::exchange(text_panel_batch_continues_, false) || (run_ != nullptr && run_->paused)) {
            close_text_panel_batch();
        }
        // The wait happens while the depth is still 0, the same state pause_at_edit_boundary sets
        // up for its own wait.
        wait_while_paused();
    }
    // Only the step from 0 to 1 opens an editor span. A call inside a call goes from 1 to 2 and
    // shares the span that is open.
    if (++api_depth_ == 1) {
        begin_editor_span();
    }
    // Pumping follows the increment, so anything run from here finds the depth above 0 and
    // finish_open_undo_steps leaves the steps alone.
    pump_when_due();
}

// Must balance begin_api_call exactly. The order at depth 0 matters: the span closes and the open
// undo steps are finished before a possible long wait for a pause.
void ScriptEngineHost::end_api_call() {
    --api_depth_;
    if (api_depth_ == 0) {
        end_editor_span();
        finish_open_undo_steps();
        wait_while_paused();
    }
}

// editor_spans_ rises at both ends of a span, and editor_spans_open_ is above 0 around both rises.
// From 0 and 0, a begin gives 1 open and a count of 1; the end gives a count of 2 and then 0 open.
// Two unequal readings of the count therefore show that a span began or ended in between.
void ScriptEngineHost::begin_editor_span() noexcept {
    editor_spans_open_.fetch_add(1, std::memory_order_release);
    editor_spans_.fetch_add(1, std::memory_order_release);
}

// Mirrors begin_editor_span in reverse order: the count rises while the span still shows as open.
// Swapping the two lines would let another thread see no open span before the count tells of its
// end.
void ScriptEngineHost::end_editor_span() noexcept {
    editor_spans_.fetch_add(1, std::memory_order_release);
    editor_spans_open_.fetch_sub(1, std::memory_order_release);
}

// Lets a pause take hold in the middle of an API call by making the wait run at depth 0. With a
// depth of 2, the wait sees 0 and the call goes on at 2.
void ScriptEngineHost::pause_at_edit_boundary() {
    const int saved = api_depth_;
    api_depth_ = 0;
    // A destructor puts the depth back, so it is restored on an exception too and the later
    // end_api_call still counts down from the right value.
    struct Restore {
        int& depth;
        int value;
        ~Restore() { depth = value; }
    } restore{api_depth_, saved};
    wait_while_paused();
}

void ScriptEngineHost::keep_alive_for_ui() {
    if (run_ != nullptr && watchdog_ != nullptr) {
        watchdog_->record_activity();
    }
}

// ---- Undo steps.

bool ScriptEngineHost::prepare_mutation(std::int64_t session_id) {
    // Must come before a change to the document, which may go ahead only on true. The change is
    // closed by complete_mutation, usually through one of the note functions below.
    pump_progress_indicator();
    if (engine_ != nullptr && engine_->isInterrupted()) {
        return false;
    }
    DocumentSession* session = window_.session_with_id(session_id);
    if (session == nullptr) {
        return false;
    }
    // A person's live-preview dialog owns the document until it closes.
    if (window_.preview_dialog_edit_locked()) {
        throw_js_error(tr("Finish the open dialog before editing the document"));
        return false;
    }
    // Outside a run there is no shared step: each call here pushes its own, and the end of the
    // outermost API call finishes it.
    if (run_ == nullptr) {
        window_.push_undo_snapshot(*session, tr("Script"), 0);
        note_open_undo_step(window_, open_undo_steps_, session_id);
        return true;
    }
    const bool slow = slow_mode();
    // In slow mode each change gets its own step, so the mark of an earlier snapshot is dropped. A
    // session already in mutating_sessions is in the middle of a change, and a further prepare
    // joins the step of that change.
    if (slow && !run_->mutating_sessions.contains(session_id)) {
        run_->snapshotted_sessions.erase(session_id);
        run_->step_sessions.insert(session_id);
    }
    run_->mutating_sessions.insert(session_id);
    if (!run_->undo_enabled || run_->snapshotted_sessions.contains(session_id)) {
        // The change joins no new step: the states that depend on the
        // document as it is must not see it change.
        session->history.restore_whole_neighbours(session->document);
    }
    // With undo switched off the document still counts as modified, but no step is pushed and the
    // change cannot be undone by itself.
    if (!run_->undo_enabled) {
        window_.mark_session_modified(*session);
        return true;
    }
    // The run already has a step for this session, so the change joins it. A document already
    // marked modified only needs a new revision to tell its states apart.
    if (run_->snapshotted_sessions.contains(session_id)) {
        if (window_.session_is_modified(*session)) {
            session->revision = session->next_revision++;
        } else {
            window_.mark_session_modified(*session);
        }
        return true;
    }
    // The count is read before the push and raised after it, so the first slow step is labelled
    // step 1 while the count is still 0. The reference points into run_ and must not be used after
    // the push.
    unsigned& count = run_->undo_steps[session_id];
    const QString label =
        slow ? tr("Script: %1 (step %2)").arg(run_->name).arg(count + 1) : tr("Script: %1").arg(run_->name);
    window_.push_undo_snapshot(*session, label, 0);
    note_open_undo_step(window_, open_undo_steps_, session_id);
    // Taking the step can run the event loop, and the run may have ended there. Its records are
    // gone then, and the change may go on only if the document is still open.
    if (run_ == nullptr) {
        return window_.session_with_id(session_id) != nullptr;
    }
    run_->undo_step_sessions.insert(session_id);
    run_->snapshotted_sessions.insert(session_id);
    run_->undo_steps[session_id] += 1;
    return true;
}

// Closes the change that prepare_mutation opened. A second completion, or one without a run, finds
// nothing to close and returns, so callers may report one change through several note functions.
void ScriptEngineHost::complete_mutation(std::int64_t session_id) {
    if (run_ == nullptr || !run_->mutating_sessions.contains(session_id)) {
        return;
    }
    run_->mutating_sessions.erase(session_id);
    // This change had a step of its own. Forgetting the snapshot makes the next change push
    // another one, even if slow mode has been switched off meanwhile.
    if (run_->step_sessions.contains(session_id)) {
        run_->step_sessions.erase(session_id);
        run_->snapshotted_sessions.erase(session_id);
        if (slow_mode()) {
            // Showing the view comes last because it handles events, after which run_ may be null.
            present_script_view(kSlowModeStepMs, true);
        }
        return;
    }
    // Reached when slow mode came on between prepare and complete: the shared step ends with this
    // change.
    if (slow_mode()) {
        run_->snapshotted_sessions.erase(session_id);
        present_script_view(kSlowModeStepMs, true);
    }
}

void ScriptEngineHost::finish_open_undo_steps() {
    // During a run or a call, later changes may still join the steps.
    if (api_depth_ != 0 || run_ != nullptr || open_undo_steps_.empty()) {
        return;
    }
    // The map is emptied before the work starts, so a step noted meanwhile lands in the new map
    // and does not disturb the loop.
    const std::map<std::int64_t, PendingHistoryStep> steps = std::exchange(open_undo_steps_, {});
    for (const auto& [id, step] : steps) {
        // The memory budget is applied only where finishing the step reports true, and to a
        // session looked up again by id.
        if (finish_history_step(window_.session_store(), step)) {
            if (DocumentSession* session = window_.session_with_id(id)) {
                enforce_history_memory_budget(window_, *session);
            }
        }
    }
}

bool ScriptEngineHost::undo_enabled() const noexcept { return run_ == nullptr || run_->undo_enabled; }

// Has no effect outside a run, where undo_enabled reports true.
void ScriptEngineHost::set_undo_enabled(bool enabled) noexcept {
    if (run_ != nullptr) {
        run_->undo_enabled = enabled;
    }
}

// ---- Refresh.

void ScriptEngineHost::note_pixels_changed(std::int64_t session_id, const QRect& rect, bool complete) {
    PendingRefresh& pending = pending_refreshes_[session_id];
    // An empty rectangle stands for the whole canvas. Once full is set, further rectangles add
    // nothing and are not gathered.
    if (rect.width() <= 0 || rect.height() <= 0) {
        pending.full = true;
    } else if (!pending.full) {
        pending.region += rect;
        // A stroke reports many overlapping rectangles; past a few dozen the
        // union costs more than repainting its bounding rectangle.
        if (pending.region.rectCount() > kMostPendingRects) {
            pending.region = pending.region.boundingRect();
        }
    }
    schedule_refresh_flush();
    pump_progress_indicator();
    // With complete false the change stays open, so further pixel reports can belong to the same
    // undo step.
    if (complete) {
        complete_mutation(session_id);
    }
}

void ScriptEngineHost::note_structure_changed(std::int64_t session_id) {
    PendingRefresh& pending = pending_refreshes_[session_id];
    pending.full = true;
    pending.structure = true;
    schedule_refresh_flush();
    pump_progress_indicator();
    complete_mutation(session_id);
}

// Unlike in note_pixels_changed, an empty rectangle does not ask for a full repaint here: without
// a structure change only the paths flag is set.
void ScriptEngineHost::note_vector_changed(std::int64_t session_id, const QRect& rect, bool structure) {
    PendingRefresh& pending = pending_refreshes_[session_id];
    pending.paths = true;
    pending.structure = pending.structure || structure;
    if (structure) {
        pending.full = true;
    } else if (!pending.full && rect.width() > 0 && rect.height() > 0) {
        pending.region += rect;
    }
    // The canvas is put right at once, not at the flush, so that it does not refer to a removed
    // path or mask until then.
    settle_vector_targets(session_id);
    schedule_refresh_flush();
    pump_progress_indicator();
    complete_mutation(session_id);
}

void ScriptEngineHost::settle_vector_targets(std::int64_t session_id) {
    DocumentSession* session = window_.session_with_id(session_id);
    if (session == nullptr || session->canvas == nullptr) {
        return;
    }
    CanvasWidget& canvas = *session->canvas;
    // Anchor indices of the old path would name other points of the new one.
    canvas.clear_path_edit_selection();
    const Document& document = session->document;
    // If the active path was removed, the canvas lets go of it. The entry in targeted_paths_ is
    // dropped only when the session is the active one.
    if (const std::optional<std::uint64_t> path_id = canvas.active_document_path();
        path_id && document.find_path(*path_id) == nullptr) {
        canvas.set_active_document_path(std::nullopt);
        if (session_id == active_session_id()) {
            targeted_paths_.erase(session_id);
        }
    }
    // Editing falls back to the layer's content when there is no active layer or it no longer has
    // a vector mask.
    if (canvas.layer_edit_target() == LayerEditTarget::VectorMask) {
        const std::optional<std::uint64_t> layer_id = document.active_layer_id();
        const Layer* layer = layer_id ? document.find_layer(*layer_id) : nullptr;
        if (layer == nullptr || layer->vector_mask() == nullptr) {
            canvas.set_layer_edit_target(LayerEditTarget::Content);
        }
    }
}

// Closes no mutation, unlike the other note functions, so a caller that prepared one has to
// complete it separately.
void ScriptEngineHost::note_palette_changed(std::int64_t session_id) {
    pending_refreshes_[session_id].palette = true;
    schedule_refresh_flush();
}

// Gathers all notes made before control returns to the event loop into one flush. The flag is
// cleared before flushing, so a note made during the flush schedules another.
void ScriptEngineHost::schedule_refresh_flush() {
    if (refresh_flush_scheduled_) {
        return;
    }
    refresh_flush_scheduled_ = true;
    QTimer::singleShot(0, this, [this] {
        refresh_flush_scheduled_ = false;
        flush_pending_refresh();
    });
}

void ScriptEngineHost::flush_pending_refresh() {
    // The batch's end schedules the flush again.
    if (text_panel_batch_open_) {
        return;
    }
    // A flush without pending changes may still owe the thumbnails that a stroke batch held back.
    if (pending_refreshes_.empty()) {
        if (thumbnails_due_ && !stroke_batch_running_) {
            thumbnails_due_ = false;
            script_host_access::refresh_layer_thumbnails(window_);
        }
        return;
    }
    // The pending map is taken whole, so changes noted during the refresh wait for the next flush
    // instead of altering the map being read.
    const std::map<std::int64_t, PendingRefresh> batch = std::exchange(pending_refreshes_, {});
    const std::int64_t active_id = active_session_id();
    bool active_changed = false;
    bool structure = false;
    bool palette = false;
    bool paths = false;
    for (const auto& [id, pending] : batch) {
        DocumentSession* session = window_.session_with_id(id);
        if (session == nullptr) {
            continue;
        }
        if (session->canvas != nullptr) {
            if (pending.full) {
                session->canvas->document_changed();
            } else if (!pending.region.isEmpty()) {
                session->canvas->document_changed_effect_bounds(pending.region);
            }
        }
        // Every changed canvas is repainted, but the panels are refreshed only for changes in the
        // active session.
        if (id == active_id) {
            active_changed = true;
            structure = structure || pending.structure;
            palette = palette || pending.palette;
            paths = paths || pending.paths;
        }
    }
    if (structure) {
        // The rebuilt rows carry the layers' current pictures.
        thumbnails_due_ = thumbnails_due_ && stroke_batch_running_;
        script_host_access::refresh_layer_list(window_);
        script_host_access::refresh_layer_controls(window_);
        window_.update_document_action_state();
        script_host_access::refresh_document_info(window_);
    } else if (active_changed || thumbnails_due_) {
        // During a stroke batch the thumbnails are only marked as due, which saves redrawing them
        // for each flush.
        if (stroke_batch_running_) {
            thumbnails_due_ = true;
        } else {
            thumbnails_due_ = false;
            script_host_access::refresh_layer_thumbnails(window_);
        }
        if (active_changed) {
            script_host_access::refresh_document_info(window_);
        }
    }
    if (palette) {
        script_host_access::refresh_palette_panel(window_);
        script_host_access::schedule_palette_compliance_check(window_);
    }
    if (paths) {
        script_host_access::refresh_layer_controls(window_);
        refresh_paths_panel(window_);
        // A path change may come with no region at all, so the overlay needs this repaint of its
        // own.
        if (CanvasWidget* canvas = window_.active_canvas()) {
            canvas->update();
        }
    }
}

// ---- Slow mode.

bool ScriptEngineHost::slow_mode_available() const {
    return window_.isVisible() && !qEnvironmentVariableIsSet("VELMOR_HEADLESS");
}

// The request is remembered while the window is hidden, but it has no effect until the window is
// visible again.
bool ScriptEngineHost::slow_mode() const { return slow_mode_requested_ && slow_mode_available(); }

void ScriptEngineHost::set_slow_mode(bool enabled) {
    // Only switching on can be refused. Switching off works without a visible window too.
    if (enabled && !slow_mode_available()) {
        throw_js_error(tr("Slow mode requires a visible Velmor workspace."));
        return;
    }
    if (enabled != slow_mode_requested_) {
        slow_mode_requested_ = enabled;
        emit slow_mode_changed(enabled);
    }
}

// Shows the current state and keeps handling events for about the given time. Callers must expect
// the run or a session to be gone afterwards.
void ScriptEngineHost::present_script_view(int milliseconds, bool only_in_slow_mode) {
    refresh_script_view(true);
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        pump_progress_indicator();
        // Worked out anew on each pass, since handled events can change it. User input is let
        // through only for connector automation, a running operation or a visible stop panel.
        const bool all_events = connector_automation_ ||
                                (activity_strip_ != nullptr && activity_strip_->operation_running()) ||
                                (stop_panel_ != nullptr && stop_panel_->isVisible());
        const QEventLoop::ProcessEventsFlags flags =
            all_events ? QEventLoop::AllEvents : QEventLoop::ExcludeUserInputEvents;
        QCoreApplication::processEvents(flags, 8);
        // Tested after the events, so even a time of 0 handles them once, and a stop or a change
        // of mode ends the wait early.
        if (run_ == nullptr || (engine_ != nullptr && engine_->isInterrupted()) ||
            (only_in_slow_mode && !slow_mode()) || clock.elapsed() >= milliseconds) {
            return;
        }
        // Waits in slices of at most 16 ms so that the tests above run often. Of 60 ms with 20
        // gone, 40 remain and 16 are taken; with 55 gone, 5 are. The lower bound covers the clock
        // passing the end since the test.
        const int remaining = std::clamp(static_cast<int>(milliseconds - clock.elapsed()), 1, 16);
        QEventLoop loop;
        QTimer::singleShot(remaining, &loop, &QEventLoop::quit);
        loop.exec(flags);
    }
}

// ---- Manual-pause bookkeeping.

QJsonArray ScriptEngineHost::pause_history_state() const {
    // Ids are written as strings because a JSON number held as a double is exact only up to 2 to
    // the power of 53. Opening or closing a document changes the array as well, so it counts as a
    // difference.
    QJsonArray state;
    for (const auto& session : window_.session_store().sessions()) {
        state.append(QJsonObject{{QStringLiteral("id"), decimal(session->id)},
                                 {QStringLiteral("revision"), decimal(session->revision)},
                                 {QStringLiteral("history"), decimal(session->history.current_id)}});
    }
    return state;
}

void ScriptEngineHost::finish_manual_pause() {
    if (run_ == nullptr || !run_->pause_snapshot.has_value()) {
        return;
    }
    // If documents changed during the pause, the run must not join its next change to a step from
    // before it. Clearing the sets makes that change push a new step, while the step counts go on.
    if (pause_history_state() != *run_->pause_snapshot) {
        run_->snapshotted_sessions.clear();
        run_->mutating_sessions.clear();
        run_->step_sessions.clear();
    }
    run_->pause_snapshot.reset();
}

}  // namespace velmor::ui
