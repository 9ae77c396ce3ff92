#pragma once

// The stroke effect: a band outside, inside or centred on the layer's edge,
// filled with a colour, a gradient or a shape-burst gradient that follows
// the distance from the edge. A stroke is prepared once per layer and strip
// (its planes through the style-mask cache) and then queried: its coverage
// and draw alpha, the share of partly covered edge pixels drawn beneath the
// content (the underlay), the factor by which it knocks out the content and
// the interior effects under it, and the factor by which it knocks out the
// strokes beneath it. Prepared strokes are read-only after preparation
// (merge_underlay may be set before any query). Nothing is reported.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <type_traits>
#include <vector>

#include "core/color/blend_maths.h"
#include "core/color/deep_blend.h"
#include "core/model/layer_mask.h"
#include "core/model/sample_access.h"

#include "core/color/gradient.h"
#include "core/model/layer.h"
#include "core/model/pixel_buffer.h"
#include "core/model/rect.h"
#include "render/effect_colors.h"
#include "render/compositing_target.h"
#include "render/effect_sources.h"
#include "render/group_targets.h"
#include "render/style_mask_provider.h"

namespace velmor::render_detail {

// The entry's planes: coverage (plane), band position (second_plane, shape
// bursts only), outer_split, inner_split, inner_band; empty planes are absent.
struct PreparedStroke {
    const LayerStroke* stroke = nullptr;
    unsigned instance_index = 0;
    std::shared_ptr<const StyleMaskEntry> mask;
    Rect mask_rect{};
    Rect active{};
    Rect paint_bounds{};
    bool clips_output = false;
    bool shape_burst = false;
    bool merge_underlay = false;
};

[[nodiscard]] std::optional<PreparedStroke> prepare_stroke_render(const Layer& layer, const PixelBuffer& pixels,
                                                                  Rect region, Rect layer_rect,
                                                                  const LayerStroke& stroke, std::optional<Rect> clip,
                                                                  StyleMaskProvider* provider, unsigned index);

[[nodiscard]] float prepared_stroke_coverage(const PreparedStroke& p, const Layer& layer, int x, int y,
                                             const std::optional<Rect>& clip);
[[nodiscard]] float prepared_stroke_underlay(const PreparedStroke& p, const Layer& layer, int x, int y,
                                             const std::optional<Rect>& clip);
[[nodiscard]] float prepared_stroke_knockout_coverage(const PreparedStroke& p, const Layer& layer, int x, int y,
                                                      const std::optional<Rect>& clip, float fallback);
[[nodiscard]] float prepared_stroke_draw_alpha(const PreparedStroke& p, const Layer& layer, int x, int y,
                                               float coverage);
[[nodiscard]] float stroke_knockout_factor(const PreparedStroke& p, const Layer& layer, int x, int y,
                                           const std::optional<Rect>& clip);
[[nodiscard]] float stroke_stack_knockout_factor(const PreparedStroke& p, const Layer& layer, int x, int y,
                                                 const std::optional<Rect>& clip);
[[nodiscard]] bool stroke_knockout_is_identity(const LayerStroke& stroke, const Layer& layer) noexcept;

[[nodiscard]] RgbColor shape_burst_stroke_color(const LayerStyleGradient& gradient, float position, float span, int x,
                                                int y);
[[nodiscard]] float shape_burst_stroke_opacity(const LayerStyleGradient& gradient, float position, float span);

// The stroke's fill at a pixel: its colour and the factor its gradient's
// opacity gives the alpha.
struct StrokeFill {
    RgbColor color{};
    float opacity = 1.0f;
};
[[nodiscard]] StrokeFill prepared_stroke_fill(const PreparedStroke& p, int x, int y);

// The plane value of a prepared stroke at (x, y); 0 outside or when absent.
[[nodiscard]] inline float stroke_plane_value(const PreparedStroke& p, const std::vector<float>& plane, int x,
                                              int y) noexcept {
    const Rect r = p.mask_rect;
    if (plane.empty() || x < r.x || y < r.y || x - r.x >= r.width || y - r.y >= r.height) {
        return 0.0f;
    }
    const std::size_t i =
        static_cast<std::size_t>(y - r.y) * static_cast<std::size_t>(r.width) + static_cast<std::size_t>(x - r.x);
    return i < plane.size() ? plane[i] : 0.0f;
}

// Composites the stroke, attenuated where the strokes in `above` (drawn over
// it later) cover it.
template <class Target>
void render_prepared_stroke(Target& target, const Layer& layer, const PreparedStroke& p, std::optional<Rect> clip,
                            const std::vector<const PreparedStroke*>& above) {
    const LayerStroke& stroke = *p.stroke;
    if (!(stroke.opacity > 0.0f) || !p.mask) {
        return;
    }
    const StyleMaskEntry& m = *p.mask;
    const bool merge = p.merge_underlay && !m.outer_split.empty() && !m.inner_split.empty();
    for (int y = p.active.y; y < p.active.y + p.active.height; ++y) {
        for (int x = p.active.x; x < p.active.x + p.active.width; ++x) {
            float k = stroke_plane_value(p, m.plane, x, y);
            if (merge) {
                k = clamp_unit(k + stroke_plane_value(p, m.outer_split, x, y) +
                               stroke_plane_value(p, m.inner_split, x, y));
            }
            if (p.clips_output && k > 0.0f) {
                k *= effect_output_mask_alpha(layer, x, y, clip);
            }
            if (!(k > 0.0f)) {
                continue;
            }
            float a = k * stroke.opacity * layer.opacity();
            for (const PreparedStroke* q : above) {
                a *= stroke_stack_knockout_factor(*q, layer, x, y, clip);
            }
            if (!(a > 0.0f)) {
                continue;
            }
            const StrokeFill fill = prepared_stroke_fill(p, x, y);
            a *= fill.opacity;
            if (a > 0.0f) {
                composite_effect_color(target, x, y, fill.color, a, stroke.blend_mode, dissolve_field::stroke);
            }
        }
    }
}

// Beneath a group's flattened pixels, the strokes' shares of partly
// transparent group pixels, made up for the group pixels that later cover them.
template <class Target>
void render_group_stroke_underlay(Target& target, const Layer& layer, const PixelBuffer& pixels, Rect layer_rect,
                                  const std::vector<PreparedStroke>& strokes, std::optional<Rect> clip) {
    using Color = target_color_t<Target>;
    const auto drawing = [](const PreparedStroke& p) {
        return p.mask && !p.mask->outer_split.empty() && p.stroke->opacity > 0.0f;
    };
    Rect area{};
    for (const PreparedStroke& p : strokes) {
        if (drawing(p)) {
            area = unite_rect(area, p.active);
        }
    }
    area = intersect_rect(area, layer_rect);
    if (area.empty()) {
        return;
    }
    const DeepDomain domain = target_deep_domain(target);
    const LayerMaskParts source_masks = layer_effect_source_masks(layer);
    for (int y = area.y; y < area.y + area.height; ++y) {
        for (int x = area.x; x < area.x + area.width; ++x) {
            const long long px = static_cast<long long>(x) - layer_rect.x;
            const long long py = static_cast<long long>(y) - layer_rect.y;
            if (px < 0 || py < 0 || px >= pixels.width() || py >= pixels.height()) {
                continue;
            }
            float coverage = pixel_alpha_at(pixels, static_cast<int>(px), static_cast<int>(py));
            if (coverage > 0.0f) {
                coverage *= clamp_unit(clip ? layer_mask_alpha_at(layer, x, y, *clip, source_masks)
                                            : layer_mask_alpha_at(layer, x, y, source_masks));
            }
            if (!(coverage > 0.0f && coverage < 1.0f)) {
                continue;
            }
            std::array<float, 3> sum{};
            float weight = 0.0f;
            float transmission = 1.0f;
            for (const PreparedStroke& p : strokes) {
                if (!drawing(p)) {
                    continue;
                }
                const Rect r = p.mask_rect;
                if (x < r.x || y < r.y || x - r.x >= r.width || y - r.y >= r.height) {
                    continue;
                }
                float u = stroke_plane_value(p, p.mask->outer_split, x, y);
                if (p.clips_output && u > 0.0f) {
                    u *= effect_output_mask_alpha(layer, x, y, clip);
                }
                if (!(u > 0.0f)) {
                    continue;
                }
                const StrokeFill fill = prepared_stroke_fill(p, x, y);
                const float o = p.stroke->opacity * fill.opacity;
                std::array<float, 3> c{};
                if constexpr (std::is_same_v<Color, RgbColor>) {
                    ByteRgb k = to_byte_rgb(fill.color);
                    if (p.stroke->blend_mode != BlendMode::normal) {
                        const CompositeSampleT<Color> below = target.sample_color(x, y);
                        k = composite_blended_rgb(k, to_byte_rgb(below.color), p.stroke->blend_mode, 1.0f,
                                                  below.alpha);
                    }
                    c = {float(k[0]), float(k[1]), float(k[2])};
                } else {
                    DeepRgb k = deep_from_byte(fill.color, domain);
                    if (p.stroke->blend_mode != BlendMode::normal) {
                        const CompositeSampleT<Color> below = target.sample_color(x, y);
                        k = composite_blended_rgb_deep(k, below.color, p.stroke->blend_mode, 1.0f, below.alpha,
                                                       domain);
                    }
                    c = k;
                }
                const float w = u * o * transmission;
                for (std::size_t i = 0; i < 3; ++i) {
                    sum[i] += c[i] * w;
                }
                weight += w;
                transmission *= 1.0f - o;
            }
            if (!(weight > 0.0f)) {
                continue;
            }
            const float g = clamp_unit(clamp_unit(weight / (1.0f - coverage)) * layer.opacity());
            if (!(g > 0.0f)) {
                continue;
            }
            if constexpr (std::is_same_v<Color, RgbColor>) {
                const auto byte = [](float f) { return static_cast<std::uint8_t>(std::clamp(std::lround(f), 0L, 255L)); };
                target.composite_color(x, y, RgbColor{byte(sum[0] / weight), byte(sum[1] / weight), byte(sum[2] / weight)},
                                       g, BlendMode::normal);
            } else {
                target.composite_color(x, y, DeepRgb{sum[0] / weight, sum[1] / weight, sum[2] / weight}, g,
                                       BlendMode::normal);
            }
        }
    }
}

}  // namespace velmor::render_detail
