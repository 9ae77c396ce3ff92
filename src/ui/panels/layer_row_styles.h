#pragma once

// Row state the style sheets read, kept in dynamic properties of the layers
// panel's row widgets. A property change is followed by an unpolish and
// polish of the widget, so the rules on it apply again. GUI thread only; a
// null list does nothing.

#include <cstdint>
#include <optional>

#include "ui/canvas/canvas_edit_target.h"

class QListWidget;

namespace velmor::ui {

// "layerRowSelected" and "layerRowGroup" of every row widget, re-polished
// when either changed; the "layerRowName" label bold (700) for the current
// row and for folders, else 400. Logs the stage "restyle_layer_rows". The
// ranged form takes the rows first to last only.
void restyle_layer_rows(QListWidget* list);
void restyle_layer_rows(QListWidget* list, int first_row, int last_row);

// "layerTargetActive" on the four thumbnails of every row, true only on the
// thumbnail of the active layer's row that the edit target names. Logs the
// stage "update_layer_target_styles".
void update_layer_target_styles(QListWidget* list, std::optional<std::uint64_t> active_layer_id,
                                LayerEditTarget target);

}  // namespace velmor::ui
