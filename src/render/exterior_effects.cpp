/*
 * Builds the soft masks of drop shadows and outer glows, which reach beyond the layer's visible
 * pixels. Both functions give up early when nothing would show, grow the visible bounds to the
 * full area the effect can touch, and cut that to the requested region. They then choose a window
 * with enough margin for the softening and pass style_mask_for_render a callback that fills a
 * plane for a given rectangle. The result pairs the mask and its rectangle with the active part of
 * the region.
 */
#include "render/exterior_effects.h"

#include <cstdint>
#include <cstdlib>

#include "core/model/layer_bounds.h"
#include "render/interior_effects.h"
#include "render/satin_masks.h"
#include "render/soft_masks.h"

namespace velmor::render_detail {

namespace {

// Adds in 64 bits and holds the result to the int range, so a large offset cannot overflow: x
// 2,147,483,000 moved by 1000 stops at 2,147,483,647. Width and height stay as they are.
[[nodiscard]] Rect moved_rect(Rect r, int dx, int dy) noexcept {
    return {static_cast<int>(std::clamp<std::int64_t>(static_cast<std::int64_t>(r.x) + dx, INT32_MIN, INT32_MAX)),
            static_cast<int>(std::clamp<std::int64_t>(static_cast<std::int64_t>(r.y) + dy, INT32_MIN, INT32_MAX)),
            r.width, r.height};
}

}  // namespace

std::optional<ExteriorEffectMask> prepare_drop_shadow_mask(const Layer& layer, const PixelBuffer& pixels, Rect region,
                                                           Rect layer_rect, const LayerDropShadow& shadow,
                                                           std::optional<Rect> clip, StyleMaskProvider* provider,
                                                           unsigned index) {
    // Written as a negated comparison so that a not-a-number opacity is rejected along with zero
    // and negative ones.
    if (!shadow.enabled || !(shadow.opacity > 0.0f)) {
        return std::nullopt;
    }
    const EffectOffset o = effect_light_offset(shadow.angle_degrees, shadow.distance);
    const std::optional<Rect> visible = layer_visible_alpha_bounds(layer, pixels, layer_rect);
    if (!visible || visible->empty()) {
        return std::nullopt;
    }
    const float size = bounded_effect_value(shadow.size, kMaxEffectSize);
    const int margin = effect_margin(static_cast<std::int64_t>(layer_style_falloff_radius(size)) + 2);
    const Rect shifted = moved_rect(*visible, o.dx, o.dy);
    const bool sweep = shadow.continuous && (o.dx != 0 || o.dy != 0);
    // A swept shadow fills the path from the layer to its offset position, a plain one just the
    // end of it. For visible columns 0 to 100 and an offset of 30, that is 0 to 130 against 30 to
    // 130.
    const Rect reach = sweep ? unite_rect(*visible, shifted) : shifted;
    const Rect full = outset_rect(reach, margin);
    const Rect active = intersect_rect(region, full);
    if (active.empty()) {
        return std::nullopt;
    }
    // A swept pixel can draw on source alpha as far away as the whole offset, so the longer axis
    // is added to the margin: an offset of (-30, 12) adds 30.
    const std::int64_t extra = sweep ? std::max(std::llabs(o.dx), std::llabs(o.dy)) : 0;
    Rect window = clipped_mask_bounds(full, active, effect_margin(margin + extra));
    if (sweep) {
        window = intersect_rect(window, unite_rect(outset_rect(active, margin), outset_rect(*visible, margin)));
        // The sweep's stepped lines are phased from the plane's ends along
        // the offset's major axis: spanning the full domain on that axis
        // keeps every strip's lines those of the whole mask.
        if (std::llabs(o.dx) < std::llabs(o.dy)) {
            window = Rect{window.x, full.y, window.width, full.height};
        } else {
            // Equal offsets such as (5, 5) also land here, with the horizontal axis as the major
            // one.
            window = Rect{full.x, window.y, full.width, window.height};
        }
    }
    const float spread = shadow.spread;
    const float fade = shadow.fade;
    // The callback sizes everything from the rectangle it is handed, not from `window`, and the
    // rectangle returned with the mask is the one that describes its plane.
    auto [mask, rect] = style_mask_for_render(
        provider, layer, StyleMaskKind::drop_shadow, index, full, full, window, layer_rect, clip, [&](Rect r) {
            StyleMaskEntry entry;
            std::vector<float> strengths;
            if (sweep) {
                // The sweep starts from unshifted alpha, because it applies the offset itself;
                // shifting here as well would move the shadow twice.
                entry.plane = layer_alpha_mask(pixels, layer, layer_rect, r, 0, 0, clip);
                sweep_layer_style_mask_in_place(entry.plane, r.width, r.height, o.dx, o.dy, fade);
            } else {
                // The negated offset makes each mask pixel look back to its source: with an offset
                // of 5, mask column 105 takes the alpha of layer column 100. The strengths below
                // need the same shift to line up with this plane.
                entry.plane = layer_alpha_mask(pixels, layer, layer_rect, r, -o.dx, -o.dy, clip);
                if (soft_effect_mask_reads_source_strengths(size, spread)) {
                    strengths = layer_matte_strengths_for_window(provider, layer, pixels, layer_rect, *visible, clip,
                                                                 r, -o.dx, -o.dy);
                }
            }
            prepare_layer_style_soft_mask(entry.plane, r.width, r.height, size, spread,
                                          strengths.empty() ? nullptr : &strengths);
            return entry;
        });
    return ExteriorEffectMask{std::move(mask), rect, active};
}

std::optional<ExteriorEffectMask> prepare_outer_glow_mask(const Layer& layer, const PixelBuffer& pixels, Rect region,
                                                          Rect layer_rect, const LayerOuterGlow& glow,
                                                          std::optional<Rect> clip, StyleMaskProvider* provider,
                                                          unsigned index) {
    const float size = bounded_effect_value(glow.size, kMaxEffectSize);
    // Unlike a drop shadow, a glow with size 0 is dropped, as it has no offset to bring it out
    // from under the layer.
    if (!glow.enabled || !(glow.opacity > 0.0f) || !(size > 0.0f)) {
        return std::nullopt;
    }
    const std::optional<Rect> visible = layer_visible_alpha_bounds(layer, pixels, layer_rect);
    if (!visible || visible->empty()) {
        return std::nullopt;
    }
    const int r = layer_style_falloff_radius(size);
    const Rect full = outset_rect(*visible, effect_margin(static_cast<std::int64_t>(r) + 2));
    const Rect active = intersect_rect(region, full);
    if (active.empty()) {
        return std::nullopt;
    }
    const bool precise = glow.technique == LayerGlowTechnique::precise;
    // The margin is one pixel wider for the softer technique: a radius of 10 gives 11 for precise
    // and 12 for softer.
    const Rect window = clipped_mask_bounds(full, active, effect_margin(static_cast<std::int64_t>(r) + 1 + (precise ? 0 : 1)));
    const bool linear = style_contour_is_linear(glow.contour);
    const bool uses_gradient = glow.gradient.has_value();
    const bool keep_raw = uses_gradient || glow.noise > 0.0f;
    auto [mask, rect] = style_mask_for_render(
        provider, layer, StyleMaskKind::outer_glow, index, full, full, window, layer_rect, clip, [&](Rect w) {
            StyleMaskEntry entry;
            entry.plane = layer_alpha_mask(pixels, layer, layer_rect, w, 0, 0, clip);
            std::vector<float> strengths;
            if (precise || soft_effect_mask_reads_source_strengths(size, glow.spread)) {
                strengths =
                    layer_matte_strengths_for_window(provider, layer, pixels, layer_rect, *visible, clip, w, 0, 0);
            }
            const std::vector<float>* source = strengths.empty() ? nullptr : &strengths;
            if (precise) {
                entry.plane = distance_falloff_mask(entry.plane, w.width, w.height, size, glow.spread, source);
            } else {
                // The range goes into the softening only for a linear contour without gradient or
                // noise. In the other cases 100 is passed here and the range is left to the gain
                // further down, so it is not applied twice.
                const float q = linear && !keep_raw ? glow.range : 100.0f;
                prepare_outer_glow_softer_mask(entry.plane, w.width, w.height, size, glow.spread, q, source);
            }
            // Holding the range to at least 1 keeps the gain below finite, at most 100; a range
            // that is not finite counts as 100, a gain of 1.
            const float h = std::isfinite(glow.range) ? std::clamp(glow.range, 1.0f, 100.0f) : 100.0f;
            // The copy has to be taken before the contour or gain changes the plane, since it
            // keeps the falloff as it was.
            if (keep_raw) {
                entry.second_plane = entry.plane;
            }
            const float g = 100.0f / h;
            if (!linear) {
                apply_effect_contour(entry.plane, w.width, glow.contour, glow.anti_aliased, g, !uses_gradient);
            } else if (uses_gradient || (!precise && glow.noise > 0.0f)) {
                // With a range of 50 the gain is 2, so 0.3 becomes 0.6, while 0.7 goes past full
                // strength and is held at 1.
                for (float& v : entry.plane) {
                    v = clamp_unit(v * g);
                }
            }
            return entry;
        });
    return ExteriorEffectMask{std::move(mask), rect, active};
}

}  // namespace velmor::render_detail
