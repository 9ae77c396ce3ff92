#pragma once

// Fixed messages and display names several commands share, and the levels
// settings every Levels command passes through before use. Translated texts:
// GUI thread.

#include <QString>

#include "core/adjust/adjustment_settings.h"

namespace velmor::ui {

// The adjustment's name translated in the "QObject" context; "Adjustment"
// for a value above 15.
[[nodiscard]] QString localized_adjustment_display_name(AdjustmentKind kind);

[[nodiscard]] QString smart_filter_unmodeled_show_message();
[[nodiscard]] QString smart_filter_unmodeled_left_running_message();
[[nodiscard]] QString smart_filter_unmodeled_left_after_delete_message();
[[nodiscard]] QString smart_filter_unmodeled_settings_message();
[[nodiscard]] QString smart_filter_unmodeled_stack_settings_message();

// The master record normalised, red, green and blue clamped, the black ink
// record reset to the identity; the rest unchanged.
[[nodiscard]] LevelsAdjustment sanitized_levels_adjustment(LevelsAdjustment levels);

}  // namespace velmor::ui
