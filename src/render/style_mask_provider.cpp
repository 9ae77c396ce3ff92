/*
 * Serves a layer's matte strengths for a shifted window out of one plane computed over the whole
 * domain, so that different windows and offsets can share one cached result. The plane comes from
 * the provider or is built on the spot, and its overlap with the window is copied row by row into
 * a zeroed plane. The cache key carries the domain, pixel bounds and clip but not the window or
 * offset, so the build must not depend on those two.
 */
#include "render/style_mask_provider.h"

#include <algorithm>

#include "core/model/layer_mask.h"
#include "render/mask_morphology.h"

namespace velmor::render_detail {

std::vector<float> layer_matte_strengths_for_window(StyleMaskProvider* provider, const Layer& layer,
                                                    const PixelBuffer& pixels, Rect pixel_bounds, Rect domain,
                                                    std::optional<Rect> clip, Rect window, int dx, int dy) {
    if (layer.kind() == LayerKind::group || domain.empty() || window.empty()) {
        return {};
    }
    // Widened to 64 bits before the addition, so a large offset can't overflow int.
    const long long wx = static_cast<long long>(window.x) + dx;
    const long long wy = static_cast<long long>(window.y) + dy;
    // For a domain spanning x 0 to 100, a window of the same span with dx = 5 covers 5 to 105 and
    // misses columns 0 to 4, so the plane is still needed.
    if (wx <= domain.x && wy <= domain.y && wx + window.width >= static_cast<long long>(domain.x) + domain.width &&
        wy + window.height >= static_cast<long long>(domain.y) + domain.height) {
        return {};
    }
    const auto build = [&]() {
        StyleMaskEntry entry;
        const std::vector<float> m = layer_alpha_mask(pixels, layer, pixel_bounds, domain, 0, 0, clip);
        entry.plane = layer_style_source_strengths(m, domain.width, domain.height);
        return entry;
    };
    std::shared_ptr<const StyleMaskEntry> entry;
    if (provider == nullptr) {
        entry = std::make_shared<const StyleMaskEntry>(build());
    } else {
        entry = provider->fetch(layer, StyleMaskKind::layer_matte, 0, domain, pixel_bounds, clip);
        if (!entry) {
            try {
                entry = std::make_shared<const StyleMaskEntry>(build());
            } catch (...) {
                provider->store(layer, StyleMaskKind::layer_matte, 0, domain, pixel_bounds, clip, nullptr);
                throw;
            }
            provider->store(layer, StyleMaskKind::layer_matte, 0, domain, pixel_bounds, clip, entry);
        }
    }
    std::vector<float> result(static_cast<std::size_t>(window.width) * static_cast<std::size_t>(window.height), 0.0f);
    const std::size_t needed = static_cast<std::size_t>(domain.width) * static_cast<std::size_t>(domain.height);
    // A plane shorter than the domain, such as an empty one, would make the row copies read past
    // its end.
    if (entry->plane.size() < needed) {
        return result;
    }
    // With domain x = 10, width 20 and wx = 25, window width 10, x0 is 25 and x1 is 30: five
    // floats go from source column 15 to result column 0, and the other five stay zero.
    const long long x0 = std::max<long long>(wx, domain.x);
    const long long x1 = std::min<long long>(wx + window.width, static_cast<long long>(domain.x) + domain.width);
    const long long y0 = std::max<long long>(wy, domain.y);
    const long long y1 = std::min<long long>(wy + window.height, static_cast<long long>(domain.y) + domain.height);
    // Without the x0 < x1 test, a window beside the domain would hand std::copy a reversed range.
    for (long long y = y0; y < y1 && x0 < x1; ++y) {
        const float* src = entry->plane.data() + static_cast<std::size_t>(y - domain.y) * domain.width + (x0 - domain.x);
        float* dst = result.data() + static_cast<std::size_t>(y - wy) * window.width + (x0 - wx);
        std::copy(src, src + (x1 - x0), dst);
    }
    return result;
}

}  // namespace velmor::render_detail
