#pragma once

#include "core/color/blend_mode.h"
#include "core/model/pixel_format.h"

namespace velmor {

class Document;

// The depth stored in the document's colour state.
[[nodiscard]] BitDepth document_bit_depth(const Document& document) noexcept;

// True below 32 bits; at 32 bits only for the modes the deep compositor
// renders there (and for values outside the known range).
[[nodiscard]] bool blend_mode_supported_at_depth(BlendMode mode, BitDepth depth) noexcept;

}  // namespace velmor
