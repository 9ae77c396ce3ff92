#pragma once

// The Hue/Saturation settings dialog: Master or one of six colour ranges, or
// Colorize, on three gradient-track rows, with presets. Blocks until closed:
// the edited settings on OK, nothing on Cancel or when the window runs
// unattended. GUI thread only.

#include <QColor>
#include <QList>
#include <QPair>

#include <optional>

#include "ui/adjustments/adjustment_dialog_frame.h"
#include "ui/adjustments/hue_saturation_settings.h"

class QWidget;

namespace velmor::ui {

[[nodiscard]] std::optional<HueSaturationSettings> request_hue_saturation_settings(
    QWidget* parent, const AdjustmentPreview<HueSaturationSettings>& on_preview, HueSaturationSettings initial);

// Thirteen stops around the colour wheel with `centre_hue` in the middle.
[[nodiscard]] QList<QPair<double, QColor>> hue_wheel_stops(double centre_hue);
// What the settings make of mid gray, opaque.
[[nodiscard]] QColor colorize_swatch_color(const HueSaturationSettings& settings);

}  // namespace velmor::ui
