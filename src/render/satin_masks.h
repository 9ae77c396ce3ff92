#pragma once

// The satin mask (two displaced, blurred copies of the layer's alpha and
// their difference), its preparation for one satin through the style-mask
// cache, and the contour mapping that effects apply to their strength planes.

#include <memory>
#include <optional>
#include <vector>

#include "core/color/style_contour.h"
#include "core/model/layer.h"
#include "core/model/pixel_buffer.h"
#include "core/model/rect.h"
#include "render/style_mask_provider.h"

namespace velmor::render_detail {

// Maps the plane through the contour (a linear contour changes nothing);
// anti-aliasing samples each 2 × 2 neighbourhood that is not flat nine
// times. The low-alpha limit keeps samples below 12 % from being lifted.
void apply_effect_contour(std::vector<float>& plane, int width, const StyleContour& contour, bool anti_aliased,
                          float scale, bool limit_low_alpha);

[[nodiscard]] std::vector<float> satin_alpha_mask(const PixelBuffer& pixels, const Layer& layer, Rect layer_rect,
                                                  Rect window, int dx, int dy, const LayerSatin& satin,
                                                  std::optional<Rect> clip);

struct PreparedSatin {
    const LayerSatin* satin = nullptr;
    std::shared_ptr<const StyleMaskEntry> mask;
    Rect mask_rect{};
};

[[nodiscard]] PreparedSatin prepare_satin(const Layer& layer, const PixelBuffer& pixels, Rect region, Rect layer_rect,
                                          const LayerSatin& satin, std::optional<Rect> clip,
                                          StyleMaskProvider* provider, unsigned index);

}  // namespace velmor::render_detail
