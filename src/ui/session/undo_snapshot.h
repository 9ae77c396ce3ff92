#pragma once

// The window-independent parts of recording undo states and restoring them:
// the snapshot copy on a worker thread, the stroke-patch candidate that a
// paint stroke's notices open and close, and the bookkeeping after a restore.
//
// Interface thread, except the snapshot copy itself.

#include <QRect>
#include <QRegion>

#include <cstdint>
#include <functional>
#include <optional>

#include "core/model/document.h"
#include "core/model/stroke_patch.h"
#include "ui/session/session_history.h"

namespace velmor::ui {

class DocumentSessionStore;
struct DocumentSession;
struct PaintStrokeHistoryEvent;

// Waits until `ready` answers true; the window passes its canvas's
// processing wait, which polls and ticks the busy indicator in between.
using SnapshotWait = std::function<void(const std::function<bool()>& ready)>;

// "VELMOR_UNDO_SNAPSHOT_TEST_DELAY_MS" when it holds a whole number of at
// least 1, else 0.
[[nodiscard]] int undo_snapshot_test_delay_ms();

// Copies the document on a new tracked worker thread and hands the copy back
// through a future; `wait` (or, when empty, a plain blocking wait) runs until
// it is there. The copy shares pixel storage with the document. The document
// must not change before this returns. An exception of the copy, or the
// thread library's when no thread can be started, reaches the caller.
[[nodiscard]] Document copy_document_for_undo(const Document& document, const SnapshotWait& wait = {});

// A snapshot request joins the newest undo step, copying nothing, when its
// key is not 0, equals the key of the newest snapshot and an undo state
// exists. Any other recorded state, an undo and a redo clear the key.
[[nodiscard]] inline bool snapshot_joins_newest_step(const SessionHistory& history, std::uint64_t merge_key) noexcept {
    return merge_key != 0 && merge_key == history.merge_key && !history.undo_states.empty();
}
// A mergeable selection change joins the newest undo step when that step came
// from a mergeable selection change too.
[[nodiscard]] inline bool selection_change_joins_newest_step(const SessionHistory& history, bool mergeable) noexcept {
    return mergeable && history.selection_step_mergeable && !history.undo_states.empty();
}

// What a paint stroke's begin notice keeps until its end notice.
struct PendingStrokePatch {
    std::int64_t session_id = 0;
    std::int64_t undo_state_id = 0;     // the newest undo state: the stroke's snapshot
    std::int64_t current_state_id = 0;  // the history's current id
    StrokePatch::Target target = StrokePatch::Target::layer_pixels;
    std::uint64_t layer_id = 0;
    std::uint64_t channel_id = 0;
};

// The candidate a begin notice (phase 0) opens, or none: stroke-patch history
// must be on, the canvas's history not suppressed, the session present with a
// newest undo state that holds no patch yet, and the target at most 2.
[[nodiscard]] std::optional<PendingStrokePatch> begin_stroke_patch(const DocumentSession* session,
                                                                   const PaintStrokeHistoryEvent& event,
                                                                   bool stroke_patch_history, bool suppressed);

// Shrinks the stroke's snapshot to a patch of `dirty` when nothing else was
// recorded, undone or redone in the session since the begin notice; true
// when it did, and the budget should then be enforced for the session.
bool finish_stroke_patch(DocumentSessionStore& store, const PendingStrokePatch& pending, QRect dirty);

// The undo step a change recorded, kept until the change is over (a script
// run, or one scripted call outside a run).
struct PendingHistoryStep {
    std::int64_t session_id = 0;
    std::int64_t undo_state_id = 0;     // the newest undo state: the step's snapshot
    std::int64_t current_state_id = 0;  // the history's current id
};

// The session's newest undo state as a pending step, or none without one.
[[nodiscard]] std::optional<PendingHistoryStep> newest_history_step(const DocumentSession& session);

// When nothing else was recorded, undone or redone in the session since the
// step was taken, its snapshot leaves out what it shares with the session's
// document or what differs only in a few rectangles
// (shrink_top_to_changed_buffers); true when it shrank, and the budget
// should then be enforced for the session.
bool finish_history_step(DocumentSessionStore& store, const PendingHistoryStep& step);

// After an undo or redo of `parent`: every child session whose smart-object
// source the restored document no longer holds switches to the first of its
// earlier source ids that the document holds; with none it stays.
void retarget_smart_object_children(DocumentSessionStore& store, const DocumentSession& parent);

// Regions covering 8,000,000 pixels or more (summed over their rectangles)
// are repainted whole.
inline constexpr std::int64_t kHistoryRestoreFullRepaintPixels = 8'000'000;
[[nodiscard]] bool history_restore_repaints_everything(const QRegion& region) noexcept;

// `rotate` of the session's history on its document and revision.
void rotate_session_history(DocumentSession& session, bool undo, SelectionSnapshot& selection,
                            HistoryRefreshRegion& refresh);

}  // namespace velmor::ui
