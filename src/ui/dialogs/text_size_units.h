#pragma once

// Text sizes are stored in document pixels and shown in points at the
// document's resolution. Pure functions; nothing throws.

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

}  // namespace velmor::ui
