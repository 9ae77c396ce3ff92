#pragma once

// Filling and clearing a rectangle of a layer at once, restricted by the
// selection the options carry: the engines of the Fill, Clear and Stroke
// Selection commands. The caller passes the selection's bounding rectangle,
// or the canvas when nothing is selected.

#include <cstdint>

#include "core/edit/edit_target.h"
#include "core/model/rect.h"

namespace velmor {

class Document;

// Paints `options.color` (or the repeating `options.fill_pattern`) over the
// rectangle with the options' opacity, paint mode, feather and locked
// transparency, growing the layer unless transparency is locked or the mode
// clears. The area processed, whether or not any pixel changed; empty when
// nothing was done (no paintable layer, an unusable pattern, nothing to do).
Rect fill_rect(Document& document, std::uint64_t layer_id, Rect rect, const EditOptions& options);

// Lowers the alpha of the selected pixels by the opacity, or paints
// `options.secondary_color` where transparency is locked; an RGB layer
// becomes RGBA first. Gray layers and other kinds are left alone. The
// rectangle changed; empty when nothing changed.
Rect clear_rect(Document& document, std::uint64_t layer_id, Rect rect, const EditOptions& options);

// The rectangle clear_rect with the same arguments changes, without changing
// anything.
[[nodiscard]] Rect clear_rect_change_bounds(const Document& document, std::uint64_t layer_id, Rect rect,
                                            const EditOptions& options);

}  // namespace velmor
