/*
 * Records undo states in two stages: a full copy of the document when a change starts, then a
 * smaller form once the change is over. A stroke's begin notice or a scripted step yields a
 * pending record of three ids. The matching finish function looks the session up again, and only
 * while those ids still describe the top of its history does it ask the history to shrink that top
 * state. The remaining functions serve undo and redo: they rotate the history, repair the
 * smart-object links of child sessions and choose between a partial and a full repaint.
 */
#include "ui/session/undo_snapshot.h"

#include <charconv>
#include <chrono>
#include <exception>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <utility>

#include "core/process/environment.h"
#include "ui/session/canvas_events.h"
#include "ui/session/document_session.h"
#include "ui/shell/background_workers.h"

namespace velmor::ui {

// The whole text must be one number that fits an int: "250" gives 250, while "250ms" leaves
// characters over, "-5" is below 1 and an overflowing number sets the error, so those give 0.
int undo_snapshot_test_delay_ms() {
    const std::optional<std::string> text = environment_variable("VELMOR_UNDO_SNAPSHOT_TEST_DELAY_MS");
    if (!text.has_value()) {
        return 0;
    }
    int value = 0;
    const char* first = text->data();
    const char* last = first + text->size();
    const auto [end, error] = std::from_chars(first, last, value);
    if (error != std::errc() || end != last || value < 1) {
        return 0;
    }
    return value;
}

Document copy_document_for_undo(const Document& document, const SnapshotWait& wait) {
    // A promise can be moved but not copied, so the shared pointer keeps the lambda copyable and
    // the promise alive until the worker has answered.
    auto promise = std::make_shared<std::promise<Document>>();
    std::future<Document> copied = promise->get_future();
    // Read on the calling thread, before the worker starts.
    const int delay_ms = undo_snapshot_test_delay_ms();
    const Document* source = &document;
    // The caller waits for the future before it returns, so the document
    // outlives the worker's read of it.
    run_tracked_background_worker([promise, source, delay_ms] {
        try {
            if (delay_ms > 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms));
            }
            promise->set_value(Document(*source));
        } catch (...) {
            // Stored in the future, so that get() below rethrows it on the calling thread.
            promise->set_exception(std::current_exception());
        }
    });
    if (wait) {
        try {
            // Each question blocks for up to 16 ms, so a wait that asks in a loop does not spin.
            // The future is only tested here and its value stays for get().
            wait([&copied] { return copied.wait_for(std::chrono::milliseconds(16)) == std::future_status::ready; });
        } catch (...) {
            // The worker still reads the document: it must finish first.
            copied.wait();
            throw;
        }
    }
    // Blocks until the copy exists if there was no wait function or it returned early.
    return copied.get();
}

std::optional<PendingStrokePatch> begin_stroke_patch(const DocumentSession* session,
                                                     const PaintStrokeHistoryEvent& event, bool stroke_patch_history,
                                                     bool suppressed) {
    if (!stroke_patch_history || session == nullptr || suppressed) {
        return std::nullopt;
    }
    const SessionHistory& history = session->history;
    // The canvas records the stroke's snapshot before the begin notice, so
    // the newest undo state is the one taken for this stroke.
    if (history.undo_states.empty() || history.undo_states.back().stroke_patch.has_value()) {
        return std::nullopt;
    }
    // The cast below would accept numbers outside the three targets, so the range is tested first.
    if (event.edit_target_kind > 2) {
        return std::nullopt;
    }
    // Both ids are kept because finish_stroke_patch compares the newest undo state and the current
    // state separately.
    return PendingStrokePatch{session->id,
                              history.undo_states.back().id,
                              history.current_id,
                              static_cast<StrokePatch::Target>(event.edit_target_kind),
                              event.layer_id,
                              event.channel_id};
}

namespace {

// The session, when its newest undo state and current state are still the
// ones kept and nothing waits to be redone.
[[nodiscard]] DocumentSession* session_unchanged_since(DocumentSessionStore& store, std::int64_t session_id,
                                                       std::int64_t undo_state_id, std::int64_t current_state_id) {
    // Looked up by id and not through a kept pointer, since the session may have been closed since
    // the ids were taken.
    DocumentSession* session = store.find_by_id(session_id);
    if (session == nullptr) {
        return nullptr;
    }
    const SessionHistory& history = session->history;
    // The emptiness test has to come first, because back() needs an element. Redo states mean that
    // the last move through the history was an undo.
    if (history.undo_states.empty() || !history.redo_states.empty() ||
        history.undo_states.back().id != undo_state_id || history.current_id != current_state_id) {
        return nullptr;
    }
    return session;
}

}  // namespace

bool finish_stroke_patch(DocumentSessionStore& store, const PendingStrokePatch& pending, QRect dirty) {
    DocumentSession* session =
        session_unchanged_since(store, pending.session_id, pending.undo_state_id, pending.current_state_id);
    return session != nullptr && session->history.shrink_top_to_stroke_patch(session->document, pending.target,
                                                                             pending.layer_id, pending.channel_id,
                                                                             dirty);
}

// Taken right after the change recorded its snapshot, as the back of undo_states is assumed to be
// that change's own.
std::optional<PendingHistoryStep> newest_history_step(const DocumentSession& session) {
    if (session.history.undo_states.empty()) {
        return std::nullopt;
    }
    return PendingHistoryStep{session.id, session.history.undo_states.back().id, session.history.current_id};
}

bool finish_history_step(DocumentSessionStore& store, const PendingHistoryStep& step) {
    DocumentSession* session = session_unchanged_since(store, step.session_id, step.undo_state_id,
                                                       step.current_state_id);
    return session != nullptr && session->history.shrink_top_to_changed_buffers(session->document);
}

// If a child links to source B with A among its earlier ids and the undo leaves only A in the
// parent's document, the link moves to A. The order of earlier_source_ids decides when several are
// present. The parent's document must already be restored, and each child must have a link, as it
// is dereferenced untested.
void retarget_smart_object_children(DocumentSessionStore& store, const DocumentSession& parent) {
    const SmartObjectStore& sources = parent.document.metadata().smart_object_store;
    for (DocumentSession* child : store.smart_object_children(parent.id)) {
        DocumentSession::SmartObjectLink& link = *child->smart_object_link;
        if (sources.find(link.source_id) != nullptr) {
            continue;
        }
        for (const std::string& earlier : link.earlier_source_ids) {
            if (sources.find(earlier) != nullptr) {
                link.source_id = earlier;
                break;
            }
        }
    }
}

// The rectangles of a QRegion do not overlap, so their sum is the true area. One of 4000 by 2000
// reaches the limit exactly and gives true, one of 3999 by 2000 gives false. Counting stops at the
// limit.
bool history_restore_repaints_everything(const QRegion& region) noexcept {
    std::int64_t pixels = 0;
    for (const QRect& rect : region) {
        // Widened before the multiplication, so a huge rectangle cannot overflow int.
        pixels += static_cast<std::int64_t>(rect.width()) * rect.height();
        if (pixels >= kHistoryRestoreFullRepaintPixels) {
            return true;
        }
    }
    return false;
}

void rotate_session_history(DocumentSession& session, bool undo, SelectionSnapshot& selection,
                            HistoryRefreshRegion& refresh) {
    session.history.rotate(session.document, session.revision, undo, selection, refresh);
}

}  // namespace velmor::ui
