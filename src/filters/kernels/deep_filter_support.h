#pragma once

#include "core/model/pixel_format.h"

#include <cstdint>
#include <string_view>

namespace velmor {

// How a filter runs at a bit depth.
enum class DeepFilterSupport : std::uint8_t {
    native = 0,         // at the buffer's own depth (always at 8 bits)
    through_8_bit = 1,  // on an 8-bit copy whose changes are written back (16 bits only)
    unavailable = 2,    // not at all (32 bits only)
};

// Ids compare as whole byte strings; GEGL operations ("gegl." ids) run at
// every depth. Pure and callable from any thread.
[[nodiscard]] DeepFilterSupport deep_filter_support(std::string_view filter_id, BitDepth depth) noexcept;

}  // namespace velmor
