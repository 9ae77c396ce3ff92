#pragma once

#include <QFont>
#include <QString>

class QLabel;

// The interface text size: one process-wide percentage (100, or 80..125) set
// once at start-up. At 100 every function returns its input unchanged.
// GUI thread only.
namespace velmor::ui {

// Stores the value normalised: 0 or less reads 100, 1..80 read 80, 125 and more read 125.
void set_ui_text_size_percent(int percent);
[[nodiscard]] int ui_text_size_percent();
[[nodiscard]] double ui_text_size_factor();
// Rounded with halves away from zero, at least 1; inputs of 0 or less unchanged.
[[nodiscard]] int ui_text_px(int pixels);
// Like ui_text_px, but never smaller than the input: lengths only grow.
[[nodiscard]] int ui_text_length(int pixels);
[[nodiscard]] double ui_text_pt(double points);
// Scales the pixel size (or, when none is known, the point size).
[[nodiscard]] QFont ui_text_scaled_font(QFont font);
// Keeps a wrapping label tall enough for its scaled text; nothing at 100 %.
void keep_wrapped_label_height(QLabel& label);
// Rewrites "font-size: Npx" declarations to the scaled size (one followed by
// "/* scaled */" keeps its N and loses the comment) and "@tx(N)" markers to
// a bare number that never shrinks. Text without either comes back as is.
[[nodiscard]] QString resolve_ui_text_sizes(const QString& style);

}  // namespace velmor::ui
