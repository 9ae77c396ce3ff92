#pragma once

// Selected pixels lifted off a layer into a floating buffer, leaving a hole
// (or, with a fill colour, a patch of that colour), and floating pixels
// composited back over a base. Every depth; rows are worked as float RGBA in
// the layer depth's domain. The plain forms run rows in strips on the worker
// pool ("VELMOR_RENDER_SINGLE_THREADED" keeps them on the calling thread) and
// copy 8- and 16-bit base rows as bytes; the `_reference` forms compute the
// same pixels row by row on the calling thread. Any thread.

#include <functional>
#include <optional>

#include "core/model/pixel_buffer.h"
#include "core/model/pixel_format.h"
#include "core/model/rect.h"

namespace velmor {

struct LiftedSelection {
    PixelBuffer floating;      // RGBA at the layer's depth, the size of bounds
    Rect bounds{};             // document rectangle of the floating pixels
    PixelBuffer layer_pixels;  // the layer after the lift (RGBA for an RGB layer without fill)
};

// `mask` is gray8 coverage placed at `mask_rect`; one of another format or
// size lifts nothing. An empty layer or one of fewer than three channels gives
// the default result.
[[nodiscard]] LiftedSelection lift_selected_pixels(const PixelBuffer& layer, Rect layer_rect, const PixelBuffer& mask,
                                                   Rect mask_rect, const std::optional<RgbColor>& fill_color);
[[nodiscard]] LiftedSelection lift_selected_pixels_reference(const PixelBuffer& layer, Rect layer_rect,
                                                             const PixelBuffer& mask, Rect mask_rect,
                                                             const std::optional<RgbColor>& fill_color);

// The base with the floating pixels over it (source over, or with
// `keep_base_alpha` only the colours blended), in the base's format covering
// `out_rect`; empty for an empty base or out_rect. A floating buffer of
// another depth or fewer than three channels is left out.
[[nodiscard]] PixelBuffer composite_floating_pixels(const PixelBuffer& base, Rect base_rect,
                                                    const PixelBuffer& floating, Rect floating_rect, Rect out_rect,
                                                    bool keep_base_alpha);
[[nodiscard]] PixelBuffer composite_floating_pixels_reference(const PixelBuffer& base, Rect base_rect,
                                                              const PixelBuffer& floating, Rect floating_rect,
                                                              Rect out_rect, bool keep_base_alpha);

// fn(first, last) over [begin, end) in strips of at least 16 rows; on the
// calling thread below 32 rows or 65536 pixels. A strip's exception reaches
// the caller after every strip has ended.
void run_rows_in_strips(int begin, int end, int width, const std::function<void(int, int)>& fn);

}  // namespace velmor
