#pragma once

// The load-selection pointer over the Layers panel's thumbnails while
// Control is held, following Shift and Alt at once. GUI thread only.

namespace velmor::ui {

class LayerListWidget;

void install_layer_thumbnail_load_cursor(LayerListWidget& list);

}  // namespace velmor::ui
