#pragma once

// Inner glows and inner shadows prepared once per layer and strip into
// strength masks, and the folds of satins, inner glows and inner shadows
// into the layer's own colour, pixel by pixel.

#include <memory>
#include <optional>
#include <type_traits>
#include <vector>

#include "core/color/gradient.h"
#include "core/model/layer.h"
#include "core/model/pixel_buffer.h"
#include "core/model/rect.h"
#include "render/effect_colors.h"
#include "render/satin_masks.h"
#include "render/style_mask_provider.h"

namespace velmor::render_detail {

// Largest effect size, soften and range-derived radius, and largest
// distance, the compositor works with; values from files beyond them would
// only ask for unbounded margins and ring tables.
inline constexpr float kMaxEffectSize = 1000.0f;
inline constexpr float kMaxEffectDistance = 30000.0f;

template <class Effect>
struct PreparedInteriorEffect {
    const Effect* effect = nullptr;
    std::shared_ptr<const StyleMaskEntry> mask;
    Rect mask_rect{};
    Rect active_rect{};
};
using PreparedInnerGlow = PreparedInteriorEffect<LayerInnerGlow>;
using PreparedInnerShadow = PreparedInteriorEffect<LayerInnerShadow>;

// The shadow's offset for an angle in degrees (y grows downwards).
struct EffectOffset {
    int dx = 0;
    int dy = 0;
};
[[nodiscard]] EffectOffset effect_light_offset(float angle_degrees, float distance) noexcept;

[[nodiscard]] std::optional<PreparedInnerGlow> prepare_inner_glow(const Layer& layer, const PixelBuffer& pixels,
                                                                  Rect region, Rect layer_rect,
                                                                  const LayerInnerGlow& glow, std::optional<Rect> clip,
                                                                  StyleMaskProvider* provider, unsigned index);
[[nodiscard]] std::optional<PreparedInnerShadow> prepare_inner_shadow(const Layer& layer, const PixelBuffer& pixels,
                                                                      Rect region, Rect layer_rect,
                                                                      const LayerInnerShadow& shadow,
                                                                      std::optional<Rect> clip,
                                                                      StyleMaskProvider* provider, unsigned index);

// The mask value at (x, y), 0 outside the mask rectangle.
[[nodiscard]] inline float prepared_mask_value(const StyleMaskEntry* mask, Rect rect, int x, int y) noexcept {
    if (mask == nullptr || x < rect.x || y < rect.y || x - rect.x >= rect.width || y - rect.y >= rect.height) {
        return 0.0f;
    }
    const std::size_t i = static_cast<std::size_t>(y - rect.y) * static_cast<std::size_t>(rect.width) +
                          static_cast<std::size_t>(x - rect.x);
    return i < mask->plane.size() ? mask->plane[i] : 0.0f;
}

namespace interior_detail {
template <class Color>
[[nodiscard]] Color fold(const Color& colour, RgbColor k, float a, BlendMode mode, int x, int y, DissolveField field,
                         DeepDomain domain) noexcept {
    if constexpr (std::is_same_v<Color, DeepRgb>) {
        return fold_effect_color(colour, k, a, mode, x, y, field, domain);
    } else {
        (void)domain;
        return fold_effect_color(colour, k, a, mode, x, y, field);
    }
}
}  // namespace interior_detail

// Colour is ByteRgb or DeepRgb; the domain matters only for deep colours.
template <class Color>
[[nodiscard]] Color fold_prepared_satins(Color colour, const std::vector<PreparedSatin>& satins, int x, int y,
                                         DeepDomain domain = DeepDomain::display) noexcept {
    for (const PreparedSatin& s : satins) {
        const float v = prepared_mask_value(s.mask.get(), s.mask_rect, x, y) * clamp_unit(s.satin->opacity);
        if (!(v > 0.0f)) {
            continue;
        }
        if constexpr (std::is_same_v<Color, DeepRgb>) {
            if (s.satin->blend_mode == BlendMode::dissolve) {
                if (dissolve_coverage(x, y, v, dissolve_field::satin) > 0.0f) {
                    colour = deep_from_byte(s.satin->color, domain);
                }
            } else {
                colour = composite_blended_rgb_deep(deep_from_byte(s.satin->color, domain), colour,
                                                    s.satin->blend_mode, v, 1.0f, domain);
            }
        } else {
            (void)domain;
            if (s.satin->blend_mode == BlendMode::dissolve) {
                if (dissolve_coverage(x, y, v, dissolve_field::satin) > 0.0f) {
                    colour = to_byte_rgb(s.satin->color);
                }
            } else {
                colour = composite_blended_rgb(to_byte_rgb(s.satin->color), colour, s.satin->blend_mode, v, 1.0f);
            }
        }
    }
    return colour;
}

template <class Color>
[[nodiscard]] Color fold_prepared_inner_glows(Color colour, const std::vector<PreparedInnerGlow>& glows, int x, int y,
                                              DeepDomain domain = DeepDomain::display) {
    for (const PreparedInnerGlow& g : glows) {
        const LayerInnerGlow& glow = *g.effect;
        const float v = prepared_mask_value(g.mask.get(), g.mask_rect, x, y);
        RgbColor k = glow.color;
        float alpha = v;
        if (glow.gradient) {
            const float t = 1.0f - v;
            alpha = gradient_stop_opacity(*glow.gradient, t, true);
            k = gradient_color(*glow.gradient, t, true, true);
        }
        alpha = clamp_unit(apply_effect_noise(alpha, glow.noise, x, y) * glow.opacity);
        if (alpha > 0.0f) {
            colour = interior_detail::fold(colour, k, alpha, glow.blend_mode, x, y, dissolve_field::inner_glow, domain);
        }
    }
    return colour;
}

template <class Color>
[[nodiscard]] Color fold_prepared_inner_shadows(Color colour, const std::vector<PreparedInnerShadow>& shadows, int x,
                                                int y, DeepDomain domain = DeepDomain::display) {
    for (const PreparedInnerShadow& s : shadows) {
        const LayerInnerShadow& shadow = *s.effect;
        const float v = apply_effect_noise(prepared_mask_value(s.mask.get(), s.mask_rect, x, y), shadow.noise, x, y);
        const float alpha = clamp_unit(v * shadow.opacity);
        if (alpha > 0.0f) {
            colour = interior_detail::fold(colour, shadow.color, alpha, shadow.blend_mode, x, y,
                                           dissolve_field::inner_shadow, domain);
        }
    }
    return colour;
}

}  // namespace velmor::render_detail
