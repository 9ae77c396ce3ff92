/*
 * Turns a layer's alpha, or the coverage of its strokes, into a height field and lights single
 * pixels of it. prepare_bevel_emboss comes first: it works out the reach, has the height plane
 * built by technique, contour and texture in that order, and fixes the light vector and slope
 * gain. The resulting PreparedBevel is then only read by bevel_shading_at and bevel_source_alpha,
 * which take heights from the entry's first plane and source alpha from its second. The contour's
 * range acts either on the heights or as a slope gain, so the functions deciding between the two
 * must stay in step. blur_bevel_shading_plane works on shading values the caller has already
 * computed.
 */
#include "render/bevel_emboss.h"

#include <cstdint>
#include <memory>
#include <numbers>

#include "core/model/layer_bounds.h"
#include "core/model/layer_mask.h"
#include "core/model/layer_effects_reference.h"
#include "core/vector/pattern_tile_sampler.h"
#include "render/render_bounds.h"
#include "render/stroke_effect.h"
#include "render/stroke_masks.h"

namespace velmor::render_detail {

namespace {

// Stroke emboss is not included: it takes the full size, the low depth floor and the ordinary
// shadow formula, like the inner and outer bevels.
[[nodiscard]] bool is_emboss(const LayerBevelEmboss& b) noexcept {
    return b.style == BevelEmbossStyleKind::emboss || b.style == BevelEmbossStyleKind::pillow_emboss;
}

// Used both for the early exit and in the mask builder, so the two agree on which strokes count. A
// NaN opacity or size compares false and drops the stroke.
[[nodiscard]] bool stroke_draws(const LayerStroke& s) noexcept {
    return s.enabled && s.opacity > 0.0f && s.size > 0.0f;
}

// Three-tap means along rows, then along columns.
void box3_in_place(std::vector<float>& t, int width, int height) {
    std::vector<float> line;
    // index(c, i) gives the position of sample i on line c, so one routine serves rows and
    // columns. Each line is copied first because the means must read unsmoothed neighbours while t
    // is overwritten.
    const auto pass = [&](int count, int length, auto index) {
        line.resize(static_cast<std::size_t>(length));
        for (int c = 0; c < count; ++c) {
            if (length < 2) {
                continue;
            }
            for (int i = 0; i < length; ++i) {
                line[static_cast<std::size_t>(i)] = t[index(c, i)];
            }
            for (int i = 0; i < length; ++i) {
                // The ends average the two samples they have instead of assuming a zero outside,
                // so a constant line stays constant: 3, 6, 9 becomes 4.5, 6, 7.5.
                if (i == 0) {
                    t[index(c, i)] = (line[0] + line[1]) / 2.0f;
                } else if (i == length - 1) {
                    t[index(c, i)] = (line[static_cast<std::size_t>(i - 1)] + line[static_cast<std::size_t>(i)]) / 2.0f;
                } else {
                    t[index(c, i)] = (line[static_cast<std::size_t>(i - 1)] + line[static_cast<std::size_t>(i)] +
                                      line[static_cast<std::size_t>(i + 1)]) /
                                     3.0f;
                }
            }
        }
    };
    pass(height, width, [&](int row, int i) { return static_cast<std::size_t>(row) * width + i; });
    pass(width, height, [&](int column, int i) { return static_cast<std::size_t>(i) * width + column; });
}

}  // namespace

// Heights end up in 0 to 1. The smooth technique blurs the alpha itself; the others build straight
// ramps from two distance fields.
std::vector<float> bevel_technique_height_mask(const std::vector<float>& source, int width, int height,
                                               const LayerBevelEmboss& bevel) {
    // The floor keeps the divisions by s below finite for very small sizes.
    const float s = std::max(bevel.size, 0.01f);
    std::vector<float> out;
    if (bevel.technique == BevelTechnique::smooth) {
        out = source;
        blur_satin_tent_mask_in_place(out, width, height, s);
    } else {
        const std::vector<float> d_in = stroke_distance_field(source, width, height, false);
        const std::vector<float> d_out = stroke_distance_field(source, width, height, true);
        out.resize(source.size());
        for (std::size_t i = 0; i < out.size(); ++i) {
            const float a = clamp_unit(source[i]);
            // Opaque pixels climb from 0.5 at the edge to 1 at distance s, transparent ones fall
            // from 0.5 to 0, and partial alpha mixes both. With s = 10 and a distance of 5, that
            // gives 0.75 inside and 0.25 outside.
            out[i] = a * (0.5f + 0.5f * clamp_unit(d_in[i] / s)) + (1.0f - a) * (0.5f - 0.5f * clamp_unit(d_out[i] / s));
        }
        if (bevel.technique == BevelTechnique::chisel_soft) {
            blur_mask_in_place(out, width, height, 1, 1);
        }
    }
    for (float& v : out) {
        v = clamp_unit(v);
    }
    return out;
}

// An identity contour still needs the remap for an outer bevel with a range below 0.5. In other
// cases an identity contour leaves the heights alone, and bevel_contour_slope_gain accounts for
// the range where it applies.
bool bevel_contour_remaps_height(const LayerBevelEmboss& bevel) noexcept {
    if (!bevel.contour.enabled) {
        return false;
    }
    return !style_contour_is_identity(bevel.contour.contour) ||
           (bevel.style == BevelEmbossStyleKind::outer_bevel && bevel.contour.range < 0.5f);
}

void apply_bevel_contour_to_height_mask(std::vector<float>& heights, int width, int height,
                                        const LayerBevelEmboss& bevel) {
    if (!bevel_contour_remaps_height(bevel) || heights.empty()) {
        return;
    }
    const StyleContourCurve curve = build_style_contour_curve(bevel.contour.contour);
    const float range = bevel.contour.range;
    // Confines the divisor to 0.01 to 1; a NaN or infinite range becomes 0.01.
    const float rho = range < 0.01f || !std::isfinite(range) ? 0.01f : std::min(range, 1.0f);
    const float start = curve.start_slope();
    for (float& v : heights) {
        if (bevel.style == BevelEmbossStyleKind::inner_bevel) {
            // Spreads the top rho share of the heights over the whole curve: with rho = 0.5,
            // height 0.5 gives f = 0, 0.75 gives 0.5 and 1 gives 1.
            const float f = 1.0f - (1.0f - v) / rho;
            // Below the curve's start the height goes on falling along the start slope, so it may
            // turn negative: f = -0.5 adds -0.5 × start.
            v = std::min(f, 0.0f) * start + curve.sample(f);
        } else if (is_emboss(bevel)) {
            // Emboss styles ignore the range and pass the height straight through the curve.
            v = curve.sample(v);
        } else {
            // Here the lowest rho share spans the curve: with rho = 0.5, height 0.25 is sampled at
            // 0.5.
            v = curve.sample(v / rho);
        }
    }
    // Moves each sample a third of the way to its right neighbour, then to the one below. Walking
    // forwards matters: the neighbour read has not yet been changed by the same pass. The last
    // column and row have no such neighbour and keep their value in that pass.
    if (bevel.contour.anti_aliased && width > 1 && height > 1 &&
        heights.size() == static_cast<std::size_t>(width) * static_cast<std::size_t>(height)) {
        for (int y = 0; y < height; ++y) {
            float* row = heights.data() + static_cast<std::size_t>(y) * width;
            for (int x = 0; x + 1 < width; ++x) {
                row[x] += (row[x + 1] - row[x]) / 3.0f;
            }
        }
        for (int x = 0; x < width; ++x) {
            for (int y = 0; y + 1 < height; ++y) {
                float& v = heights[static_cast<std::size_t>(y) * width + x];
                v += (heights[static_cast<std::size_t>(y + 1) * width + x] - v) / 3.0f;
            }
        }
    }
}

// Counterpart of bevel_contour_remaps_height: when the heights were remapped this is 1, so the
// range is never applied twice. Otherwise a narrower range steepens the slopes, 0.5 giving 2, up
// to 100.
float bevel_contour_slope_gain(const LayerBevelEmboss& bevel) noexcept {
    if (!bevel.contour.enabled || !style_contour_is_identity(bevel.contour.contour) || is_emboss(bevel) ||
        (bevel.style == BevelEmbossStyleKind::outer_bevel && bevel.contour.range < 0.5f)) {
        return 1.0f;
    }
    const float range = bevel.contour.range;
    return range < 0.01f ? 100.0f : 1.0f / std::min(range, 1.0f);
}

// The result is 0 for no softening, or 2 to 16. A radius of 1 would be a single tap of weight 1,
// hence the jump to 2: 0.5 and 2.4 both give 2, while 2.5 gives 3.
int bevel_soften_tent_peak(float soften) noexcept {
    // Written as a negation so that NaN also returns 0 before the conversion to int.
    if (!(soften >= 0.5f)) {
        return 0;
    }
    const int p = static_cast<int>(std::lroundf(std::min(soften, 16.0f)));
    return std::min(p < 3 ? 2 : p, 16);
}

std::vector<float> blur_bevel_shading_plane(const std::vector<float>& plane, int width, int height, int radius) {
    if (radius < 1) {
        return {};
    }
    // Output sample (0, 0) is centred on input (radius − 1, radius − 1), so a caller must grow its
    // plane by radius − 1 on each side to get its own rectangle back. A width of 10 with radius 3
    // leaves 6.
    const int ow = width - 2 * radius + 2;
    const int oh = height - 2 * radius + 2;
    if (ow <= 0 || oh <= 0 || plane.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height)) {
        return {};
    }
    std::vector<float> weights(static_cast<std::size_t>(2 * radius - 1));
    const float r2 = static_cast<float>(radius) * static_cast<float>(radius);
    for (int j = -(radius - 1); j <= radius - 1; ++j) {
        // The weights add up to 1, so flat shading keeps its level: radius 2 gives 0.25, 0.5,
        // 0.25.
        weights[static_cast<std::size_t>(j + radius - 1)] = static_cast<float>(radius - std::abs(j)) / r2;
    }
    // The horizontal pass keeps all input rows, since the vertical pass needs 2 × radius − 1 of
    // them for each output row.
    std::vector<float> across(static_cast<std::size_t>(ow) * static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < ow; ++x) {
            float sum = 0.0f;
            for (int k = 0; k < 2 * radius - 1; ++k) {
                sum += weights[static_cast<std::size_t>(k)] * plane[static_cast<std::size_t>(y) * width + x + k];
            }
            across[static_cast<std::size_t>(y) * ow + x] = sum;
        }
    }
    std::vector<float> out(static_cast<std::size_t>(ow) * static_cast<std::size_t>(oh));
    for (int y = 0; y < oh; ++y) {
        for (int x = 0; x < ow; ++x) {
            float sum = 0.0f;
            for (int k = 0; k < 2 * radius - 1; ++k) {
                sum += weights[static_cast<std::size_t>(k)] * across[static_cast<std::size_t>(y + k) * ow + x];
            }
            out[static_cast<std::size_t>(y) * ow + x] = sum;
        }
    }
    return out;
}

// Returns nothing when the effect cannot draw in the region. The result points at the caller's
// bevel, which must outlive it.
std::optional<PreparedBevel> prepare_bevel_emboss(const Layer& layer, const PixelBuffer& pixels, Rect region,
                                                  Rect layer_rect, const LayerBevelEmboss& bevel,
                                                  std::optional<Rect> clip, StyleMaskProvider* provider,
                                                  unsigned index, const PatternStore* patterns,
                                                  const std::vector<LayerStroke>* strokes) {
    const float size = bounded_effect_value(bevel.size, kMaxEffectSize);
    const float soften = bounded_effect_value(bevel.soften, kMaxEffectSize);
    if (!bevel.enabled || !(size > 0.0f) || !(bevel.highlight_opacity > 0.0f || bevel.shadow_opacity > 0.0f)) {
        return std::nullopt;
    }
    const bool stroke_emboss = bevel.style == BevelEmbossStyleKind::stroke_emboss;
    std::int64_t reach_extra = 0;
    if (stroke_emboss) {
        bool any = false;
        for (const LayerStroke& s : strokes != nullptr ? *strokes : std::vector<LayerStroke>{}) {
            if (stroke_draws(s)) {
                any = true;
                // The widest drawn stroke sets the extra reach, rounded up plus one pixel: a size
                // of 4.2 adds 6.
                reach_extra = std::max<std::int64_t>(
                    reach_extra, static_cast<std::int64_t>(std::ceil(bounded_effect_value(s.size, kMaxEffectSize))) + 1);
            }
        }
        // A null stroke list counts as empty and leaves here; the mask builder below relies on
        // that when it dereferences strokes.
        if (!any) {
            return std::nullopt;
        }
    }
    const std::int64_t r = static_cast<std::int64_t>(layer_style_falloff_radius(size + soften)) + reach_extra;
    // An inner bevel never paints outside the layer's rectangle; the other styles spread beyond it
    // by size, softening and stroke reach.
    const Rect reach = bevel.style == BevelEmbossStyleKind::inner_bevel ? layer_rect
                                                                          : outset_rect(layer_rect, effect_margin(r + 2));
    const Rect active = intersect_rect(region, reach);
    if (active.empty()) {
        return std::nullopt;
    }
    // One more than the outset used for reach, leaving room for the neighbours that
    // bevel_shading_at reads one pixel to each side.
    const int m = effect_margin(r + 3);
    const Rect full = outset_rect(layer_rect, m);
    const Rect window = clipped_mask_bounds(full, active, m);
    LayerBevelEmboss held = bevel;
    // An emboss slopes on both sides of the edge, so half the size each way makes up the full
    // width: size 10 ramps over 5 pixels inside and 5 outside.
    held.size = is_emboss(bevel) ? size / 2.0f : size;
    // The builder must size and index its planes by the rectangle w it receives, not by window.
    auto [mask, rect] = style_mask_for_render(
        provider, layer, StyleMaskKind::bevel_emboss, index, full, reach, window, layer_rect, clip, [&](Rect w) {
            StyleMaskEntry entry;
            const std::size_t n = static_cast<std::size_t>(w.width) * static_cast<std::size_t>(w.height);
            std::vector<float> source;
            if (stroke_emboss) {
                source.assign(n, 0.0f);
                const bool clips = layer_mask_clips_effect_output(layer);
                for (std::size_t j = 0; j < strokes->size(); ++j) {
                    const LayerStroke& s = (*strokes)[j];
                    if (!stroke_draws(s)) {
                        continue;
                    }
                    // The stroke's band over exactly this window, unsplit, with its fill.
                    const float stroke_size = bounded_effect_value(s.size, kMaxEffectSize);
                    const bool burst = s.uses_gradient && s.gradient.type == LayerStyleGradientType::shape_burst;
                    auto band = std::make_shared<StyleMaskEntry>();
                    band->plane = stroke_alpha_mask(pixels, layer, layer_rect, w, stroke_size, s.position, clip, true,
                                                    burst ? &band->second_plane : nullptr, nullptr);
                    PreparedStroke stroke_fill;
                    stroke_fill.stroke = &s;
                    stroke_fill.mask = band;
                    stroke_fill.mask_rect = w;
                    stroke_fill.shape_burst = burst;
                    const bool inside = s.position == LayerStrokePosition::inside;
                    const int margin =
                        effect_margin(std::max<std::int64_t>(static_cast<std::int64_t>(std::ceil(stroke_size)), 1) + 1);
                    // A gradient aligned with the layer takes its bounds from the layer's
                    // rectangle alone; other fills also include the stroke's outset, unless the
                    // stroke lies inside.
                    stroke_fill.paint_bounds =
                        s.uses_gradient && s.gradient.align_with_layer
                            ? paint_bounds_for_render(layer, pixels, layer_rect, true, 0)
                            : paint_bounds_for_render(layer, pixels, inside ? layer_rect : outset_rect(layer_rect, margin),
                                                      false, inside ? 0 : margin);
                    const PreparedStroke* p = &stroke_fill;
                    std::size_t i = 0;
                    for (int y = w.y; y < w.y + w.height; ++y) {
                        for (int x = w.x; x < w.x + w.width; ++x, ++i) {
                            float v = stroke_plane_value(*p, p->mask->plane, x, y) * clamp_unit(s.opacity);
                            if (v > 0.0f) {
                                v *= prepared_stroke_fill(*p, x, y).opacity;
                            }
                            if (v > 0.0f && clips) {
                                v *= effect_output_mask_alpha(layer, x, y, clip);
                            }
                            // Strokes combine as a union that cannot exceed 1, whatever their
                            // order: two coverages of 0.5 give 0.75.
                            source[i] = (1.0f - v) * source[i] + v;
                        }
                    }
                }
            } else {
                source = layer_alpha_mask(pixels, layer, layer_rect, w, 0, 0, clip);
            }
            entry.plane = bevel_technique_height_mask(source, w.width, w.height, held);
            // Must precede the texture, whose relief would otherwise be bent by the contour as
            // well.
            apply_bevel_contour_to_height_mask(entry.plane, w.width, w.height, held);
            const LayerBevelTexture& texture = bevel.texture;
            const PatternResource* found =
                texture.enabled && patterns != nullptr ? patterns->find(texture.pattern_id) : nullptr;
            if (found != nullptr && !found->pixels.empty()) {
                const PatternTileSampler sampler(found->pixels,
                                                 effect_pattern_anchor(layer, texture.link_with_layer),
                                                 texture.scale, 0.0f, texture.phase_x, texture.phase_y);
                std::vector<float> t(n);
                std::size_t i = 0;
                for (int y = w.y; y < w.y + w.height; ++y) {
                    for (int x = w.x; x < w.x + w.width; ++x, ++i) {
                        const PatternTileSample sample = sampler.sample(x, y);
                        // The weights add up to 1000, so with channels up to 255 the lightness
                        // runs from 0 to 1. Centred on 0.5, dark texels raise the surface and
                        // light ones lower it; invert swaps that.
                        const float l = (299.0f * sample.color.r + 590.0f * sample.color.g + 111.0f * sample.color.b) /
                                        255000.0f;
                        t[i] = texture.invert ? l - 0.5f : 0.5f - l;
                    }
                }
                box3_in_place(t, w.width, w.height);
                const bool by_source = bevel.style == BevelEmbossStyleKind::inner_bevel || stroke_emboss;
                for (std::size_t k = 0; k < n; ++k) {
                    // Inner bevel and stroke emboss are textured wherever the source covers. The
                    // other styles are textured on the slope only: weight 1 at height 0.5, 0.5 at
                    // 0.75, and none at 0 or 1.
                    const float weight =
                        by_source ? source[k] : 1.0f - std::fabs(2.0f * clamp_unit(entry.plane[k]) - 1.0f);
                    entry.plane[k] += t[k] * texture.depth * clamp_unit(weight);
                }
            }
            // Moved last, since the texture weights still read source.
            entry.second_plane = std::move(source);
            return entry;
        });
    PreparedBevel p;
    p.bevel = &bevel;
    p.mask = std::move(mask);
    p.mask_rect = rect;
    p.active = active;
    // In effect lx = cos(angle) × cos(altitude) and ly = −sin(angle) × cos(altitude). An angle of
    // 90 at altitude 30 gives about (0, −0.87, 0.5), light from the side of smaller y.
    const float az = (180.0f - bevel.angle_degrees) * std::numbers::pi_v<float> / 180.0f;
    const float el = (bevel.altitude_degrees < 0.0f || !std::isfinite(bevel.altitude_degrees)
                          ? 0.0f
                          : std::min(bevel.altitude_degrees, 90.0f)) *
                     std::numbers::pi_v<float> / 180.0f;
    p.lx = -std::cos(az) * std::cos(el);
    p.ly = -std::sin(az) * std::cos(el);
    p.lz = std::sin(el);
    p.emboss = is_emboss(bevel);
    const float depth = std::isfinite(bevel.depth) ? bevel.depth : 0.0f;
    float k = 0.0f;
    float b = 0.0f;
    // Heights span a fixed range however large the bevel, so b scales slopes back up with size.
    // For a hard inner bevel of size 10 and depth 1, neighbours differ by 0.1 and k × b = 5 gives
    // slope 0.5; size 20 gives 0.05 × 10, the same.
    if (p.emboss) {
        k = depth < 0.25f ? 0.125f : std::min(depth, 10.0f) * 0.5f;
        b = static_cast<float>(satin_tent_peak(size / 2.0f));
    } else {
        k = depth < 0.01f ? 0.005f : std::min(depth, 10.0f) * 0.5f;
        b = std::max(size, 1.0f);
    }
    p.gain = bevel_contour_slope_gain(bevel) * k * b;
    p.gloss = !style_contour_is_linear(bevel.gloss_contour);
    if (p.gloss) {
        p.gloss_lut = build_style_contour_lut(bevel.gloss_contour);
    }
    return p;
}

float bevel_source_alpha(const PreparedBevel& p, int x, int y) noexcept {
    const Rect r = p.mask_rect;
    if (!p.mask || x < r.x || y < r.y || x - r.x >= r.width || y - r.y >= r.height) {
        return 0.0f;
    }
    const std::size_t i = static_cast<std::size_t>(y - r.y) * r.width + static_cast<std::size_t>(x - r.x);
    // A plane shorter than its rectangle reads as 0 instead of past its end.
    return i < p.mask->second_plane.size() ? clamp_unit(p.mask->second_plane[i]) : 0.0f;
}

float bevel_shading_at(const PreparedBevel& p, int x, int y, float g, float& alpha) noexcept {
    if (!(alpha > 0.0f) || !p.mask) {
        return 0.0f;
    }
    const std::vector<float>& h = p.mask->plane;
    const int mx = x - p.mask_rect.x;
    const int my = y - p.mask_rect.y;
    const int w = p.mask_rect.width;
    const int ht = p.mask_rect.height;
    const float hl = mask_sample_or_zero(h, w, ht, mx - 1, my);
    const float hr = mask_sample_or_zero(h, w, ht, mx + 1, my);
    const float hu = mask_sample_or_zero(h, w, ht, mx, my - 1);
    const float hd = mask_sample_or_zero(h, w, ht, mx, my + 1);
    // Positive where the surface falls towards larger x, so (nx, ny, 1) is the surface normal; g =
    // −1 turns hills into hollows.
    const float sx = (hl - hr) * p.gain;
    const float sy = (hu - hd) * p.gain;
    const bool flat = hl == hr && hu == hd;
    const float nx = g * sx;
    const float ny = g * sy;
    const float e = nx * p.lx + ny * p.ly + p.lz;
    const float shade = e / std::max(std::sqrt(nx * nx + ny * ny + 1.0f), 0.0001f);
    const float lz = p.lz;
    // Measures light against lz, which is what a flat pixel receives, so flat means 0. With lz =
    // 0.5, 1 maps to 1, 0.75 to 0.5 and 0 to −1. The 0.01 floors cover a light straight overhead
    // or level with the surface.
    const auto from = [lz](float q) {
        return q >= lz ? (q - lz) / std::max(1.0f - lz, 0.01f) : -(lz - q) / std::max(lz, 0.01f);
    };
    float v = from(shade);
    // Emboss shadows use e before division by the normal's length, so they deepen in proportion to
    // the slope: lz = 0.5 and e = 0.25 give −0.5. The value can pass −1, so callers clamp it.
    if (p.emboss && e < lz) {
        v = -(lz - e) / std::max(lz, 0.01f);
    }
    if (p.gloss) {
        // A gloss curve can give flat pixels a non-zero shade. Scaling by the source alpha keeps
        // that tint off flat ground outside the shape.
        if (flat) {
            alpha *= bevel_source_alpha(p, x, y);
            if (!(alpha > 0.0f)) {
                return 0.0f;
            }
        }
        const float q = sample_style_contour_lut(p.gloss_lut, clamp_unit(shade), p.bevel->gloss_anti_aliased);
        v = from(q);
        // Repeats the emboss shadow rule through the gloss curve, but only if the curve also
        // leaves e darker than flat; otherwise the value from q stands.
        if (p.emboss && q < lz) {
            const float q2 = sample_style_contour_lut(p.gloss_lut, clamp_unit(e), p.bevel->gloss_anti_aliased);
            if (q2 < lz) {
                v = -(lz - q2) / std::max(lz, 0.01f);
            }
        }
    }
    return v;
}

}  // namespace velmor::render_detail
