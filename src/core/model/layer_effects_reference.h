#pragma once

// The layer-effects reference point that linked patterns and effects are
// anchored at, kept in the layer's preserved PSD block "fxrp" (two
// big-endian IEEE doubles, x then y), so that it travels with the layer
// through copies and files.

#include <array>
#include <optional>

#include "core/model/layer.h"

namespace velmor {

// From the first "fxrp" block whose payload is exactly 16 bytes; (0, 0)
// without one. A value that is not finite or beyond ±2^31 reads as 0.
// Read-only: no revision moves.
[[nodiscard]] std::array<double, 2> layer_effects_reference_point(const Layer& layer) noexcept;

// Where the layer's effects anchor a pattern linked with the layer: its
// reference point when it carries one, else the top-left corner of its
// bounds, so that the pattern of a layer made here follows it when it moves.
[[nodiscard]] std::array<double, 2> layer_effects_anchor_point(const Layer& layer) noexcept;

// The point an effect's pattern phase is measured from: the layer's anchor
// point when the pattern is linked with the layer, else the document origin.
[[nodiscard]] std::array<double, 2> effect_pattern_anchor(const Layer& layer, bool linked) noexcept;

// Writes the point into the first "fxrp" block (its payload made 16 bytes),
// or appends a new block when there is none. Render and content move.
void set_layer_effects_reference_point(Layer& layer, double x, double y);

}  // namespace velmor
