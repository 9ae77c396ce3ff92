#pragma once

// Motion Blur without its range checks, for the renderer of smart-filter
// stacks; the distance must be at least 1.

#include "filters/filter_progress.h"
#include "filters/filter_types.h"
#include "filters/kernels/motion_blur.h"

#include <cstdint>
#include <vector>

namespace velmor::kernel_detail {

// The taps of the line in 16.16 fixed point: tap t of output pixel (x, y)
// lies at (x · 65536 + t · step_x, y · 65536 + t · step_y), y growing down.
struct MotionBlurLine {
    std::int64_t step_x = 0;
    std::int64_t step_y = 0;
    std::int32_t first_tap = 0;
    std::int32_t last_tap = 0;
};

// One pixel the taps touch, relative to the output pixel; a whole tap weighs 2^32.
struct KernelCell {
    std::int64_t row = 0;
    std::int64_t column = 0;
    std::uint64_t weight = 0;
};

[[nodiscard]] MotionBlurLine motion_blur_line(int angle, int distance);

// The bilinear cells of every tap, sorted by row and column, equal cells merged.
[[nodiscard]] std::vector<KernelCell> motion_blur_cells(const MotionBlurLine& line);

[[nodiscard]] FilterRenderResult render_motion_blur(const FilterRenderResult& input, int angle, int distance,
                                                    const FilterProgress* progress, MotionBlurKernel kernel);

}  // namespace velmor::kernel_detail
