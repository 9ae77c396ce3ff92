#pragma once

// Small helpers the preset libraries and their users share.

#include "core/model/pixel_buffer.h"

namespace velmor::ui::presets {

// Same width, height and format and byte-identical pixels; two empty buffers
// of equal size and format are equal.
[[nodiscard]] bool pattern_tiles_equal(const PixelBuffer& a, const PixelBuffer& b) noexcept;

}  // namespace velmor::ui::presets
