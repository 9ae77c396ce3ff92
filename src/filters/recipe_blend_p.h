#pragma once

#include "core/color/blend_mode.h"
#include "filters/filter_types.h"

namespace velmor::filter_detail {

// Mixes a filtered step (`over`) into the running result (`under`) over the
// union of both bounds: a cross-fade by the opacity weight w =
// llround(min(opacity, 1) × 65535) weighted by both alphas, the over colour
// first blended with the under colour in `mode` where both are visible. An
// opacity of 0 or less (or one rounding to w = 0) returns `under`, normal at
// full opacity returns `over`. Throws std::invalid_argument "Filter recipe
// changed the pixel format" when the formats differ and std::overflow_error
// "Filter result bounds overflow" when the union does not fit.
[[nodiscard]] FilterRenderResult blend_recipe_result(FilterRenderResult under, FilterRenderResult over,
                                                     double opacity, BlendMode mode);

}  // namespace velmor::filter_detail
