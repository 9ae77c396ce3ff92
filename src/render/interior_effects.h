#pragma once

// Interior effects prepared once per layer and strip (pattern overlays with
// their tile samplers, gradient fills with their paint bounds, colour
// overlays, inner glows and inner shadows into strength masks), and their
// folds into the layer's own colour, pixel by pixel. The compositor folds
// in this order: overlays, satins, inner glows, inner shadows, each result
// the input of the next. Folding allocates nothing.

#include <cstdint>
#include <memory>
#include <optional>
#include <type_traits>
#include <vector>

#include "core/color/gradient.h"
#include "core/model/layer.h"
#include "core/model/pattern_store.h"
#include "core/model/pixel_buffer.h"
#include "core/model/rect.h"
#include "core/vector/pattern_tile_sampler.h"
#include "render/effect_colors.h"
#include "render/effect_sources.h"
#include "render/satin_masks.h"
#include "render/style_mask_provider.h"

namespace velmor::render_detail {

// One enabled overlay ready to fold. It borrows the gradient from the layer
// style, which must outlive it; the sampler shares the pattern's pixels.
struct PreparedInteriorOverlay {
    enum Kind : std::uint8_t { pattern = 0, gradient_fill = 1, color_fill = 2 };
    std::uint8_t kind = color_fill;
    BlendMode blend_mode = BlendMode::normal;
    float opacity = 0.0f;
    RgbColor color{};
    std::optional<PatternTileSampler> sampler;
    const LayerStyleGradient* gradient = nullptr;
    Rect paint_bounds{};
};

// The enabled overlays with opacity above 0: every pattern overlay whose
// pattern the store holds with pixels (none without a store), then every
// gradient fill, then every colour overlay, each kind in list order.
[[nodiscard]] std::vector<PreparedInteriorOverlay> prepare_interior_overlays(const Layer& layer,
                                                                           const LayerStyle& style,
                                                                           const PixelBuffer& pixels, Rect layer_rect,
                                                                           const PatternStore* patterns);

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
// The 8-bit twin dithers gradient colours, the deep twin does not.
template <class Color>
[[nodiscard]] Color fold_interior_overlays(Color colour, const std::vector<PreparedInteriorOverlay>& overlays, int x,
                                           int y, DeepDomain domain = DeepDomain::display) {
    for (const PreparedInteriorOverlay& o : overlays) {
        RgbColor k = o.color;
        float alpha = o.opacity;
        DissolveField field = dissolve_field::color_overlay;
        if (o.kind == PreparedInteriorOverlay::gradient_fill) {
            const float t = gradient_position(*o.gradient, o.paint_bounds, x, y, GradientSpanBasis::projected_extent);
            alpha = o.opacity * gradient_stop_opacity(*o.gradient, t, false);
            if constexpr (std::is_same_v<Color, DeepRgb>) {
                k = gradient_color(*o.gradient, t, false, false);
            } else {
                k = gradient_color_dithered(*o.gradient, t, x, y, false);
            }
            field = dissolve_field::gradient_fill;
        } else if (o.kind == PreparedInteriorOverlay::pattern) {
            const PatternTileSample sample = o.sampler->sample(x, y);
            k = sample.color;
            alpha = o.opacity * sample.alpha;
            field = dissolve_field::pattern_overlay;
        }
        if (alpha > 0.0f) {
            colour = interior_detail::fold(colour, k, alpha, o.blend_mode, x, y, field, domain);
        }
    }
    return colour;
}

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
