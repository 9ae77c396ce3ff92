#pragma once

// Background renders of large gradient fill layers. A render runs on a
// tracked background worker over copies (the layer without pixels, the
// canvas rectangle, the pattern store) while the canvas shows the gradient as
// a view-only preview; the worker posts its result back to the GUI thread,
// where renders land in the order they were started, one undo step each and
// only while their document session is still active. A render whose layer
// changed meanwhile lands as a synchronous application of its gradient.
//
// Environment: "VELMOR_GRADIENT_FILL_BACKGROUND_BAKE" "0" renders everything
// synchronously; "VELMOR_GRADIENT_FILL_BAKE_TEST_DELAY_MS" stretches every
// worker to at least that many milliseconds. GUI thread only, except the
// worker's render.

#include <QString>

#include <cstdint>
#include <memory>
#include <optional>

#include "core/color/gradient.h"
#include "core/model/layer.h"
#include "core/model/rect.h"
#include "ui/canvas/gradient_handles.h"

namespace velmor::ui {

class MainWindow;
struct GradientFillBakeResult;

// One queued render. The caller fills the fields up to `layer`; the start
// fills the rest.
struct PendingGradientFillBake {
    std::int64_t session_id = 0;
    std::uint64_t layer_id = 0;
    bool creates_layer = false;
    std::optional<std::uint64_t> anchor;  // a new layer goes above it (top without)
    LayerStyleGradient gradient{};        // an edit's gradient, applied again when stale
    std::uint64_t render_revision = 0;    // an edit's layer revisions when it began
    std::uint64_t content_revision = 0;
    QString undo_label;
    QString status_message;  // may be empty
    Layer layer{0, "Layer", LayerKind::pixel};
    std::shared_ptr<GradientFillBakeResult> result;
    std::shared_ptr<PendingGradientFillBake> next;
};

// False with "VELMOR_GRADIENT_FILL_BACKGROUND_BAKE" "0", without a canvas or
// document, in deep documents, and where the draft renderer declines the
// layer (canvases under 1,048,576 pixels among them).
[[nodiscard]] bool gradient_fill_bake_runs_in_background(const MainWindow& window, const Layer& layer);
// Starts the render on a tracked worker and queues it; the caller has told
// the canvas a commit is pending. A worker that cannot start leaves the
// render to be done when it lands.
void start_gradient_fill_bake(MainWindow& window, std::shared_ptr<PendingGradientFillBake> bake);
// The newest queued render when the whole queue edits `layer_id` and the
// layer is unchanged since the oldest began; else null.
[[nodiscard]] std::shared_ptr<PendingGradientFillBake> gradient_fill_bake_queue_tail(const MainWindow& window,
                                                                                     std::uint64_t layer_id);
// Lands finished renders, at most one per event-loop turn; with `wait` lands
// all of them, waiting for each worker (60 s at most, then the render is done
// here instead).
void land_gradient_fill_bakes(MainWindow& window, bool wait);
void finish_pending_gradient_fill_bake(MainWindow& window);
[[nodiscard]] bool gradient_fill_bake_pending(const MainWindow& window);
// Sets the gradient of the layer's fill or stroke paint and renders it, with
// the draft renderer inside `draft` when it can. No undo step or refresh.
void apply_gradient_fill_handle_gradient(MainWindow& window, std::uint64_t layer_id, const LayerStyleGradient& gradient,
                                         const std::optional<Rect>& draft, GradientHandleTarget target);

}  // namespace velmor::ui
