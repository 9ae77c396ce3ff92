#pragma once

// The settings dialog of a filter run from the window, with its preview on
// the layer itself: while the dialog is open the window holds its
// preview-dialog edit lock and the filtered pixels (computed on a tracked
// background worker, the newest request winning) replace the layer's pixels
// on the canvas; the saved pixels and bounds are back on the layer before
// this returns, so a preview never becomes an undo step. GUI thread only.

#include <cstdint>
#include <optional>
#include <string>

#include "filters/filter_registry.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/filters/filter_selection.h"

namespace velmor::ui {

class MainWindow;

// The filters that run with their defaults from a menu although they have
// parameters (Invert, Blur, Blur More, Average, Sharpen Edges, Sharpen More,
// Solarize, Find Edges and the three automatic corrections); ids compared whole.
[[nodiscard]] bool filter_applies_without_settings_dialog(const std::string& id);

// The accepted invocation, remembered for the next run; nothing when the
// dialog was cancelled, closed or the window runs unattended. Starts from the
// remembered values over `defaults`.
[[nodiscard]] std::optional<FilterInvocation> run_filter_settings_dialog(MainWindow& window,
                                                                         const FilterDefinition& definition,
                                                                         const FilterInvocation& defaults,
                                                                         std::uint64_t layer_id,
                                                                         const FilterSelection& selection);

}  // namespace velmor::ui
