#pragma once

// Pixel writes and layer growth steps shared by the editing engines of this
// folder; not part of the core's public interface.

#include <cstdint>

#include "core/edit/edit_target.h"
#include "core/model/pixel_buffer.h"
#include "core/model/rect.h"

namespace velmor {

class Layer;

// True when writes snap to a palette with colours.
[[nodiscard]] bool palette_snap_active(const PaletteSnapContext* context) noexcept;

// Writes one pixel with coverage 0..1: paints `color` (or `deep_color` on 16
// and 32 bits) or erases, honouring locked transparency and palette snapping.
// `pixel` points at a whole pixel of `buffer`. True when the pixel is
// reported changed; a fully transparent pixel under locked transparency is
// left alone but reported changed.
bool write_pixel(PixelBuffer& buffer, std::uint8_t* pixel, const EditOptions& options, bool erase,
                 float coverage) noexcept;

// The 8-bit write, without palette snapping.
bool write_pixel_blend(PixelBuffer& buffer, std::uint8_t* pixel, const EditOptions& options, bool erase,
                       float coverage) noexcept;

// The 16/32-bit write through the 0..255 float quadruple; whether the pixel
// changed is decided after storing, so quantisation counts.
bool write_pixel_blend_deep(PixelBuffer& buffer, std::uint8_t* pixel, const EditOptions& options, bool erase,
                            float coverage) noexcept;

// Gives an RGB layer an opaque alpha channel (same size, bounds and depth,
// colour unchanged); layers with more than 3 channels are left alone.
void ensure_alpha_for_erase(Layer& layer);

// `grown` widened by headroom on the sides where it passes `old`, but not
// past `limit`; always holds `grown`.
[[nodiscard]] Rect growth_with_headroom(Rect old_bounds, Rect grown, Rect limit) noexcept;

// Moves the layer's pixels into a buffer of `new_bounds` (which must hold the
// old bounds), in the format and with the new area that
// canvas_resized_format_for_layer and fill_resized_layer_background give for
// an opaque white fill.
void regrow_layer_pixels(Layer& layer, Rect new_bounds);

}  // namespace velmor
