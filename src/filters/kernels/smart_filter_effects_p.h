#pragma once

// The effect bodies of the simple smart filters, without range checks, for
// the renderer of smart-filter stacks.

#include "filters/filter_progress.h"
#include "filters/filter_types.h"

#include <cstdint>

namespace velmor::kernel_detail {

[[nodiscard]] FilterRenderResult render_mosaic_effect(const FilterRenderResult& input, int cell_size,
                                                      const FilterProgress* progress);
[[nodiscard]] FilterRenderResult render_box_blur_effect(const FilterRenderResult& input, int radius,
                                                        const FilterProgress* progress);
[[nodiscard]] FilterRenderResult render_emboss_effect(const FilterRenderResult& input, int angle, int height, int amount,
                                                      const FilterProgress* progress);
[[nodiscard]] FilterRenderResult render_radial_blur_effect(const FilterRenderResult& input, int amount, int samples,
                                                           double centre_x, double centre_y, bool zoom,
                                                           const FilterProgress* progress);
[[nodiscard]] FilterRenderResult render_add_noise_effect(const FilterRenderResult& input, double amount, bool gaussian,
                                                         bool monochromatic, std::int64_t seed,
                                                         const FilterProgress* progress);
// Red, green and blue complemented; alpha kept.
[[nodiscard]] FilterRenderResult render_invert_effect(const FilterRenderResult& input, const FilterProgress* progress);
// Every visible pixel takes the mean colour of the canvas, where canvas
// pixels outside the input and fully transparent ones count as white.
[[nodiscard]] FilterRenderResult render_canvas_average_effect(const FilterRenderResult& input, Rect canvas,
                                                              const FilterProgress* progress);

}  // namespace velmor::kernel_detail
