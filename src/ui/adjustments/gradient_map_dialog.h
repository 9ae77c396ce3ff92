#pragma once

// The Gradient Map settings dialog: the layer style pages' gradient controls,
// trimmed to what a map needs, with the live preview. Blocks until closed:
// the edited record on OK, nothing on Cancel or when the window runs
// unattended. GUI thread only.

#include <optional>

#include "core/adjust/adjustment_settings.h"
#include "ui/adjustments/adjustment_dialog_frame.h"

class QWidget;

namespace velmor::ui {

class GradientLibrary;

[[nodiscard]] std::optional<GradientMapAdjustment> request_gradient_map_settings(
    QWidget* parent, const AdjustmentPreview<GradientMapAdjustment>& on_preview, GradientMapAdjustment initial,
    GradientLibrary* gradient_library, RgbColor primary, RgbColor secondary);

}  // namespace velmor::ui
