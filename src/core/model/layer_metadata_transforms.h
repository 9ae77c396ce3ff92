#pragma once

// The position-dependent metadata of a layer kept in step when it moves, the
// text form of a 2-D affine transform, the removal of every text entry when a
// text layer becomes pixels or a shape, and the text description that the
// GIMP reader keeps beside the pixels of a painted text layer. Nothing here
// reports an error: malformed values are left as they are.

#include "core/model/rect.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace velmor {

class Layer;

// a, b, c, d, tx, ty: (x, y) maps to (a x + c y + tx, b x + d y + ty).
using LayerAffineTransform = std::array<double, 6>;

// Six numbers separated by white space, each finite; whatever follows the
// sixth is ignored. Nothing otherwise.
[[nodiscard]] std::optional<LayerAffineTransform> parse_layer_affine_transform(std::string_view text) noexcept;
// Each number in the "%.17g" form, single blanks between; the identity is
// "1 0 0 1 0 0".
[[nodiscard]] std::string serialize_layer_affine_transform(const LayerAffineTransform& transform);
// Applies `second` first and `first` after it.
[[nodiscard]] LayerAffineTransform compose_layer_affine_transform(const LayerAffineTransform& first,
                                                                  const LayerAffineTransform& second) noexcept;

// After the caller moved the layer's bounds by (dx, dy): moves the linked
// raster mask, the knots of kept PSD vector-mask blocks (in the 8.24 fractions
// of the canvas size), vector shape content, a linked vector mask, the stored
// GIMP text box and the text transform. Only the render revision moves;
// (0, 0) changes nothing at all.
void translate_moved_layer_metadata(Layer& layer, int dx, int dy, int canvas_width, int canvas_height);
// The smart object placement's corners (and non-affine corners) moved by
// (dx, dy), its placed block marked for rebuilding; a key that does not
// parse, or a layer that is no smart object, is left alone.
void translate_smart_object_placement(Layer& layer, double dx, double dy);

// Removes every text entry of the layer (its text keys, layout metrics, PSD
// source geometry, recognized-line record and type-tool blocks); other keys
// and blocks stay in their order.
void clear_layer_text_metadata(Layer& layer);

// "velmor.xcf.stored_text_box" is present.
[[nodiscard]] bool layer_has_stored_xcf_text(const Layer& layer);
// Makes the stored GIMP text the layer's live text metadata and returns the
// stored box; nothing, changing nothing, when the box is unreadable or out of
// range or no stored "velmor.text" entry exists.
[[nodiscard]] std::optional<Rect> take_stored_xcf_text(Layer& layer);
// Drops the stored GIMP text; nothing happens without it.
void clear_stored_xcf_text(Layer& layer);

}  // namespace velmor
