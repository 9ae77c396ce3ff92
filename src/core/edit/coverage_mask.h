#pragma once

// Row-major 8-bit coverage masks as brush tips and brush files hold them.

#include <cstdint>
#include <vector>

namespace velmor {

// Crops the mask to the smallest rectangle holding every non-zero byte and
// gives its size; false, and nothing changed, when no byte is non-zero. The
// mask must hold width × height bytes.
bool crop_coverage_mask_to_content(std::vector<std::uint8_t>& mask, std::int32_t& width, std::int32_t& height);

}  // namespace velmor
