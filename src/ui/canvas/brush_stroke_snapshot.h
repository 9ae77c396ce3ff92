#pragma once

// The active layer as it was when a stroke first touched it, so that the
// stroke's writers, the mixer pickup and the retouching tools read the
// pre-stroke pixel wherever the engine has written since. Taking it copies
// nothing and shares no storage with the layer, so the engine's writes copy
// no whole layer either: the snapshot reads the live layer where the stroke
// has not written, and keeps the pre-stroke pixels of each 64 × 64 tile the
// stroke writes into, copied just before the first write there (`preserve`).
// Every writer preserves before it writes. Reading from several threads is
// safe while nobody preserves.

#include <cstdint>
#include <functional>
#include <vector>

#include "core/edit/edit_target.h"
#include "core/model/pixel_buffer.h"
#include "core/model/pixel_format.h"
#include "core/model/rect.h"

namespace velmor {
class Document;
class Layer;
}  // namespace velmor

namespace velmor::ui {

struct BrushStrokeLayerSnapshot {
    std::uint64_t layer_id = 0;
    Rect bounds;  // the pre-stroke document rectangle of the layer's pixels
    PixelFormat format = PixelFormat::rgb8();  // the pre-stroke format
    bool has_pixels = false;                   // the layer had pixels before the stroke
    // Outside its pixels the layer reads as opaque white: it is the
    // document's background layer and has pixels.
    bool opaque_background = false;
    // The live layer; the caller points it at the layer again whenever the
    // layer may have moved in the document's tree.
    const Layer* live = nullptr;
    // Called with each tile's pre-stroke pixels as they are kept, with the
    // tile's rectangle in the live buffer's own coordinates.
    std::function<void(Rect, const PixelBuffer&)> on_keep;

    // True once any tile's pixels are kept.
    [[nodiscard]] bool keeps_any() const noexcept;

    // Keeps the pre-stroke pixels of the tile holding (x, y) before the
    // first write there; does nothing outside `bounds` or when kept already.
    void preserve(int x, int y);
    // The same for every tile meeting `rect`.
    void preserve(Rect rect);

    // The buffer holding the pre-stroke pixel at (x, y), a document pixel
    // inside `bounds`, with that pixel's coordinates in it; null when the
    // pixel lies outside the buffer.
    [[nodiscard]] const PixelBuffer* source_of(int x, int y, int& px, int& py) const noexcept;

private:
    [[nodiscard]] int tile_index(int x, int y) const noexcept;
    void preserve_tile(int index);

    int tile_columns_ = 0;
    std::vector<PixelBuffer> tiles_;  // over `bounds`, row-major; empty until preserved
    std::vector<std::uint8_t> kept_;  // 1 where tiles_ holds the pre-stroke pixels
};

// The snapshot of `layer`, a layer of `document`.
[[nodiscard]] BrushStrokeLayerSnapshot make_brush_stroke_layer_snapshot(const Document& document, const Layer& layer);

// The pre-stroke colour at a document pixel as display-encoded bytes: the
// stored pixel inside the snapshot's pixels (gray as r = g = b, alpha 255
// without an alpha channel), outside them opaque white for a background and
// transparent black otherwise. No snapshot: transparent black.
[[nodiscard]] EditColor brush_stroke_original_pixel(const BrushStrokeLayerSnapshot* snapshot, int x, int y) noexcept;

}  // namespace velmor::ui
