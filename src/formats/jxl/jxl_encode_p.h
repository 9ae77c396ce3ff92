#pragma once

#include "core/model/pixel_buffer.h"
#include "formats/jxl/jxl_codec.h"

#include <cstdint>
#include <vector>

namespace velmor::jxl::detail {

// One still frame of a flattened RGB(A) image at 8, 16 or 32 bits; the ICC
// profile (RGB only, or empty) is used at 8 and 16 bits.
[[nodiscard]] std::vector<std::uint8_t> encode_still_image(const PixelBuffer& image, const WriteOptions& options,
                                                           const std::vector<std::uint8_t>& icc_profile);

}  // namespace velmor::jxl::detail
