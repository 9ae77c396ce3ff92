#pragma once

// Paint modes: which blend modes painting tools offer, the two one-pixel
// compositors that lay paint down in a paint mode (8-bit bytes and deep
// floats), and the write of a ready RGBA block onto a layer.
//
// The compositors are pure and callable from any thread. x and y are the
// document position of the pixel; only dissolve looks at them. has_alpha
// says whether the destination buffer has an alpha channel; without one, or
// with lock_transparency, alpha never changes, "behind" and "clear" change
// nothing and a blend mode only recolours.

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "core/color/blend_mode.h"
#include "core/edit/edit_target.h"
#include "core/model/pixel_buffer.h"
#include "core/model/rect.h"
#include "core/model/sample_access.h"

namespace velmor {

class Layer;

// True for every mode except pass-through.
[[nodiscard]] constexpr bool blend_mode_is_paint_mode(BlendMode mode) noexcept {
    return mode != BlendMode::pass_through;
}

// The name a paint mode is stored and scripted under: "clear", "behind", or
// the blend mode's script id ("normal" for pass-through).
[[nodiscard]] std::string_view paint_mode_script_id(PaintMode mode) noexcept;
// "clear", "behind" or exactly the id of a painting blend mode; none for
// anything else (case matters).
[[nodiscard]] std::optional<PaintMode> paint_mode_from_script_id(std::string_view id) noexcept;

// Destination r, g, b, a bytes painted with colour r, g, b at coverage 0..1
// (clamped; 0 returns the destination). Painting a fully transparent pixel
// never leaves alpha 0.
[[nodiscard]] std::array<std::uint8_t, 4> composite_paint_rgba8(const std::array<std::uint8_t, 4>& destination,
                                                                const std::array<std::uint8_t, 3>& color,
                                                                float coverage, PaintMode mode, int x, int y,
                                                                bool has_alpha, bool lock_transparency) noexcept;

// The same on floats of the 0..255 scale in `domain` (linear for 32-bit
// buffers); nothing is rounded and alpha may end at 0.
[[nodiscard]] std::array<float, 4> composite_paint_deep(const std::array<float, 4>& destination,
                                                        const std::array<float, 3>& color, float coverage,
                                                        PaintMode mode, int x, int y, bool has_alpha,
                                                        bool lock_transparency, DeepDomain domain) noexcept;

// Paints an RGBA 8-bit block exactly as large as `target` (document
// coordinates) onto an 8-bit layer of at least 3 channels, growing the layer
// to hold the target. Each pixel is the normal write of opaque block colour at
// coverage block alpha × selection strength; the options' paint mode is not
// used. Returns `target` when any pixel changed, else the empty rectangle; a
// block of another size or format, or a layer of another depth, paints
// nothing.
Rect paint_pixel_block(Layer& layer, const PixelBuffer& block, Rect target, const EditOptions& options);

}  // namespace velmor
