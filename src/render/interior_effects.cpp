#include "render/interior_effects.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "core/model/layer_bounds.h"
#include "core/model/layer_mask.h"
#include "render/interior_masks.h"

namespace velmor::render_detail {

namespace {

[[nodiscard]] float bounded(float v, float limit) noexcept {
    return std::isfinite(v) ? std::clamp(v, 0.0f, limit) : 0.0f;
}

[[nodiscard]] int margin_of(std::int64_t m) noexcept {
    return static_cast<int>(std::min<std::int64_t>(m, 1 << 20));
}

}  // namespace

EffectOffset effect_light_offset(float angle_degrees, float distance) noexcept {
    const float theta = (180.0f - angle_degrees) * 3.1415927f / 180.0f;
    const float d = bounded(distance, kMaxEffectDistance);
    return {static_cast<int>(std::lroundf(d * std::cos(theta))), static_cast<int>(std::lroundf(d * std::sin(theta)))};
}

std::optional<PreparedInnerGlow> prepare_inner_glow(const Layer& layer, const PixelBuffer& pixels, Rect region,
                                                    Rect layer_rect, const LayerInnerGlow& glow,
                                                    std::optional<Rect> clip, StyleMaskProvider* provider,
                                                    unsigned index) {
    const Rect active = intersect_rect(region, layer_rect);
    if (!glow.enabled || !(glow.opacity > 0.0f) || active.empty()) {
        return std::nullopt;
    }
    const float size = bounded(glow.size, kMaxEffectSize);
    const bool precise = glow.technique == LayerGlowTechnique::precise;
    std::int64_t m = static_cast<std::int64_t>(std::lroundf(size)) + 2;
    if (precise && glow.range > 50.0f && glow.choke > 0.0f) {
        m += 4;
    }
    const int margin = margin_of(m);
    const Rect full = outset_rect(layer_rect, margin);
    const Rect window = clipped_mask_bounds(full, active, margin);
    const bool centre = glow.source == LayerInnerGlowSource::center;
    auto [mask, rect] = style_mask_for_render(
        provider, layer, StyleMaskKind::inner_glow, index, full, layer_rect, window, layer_rect, clip, [&](Rect r) {
            StyleMaskEntry entry;
            entry.plane = layer_alpha_mask(pixels, layer, layer_rect, r, 0, 0, clip);
            if (precise) {
                prepare_inner_glow_precise_mask(entry.plane, r.width, r.height, size, glow.choke, glow.range, centre);
            } else {
                prepare_inner_glow_softer_mask(entry.plane, r.width, r.height, size, glow.choke, glow.range, centre);
            }
            if (centre || size > 0.0f) {
                apply_effect_contour(entry.plane, r.width, glow.contour, glow.anti_aliased, 1.0f, false);
            }
            return entry;
        });
    return PreparedInnerGlow{&glow, std::move(mask), rect, active};
}

std::optional<PreparedInnerShadow> prepare_inner_shadow(const Layer& layer, const PixelBuffer& pixels, Rect region,
                                                        Rect layer_rect, const LayerInnerShadow& shadow,
                                                        std::optional<Rect> clip, StyleMaskProvider* provider,
                                                        unsigned index) {
    const Rect active = intersect_rect(region, layer_rect);
    if (!shadow.enabled || !(shadow.opacity > 0.0f) || active.empty()) {
        return std::nullopt;
    }
    const float size = bounded(shadow.size, kMaxEffectSize);
    const EffectOffset o = effect_light_offset(shadow.angle_degrees, shadow.distance);
    const std::int64_t m = static_cast<std::int64_t>(std::lroundf(size)) +
                           std::max(std::llabs(o.dx), std::llabs(o.dy)) + 2;
    const int margin = margin_of(m);
    const Rect full = outset_rect(layer_rect, margin);
    const Rect window = clipped_mask_bounds(full, active, margin);
    auto [mask, rect] = style_mask_for_render(
        provider, layer, StyleMaskKind::inner_shadow, index, full, layer_rect, window, layer_rect, clip, [&](Rect r) {
            StyleMaskEntry entry;
            entry.plane = layer_alpha_mask(pixels, layer, layer_rect, r, -o.dx, -o.dy, clip);
            prepare_photoshop_interior_soft_mask(entry.plane, r.width, r.height, size, shadow.choke);
            apply_effect_contour(entry.plane, r.width, shadow.contour, shadow.anti_aliased, 1.0f, false);
            return entry;
        });
    return PreparedInnerShadow{&shadow, std::move(mask), rect, active};
}

}  // namespace velmor::render_detail
