#pragma once

// Growing a layer's pixel buffer when painting reaches beyond it, with
// headroom while a stroke is in progress and a trim when the stroke ends,
// and the helpers that build a layer buffer of a new size and fill its
// uncovered area (shared with the document transforms).

#include <cstdint>

#include "core/edit/edit_target.h"
#include "core/model/pixel_buffer.h"
#include "core/model/pixel_format.h"
#include "core/model/rect.h"

namespace velmor {

class Layer;

// Held by the canvas for the length of one paint stroke on one layer.
// Constructing a reserve makes it the calling thread's active one; while it
// is active and open, growth of its layer on that thread adds headroom (at
// least 256 pixels, or half the old size, on each side that grew) within
// `limit`, and `close` trims the layer back to what was painted. Growth on
// other threads, or of other layers, neither records nor adds headroom.
//
// A reserve is tied to the thread that made it: it can be neither copied nor
// moved, and it must be closed and destroyed on that thread. Closing or
// destroying it takes it out of the thread's chain of reserves wherever it
// sits, so reserves may end in any order.
struct LayerGrowthReserve {
    LayerGrowthReserve(std::uint64_t layer_id, Rect limit) noexcept;
    ~LayerGrowthReserve();
    LayerGrowthReserve(const LayerGrowthReserve&) = delete;
    LayerGrowthReserve& operator=(const LayerGrowthReserve&) = delete;

    // Trims the layer to `needed` when the reserve grew it; true when the
    // layer was trimmed. Acts once; later calls answer false.
    bool close(Layer& layer);

    std::uint64_t layer_id = 0;
    Rect limit{};   // normalised; headroom never extends past it
    Rect needed{};  // the layer's bounds at the first record, united with every painted rectangle
    bool needed_valid = false;
    bool grown = false;  // the buffer was created or enlarged while the reserve was active
    bool closed = false;
    LayerGrowthReserve* previous = nullptr;  // the reserve active on this thread before this one
};

// Grows the layer's buffer to cover `rect` (normalised first; an empty one
// does nothing). An empty layer gets a transparent RGBA buffer of exactly the
// rectangle at `empty_layer_depth` (the document's bit depth, so that the
// first stroke on a new layer keeps the document's precision); a non-empty
// layer keeps its depth and, when it is not named "Background", gains an
// alpha channel. New area is transparent, or opaque white for a layer named
// exactly "Background".
void expand_layer_to_include_rect(Layer& layer, Rect rect, BitDepth empty_layer_depth);

// The format a layer buffer takes at a new size: the source format for fewer
// than 3 channels and for an RGB layer that keeps an opaque fill (one the
// caller treats as the background, with a fill alpha of 255); otherwise RGBA
// at the source's bit depth.
[[nodiscard]] PixelFormat canvas_resized_format_for_layer(const Layer& layer, const PixelBuffer& source,
                                                          EditColor fill, bool is_background) noexcept;

// Clears the target to zero and, for a layer the caller treats as the
// background with at least 3 channels, fills it with `fill` (on 16 and 32
// bits through the display encoding).
void fill_resized_layer_background(PixelBuffer& target, const Layer& layer, EditColor fill, bool is_background);

// Copies one pixel between buffers of one bit depth, adding an opaque alpha
// when the target has one and the source has none. The coordinates must lie
// inside the buffers (std::out_of_range otherwise).
void copy_resized_layer_pixel(const PixelBuffer& source, PixelBuffer& target, int source_x, int source_y,
                              int target_x, int target_y);

}  // namespace velmor
