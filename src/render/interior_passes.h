/*
 * Composites pattern, gradient, colour, inner glow and inner shadow effects into a target, pixel
 * by pixel. Each pass first settles what stays constant for the effect, such as a tile sampler,
 * the paint bounds or a prepared mask. It then hands a lambda to a shared walker, which visits the
 * covered pixels and supplies a weight from layer alpha, layer opacity and knockout. The lambda
 * multiplies that weight by the effect's own strength and blends the colour. Passes run one after
 * another build on each other through the target, so their order matters.
 */
#pragma once

// Interior effects drawn over the composited layer where they cannot fold
// into its colour: pattern overlays, gradient fills, colour overlays, inner
// glows and inner shadows, each instance straight into the target. They
// draw only where the layer has coverage (its own alpha limits them), scaled
// by the layer's opacity and a stroke knockout plane when given; they do not
// apply the masks that hide effects. Nothing is reported: whatever cannot be
// drawn (disabled, transparent, a missing pattern, an empty region) draws
// nothing. Calls for different strips may run at once.

#include <optional>
#include <vector>

#include "core/color/gradient.h"
#include "core/model/layer.h"
#include "core/model/layer_mask.h"
#include "core/model/pattern_store.h"
#include "core/model/pixel_buffer.h"
#include "core/model/rect.h"
#include "core/model/layer_effects_reference.h"
#include "core/vector/pattern_tile_sampler.h"
#include "render/effect_colors.h"
#include "render/effect_sources.h"
#include "render/interior_effects.h"
#include "render/render_bounds.h"

namespace velmor::render_detail {

namespace interior_pass_detail {

// Calls fn(x, y, m × opacity × K) for every pixel of `active` where the
// layer's alpha m is above 0.
template <class Fn>
void for_each_covered_pixel(const Layer& layer, const PixelBuffer& pixels, Rect layer_rect, Rect active,
                            const std::optional<Rect>& clip, const StrokeKnockoutPlane* knockout, Fn&& fn) {
    // Returning here avoids building an alpha plane for a strip that does not touch the layer.
    if (active.empty()) {
        return;
    }
    // The plane covers exactly `active`, row by row, so i must advance together with x. It does so
    // in the loop header, which keeps it in step when a pixel is skipped.
    const std::vector<float> alpha = layer_alpha_mask(pixels, layer, layer_rect, active, 0, 0, clip);
    const float opacity = layer.opacity();
    std::size_t i = 0;
    for (int y = active.y; y < active.y + active.height; ++y) {
        for (int x = active.x; x < active.x + active.width; ++x, ++i) {
            const float m = alpha[i];
            // Written as a negated comparison so that a NaN alpha is skipped too.
            if (!(m > 0.0f)) {
                continue;
            }
            const float k = knockout != nullptr ? knockout->factor(x, y) : 1.0f;
            // The weight may still be 0, from the layer's opacity or the knockout, so the
            // callbacks test their final alpha before they draw.
            fn(x, y, m * opacity * k);
        }
    }
}

}  // namespace interior_pass_detail

template <class Target>
void render_pattern_overlay(Target& target, const Layer& layer, const PixelBuffer& pixels, Rect region,
                            Rect layer_rect, const LayerPatternOverlay& overlay, std::optional<Rect> clip,
                            const PatternStore* patterns, const StrokeKnockoutPlane* knockout) {
    // The opacity test comes out false for NaN as well as for 0, so neither gets past this point.
    if (!overlay.enabled || !(overlay.opacity > 0.0f) || patterns == nullptr) {
        return;
    }
    const PatternResource* found = patterns->find(overlay.pattern_id);
    if (found == nullptr || found->pixels.empty()) {
        return;
    }
    // The sampler is built once per call and read for each pixel. It takes document coordinates,
    // so tiles line up across strips that are drawn separately.
    const PatternTileSampler sampler(found->pixels, effect_pattern_anchor(layer, overlay.link_with_layer),
                                     overlay.scale, overlay.angle_degrees, overlay.phase_x, overlay.phase_y);
    interior_pass_detail::for_each_covered_pixel(
        layer, pixels, layer_rect, intersect_rect(region, layer_rect), clip, knockout, [&](int x, int y, float w) {
            const PatternTileSample sample = sampler.sample(x, y);
            // The three factors multiply: weight 0.5, sample alpha 0.5 and opacity 0.8 give 0.2. A
            // transparent part of the tile leaves the target as it was.
            const float a = w * sample.alpha * overlay.opacity;
            if (a > 0.0f) {
                composite_effect_color(target, x, y, sample.color, a, overlay.blend_mode,
                                       dissolve_field::pattern_overlay);
            }
        });
}

template <class Target>
void render_gradient_fill(Target& target, const Layer& layer, const PixelBuffer& pixels, Rect region, Rect layer_rect,
                          const LayerGradientFill& fill, std::optional<Rect> clip,
                          const StrokeKnockoutPlane* knockout) {
    if (!fill.enabled || !(fill.opacity > 0.0f)) {
        return;
    }
    const LayerStyleGradient& gradient = fill.gradient;
    // The bounds are taken from the layer's rectangle and not from `region`; otherwise the
    // gradient would start again in every strip.
    const Rect paint = paint_bounds_for_render(layer, pixels, layer_rect, gradient.align_with_layer, 0);
    interior_pass_detail::for_each_covered_pixel(
        layer, pixels, layer_rect, intersect_rect(region, layer_rect), clip, knockout, [&](int x, int y, float w) {
            const float t = gradient_position(gradient, paint, x, y, GradientSpanBasis::projected_extent);
            // The stop opacity follows the same t as the colour. Only the colour lookup below is
            // dithered by pixel position, so the dither does not disturb the coverage.
            const float a = w * fill.opacity * gradient_stop_opacity(gradient, t, false);
            if (a > 0.0f) {
                composite_effect_color(target, x, y, gradient_color_dithered(gradient, t, x, y, false), a,
                                       fill.blend_mode, dissolve_field::gradient_fill);
            }
        });
}

template <class Target>
void render_color_overlay(Target& target, const Layer& layer, const PixelBuffer& pixels, Rect region, Rect layer_rect,
                          const LayerColorOverlay& overlay, std::optional<Rect> clip,
                          const StrokeKnockoutPlane* knockout) {
    if (!overlay.enabled || !(overlay.opacity > 0.0f)) {
        return;
    }
    interior_pass_detail::for_each_covered_pixel(
        layer, pixels, layer_rect, intersect_rect(region, layer_rect), clip, knockout, [&](int x, int y, float w) {
            // The colour is constant, so the alpha carries all the variation: weight 0.5 at
            // opacity 0.6 draws with 0.3.
            const float a = w * overlay.opacity;
            if (a > 0.0f) {
                composite_effect_color(target, x, y, overlay.color, a, overlay.blend_mode,
                                       dissolve_field::color_overlay);
            }
        });
}

template <class Target>
void render_inner_glow(Target& target, const Layer& layer, const PixelBuffer& pixels, Rect region, Rect layer_rect,
                       const LayerInnerGlow& glow, std::optional<Rect> clip, StyleMaskProvider* provider,
                       unsigned index, const StrokeKnockoutPlane* knockout) {
    // The prepared value holds a share in the mask entry, which keeps the plane alive for as long
    // as the lambda reads it. No value means there is nothing to draw.
    const std::optional<PreparedInnerGlow> prepared =
        prepare_inner_glow(layer, pixels, region, layer_rect, glow, clip, provider, index);
    if (!prepared) {
        return;
    }
    // The walk covers the prepared active rectangle, while the strength is looked up through
    // mask_rect. The two may differ, and a position outside the mask reads as 0.
    interior_pass_detail::for_each_covered_pixel(
        layer, pixels, layer_rect, prepared->active_rect, clip, knockout, [&](int x, int y, float w) {
            const float o = prepared_mask_value(prepared->mask.get(), prepared->mask_rect, x, y);
            float s = o;
            RgbColor colour = glow.color;
            if (glow.gradient) {
                // The gradient runs from full strength at t = 0 to none at t = 1, so a strength of
                // 0.25 is looked up at 0.75.
                const float t = 1.0f - o;
                // The stop opacity replaces the mask value and is not multiplied by it. A strength
                // of 0 therefore still draws the gradient's end colour if that end is opaque,
                // which is why there is no early exit for o = 0.
                s = gradient_stop_opacity(*glow.gradient, t, true);
                colour = gradient_color(*glow.gradient, t, true, true);
            }
            // Noise acts on the strength before the glow's opacity scales it, the same order as in
            // the folded variant.
            const float a = w * apply_effect_noise(s, glow.noise, x, y) * glow.opacity;
            if (a > 0.0f) {
                composite_effect_color(target, x, y, colour, a, glow.blend_mode, dissolve_field::inner_glow);
            }
        });
}

template <class Target>
void render_inner_shadow(Target& target, const Layer& layer, const PixelBuffer& pixels, Rect region, Rect layer_rect,
                         const LayerInnerShadow& shadow, std::optional<Rect> clip, StyleMaskProvider* provider,
                         unsigned index, const StrokeKnockoutPlane* knockout) {
    const std::optional<PreparedInnerShadow> prepared =
        prepare_inner_shadow(layer, pixels, region, layer_rect, shadow, clip, provider, index);
    if (!prepared) {
        return;
    }
    // Works like the inner glow without a gradient: the mask value is the strength itself, with
    // the single shadow colour.
    interior_pass_detail::for_each_covered_pixel(
        layer, pixels, layer_rect, prepared->active_rect, clip, knockout, [&](int x, int y, float w) {
            const float o = prepared_mask_value(prepared->mask.get(), prepared->mask_rect, x, y);
            // Noise is applied to the bare mask value, before the layer weight. Its pattern then
            // depends on the shadow and the position, not on how opaque the layer is.
            const float a = w * apply_effect_noise(o, shadow.noise, x, y) * shadow.opacity;
            if (a > 0.0f) {
                composite_effect_color(target, x, y, shadow.color, a, shadow.blend_mode, dissolve_field::inner_shadow);
            }
        });
}

}  // namespace velmor::render_detail
