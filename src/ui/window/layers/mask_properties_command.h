#pragma once

// Mask Properties: the density and feather of a layer's raster mask or of its
// vector mask, previewed live in the document while the dialog is open and
// committed as one undo step. GUI thread only.

#include <cstdint>

namespace velmor::ui {

class MainWindow;

// `vector` edits the vector mask, else the raster mask.
void edit_layer_mask_properties(MainWindow& window, std::uint64_t layer_id, bool vector);
// The active layer's masks, from the Layer menu.
void edit_active_layer_mask_properties(MainWindow& window);
void edit_active_vector_mask_properties(MainWindow& window);
// Enables the two Mask Properties actions for the active layer.
void refresh_mask_properties_action_states(MainWindow& window);

}  // namespace velmor::ui
