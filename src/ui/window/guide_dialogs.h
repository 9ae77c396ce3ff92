#pragma once

// View > New Guide and New Guide Layout: a single guide at a typed position,
// or evenly spaced column and row guides with gutters and margins, from the
// last used values, a built-in layout or one of the person's own saved
// layouts. Lengths are edited in fields that follow the ruler unit.

#include <QString>

#include <vector>

#include "ui/dialogs/measurement_unit.h"

class QSettings;

namespace velmor::ui {

class MainWindow;

inline constexpr char kGuideLayoutUserPresetsKey[] = "view/guideLayoutUserPresets";

// Lengths in the preset's own unit.
struct GuideLayoutUserPreset {
    QString name;
    MeasurementUnit unit = MeasurementUnit::Pixels;
    int columns = 0;
    int rows = 0;
    double column_gutter = 0.0;
    double row_gutter = 0.0;
    double margin_top = 0.0;
    double margin_left = 0.0;
    double margin_bottom = 0.0;
    double margin_right = 0.0;
    bool clear_existing = false;
};

// Damaged text gives no presets; nameless and case-insensitively repeated
// names are dropped (the first one wins).
[[nodiscard]] std::vector<GuideLayoutUserPreset> load_guide_layout_user_presets(const QSettings& settings);
// Compact JSON; an empty list removes the key.
void store_guide_layout_user_presets(const std::vector<GuideLayoutUserPreset>& presets);

// Each does nothing without a current canvas.
void new_guide_dialog(MainWindow& window);
void new_guide_layout_dialog(MainWindow& window);

}  // namespace velmor::ui
