#pragma once

// The end of one smart filter preview computation, shared by the adjustment
// and the filter entries' edits.

#include "filters/filter_types.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/dialogs/async_pixel_preview.h"
#include "ui/window/main_window.h"

#include <QString>

#include <cstdint>
#include <memory>

namespace velmor::ui {

// The canvas leaves its preview render; a result of the current generation is
// shown with `show` (or its error reported); then the waiting request starts.
template <typename Request, typename Context, typename Show>
void deliver_smart_filter_preview(const std::shared_ptr<AsyncPixelPreviewState<Request>>& state,
                                  const std::shared_ptr<Context>& context, std::uint64_t generation,
                                  const FilterRenderResult& result, const QString& error, Show&& show) {
    state->running = false;
    if (context->window) {
        if (CanvasWidget* canvas = context->window->active_canvas()) {
            canvas->end_preview_render();
        }
    }
    if (!state->closed && generation == state->generation && context->window) {
        if (!error.isEmpty()) {
            context->window->show_status_error(MainWindow::tr("Smart Filter preview failed: %1").arg(error));
        } else {
            show(*context, result.pixels, result.bounds);
        }
    }
    start_pending_preview(state);
}

}  // namespace velmor::ui
