#pragma once

// Renders of imported CMYK, Lab and duotone documents from their own
// samples instead of their RGB conversions. Each answers nothing when the
// document (or a layer) is not of the shape it supports, and the caller then
// renders through the RGB render tree; an engaged 0 × 0 RGB8 buffer means
// the rectangle misses the canvas. Ink bytes are inverted as in PSD CMYK
// channels: 255 (65535) is no ink. Any thread may call them, several at once.

#include <cstdint>
#include <optional>

#include "core/model/bit_depth.h"
#include "core/model/document.h"
#include "core/model/pixel_buffer.h"
#include "core/model/rect.h"
#include "render/render_bounds.h"

namespace velmor {

// An 8-bit CMYK document composited on its inks and converted to RGB
// through its profile at the end: RGBA8 of `rect` clipped to the canvas.
[[nodiscard]] std::optional<PixelBuffer> render_native_cmyk8(const Document& document, Rect rect,
                                                             const render_detail::LayerBoundsOverrides* overrides);

// The same composite before the conversion: 8-bit CMYK of `rect` clipped to
// the canvas, inks inverted as in the file; bare paper where nothing covers.
[[nodiscard]] std::optional<PixelBuffer> render_native_cmyk8_inks(const Document& document, Rect rect,
                                                                  const render_detail::LayerBoundsOverrides* overrides);

// A 16-bit CMYK document of its imported background and ink adjustments
// (channel mixer, gradient map) above it: RGBA16 with alpha 65535.
[[nodiscard]] std::optional<PixelBuffer> render_native_cmyk16_adjustments(
    const Document& document, Rect rect, const render_detail::LayerBoundsOverrides* overrides);

enum class LabRenderOutput : std::int32_t { rgb = 0, lab = 1 };

// A Lab document of its imported background and levels, curves, invert,
// posterize, threshold and brightness/contrast layers, applied to L, a, b:
// RGBA at `depth` (alpha full) or the adjusted Lab samples (colour model Lab).
[[nodiscard]] std::optional<PixelBuffer> render_native_lab_adjustments(
    const Document& document, Rect rect, BitDepth depth, const render_detail::LayerBoundsOverrides* overrides,
    LabRenderOutput output);

// A duotone document composited on its ink densities: RGBA8 of densities
// in all three colour bytes, or of the display table's colours.
[[nodiscard]] std::optional<PixelBuffer> render_native_duotone8(const Document& document, Rect rect,
                                                                const render_detail::LayerBoundsOverrides* overrides,
                                                                bool colourise);

struct NativeCmykRenderStats {
    std::uint64_t transform_builds = 0;  // two per built transform pair
    std::uint64_t separated_pixels = 0;  // pixels separated through a profile or naively
};
[[nodiscard]] NativeCmykRenderStats native_cmyk_render_stats() noexcept;

namespace render_detail {

// The first native render that takes the document (8-bit CMYK, 8-bit Lab,
// coloured duotone) as RGBA8 of `rect`; nothing sends it to the render tree.
[[nodiscard]] std::optional<PixelBuffer> native_render_rgba8(const Document& document, Rect rect,
                                                             const LayerBoundsOverrides* overrides = nullptr);
// The same for 16-bit CMYK and Lab documents, as RGBA16.
[[nodiscard]] std::optional<PixelBuffer> native_render_rgba16(const Document& document, Rect rect,
                                                              const LayerBoundsOverrides* overrides = nullptr);

// The bottom layer's imported planes while it is still exactly the imported
// background of a document of more than one layer; null otherwise.
[[nodiscard]] const PsdNativeLayerColors* retained_adjustment_base(const Document& document, std::size_t planes);

}  // namespace render_detail

}  // namespace velmor
