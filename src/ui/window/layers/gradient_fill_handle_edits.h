#pragma once

// Edits of a layer's fill or stroke gradient from the canvas's on-canvas
// handles and its stop colour requests. A run of live changes (one edit
// serial) is shown as a view-only preview when the canvas can draw one and
// is otherwise written into the document with the draft renderer; its commit
// first puts the layer back as it was, then lands as one undo step (through
// the background render of gradient_fill_bakes.h for a large fill), and a
// revert leaves no trace.
//
// Environment: "VELMOR_GRADIENT_HANDLE_TRACE" non-zero prints the time of
// each live step to standard error. GUI thread only.

#include <QString>

#include <cstdint>
#include <optional>

#include "core/color/gradient.h"
#include "core/model/layer.h"
#include "core/model/rect.h"
#include "ui/canvas/gradient_handles.h"

namespace velmor::ui {

class MainWindow;

// The state of one running handle edit.
struct GradientFillHandlePreview {
    std::int64_t session_id = 0;
    std::uint64_t layer_id = 0;
    std::uint64_t edit_serial = 0;
    Layer layer_before{0, "Layer", LayerKind::pixel};  // before the run wrote into the document
    Rect alignment_rect;                               // the fill's; empty for a stroke
    bool applied = false;                              // the run has written into the document
};

// The canvas's handle edit callback.
void handle_gradient_fill_handle_edit(MainWindow& window, std::uint64_t layer_id, const LayerStyleGradient& gradient,
                                      GradientFillEditPhase phase, std::uint64_t serial, const QString& label,
                                      GradientHandleTarget target);
// The canvas's request to recolour colour stop `index`: the colour dialog
// edits it live and commits "Change Color Stop".
void handle_gradient_fill_stop_color_requested(MainWindow& window, std::uint64_t layer_id, int index,
                                               GradientHandleTarget target);
// The running handle edit, or none.
[[nodiscard]] const std::optional<GradientFillHandlePreview>& gradient_handle_preview(const MainWindow& window);

}  // namespace velmor::ui
