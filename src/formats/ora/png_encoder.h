#pragma once

// PNG files of pixel buffers, always 8- or 16-bit RGBA with an embedded sRGB
// ICC profile that is built here, once per process, so that no profile file
// ships. Reentrant: several threads may encode at once.

#include "core/model/pixel_buffer.h"

#include <cstdint>
#include <vector>

namespace velmor::ora::detail {

// Gray, gray-alpha, RGB or RGBA buffers of 8 or 16 bits, at least 1 × 1;
// anything else, or a compression failure, throws std::runtime_error
// "Could not write the OpenRaster file".
[[nodiscard]] std::vector<std::uint8_t> encode_png(const PixelBuffer& pixels);

// The 520-byte ICC 4.3 sRGB display profile, built on first use.
[[nodiscard]] const std::vector<std::uint8_t>& srgb_icc_profile();

}  // namespace velmor::ora::detail
