#pragma once

// Drop shadows and outer glows: the exterior effects drawn under a layer,
// each instance straight into the compositing target. The regions and the
// strength mask are worked out once per call (the mask through the
// style-mask cache, so strips may share it); the pixel loop then turns mask
// values into alpha, removes the effect where the layer's own pixels will
// cover it and composites the effect colour. Nothing is reported: an effect
// that is disabled, transparent, of no reach or outside the region draws
// nothing. Allocation failures propagate. Every call may run on several
// strips at once; it writes only its own active rectangle.

#include <algorithm>
#include <cstddef>
#include <memory>
#include <optional>
#include <vector>

#include "core/color/gradient.h"
#include "core/color/style_contour.h"
#include "core/model/layer.h"
#include "core/model/layer_mask.h"
#include "core/model/pixel_buffer.h"
#include "core/model/rect.h"
#include "render/effect_colors.h"
#include "render/effect_sources.h"
#include "render/style_mask_provider.h"

namespace velmor::render_detail {

// The mask of one exterior effect instance over `mask_rect`, and the part
// of the render region it draws into.
struct ExteriorEffectMask {
    std::shared_ptr<const StyleMaskEntry> mask;
    Rect mask_rect{};
    Rect active{};
};

// None when the instance draws nothing in `region`.
[[nodiscard]] std::optional<ExteriorEffectMask> prepare_drop_shadow_mask(const Layer& layer, const PixelBuffer& pixels,
                                                                         Rect region, Rect layer_rect,
                                                                         const LayerDropShadow& shadow,
                                                                         std::optional<Rect> clip,
                                                                         StyleMaskProvider* provider, unsigned index);
[[nodiscard]] std::optional<ExteriorEffectMask> prepare_outer_glow_mask(const Layer& layer, const PixelBuffer& pixels,
                                                                        Rect region, Rect layer_rect,
                                                                        const LayerOuterGlow& glow,
                                                                        std::optional<Rect> clip,
                                                                        StyleMaskProvider* provider, unsigned index);

// The factor that leaves a × (1 − k) of an effect visible once the layer
// is composited over it at fill × k.
[[nodiscard]] inline float conceal_factor(float fill_times_opacity, float k) noexcept {
    const float d = 1.0f - clamp_unit(fill_times_opacity * k);
    return d <= 0.0f ? 0.0f : std::min(1.0f, (1.0f - clamp_unit(k)) / d);
}

// `pixels` are the buffer effect mattes come from (effect_matte_source_for_render).
template <class Target>
void render_drop_shadow(Target& target, const Layer& layer, const PixelBuffer& pixels, Rect region, Rect layer_rect,
                        const LayerDropShadow& shadow, std::optional<Rect> clip, StyleMaskProvider* provider,
                        unsigned index) {
    const std::optional<ExteriorEffectMask> prepared =
        prepare_drop_shadow_mask(layer, pixels, region, layer_rect, shadow, clip, provider, index);
    if (!prepared || !prepared->mask) {
        return;
    }
    const Rect active = prepared->active;
    const Rect mr = prepared->mask_rect;
    const std::vector<float>& plane = prepared->mask->plane;
    std::vector<float> conceal;
    if (shadow.layer_conceals) {
        conceal = layer_alpha_mask(pixels, layer, layer_rect, active, 0, 0, clip);
    }
    const float fo = layer.fill_opacity() * layer.opacity();
    const bool clips = layer_mask_clips_effect_output(layer);
    const bool contoured = !style_contour_is_linear(shadow.contour);
    const StyleContourLut lut = contoured ? build_style_contour_lut(shadow.contour) : StyleContourLut{};
    const float strength = shadow.opacity * layer.opacity();
    std::size_t ci = 0;
    for (int y = active.y; y < active.y + active.height; ++y) {
        const float* row = plane.data() + static_cast<std::size_t>(y - mr.y) * static_cast<std::size_t>(mr.width) +
                           static_cast<std::size_t>(active.x - mr.x);
        for (int i = 0; i < active.width; ++i, ++ci) {
            const int x = active.x + i;
            const float m = row[i];
            float v = contoured ? sample_style_contour_lut(lut, m, shadow.anti_aliased) : m;
            if (shadow.noise > 0.0f) {
                v = std::min(apply_effect_noise(v, shadow.noise, x, y), m / 0.12f);
            }
            float a = v * strength;
            if (clips && a > 0.0f) {
                a *= effect_output_mask_alpha(layer, x, y, clip);
            }
            if (shadow.layer_conceals && a > 0.0f) {
                a *= conceal_factor(fo, conceal[ci]);
            }
            if (a > 0.0f) {
                composite_effect_color(target, x, y, shadow.color, a, shadow.blend_mode, dissolve_field::drop_shadow);
            }
        }
    }
}

template <class Target>
void render_outer_glow(Target& target, const Layer& layer, const PixelBuffer& pixels, Rect region, Rect layer_rect,
                       const LayerOuterGlow& glow, std::optional<Rect> clip, StyleMaskProvider* provider,
                       unsigned index) {
    const std::optional<ExteriorEffectMask> prepared =
        prepare_outer_glow_mask(layer, pixels, region, layer_rect, glow, clip, provider, index);
    if (!prepared || !prepared->mask) {
        return;
    }
    const Rect active = prepared->active;
    const Rect mr = prepared->mask_rect;
    const std::vector<float>& plane = prepared->mask->plane;
    const std::vector<float>& raw = prepared->mask->second_plane;
    const bool has_raw = !raw.empty();
    const std::vector<float> knock = layer_alpha_mask(pixels, layer, layer_rect, active, 0, 0, clip);
    const float fo = layer.fill_opacity() * layer.opacity();
    const bool clips = layer_mask_clips_effect_output(layer);
    const float strength = glow.opacity * layer.opacity();
    std::size_t ki = 0;
    for (int y = active.y; y < active.y + active.height; ++y) {
        const std::size_t base = static_cast<std::size_t>(y - mr.y) * static_cast<std::size_t>(mr.width) +
                                 static_cast<std::size_t>(active.x - mr.x);
        for (int i = 0; i < active.width; ++i, ++ki) {
            const int x = active.x + i;
            const float k = knock[ki];
            const float v = plane[base + static_cast<std::size_t>(i)];
            const float w = has_raw ? raw[base + static_cast<std::size_t>(i)] : v;
            RgbColor colour = glow.color;
            float a = v;
            if (glow.gradient) {
                if (!(w > 0.0f) || k >= 1.0f) {
                    continue;
                }
                const float t = 1.0f - v;
                a = gradient_stop_opacity(*glow.gradient, t, true);
                if (a > 0.0f) {
                    a = apply_effect_noise(a, glow.noise, x, y);
                }
                colour = gradient_color(*glow.gradient, t, true, false);
                a = std::min(w / 0.12f, a);
            } else if (glow.noise > 0.0f) {
                a = std::min(w / 0.12f, apply_effect_noise(v, glow.noise, x, y));
            }
            a *= conceal_factor(fo, k);
            a *= strength;
            if (clips && a > 0.0f) {
                a *= effect_output_mask_alpha(layer, x, y, clip);
            }
            if (a > 0.0f) {
                composite_effect_color(target, x, y, colour, a, glow.blend_mode, dissolve_field::outer_glow);
            }
        }
    }
}

}  // namespace velmor::render_detail
