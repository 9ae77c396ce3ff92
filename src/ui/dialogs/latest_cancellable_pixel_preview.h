#pragma once

// A scheduler for pixel previews in which only the newest request counts: at
// most one job runs; a request arriving meanwhile waits as the single pending
// one, replacing any older; and a job made stale stops at its next progress
// report, since its progress callback answers false once `generation` has
// moved on. Everything but `generation` is touched on the GUI thread only;
// jobs read `generation` from their workers. The owner's `start` launches a
// job and posts its completion, which calls
// finish_latest_cancellable_pixel_preview on the GUI thread.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "filters/filter_progress.h"
#include "ui/dialogs/async_pixel_preview.h"

namespace velmor::ui {

template <typename Request>
struct LatestCancellablePixelPreviewState {
    struct Work {
        std::uint64_t generation = 0;
        Request request;
    };

    bool closed = false;
    bool running = false;  // set by `start`, cleared by the finish
    std::atomic<std::uint64_t> generation{0};
    std::optional<Work> pending;
    // Usually captures the state itself; the close empties it to break the cycle.
    std::function<void(Work)> start;
};

// The progress a job of `work` gets: true while its request is the newest.
template <typename Request>
[[nodiscard]] FilterProgress latest_cancellable_pixel_preview_progress(
    const std::shared_ptr<LatestCancellablePixelPreviewState<Request>>& state, std::uint64_t generation) {
    return FilterProgress{[state, generation](int, int, FilterProgressStage) {
        return state->generation.load() == generation;
    }};
}

// Starts the request at once when idle, else keeps it as the pending one.
// Ignored for a null or closed state and one without `start`.
template <typename Request>
void submit_latest_cancellable_pixel_preview(
    const std::shared_ptr<LatestCancellablePixelPreviewState<Request>>& state, Request request) {
    using Work = typename LatestCancellablePixelPreviewState<Request>::Work;
    if (!state || state->closed || !state->start) {
        return;
    }
    const std::uint64_t generation = state->generation.fetch_add(1) + 1;
    Work work{generation, std::move(request)};
    if (state->running) {
        state->pending = std::move(work);
        return;
    }
    // A copy: `start` may replace itself while it runs.
    auto start = state->start;
    start(std::move(work));
}

// Makes every running and pending request stale; the state stays open.
template <typename Request>
void cancel_latest_cancellable_pixel_preview(
    const std::shared_ptr<LatestCancellablePixelPreviewState<Request>>& state) {
    if (!state || state->closed) {
        return;
    }
    state->generation.fetch_add(1);
    state->pending.reset();
}

// Final: later submits are ignored and late results dropped. Jobs still
// running keep the state alive through their own pointers.
template <typename Request>
void close_latest_cancellable_pixel_preview(
    const std::shared_ptr<LatestCancellablePixelPreviewState<Request>>& state) {
    if (!state) {
        return;
    }
    state->closed = true;
    state->generation.fetch_add(1);
    state->pending.reset();
    state->start = nullptr;
}

// A job's completion: `use` runs only for a result that still answers the
// newest request; then the pending request, if any, starts.
template <typename Request>
void finish_latest_cancellable_pixel_preview(
    const std::shared_ptr<LatestCancellablePixelPreviewState<Request>>& state, std::uint64_t generation,
    bool cancelled, const std::function<void()>& use) {
    if (!state) {
        return;
    }
    state->running = false;
    if (!state->closed && !state->pending && generation == state->generation.load() && !cancelled && use) {
        use();
    }
    start_pending_preview(state);
}

}  // namespace velmor::ui
