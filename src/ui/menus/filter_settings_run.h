#pragma once

// The settings dialog of a filter run from the window, with its preview on
// the layer itself: while the dialog is open the window holds its
// preview-dialog edit lock and the filtered pixels (computed on a tracked
// background worker, the newest request winning) replace the layer's pixels
// on the canvas; a selection changed on the canvas reaches the dialog 120 ms
// after the last change. The saved pixels and bounds are back on the layer
// before this returns, and the whole layer when it throws, so a preview never
// becomes an undo step. GUI thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "filters/filter_registry.h"
#include "ui/canvas/filter_selection.h"
#include "ui/filters/filter_dialog_description.h"

namespace velmor::ui {

class MainWindow;

// The filters that run with their defaults from a menu although they have
// parameters (Invert, Blur, Blur More, Average, Sharpen Edges, Sharpen More,
// Solarize, Find Edges and the three automatic corrections); ids compared whole.
[[nodiscard]] bool filter_applies_without_settings_dialog(const std::string& id);

// What the filter command hands the canvas preview.
struct FilterCanvasPreviewInputs {
    std::uint64_t layer_id = 0;
    std::shared_ptr<const PixelBuffer> saved;  // the layer's pixels; never null
    Rect saved_bounds;
    std::shared_ptr<const PixelBuffer> source;  // what the filter reads; never null
    Rect source_rect;
    bool canvas_filled = false;  // the source was grown to the canvas: results are trimmed
    FilterSelection selection;
};

// The accepted invocation; nothing when the dialog was cancelled, closed or
// the window runs unattended. `initial` is shown first; `notice` may be empty.
// The preview runs through `registry`, the one that applies the filter (the
// GEGL registry for a GEGL filter).
[[nodiscard]] std::optional<FilterInvocation> run_filter_settings_dialog(
    MainWindow& window, std::shared_ptr<const FilterRegistry> registry, const FilterDialogDescription& description,
    const FilterInvocation& initial, const FilterCanvasPreviewInputs& inputs,
    const std::function<QString(const FilterInvocation&)>& notice);

}  // namespace velmor::ui
