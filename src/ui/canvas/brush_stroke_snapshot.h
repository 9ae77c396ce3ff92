#pragma once

// The active layer as it was when a stroke first touched it, so that the
// stroke's writers, the mixer pickup and the retouching tools read the
// pre-stroke pixel wherever the engine has written since. The snapshot shares
// the layer's pixel storage: taking it costs nothing, and the engine's first
// write to the layer copies the storage instead. Read-only once taken; any
// thread may read it.

#include <cstdint>

#include "core/edit/edit_target.h"
#include "core/model/pixel_buffer.h"
#include "core/model/rect.h"

namespace velmor {
class Document;
class Layer;
}  // namespace velmor

namespace velmor::ui {

struct BrushStrokeLayerSnapshot {
    std::uint64_t layer_id = 0;
    Rect bounds;         // document rectangle of `pixels`
    PixelBuffer pixels;  // shares the layer's storage
    // Outside its pixels the layer reads as opaque white: it is the
    // document's background layer and has pixels.
    bool opaque_background = false;
};

// The snapshot of `layer`, a layer of `document`.
[[nodiscard]] BrushStrokeLayerSnapshot make_brush_stroke_layer_snapshot(const Document& document, const Layer& layer);

// The pre-stroke colour at a document pixel as display-encoded bytes: the
// stored pixel inside the snapshot's pixels (gray as r = g = b, alpha 255
// without an alpha channel), outside them opaque white for a background and
// transparent black otherwise. No snapshot: transparent black.
[[nodiscard]] EditColor brush_stroke_original_pixel(const BrushStrokeLayerSnapshot* snapshot, int x, int y) noexcept;

}  // namespace velmor::ui
