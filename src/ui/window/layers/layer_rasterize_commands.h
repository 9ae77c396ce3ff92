#pragma once

// The window's Rasterize commands: Rasterize turns text, shape and smart
// object layers into their own pixels and keeps their style; Rasterize Layer
// Style bakes the style into the pixels and drops it. Every candidate is
// rendered before anything changes, then all results land in one undo step.
// GUI thread only.

#include <cstdint>
#include <vector>

class QString;

namespace velmor {
class Layer;
}

namespace velmor::ui {

class MainWindow;

// Rasterizes exactly these layers (no group expansion); "Layer pixels are
// locked." or "No rasterizable layers selected" when none qualifies.
void rasterize_layer_ids(MainWindow& window, const std::vector<std::uint64_t>& ids);
// The selected layers (or the active one), groups expanded to their contents.
void rasterize_active_layers(MainWindow& window);
void rasterize_active_layer_styles(MainWindow& window);

// A text layer's name without its "Text: " prefix, trimmed.
[[nodiscard]] QString rasterized_text_layer_name(const Layer& layer);

}  // namespace velmor::ui
