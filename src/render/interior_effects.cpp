/*
 * Turns a layer's style settings into prepared records for effects painted inside the layer.
 * Overlays become a flat list with their paint sources resolved, while each inner glow or shadow
 * becomes a mask plane plus the rectangle where it applies. Both mask effects take the same path:
 * intersect the region with the layer, derive a margin, then request a mask through
 * style_mask_for_render with a callback that builds the plane. The records keep pointers into the
 * style objects, so those must outlive them.
 */
#include "render/interior_effects.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "core/model/layer_bounds.h"
#include "core/model/layer_effects_reference.h"
#include "core/model/layer_mask.h"
#include "render/interior_masks.h"
#include "render/render_bounds.h"

namespace velmor::render_detail {

// Converts a light angle and distance to a whole-pixel offset. The angle is mirrored through 180
// degrees, so 0 gives (-d, 0) and 90 gives (0, d). With angle 120 and distance 10, theta is 60
// degrees and the result is (5, 9).
EffectOffset effect_light_offset(float angle_degrees, float distance) noexcept {
    const float theta = (180.0f - angle_degrees) * 3.1415927f / 180.0f;
    const float d = bounded_effect_value(distance, kMaxEffectDistance);
    return {static_cast<int>(std::lroundf(d * std::cos(theta))), static_cast<int>(std::lroundf(d * std::sin(theta)))};
}

// Appends patterns first, then gradients, then colours, keeping the style's order within each
// group. Disabled entries are dropped, so the result can be shorter than the reserved size.
std::vector<PreparedInteriorOverlay> prepare_interior_overlays(const Layer& layer, const LayerStyle& style,
                                                               const PixelBuffer& pixels, Rect layer_rect,
                                                               const PatternStore* patterns) {
    std::vector<PreparedInteriorOverlay> out;
    out.reserve(style.pattern_overlays.size() + style.gradient_fills.size() + style.color_overlays.size());
    for (const LayerPatternOverlay& p : style.pattern_overlays) {
        // Written as a negated comparison so that a NaN opacity is skipped along with zero and
        // negative ones.
        if (!p.enabled || patterns == nullptr || !(p.opacity > 0.0f)) {
            continue;
        }
        const PatternResource* found = patterns->find(p.pattern_id);
        // An unresolved or empty pattern drops just this overlay; the others are still prepared.
        if (found == nullptr || found->pixels.empty()) {
            continue;
        }
        PreparedInteriorOverlay o;
        o.kind = PreparedInteriorOverlay::pattern;
        o.blend_mode = p.blend_mode;
        o.opacity = p.opacity;
        o.sampler.emplace(found->pixels, effect_pattern_anchor(layer, p.link_with_layer), p.scale, p.angle_degrees,
                          p.phase_x, p.phase_y);
        out.push_back(std::move(o));
    }
    for (const LayerGradientFill& g : style.gradient_fills) {
        if (!g.enabled || !(g.opacity > 0.0f)) {
            continue;
        }
        PreparedInteriorOverlay o;
        o.kind = PreparedInteriorOverlay::gradient_fill;
        o.blend_mode = g.blend_mode;
        o.opacity = g.opacity;
        // Borrowed from the style: changing or reallocating gradient_fills while the overlay is in
        // use would leave this pointer dangling.
        o.gradient = &g.gradient;
        o.paint_bounds = paint_bounds_for_render(layer, pixels, layer_rect, g.gradient.align_with_layer, 0);
        out.push_back(std::move(o));
    }
    for (const LayerColorOverlay& c : style.color_overlays) {
        if (!c.enabled || !(c.opacity > 0.0f)) {
            continue;
        }
        PreparedInteriorOverlay o;
        o.kind = PreparedInteriorOverlay::color_fill;
        o.blend_mode = c.blend_mode;
        o.opacity = c.opacity;
        o.color = c.color;
        out.push_back(std::move(o));
    }
    return out;
}

// Returns nullopt when the glow is off, has no positive opacity, or the region misses the layer.
// Otherwise the result refers to `glow` by pointer and owns its mask.
std::optional<PreparedInnerGlow> prepare_inner_glow(const Layer& layer, const PixelBuffer& pixels, Rect region,
                                                    Rect layer_rect, const LayerInnerGlow& glow,
                                                    std::optional<Rect> clip, StyleMaskProvider* provider,
                                                    unsigned index) {
    const Rect active = intersect_rect(region, layer_rect);
    if (!glow.enabled || !(glow.opacity > 0.0f) || active.empty()) {
        return std::nullopt;
    }
    const float size = bounded_effect_value(glow.size, kMaxEffectSize);
    const bool precise = glow.technique == LayerGlowTechnique::precise;
    // Summed in 64 bits and narrowed through effect_margin. A size of 10 gives 12, or 16 for a
    // precise glow with range above 50 and a positive choke.
    std::int64_t m = static_cast<std::int64_t>(std::lroundf(size)) + 2;
    if (precise && glow.range > 50.0f && glow.choke > 0.0f) {
        m += 4;
    }
    const int margin = effect_margin(m);
    const Rect full = outset_rect(layer_rect, margin);
    const Rect window = clipped_mask_bounds(full, active, margin);
    const bool centre = glow.source == LayerInnerGlowSource::center;
    auto [mask, rect] = style_mask_for_render(
        provider, layer, StyleMaskKind::inner_glow, index, full, layer_rect, window, layer_rect, clip, [&](Rect r) {
            StyleMaskEntry entry;
            // The plane starts as unshifted layer alpha over `r`; the technique then reshapes it
            // in place, so this must come first.
            entry.plane = layer_alpha_mask(pixels, layer, layer_rect, r, 0, 0, clip);
            if (precise) {
                prepare_inner_glow_precise_mask(entry.plane, r.width, r.height, size, glow.choke, glow.range, centre);
            } else {
                prepare_inner_glow_softer_mask(entry.plane, r.width, r.height, size, glow.choke, glow.range, centre);
            }
            // The contour is skipped only for a glow that is not centre-sourced and has zero size.
            if (centre || size > 0.0f) {
                apply_effect_contour(entry.plane, r.width, glow.contour, glow.anti_aliased, 1.0f, false);
            }
            return entry;
        });
    return PreparedInnerGlow{&glow, std::move(mask), rect, active};
}

// Follows the inner glow's steps, but samples the alpha displaced by the light offset and always
// applies the contour.
std::optional<PreparedInnerShadow> prepare_inner_shadow(const Layer& layer, const PixelBuffer& pixels, Rect region,
                                                        Rect layer_rect, const LayerInnerShadow& shadow,
                                                        std::optional<Rect> clip, StyleMaskProvider* provider,
                                                        unsigned index) {
    const Rect active = intersect_rect(region, layer_rect);
    if (!shadow.enabled || !(shadow.opacity > 0.0f) || active.empty()) {
        return std::nullopt;
    }
    const float size = bounded_effect_value(shadow.size, kMaxEffectSize);
    const EffectOffset o = effect_light_offset(shadow.angle_degrees, shadow.distance);
    // The larger offset component widens the margin to leave room for the displacement. Size 5
    // with offset (5, 9) gives 5 + 9 + 2 = 16.
    const std::int64_t m = static_cast<std::int64_t>(std::lroundf(size)) +
                           std::max(std::llabs(o.dx), std::llabs(o.dy)) + 2;
    const int margin = effect_margin(m);
    const Rect full = outset_rect(layer_rect, margin);
    const Rect window = clipped_mask_bounds(full, active, margin);
    auto [mask, rect] = style_mask_for_render(
        provider, layer, StyleMaskKind::inner_shadow, index, full, layer_rect, window, layer_rect, clip, [&](Rect r) {
            StyleMaskEntry entry;
            // The offset is negated here, so its sign must stay consistent with
            // effect_light_offset.
            entry.plane = layer_alpha_mask(pixels, layer, layer_rect, r, -o.dx, -o.dy, clip);
            prepare_photoshop_interior_soft_mask(entry.plane, r.width, r.height, size, shadow.choke);
            apply_effect_contour(entry.plane, r.width, shadow.contour, shadow.anti_aliased, 1.0f, false);
            return entry;
        });
    return PreparedInnerShadow{&shadow, std::move(mask), rect, active};
}

}  // namespace velmor::render_detail
