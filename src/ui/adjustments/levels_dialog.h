#pragma once

// The Levels settings dialog: a preset list with the user preset buttons,
// channel tabs, the input graph with Auto and the three point eyedroppers,
// the output ramp, Preview and OK/Cancel. Alt during a black or white drag
// shows the canvas's clipping display. GUI thread only.

#include <optional>

#include "core/adjust/adjustment_settings.h"
#include "ui/adjustments/adjustment_dialog_frame.h"
#include "ui/adjustments/curves_dialog_hooks.h"
#include "ui/adjustments/curves_histograms.h"

class QWidget;

namespace velmor::ui {

// The master and colour records clamped; channel and black ink unchanged.
[[nodiscard]] LevelsAdjustment clamp_levels_settings(LevelsAdjustment levels) noexcept;

// The (black, white) input levels Auto picks from a histogram: the first and
// last levels past a thousandth of the samples from either end.
[[nodiscard]] std::pair<int, int> levels_auto_points(const std::array<std::int32_t, 256>& histogram) noexcept;

// Blocks until closed: the edited levels on OK; nothing on Cancel, on Escape
// over the canvas while an eyedropper is on, or when the window runs
// unattended. The black ink record comes back unchanged. No preview is sent
// after the dialog ends: the caller removes what it showed.
[[nodiscard]] std::optional<LevelsAdjustment> request_levels_settings(
    QWidget* parent, const AdjustmentPreview<LevelsAdjustment>& on_preview, LevelsAdjustment initial,
    CurvesHistograms histograms, CurvesDialogHooks hooks);

}  // namespace velmor::ui
