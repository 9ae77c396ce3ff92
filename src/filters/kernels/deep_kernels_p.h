#pragma once

// What the deep kernel files share.

#include "filters/kernels/deep_image.h"

#include <cstddef>

namespace velmor::kernel_detail {

// At least one pixel, with exactly four samples for each.
[[nodiscard]] inline bool deep_has_pixels(const DeepImage& image) noexcept {
    return image.width >= 1 && image.height >= 1 &&
           image.samples.size() == static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height) * 4;
}

}  // namespace velmor::kernel_detail
