#pragma once

// Bevel and emboss: the layer lit as a relief. A height field is built from
// the layer's alpha (the stroke emboss: from its strokes), reshaped by the
// bevel's contour and roughened by its texture, and shared through the
// style-mask cache; each pixel's slopes are lit by a directional light, and
// facets turned towards it get the highlight colour, those turned away the
// shadow colour, optionally softened by a tent blur of the signed shading.
// Nothing is reported: what cannot be drawn draws nothing. Calls for
// different strips may run at once; each writes its own active rectangle.

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include "core/color/style_contour.h"
#include "core/model/layer.h"
#include "core/model/pattern_store.h"
#include "core/model/pixel_buffer.h"
#include "core/model/rect.h"
#include "render/effect_colors.h"
#include "render/effect_sources.h"
#include "render/soft_masks.h"
#include "render/style_mask_provider.h"

namespace velmor::render_detail {

[[nodiscard]] std::vector<float> bevel_technique_height_mask(const std::vector<float>& source, int width, int height,
                                                             const LayerBevelEmboss& bevel);
void apply_bevel_contour_to_height_mask(std::vector<float>& heights, int width, int height,
                                        const LayerBevelEmboss& bevel);
[[nodiscard]] bool bevel_contour_remaps_height(const LayerBevelEmboss& bevel) noexcept;
[[nodiscard]] float bevel_contour_slope_gain(const LayerBevelEmboss& bevel) noexcept;
[[nodiscard]] int bevel_soften_tent_peak(float soften) noexcept;
// A separable tent of 2R − 1 taps keeping only outputs whose taps all lie
// inside: (w − 2R + 2) × (h − 2R + 2) samples, or empty.
[[nodiscard]] std::vector<float> blur_bevel_shading_plane(const std::vector<float>& plane, int width, int height,
                                                          int radius);

// Everything a bevel's shading needs, worked out once per call.
struct PreparedBevel {
    const LayerBevelEmboss* bevel = nullptr;
    std::shared_ptr<const StyleMaskEntry> mask;  // heights, then the source alpha
    Rect mask_rect{};
    Rect active{};
    float lx = 0.0f, ly = 0.0f, lz = 0.0f;
    float gain = 0.0f;  // slope gain × relief scale
    bool emboss = false;  // emboss or pillow emboss
    bool gloss = false;   // a gloss contour that is not linear
    StyleContourLut gloss_lut{};
};

[[nodiscard]] std::optional<PreparedBevel> prepare_bevel_emboss(const Layer& layer, const PixelBuffer& pixels,
                                                                Rect region, Rect layer_rect,
                                                                const LayerBevelEmboss& bevel,
                                                                std::optional<Rect> clip, StyleMaskProvider* provider,
                                                                unsigned index, const PatternStore* patterns,
                                                                const std::vector<LayerStroke>* strokes);

// The signed shading at a mask pixel (document x, y) with direction sign g;
// `alpha` may be reduced (flat pixels under a gloss contour).
[[nodiscard]] float bevel_shading_at(const PreparedBevel& p, int x, int y, float g, float& alpha) noexcept;
// The source alpha at a document pixel, clamped; 0 outside the mask.
[[nodiscard]] float bevel_source_alpha(const PreparedBevel& p, int x, int y) noexcept;

namespace bevel_detail {
template <class Target>
void composite_shading(Target& target, const Layer& layer, const LayerBevelEmboss& b, int x, int y, float v,
                       float alpha) {
    if (v > 0.0f) {
        composite_effect_color(target, x, y, b.highlight_color,
                               alpha * clamp_unit(v) * b.highlight_opacity * layer.opacity(), b.highlight_blend_mode,
                               dissolve_field::bevel_emboss);
    } else if (v < 0.0f) {
        composite_effect_color(target, x, y, b.shadow_color,
                               alpha * clamp_unit(-v) * b.shadow_opacity * layer.opacity(), b.shadow_blend_mode,
                               dissolve_field::bevel_emboss);
    }
}

// Coverage of the effect at a pixel by style, with the output masks.
[[nodiscard]] inline float bevel_coverage(const PreparedBevel& p, const Layer& layer, int x, int y, float a,
                                          const std::optional<Rect>& clip, bool clips) {
    const BevelEmbossStyleKind style = p.bevel->style;
    float cov = style == BevelEmbossStyleKind::outer_bevel ? 1.0f - a : (p.emboss ? 1.0f : a);
    if (cov > 0.0f && clips) {
        cov *= effect_output_mask_alpha(layer, x, y, clip);
    }
    return cov;
}
}  // namespace bevel_detail

template <class Target>
void render_bevel_emboss(Target& target, const Layer& layer, const PixelBuffer& pixels, Rect region, Rect layer_rect,
                         const LayerBevelEmboss& bevel, std::optional<Rect> clip, StyleMaskProvider* provider,
                         unsigned index, const PatternStore* patterns, const std::vector<LayerStroke>* strokes) {
    const std::optional<PreparedBevel> prepared =
        prepare_bevel_emboss(layer, pixels, region, layer_rect, bevel, clip, provider, index, patterns, strokes);
    if (!prepared) {
        return;
    }
    const PreparedBevel& p = *prepared;
    const bool clips = layer_mask_clips_effect_output(layer);
    const bool pillow = bevel.style == BevelEmbossStyleKind::pillow_emboss;
    const float g = bevel.direction_up ? 1.0f : -1.0f;
    const Rect active = p.active;
    const int peak = bevel_soften_tent_peak(bounded_effect_value(bevel.soften, kMaxEffectSize));
    if (peak == 0) {
        for (int y = active.y; y < active.y + active.height; ++y) {
            for (int x = active.x; x < active.x + active.width; ++x) {
                const float a = bevel_source_alpha(p, x, y);
                const float cov = bevel_detail::bevel_coverage(p, layer, x, y, a, clip, clips);
                if (!(cov > 0.0f)) {
                    continue;
                }
                if (!pillow) {
                    float alpha = cov;
                    const float v = bevel_shading_at(p, x, y, g, alpha);
                    bevel_detail::composite_shading(target, layer, bevel, x, y, v, alpha);
                    continue;
                }
                float outer = (1.0f - a) * cov;
                const float vo = bevel_shading_at(p, x, y, -g, outer);
                bevel_detail::composite_shading(target, layer, bevel, x, y, vo, outer);
                float inner = a * cov;
                const float vi = bevel_shading_at(p, x, y, g, inner);
                bevel_detail::composite_shading(target, layer, bevel, x, y, vi, inner);
            }
        }
        return;
    }
    const int grow = peak - 1;
    for (int band_y = active.y; band_y < active.y + active.height; band_y += 128) {
        const int rows = std::min(128, active.y + active.height - band_y);
        const int gw = active.width + 2 * grow;
        const int gh = rows + 2 * grow;
        std::vector<float> plane(static_cast<std::size_t>(gw) * static_cast<std::size_t>(gh), 0.0f);
        for (int j = 0; j < gh; ++j) {
            for (int i = 0; i < gw; ++i) {
                const int x = active.x - grow + i;
                const int y = band_y - grow + j;
                const Rect r = p.mask_rect;
                if (x < r.x || y < r.y || x - r.x >= r.width || y - r.y >= r.height) {
                    continue;
                }
                const float a = bevel_source_alpha(p, x, y);
                float value = 0.0f;
                if (!pillow) {
                    float w = 1.0f;
                    const float v = bevel_shading_at(p, x, y, g, w);
                    value = std::clamp(v, -1.0f, 1.0f) * w;
                } else {
                    float wi = 1.0f;
                    const float vi = bevel_shading_at(p, x, y, g, wi);
                    float wo = 1.0f;
                    const float vo = bevel_shading_at(p, x, y, -g, wo);
                    value = std::clamp(vi, -1.0f, 1.0f) * a * wi + std::clamp(vo, -1.0f, 1.0f) * (1.0f - a) * wo;
                }
                plane[static_cast<std::size_t>(j) * gw + i] = value;
            }
        }
        const std::vector<float> blurred = blur_bevel_shading_plane(plane, gw, gh, peak);
        if (blurred.empty()) {
            continue;
        }
        for (int j = 0; j < rows; ++j) {
            for (int i = 0; i < active.width; ++i) {
                const int x = active.x + i;
                const int y = band_y + j;
                const float a = bevel_source_alpha(p, x, y);
                const float cov = bevel_detail::bevel_coverage(p, layer, x, y, a, clip, clips);
                if (cov > 0.0f) {
                    bevel_detail::composite_shading(target, layer, bevel, x, y,
                                                    blurred[static_cast<std::size_t>(j) * active.width + i], cov);
                }
            }
        }
    }
}

}  // namespace velmor::render_detail
