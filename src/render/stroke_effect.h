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

#include <memory>
#include <optional>
#include <vector>

#include "core/color/gradient.h"
#include "core/model/layer.h"
#include "core/model/pixel_buffer.h"
#include "core/model/rect.h"
#include "render/effect_colors.h"
#include "render/effect_sources.h"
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

}  // namespace velmor::render_detail
