#pragma once

// Small field helpers shared by the tool options bar and other tool strips:
// compact spin boxes, the curved size slider, paint mode combos and combo
// popups sized to their entries. GUI thread only.

#include <QString>

#include "core/edit/edit_target.h"

class QComboBox;
class QDoubleSpinBox;
class QSlider;
class QSpinBox;

namespace velmor::ui {

// "%", and a space with the translation of "px".
[[nodiscard]] QString percent_suffix();
[[nodiscard]] QString pixel_suffix();

// No step buttons, value right-aligned and vertically centred, at least the
// interface-scaled minimum width, Escape puts back the value from before the
// edit, everything selected on focus. Installed once per spin box.
void configure_toolbar_spinbox(QSpinBox* spin, int min_width);
void configure_toolbar_spinbox(QDoubleSpinBox* spin, int min_width);

// Slider positions 0..1000 mapped on a quadratic curve onto the spin box's
// minimum up to the smaller of its maximum and the limit; the two follow
// each other both ways.
void bind_curved_slider(QSlider* slider, QSpinBox* spin, int limit);
// The value a position gives and the position that shows a value.
[[nodiscard]] int curved_slider_value(int position, int minimum, int maximum);
[[nodiscard]] int curved_slider_position(int value, int minimum, int maximum);

// Behind 1000, Clear 1001, every blend mode its value.
[[nodiscard]] int paint_mode_item_data(PaintMode mode);
[[nodiscard]] PaintMode paint_mode_from_item_data(int data);
// Normal, Dissolve, Behind, Clear, then the darken, lighten, contrast,
// comparative and component groups behind separators.
void add_paint_mode_items(QComboBox* combo);
// Texts from the item data again, signals as the caller left them.
void retranslate_paint_mode_items(QComboBox* combo);

// The popup view at least as wide as the widest item text plus 36 pixels.
void widen_combo_popup_to_items(QComboBox* combo);
// At most `rows` visible rows; the first call marks the combo box.
void use_scrolling_list_popup(QComboBox* combo, int rows);
[[nodiscard]] bool uses_scrolling_list_popup(const QComboBox* combo);
// Once per combo box: the popup as wide as its widest entry.
void fit_combo_popup_to_entries(QComboBox* combo);

}  // namespace velmor::ui
