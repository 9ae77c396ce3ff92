#pragma once

// A Control-click on a layer row's thumbnail loads that part of the layer as
// the selection, combined with the current one by Shift and Alt. GUI thread only.

#include <Qt>

#include <cstdint>

#include "ui/canvas/selection_load_cursor.h"
#include "ui/panels/layer_list_widget.h"

namespace velmor::ui {

class MainWindow;

// One selection-history entry; the layer's content, raster mask, Smart Filter mask or
// vector mask. A missing Smart Filter or vector mask does nothing.
void load_layer_part_selection(MainWindow& window, std::uint64_t id, LayerCtrlClickTarget target, int operation);

}  // namespace velmor::ui
