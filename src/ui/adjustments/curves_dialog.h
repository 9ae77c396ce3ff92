#pragma once

// The Curves settings dialog: the curves editing panel with a preset list and
// the user preset buttons, the on-image Target tool, Black, Gray and White
// point eyedroppers, the clipping display, Before, Preview and OK/Cancel.
// It reaches the canvas only through its hooks. GUI thread only.

#include <QIcon>

#include <optional>

#include "core/adjust/adjustment_settings.h"
#include "ui/adjustments/adjustment_dialog_frame.h"
#include "ui/adjustments/curves_dialog_hooks.h"
#include "ui/adjustments/curves_histograms.h"

class QWidget;

namespace velmor::ui {

inline constexpr QSize kCurvesPresetIconSize{30, 20};

// The curves thumbnail at the preset icon size.
[[nodiscard]] QIcon curves_preset_icon(const CurvesAdjustment& curves);

// Blocks until closed: the edited curves on OK, nothing on Cancel, on Escape
// over the canvas while a canvas tool is active, or when the window runs
// unattended. The black list of `initial` comes back (and is previewed)
// unchanged, since the panel edits only the colour curves. No preview is sent
// after the dialog ends: the caller removes what it showed.
[[nodiscard]] std::optional<CurvesAdjustment> request_curves_settings(
    QWidget* parent, const AdjustmentPreview<CurvesAdjustment>& on_preview, CurvesAdjustment initial,
    CurvesHistograms histograms, CurvesDialogHooks hooks);

}  // namespace velmor::ui
