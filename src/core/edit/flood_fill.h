#pragma once

// The paint bucket: the area around a point whose colour lies within the
// options' tolerance of the seed pixel (4-connected, or everywhere when not
// contiguous), filled with the paint colour and feathered at its edge. Runs
// on the calling thread.

#include <cstdint>

#include "core/edit/edit_target.h"
#include "core/model/rect.h"

namespace velmor {

class Document;

// Uses the options' colour (its alpha the opacity), tolerance, contiguity,
// feather (pixels, 1 or more softens), transparency lock, selection and
// tick. Layers without alpha and locked layers are filled only where they
// have pixels; others grow to hold the fill. Answers the changed pixels'
// bounds; empty for a seed outside the canvas or the selection, a missing or
// gray layer, or a transparent seed under locked transparency.
Rect flood_fill(Document& document, std::uint64_t layer_id, std::int32_t x, std::int32_t y,
                const EditOptions& options);

}  // namespace velmor
