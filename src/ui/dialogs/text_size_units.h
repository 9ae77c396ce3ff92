#pragma once

// Text sizes are stored in document pixels and shown in points at the
// document's resolution. Pure functions; nothing throws. The smoothing combo
// helpers are GUI thread only.

class QComboBox;

namespace velmor {
class Document;
}

namespace velmor::ui {

// The horizontal resolution clamped to 1..9999; 300 unless finite and above 0.
[[nodiscard]] double text_size_ppi(const Document& document) noexcept;
// Points to whole pixels, halves away from zero, at least 1 (also for
// points that are not a positive finite number).
[[nodiscard]] int text_points_to_pixels(double points, const Document& document) noexcept;
// Pixels (at least 1) to points with two decimals, a whole or one-decimal
// value instead when it converts back to the same pixels.
[[nodiscard]] double text_pixels_to_points(int pixels, const Document& document) noexcept;
// `current` while it still converts back to `pixels`, else the points for `pixels`.
[[nodiscard]] double text_points_for_display(double current, int pixels, const Document& document) noexcept;

// Text smoothing values 0..16 are the item data of the smoothing combo; 3 is
// the default. The current value clamped, 3 for a null combo or data that is
// not a number.
[[nodiscard]] int text_smoothing_combo_value(const QComboBox* combo);
// With signals blocked: the item holding the clamped value, else the one
// holding 3, else the first item.
void set_text_smoothing_combo_value(QComboBox* combo, int value);

}  // namespace velmor::ui
