#pragma once

// How the Layers panel draws its rows and thumbnails, as the window keeps and
// stores it. Each function opens the preference store and lets it go.

#include <cstdint>

namespace velmor::ui {

enum class LayerThumbnailSize : std::int32_t { None = 0, Small = 1, Medium = 2, Large = 3 };

struct LayerRowOptions {
    enum class RowColorMode : std::int32_t { Strip = 0, WholeRow = 1 };

    bool compact_rows = false;
    bool row_tooltips = true;
    RowColorMode row_color_mode = RowColorMode::Strip;
    bool show_fill = true;

    friend bool operator==(const LayerRowOptions&, const LayerRowOptions&) = default;
};

// The four "layersPanel/" keys; "rowColor" is the whole-row mode only for
// exactly "whole_row".
[[nodiscard]] LayerRowOptions stored_layer_row_options();
// Removes each key whose value is the default, writes the others.
void set_stored_layer_row_options(const LayerRowOptions& options);

}  // namespace velmor::ui
