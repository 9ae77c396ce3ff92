#pragma once

// The magic eraser: one click erases the pixels around a point, or anywhere on
// the layer, whose colour is close to the clicked one, judged on the layer or
// on a composite of all layers. Its passes over pixels run in row bands.

#include <cstdint>

#include "core/edit/edit_target.h"
#include "core/model/rect.h"
#include "core/selection/color_flood.h"

namespace velmor {

class Document;
class Layer;

// Erases the flood of (x, y) on the layer with `options.color`'s alpha as the
// strength (tolerance, contiguity, locked transparency and the selection as
// set); with `anti_alias` a band of colours just outside the tolerance fades
// out. `sample`, when given with pixels, is the image the colours are judged
// on; it must stay unchanged during the call. A layer without alpha gains one
// unless its transparency is locked, where the background colour is painted
// instead. The rectangle of changed pixels; empty when nothing changed.
[[nodiscard]] Rect magic_erase(Document& document, std::uint64_t layer_id, std::int32_t x, std::int32_t y,
                               const EditOptions& options, bool anti_alias, const FloodSampleImage* sample);

}  // namespace velmor
