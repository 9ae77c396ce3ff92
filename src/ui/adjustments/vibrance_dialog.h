#pragma once

// The Vibrance settings dialog: Vibrance, Saturation, Temperature and Tint
// rows, a white-balance eyedropper that sets Temperature and Tint from a
// colour on the canvas that should be neutral, and "Use Legacy". GUI thread only.

#include <QColor>

#include <optional>

#include "core/adjust/adjustment_settings.h"
#include "ui/adjustments/adjustment_dialog_frame.h"
#include "ui/adjustments/curves_dialog_hooks.h"

class QToolButton;
class QWidget;

namespace velmor::ui {

// A checkable eyedropper button with a swatch of `swatch`; the tip is also its accessible name.
[[nodiscard]] QToolButton* make_levels_eyedropper(QWidget* parent, const QString& object_name, const QColor& swatch,
                                                  const QString& tip);

// Blocks until closed: the record on OK; nothing on Cancel, on Escape over the
// canvas while the eyedropper is on, or when the window runs unattended.
// "Use Legacy" shows the negation of `color_and_vibrance`.
[[nodiscard]] std::optional<VibranceAdjustment> request_vibrance_settings(
    QWidget* parent, const AdjustmentPreview<VibranceAdjustment>& on_preview, VibranceAdjustment initial,
    CurvesDialogHooks hooks);

}  // namespace velmor::ui
