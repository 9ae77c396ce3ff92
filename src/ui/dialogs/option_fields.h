#pragma once

// The paint mode entries of the tool options bar's mode combo boxes. GUI
// thread only.

#include "core/edit/edit_target.h"

class QComboBox;

namespace velmor::ui {

// Behind 1000, Clear 1001, every blend mode its value.
[[nodiscard]] int paint_mode_item_data(PaintMode mode);
[[nodiscard]] PaintMode paint_mode_from_item_data(int data);
// Normal, Dissolve, Behind, Clear, then the darken, lighten, contrast,
// comparative and component groups behind separators.
void add_paint_mode_items(QComboBox* combo);
// Texts from the item data again, signals as the caller left them.
void retranslate_paint_mode_items(QComboBox* combo);

}  // namespace velmor::ui
