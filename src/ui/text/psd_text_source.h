#pragma once

// The geometry a PSD file gave a type layer, kept in its metadata under
// "velmor.text.source_block" and the keys beginning "velmor.psd.text.", read
// as the text renderer places imported text, and removed once the program's
// own keys describe the text. Nothing here throws; unreadable values give
// nothing.

#include <QRectF>
#include <QString>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace velmor {
class Layer;
}

namespace velmor::ui {

// Removes the seven PSD source keys and nothing else.
void clear_layer_psd_text_source(Layer& layer);
void clear_layer_psd_text_source(std::map<std::string, std::string>& metadata);

// Every finite number of the text in order, read until the first thing that
// is not a number.
[[nodiscard]] std::vector<double> parse_space_separated_doubles(std::string_view text);

// Left, top, right and bottom from the key as (left, top, width, height);
// nothing unless the first four numbers are finite and the rectangle has area.
[[nodiscard]] std::optional<QRectF> psd_text_metadata_local_rect(const Layer& layer, const char* key);

// "velmor.text.transform" is readable and the PSD placement is absent,
// unreadable or differs from it by more than 1e-6 in some number.
[[nodiscard]] bool layer_velmor_text_transform_overrides_psd_source(const Layer& layer);

// In document pixels: the layer's visible pixels, else the PSD bounding box
// mapped through the PSD placement; nothing when neither is available.
[[nodiscard]] std::optional<QRectF> psd_point_text_source_visible_rect(const Layer& layer);

}  // namespace velmor::ui
