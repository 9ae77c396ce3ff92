#pragma once

#include <QFont>

// The interface text size: one process-wide percentage (100, or 80..125) set
// once at start-up. At 100 every function returns its input unchanged.
// GUI thread only.
namespace velmor::ui {

void set_ui_text_size_percent(int percent);
[[nodiscard]] int ui_text_size_percent();
// Rounded with halves away from zero, at least 1; inputs of 0 or less unchanged.
[[nodiscard]] int ui_text_px(int pixels);
[[nodiscard]] double ui_text_pt(double points);
// Scales the pixel size (or, when none is known, the point size).
[[nodiscard]] QFont ui_text_scaled_font(QFont font);

}  // namespace velmor::ui
