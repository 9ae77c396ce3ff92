/*
 * Turns a stroke setting into mask planes, an active area and paint bounds, then answers per-pixel
 * queries from them. prepare_stroke_render has to run first and hands stroke_alpha_mask to the
 * style-mask provider as the builder of the planes. Coverage read from the planes passes through
 * the layer's output mask when clips_output is set; draw alpha then brings in the opacities and
 * the gradient, and the two knockout factors combine coverage with draw alpha. Shape bursts take
 * their gradient position from the entry's second plane, other gradients from the pixel's place in
 * the paint bounds.
 */
#include "render/stroke_effect.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "core/model/layer_bounds.h"
#include "render/render_bounds.h"
#include "render/stroke_masks.h"

namespace velmor::render_detail {

namespace {

// Matches the length by which stroke_alpha_mask divides band positions: one pixel beyond the width
// on each side that has a band. Size 4 gives 6 when centred and 5 otherwise, so 1 / span is a step
// of one pixel.
[[nodiscard]] float stroke_span(const LayerStroke& s) noexcept {
    const float size = bounded_effect_value(s.size, kMaxEffectSize);
    return s.position == LayerStrokePosition::center ? size + 2.0f : size + 1.0f;
}

// The clamp comes after the reversal, so neighbour samples that step past either end of the band
// take the gradient's end value.
[[nodiscard]] float burst_position(const LayerStyleGradient& g, float t) noexcept {
    return clamp_unit(g.reverse ? 1.0f - t : t);
}

}  // namespace

std::optional<PreparedStroke> prepare_stroke_render(const Layer& layer, const PixelBuffer& pixels, Rect region,
                                                    Rect layer_rect, const LayerStroke& stroke,
                                                    std::optional<Rect> clip, StyleMaskProvider* provider,
                                                    unsigned index) {
    const float size = bounded_effect_value(stroke.size, kMaxEffectSize);
    if (!stroke.enabled || !(size > 0.0f)) {
        return std::nullopt;
    }
    // Rounds the width up and adds a pixel for the soft rim: size 2.5 puts 3 + 1 = 4 into
    // effect_margin.
    const int margin = effect_margin(std::max<std::int64_t>(static_cast<std::int64_t>(std::ceil(size)), 1) + 1);
    const Rect full = outset_rect(layer_rect, margin);
    const bool inside = stroke.position == LayerStrokePosition::inside;
    // An inside stroke draws nothing beyond the layer's rectangle, yet its mask is still laid out
    // on the outset one, where transparent surroundings can seed the inward distances.
    const Rect active = intersect_rect(region, inside ? layer_rect : full);
    if (active.empty()) {
        return std::nullopt;
    }
    const Rect window = clipped_mask_bounds(full, active, margin);
    const bool shape_burst = stroke.uses_gradient && stroke.gradient.type == LayerStyleGradientType::shape_burst;
    auto [mask, rect] = style_mask_for_render(
        provider, layer, StyleMaskKind::stroke, index, full, full, window, layer_rect, clip, [&](Rect r) {
            StyleMaskEntry entry;
            // These pointers lead into entry, so the split planes are written in place.
            // has_split_pixels lives in planes itself and has to be copied over before the return.
            StrokeMaskPlanes planes;
            planes.outer_split = &entry.outer_split;
            planes.inner_split = &entry.inner_split;
            planes.inner_band = &entry.inner_band;
            planes.omit_inner_band = stroke.overprint;
            entry.plane = stroke_alpha_mask(pixels, layer, layer_rect, r, size, stroke.position, clip, true,
                                            shape_burst ? &entry.second_plane : nullptr, &planes);
            entry.has_split_pixels = planes.has_split_pixels;
            return entry;
        });
    PreparedStroke p;
    // Held by address, so the LayerStroke must outlive the prepared stroke: later queries read its
    // colour, opacity and blend mode.
    p.stroke = &stroke;
    p.instance_index = index;
    p.mask = std::move(mask);
    p.mask_rect = rect;
    p.active = active;
    p.clips_output = layer_mask_clips_effect_output(layer);
    p.shape_burst = shape_burst;
    if (stroke.uses_gradient && stroke.gradient.align_with_layer) {
        p.paint_bounds = paint_bounds_for_render(layer, pixels, layer_rect, true, 0);
    } else {
        p.paint_bounds = paint_bounds_for_render(layer, pixels, inside ? layer_rect : full, false, inside ? 0 : margin);
    }
    return p;
}

float prepared_stroke_coverage(const PreparedStroke& p, const Layer& layer, int x, int y,
                               const std::optional<Rect>& clip) {
    if (!p.mask) {
        return 0.0f;
    }
    const StyleMaskEntry& m = *p.mask;
    float v = stroke_plane_value(p, m.plane, x, y);
    // The main plane holds 0 on partly transparent pixels, whose shares sit in the split planes.
    // Without merge_underlay such a pixel reports 0 here. With it, alpha 0.25 under a full outside
    // band gives 0 + 0.75 + 0 = 0.75.
    if (p.merge_underlay && !m.outer_split.empty() && !m.inner_split.empty()) {
        v = clamp_unit(v + stroke_plane_value(p, m.outer_split, x, y) + stroke_plane_value(p, m.inner_split, x, y));
    }
    if (p.clips_output && v > 0.0f) {
        v *= effect_output_mask_alpha(layer, x, y, clip);
    }
    return v;
}

// Does not look at merge_underlay, so adding this to a merged coverage would count the shares
// twice. Fully opaque and fully clear pixels give 0.
float prepared_stroke_underlay(const PreparedStroke& p, const Layer& layer, int x, int y,
                               const std::optional<Rect>& clip) {
    if (!p.mask || p.mask->outer_split.empty() || p.mask->inner_split.empty()) {
        return 0.0f;
    }
    float u = clamp_unit(stroke_plane_value(p, p.mask->outer_split, x, y) +
                         stroke_plane_value(p, p.mask->inner_split, x, y));
    if (p.clips_output && u > 0.0f) {
        u *= effect_output_mask_alpha(layer, x, y, clip);
    }
    return u;
}

// Unlike coverage, the inner band is not weighted by the pixel's alpha: at alpha 0.25 in a centred
// stroke inner_split holds 0.25 but the band holds 1. The fallback comes back as given, without
// the output mask.
float prepared_stroke_knockout_coverage(const PreparedStroke& p, const Layer& layer, int x, int y,
                                        const std::optional<Rect>& clip, float fallback) {
    if (!p.mask || p.mask->inner_band.empty()) {
        return fallback;
    }
    float v = stroke_plane_value(p, p.mask->inner_band, x, y);
    if (p.clips_output && v > 0.0f) {
        v *= effect_output_mask_alpha(layer, x, y, clip);
    }
    return v;
}

StrokeFill prepared_stroke_fill(const PreparedStroke& p, int x, int y) {
    const LayerStroke& s = *p.stroke;
    if (!s.uses_gradient) {
        return {s.color, 1.0f};
    }
    if (p.shape_burst) {
        const float t = p.mask ? stroke_plane_value(p, p.mask->second_plane, x, y) : 0.0f;
        const float span = stroke_span(s);
        return {shape_burst_stroke_color(s.gradient, t, span, x, y), shape_burst_stroke_opacity(s.gradient, t, span)};
    }
    const float t = gradient_position(s.gradient, p.paint_bounds, x, y, GradientSpanBasis::projected_extent);
    return {gradient_color_dithered(s.gradient, t, x, y, false), gradient_stop_opacity(s.gradient, t, false)};
}

// Expects coverage that already includes the output mask. The opacity factors must stay in step
// with prepared_stroke_fill and render_prepared_stroke, or the knockout factors divide by an alpha
// that is not the one drawn.
float prepared_stroke_draw_alpha(const PreparedStroke& p, const Layer& layer, int x, int y, float coverage) {
    const LayerStroke& s = *p.stroke;
    const float a = coverage * s.opacity * layer.opacity();
    if (!s.uses_gradient) {
        return a;
    }
    if (p.shape_burst) {
        const float t = p.mask ? stroke_plane_value(p, p.mask->second_plane, x, y) : 0.0f;
        return a * shape_burst_stroke_opacity(s.gradient, t, stroke_span(s));
    }
    const float t = gradient_position(s.gradient, p.paint_bounds, x, y, GradientSpanBasis::projected_extent);
    return a * gradient_stop_opacity(s.gradient, t, false);
}

float stroke_knockout_factor(const PreparedStroke& p, const Layer& layer, int x, int y,
                             const std::optional<Rect>& clip) {
    const float e = prepared_stroke_coverage(p, layer, x, y, clip);
    float f = e;
    if (p.mask && !p.mask->inner_band.empty()) {
        const Rect r = p.mask_rect;
        if (x < r.x || y < r.y || x - r.x >= r.width || y - r.y >= r.height) {
            return 1.0f;
        }
        f = stroke_plane_value(p, p.mask->inner_band, x, y);
        if (p.clips_output && f > 0.0f) {
            f *= effect_output_mask_alpha(layer, x, y, clip);
        }
    }
    if (!(f > 0.0f)) {
        return 1.0f;
    }
    // A normal stroke of alpha h leaves 1 - h of what lies beneath it, so dividing by that makes
    // the final share 1 - f. With f = e = 0.5 and a stroke at half opacity, h is 0.25 and the
    // factor 0.5 / 0.75 = 0.667; drawing then leaves 0.667 * 0.75 = 0.5.
    if (p.stroke->blend_mode == BlendMode::normal) {
        const float h = e > 0.0f ? prepared_stroke_draw_alpha(p, layer, x, y, e) : 0.0f;
        // A stroke this opaque hides what is beneath it, and the division below would run towards
        // zero over zero.
        if (1.0f - h <= 0.000001f) {
            return 0.0f;
        }
        return clamp_unit((1.0f - f) / (1.0f - h));
    }
    return clamp_unit(1.0f - f);
}

// Works from coverage alone, not the inner band, and render_prepared_stroke multiplies one such
// factor for each stroke above. Coverage 0.8 at half opacity gives 0.2 / 0.6 = 0.333, of which the
// upper stroke lets 0.6 through, leaving 0.2.
float stroke_stack_knockout_factor(const PreparedStroke& p, const Layer& layer, int x, int y,
                                   const std::optional<Rect>& clip) {
    const float h = prepared_stroke_coverage(p, layer, x, y, clip);
    if (!(h > 0.0f)) {
        return 1.0f;
    }
    float l = 1.0f - h;
    if (p.stroke->blend_mode == BlendMode::normal) {
        const float d = 1.0f - prepared_stroke_draw_alpha(p, layer, x, y, h);
        if (d <= 0.000001f) {
            return 0.0f;
        }
        l /= d;
    }
    return clamp_unit(l);
}

// With normal blending and full opacities the draw alpha equals the coverage, so (1 - f) / (1 - h)
// comes to 1 wherever f is that coverage and below 1.
bool stroke_knockout_is_identity(const LayerStroke& stroke, const Layer& layer) noexcept {
    if (stroke.blend_mode != BlendMode::normal || stroke.opacity < 1.0f || layer.opacity() < 1.0f) {
        return false;
    }
    if (!stroke.uses_gradient) {
        return true;
    }
    const auto& stops = stroke.gradient.definition.alpha_stops;
    // A gradient without alpha stops passes as opaque, since all_of is true on an empty range.
    return std::all_of(stops.begin(), stops.end(), [](const GradientAlphaStop& s) { return s.opacity >= 1.0f; });
}

// Smooths the gradient over one pixel on each side with weights 1, 2, 1. At position 1 with span 4
// the samples fall at 0.75, 1 and 1.25, the last clamped to 1. The floor of 1 on span keeps the
// step finite.
float shape_burst_stroke_opacity(const LayerStyleGradient& gradient, float position, float span) {
    const float d = 1.0f / std::max(span, 1.0f);
    const auto o = [&](float t) { return gradient_stop_opacity(gradient, burst_position(gradient, t), true); };
    return (o(position - d) + 2.0f * o(position) + o(position + d)) * 0.25f;
}

RgbColor shape_burst_stroke_color(const LayerStyleGradient& gradient, float position, float span, int x, int y) {
    const float d = 1.0f / std::max(span, 1.0f);
    const auto c = [&](float t) { return gradient_color(gradient, burst_position(gradient, t), true, false); };
    const RgbColor a = c(position - d);
    const RgbColor b = c(position);
    const RgbColor e = c(position + d);
    // Adding 2 before dividing by 4 rounds to nearest: 10, 11, 11 sum to 43 and give 45 / 4 = 11.
    // Three values of 255 still give 255, so the byte cannot overflow.
    const auto mix = [](int p, int q, int r) { return static_cast<std::uint8_t>((p + 2 * q + r + 2) / 4); };
    // Dither is applied once, to the averaged colour, after the three samples have been mixed.
    return apply_gradient_dither(gradient, {mix(a.r, b.r, e.r), mix(a.g, b.g, e.g), mix(a.b, b.b, e.b)}, x, y);
}

}  // namespace velmor::render_detail
