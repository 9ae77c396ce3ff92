#pragma once

// The texts of the Properties readouts of a layer: its kind, pixel format,
// bounds, and the adjustment, text and shape detail lines. GUI thread
// (translations); the results depend only on the arguments.

#include <QString>

#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/model/rect.h"

namespace velmor::ui {

// "8-bit RGB, 3 channels"; an unknown depth or model leaves its word empty.
[[nodiscard]] QString pixel_format_name(PixelFormat format);
// "Pixel Layer", "Folder", ... "Smart Object"; "Layer" above 5.
[[nodiscard]] QString layer_kind_name(LayerKind kind);
// "empty" or "%1 x %2 at %3, %4".
[[nodiscard]] QString rect_summary(Rect rect);
// An artboard's rectangle, a group's children united, else the layer's bounds.
[[nodiscard]] Rect properties_layer_bounds(const Layer& layer);
// The effect kinds the style lists, enabled or not; "none" without any.
[[nodiscard]] QString layer_effects_summary(const Layer& layer);
// Fixed with 2 decimals, trailing zeros and point dropped: 12, 12.5, 10.25.
[[nodiscard]] QString format_text_points(double points);
// Pixels to points at the document's horizontal resolution (1..9999, 300
// when not a positive finite number), a whole number of points when that
// converts back to the same pixel size.
[[nodiscard]] double readout_text_points(int pixels, const Document& document);
// The summary after "Adjustment: ".
[[nodiscard]] QString adjustment_layer_summary(const Layer& layer);
// The multi-line summary after "Text: ".
[[nodiscard]] QString text_layer_summary(const Layer& layer, const Document& document);
// "Fill layer: ..." or "Shape: Fill ... | Stroke ... | Feather ... px | Density ...%";
// empty for a layer without vector shape content.
[[nodiscard]] QString shape_layer_summary(const Layer& layer);

}  // namespace velmor::ui
