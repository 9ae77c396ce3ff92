#pragma once

// Blurring a floating-point plane in place with the Gaussian-family line
// plans that the 8-bit Gaussian Blur, High Pass and Unsharp Mask use: all
// rows first, then all columns, without premultiplying, rounding or clamping.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace velmor {

// Which plan a blur uses; any other value counts as gaussian_blur.
enum class PhotoshopLineKernel : std::int32_t {
    gaussian_blur = 0,  // calibrated taps up to radius 8, recursive above
    high_pass = 1,      // the High Pass taps from radius 8 to 12, else as gaussian_blur
    unsharp_mask = 2,   // a fixed 17-tap kernel at radius 2.5 exactly, else as gaussian_blur
};

// Filters `plane` (width × height pixels of `channels` interleaved floats,
// row-major) in place with the plan of `kind` for `radius`, rows on worker
// threads through run_filter_blocks. Does nothing unless width and height are
// positive, channels is not 0 and the plane holds exactly width × height ×
// channels values. Reports no progress and cannot be cancelled. Throws
// std::invalid_argument "Invalid Gaussian Smart Filter radius" before
// touching the plane when the radius gives no plan.
void filter_plane_with_photoshop_kernel(std::vector<float>& plane, int width, int height, double radius,
                                        PhotoshopLineKernel kind, std::size_t channels);

}  // namespace velmor
