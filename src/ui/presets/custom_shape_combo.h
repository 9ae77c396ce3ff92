#pragma once

// A combo box of the custom shape library's entries, by id.

class QComboBox;

namespace velmor::ui {

class CustomShapeLibrary;

// One item per entry (display name, id as item data), 24 x 24 icons; the
// previously current id stays selected when still present. No signals.
void populate_custom_shape_combo(QComboBox& combo, const CustomShapeLibrary& library);

}  // namespace velmor::ui
