#pragma once

// Live previews computed off the GUI thread.
//
// A preview runs at most one computation at a time; a request that arrives
// while one runs waits, and a newer one replaces it. Results reach the GUI
// thread as queued calls and are shown only when no newer start, reset or
// close came after them. Every member of the state is read and written on the
// GUI thread only; job bodies touch only their own copies.

#include "core/model/pixel_buffer.h"
#include "filters/filter_progress.h"

#include <QEventLoop>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class QProgressDialog;

namespace velmor::ui {

template <typename Request>
struct AsyncPixelPreviewState {
    bool closed = false;
    bool running = false;
    std::uint64_t generation = 0;
    std::optional<Request> pending;
    // Usually captures the state itself; the close empties it to break the cycle.
    std::function<void(const Request&)> start;
};

// A state whose start runs `run(state, request)` while the state lives; the
// start holds the state weakly, so no cycle is made.
template <typename Request, typename Run>
[[nodiscard]] std::shared_ptr<AsyncPixelPreviewState<Request>> make_async_pixel_preview_state(Run run) {
    auto state = std::make_shared<AsyncPixelPreviewState<Request>>();
    std::weak_ptr<AsyncPixelPreviewState<Request>> weak = state;
    state->start = [weak, run = std::move(run)](const Request& request) {
        if (std::shared_ptr<AsyncPixelPreviewState<Request>> held = weak.lock()) {
            run(held, request);
        }
    };
    return state;
}

// Starts the request now when `immediate` is set or nothing runs, otherwise
// keeps it as the one waiting request. Ignored for a null, closed or
// start-less state.
template <typename Request>
void enqueue_async_pixel_preview(const std::shared_ptr<AsyncPixelPreviewState<Request>>& state, Request request,
                                 bool immediate) {
    if (!state || state->closed || !state->start) {
        return;
    }
    if (immediate || !state->running) {
        // A copy: `start` may replace itself while it runs.
        auto start = state->start;
        start(request);
        return;
    }
    state->pending = std::move(request);
}

// Starts the waiting request, if one is left once a computation has ended.
// Serves every preview state with `closed`, `pending` and `start` members.
template <typename State>
void start_pending_preview(const std::shared_ptr<State>& state) {
    if (!state->closed && state->pending && state->start) {
        auto next = std::move(*state->pending);
        state->pending.reset();
        // A copy: `start` may replace itself while it runs.
        auto start = state->start;
        start(std::move(next));
    }
}

// Makes every later request and every late result harmless; jobs still
// running keep the state alive until their deliveries have run.
template <typename Request>
void close_async_pixel_preview(const std::shared_ptr<AsyncPixelPreviewState<Request>>& state) {
    if (!state) {
        return;
    }
    state->closed = true;
    ++state->generation;
    state->pending.reset();
    state->start = nullptr;
}

struct DestructiveAdjustmentPreviewHooks {
    std::shared_ptr<const PixelBuffer> source;  // the layer before the adjustment; never null
    std::function<void()> restore_source;
    std::function<void(PixelBuffer)> show_preview;
    std::function<void(bool)> set_busy;  // may be empty
};

struct DestructiveAdjustmentPreviewRequest {
    bool show_source = false;  // show the unadjusted pixels; nothing is computed
    std::function<void(PixelBuffer&)> compute;  // applies the adjustment in place, on a worker thread
};

using DestructiveAdjustmentPreviewState = AsyncPixelPreviewState<DestructiveAdjustmentPreviewRequest>;

// A preview over the layer of `hooks`: each computation runs on a tracked
// background worker on a shared-storage copy of the source. A computation that
// throws shows nothing. Throws std::invalid_argument for a null source.
[[nodiscard]] std::shared_ptr<DestructiveAdjustmentPreviewState> make_destructive_adjustment_preview_state(
    DestructiveAdjustmentPreviewHooks hooks);

// A filter progress callback driving a modal progress dialog: the value and
// label change, and events are processed, only when the whole percent
// changes; `tick` (may be empty) runs on every call. Answers false once the
// dialog is cancelled. `dialog` must outlive the callback; copies of it share
// the last percent shown. Throws std::invalid_argument for an empty `stage_label`.
[[nodiscard]] FilterProgress progress_dialog_filter_progress(QProgressDialog& dialog,
                                                             std::function<QString(const QString&)> stage_label,
                                                             QEventLoop::ProcessEventsFlags flags,
                                                             std::function<void()> tick);

// Calls `compute` once, on this thread, with the callback above processing
// all events. Exceptions from `compute` pass through.
void run_filter_compute_with_progress(QProgressDialog& dialog, std::function<QString(const QString&)> stage_label,
                                      std::function<void()> tick,
                                      const std::function<void(FilterProgress&)>& compute);

}  // namespace velmor::ui
