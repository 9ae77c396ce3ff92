#pragma once

// The magic eraser's write kernels, shared with its tests; not part of the
// core's public interface.

#include "core/edit/edit_target.h"
#include "core/model/pixel_buffer.h"
#include "core/model/rect.h"

namespace velmor {

// Erases `work` (document pixels inside the layer at `bounds`) by `values`,
// one strength 0..1 a pixel in rows of work.width, through write_pixel on the
// calling thread: the reference for every layer form and option. The
// rectangle of changed pixels.
[[nodiscard]] Rect magic_erase_write_scalar(PixelBuffer& buffer, Rect bounds, Rect work, const float* values,
                                            const EditOptions& options);

// True when magic_erase_write_alpha8 gives write_pixel's bytes: an 8-bit
// RGBA buffer, transparency not locked, no palette snapping.
[[nodiscard]] bool magic_erase_alpha8_applies(const PixelBuffer& buffer, const EditOptions& options) noexcept;

// The same erase as a plain 8-bit alpha kernel over row bands sized by the
// worker budget; only where magic_erase_alpha8_applies.
[[nodiscard]] Rect magic_erase_write_alpha8(PixelBuffer& buffer, Rect bounds, Rect work, const float* values,
                                            const EditOptions& options);

}  // namespace velmor
