/*
 * Draws one layer's pixels into a compositing target, with byte and deep colours sharing the
 * templates and split by `if constexpr` on the colour type. A PixelLayerPass carries the decisions
 * already made for the call, and the kernels read it without changing it. The content passes walk
 * the rows of its area, clip them to the content buffer and end in the target's composite or store
 * members. When a layer knocks out, knock_out_backdrop has to run before the content is drawn, and
 * the coverage it returns goes to fade_knockout afterwards, together with a snapshot of the target
 * from before the knockout. Mask planes and that coverage are row-major over the same area, so the
 * area must not change between the steps.
 */
#pragma once

// Kernels of the pixel-layer compositing: the per-pixel content rule (the
// reference), the row paths that replace it when nothing needs per-pixel
// work, and the knockout steps. Included by pixel_layer_compositing.h only.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cmath>
#include <cstdint>
#include <optional>
#include <span>
#include <type_traits>
#include <vector>

#include "core/color/blend_if.h"
#include "core/color/blend_maths.h"
#include "core/color/blend_maths_other.h"
#include "core/color/blend_mode.h"
#include "core/color/deep_blend.h"
#include "core/model/layer.h"
#include "core/model/pixel_buffer.h"
#include "core/model/rect.h"
#include "core/model/sample_access.h"
#include "render/compositing_target.h"
#include "render/group_targets.h"
#include "render/interior_effects.h"
#include "render/satin_masks.h"
#include "render/stroke_effect.h"

namespace velmor::render_detail {

// The strict-mode failure for layer pixels the compositor cannot read.
[[noreturn]] void throw_unreadable_layer_pixels();

// Some drop shadow or outer glow is enabled with opacity above 0.
[[nodiscard]] bool style_has_outer_effects(const LayerStyle& style) noexcept;

// Whether the target can read these pixels: three or four channels (more
// are ignored), and 8-bit for 8-bit targets.
[[nodiscard]] inline bool layer_pixels_readable(const PixelBuffer& pixels, bool deep_target) noexcept {
    // The byte paths read the rows directly as `std::uint8_t`, so an 8-bit target can take nothing
    // deeper. Deep targets convert through load_rgba_row and accept the other depths too.
    return pixels.format().channel_count >= 3 && (deep_target || pixels.format().depth == BitDepth::u8);
}

// The interior effects folded into the content colour: overlays, then
// satins and inner glows (before the layer's blend when interior elements
// blend with the layer, after it otherwise), then inner shadows after the
// blend. A default fold (no lists) folds nothing.
struct ContentFold {
    const std::vector<PreparedInteriorOverlay>* overlays = nullptr;
    const std::vector<PreparedSatin>* satins = nullptr;  // null when satins are drawn as a pass
    const std::vector<PreparedInnerGlow>* glows = nullptr;
    const std::vector<PreparedInnerShadow>* shadows = nullptr;
    bool blend_interior = false;
    DeepDomain domain = DeepDomain::display;

    // A null list and an empty one count the same, so callers may pass either when there is
    // nothing to fold.
    [[nodiscard]] static bool has(const auto* list) noexcept { return list != nullptr && !list->empty(); }
    // Something is folded before or after the blend.
    [[nodiscard]] bool active() const noexcept {
        return has(overlays) || has(satins) || has(glows) || has(shadows);
    }
    // Overlays, satins or inner glows are folded.
    [[nodiscard]] bool folds_interior() const noexcept { return has(overlays) || has(satins) || has(glows); }

    // `blend_interior` sends the interior fold either here or to after_blend, never to both. A
    // caller must therefore run both functions around its blend, or effects get lost.
    template <class Color>
    [[nodiscard]] Color before_blend(const Color& k, int x, int y) const {
        return blend_interior ? interior(k, x, y) : k;
    }
    template <class Color>
    [[nodiscard]] Color after_blend(const Color& k, int x, int y) const {
        Color c = blend_interior ? k : interior(k, x, y);
        // Inner shadows are folded here whatever `blend_interior` says, and last, so they lie over
        // the overlays, satins and glows.
        if (has(shadows)) {
            c = through_bytes(c, [&](auto v) { return fold_prepared_inner_shadows(v, *shadows, x, y, domain); });
        }
        return c;
    }

private:
    // 8-bit colours fold as byte triples.
    template <class Color, class Fn>
    [[nodiscard]] static Color through_bytes(const Color& k, Fn&& fn) {
        if constexpr (std::is_same_v<Color, RgbColor>) {
            return to_rgb_color(fn(to_byte_rgb(k)));
        } else {
            return fn(k);
        }
    }
    template <class Color>
    [[nodiscard]] Color interior(const Color& k, int x, int y) const {
        // Leaving early spares the colour the trip through the byte conversion when there is
        // nothing to fold.
        if (!folds_interior()) {
            return k;
        }
        return through_bytes(k, [&](auto v) {
            // The order matters: each fold takes the colour left by the one before, so overlays
            // lie under satins and satins under glows.
            if (has(overlays)) {
                v = fold_interior_overlays(v, *overlays, x, y, domain);
            }
            if (has(satins)) {
                v = fold_prepared_satins(v, *satins, x, y, domain);
            }
            if (has(glows)) {
                v = fold_prepared_inner_glows(v, *glows, x, y, domain);
            }
            return v;
        });
    }
};

// What one call of the pixel-layer compositing decided, shared by its passes.
template <class Color>
struct PixelLayerPass {
    // In document coordinates. The mask plane and the knockout coverage are indexed relative to
    // its top left corner.
    Rect area{};
    float opacity = 1.0f;
    // Kept apart from `opacity` because some blend modes take fill as a separate input instead of
    // a plain factor on the alpha.
    float fill = 1.0f;
    BlendMode mode = BlendMode::normal;
    DeepDomain domain = DeepDomain::display;
    bool has_blend_if = false;
    // Read only when `has_blend_if` is set: the underlying colour then weighs in as well as the
    // layer's own.
    bool under = false;
    LayerBlendIf blend_if{};
    // The backdrop that the underlying weight is measured on. When null, a default sample stands
    // in for it.
    const CompositeSnapshotT<Color>* under_snapshot = nullptr;
    // Mode split: blend against the backdrop first, then composite normally.
    bool split = false;
    // The backdrop used by the split blend. When null, the target's current pixel is used instead.
    const CompositeSnapshotT<Color>* pre_effects = nullptr;
    // Mask coverage over `area`, row-major; null when no mask counts.
    const float* mask_plane = nullptr;
    // Strokes whose share of partly covered edge pixels is mixed into the
    // content, and the factors by which strokes knock the content out.
    const std::vector<PreparedStroke>* underlays = nullptr;
    const StrokeKnockoutPlane* knockout_plane = nullptr;
    // Used with `mask_rect` to evaluate stroke underlays, so it must be set whenever `underlays`
    // is.
    const Layer* layer = nullptr;
    std::optional<Rect> mask_rect;
};

// Gives byte colours as floats on their 0..255 scale and deep colours unchanged, so weighted sums
// can be written once for both.
template <class Color>
[[nodiscard]] inline std::array<float, 3> color_channels(const Color& c) noexcept {
    if constexpr (std::is_same_v<Color, RgbColor>) {
        return {static_cast<float>(c.r), static_cast<float>(c.g), static_cast<float>(c.b)};
    } else {
        return {c[0], c[1], c[2]};
    }
}

template <class Color>
[[nodiscard]] inline Color color_from_channels(const std::array<float, 3>& v) noexcept {
    if constexpr (std::is_same_v<Color, RgbColor>) {
        // Rounds before clamping, so a mix that strays out of range saturates instead of wrapping:
        // 254.6 becomes 255 and -3.0 becomes 0.
        const auto byte = [](float f) { return static_cast<std::uint8_t>(std::clamp(std::lround(f), 0L, 255L)); };
        return RgbColor{byte(v[0]), byte(v[1]), byte(v[2])};
    } else {
        return Color{v[0], v[1], v[2]};
    }
}

// The strokes' underlay at a partly covered pixel: colour sum and weight.
struct StrokeUnderlaySum {
    // Already multiplied by the weights, so it has to be divided by a total weight before it is a
    // colour again.
    std::array<float, 3> sum{};
    float weight = 0.0f;
};

template <class Color>
[[nodiscard]] inline float blend_if_source_weight(const LayerBlendIf& blend_if, const Color& c,
                                                  DeepDomain domain) noexcept {
    if constexpr (std::is_same_v<Color, RgbColor>) {
        (void)domain;
        // The byte rule yields 0..255, scaled here to the 0..1 factor that the alpha is multiplied
        // by.
        return static_cast<float>(blend_if_source_alpha_byte(blend_if, c)) / 255.0f;
    } else {
        return blend_if_source_factor_deep(blend_if, c, domain);
    }
}

template <class Color>
[[nodiscard]] inline float blend_if_underlying_weight(const LayerBlendIf& blend_if, const Color& c,
                                                      DeepDomain domain) noexcept {
    if constexpr (std::is_same_v<Color, RgbColor>) {
        (void)domain;
        return static_cast<float>(blend_if_underlying_alpha_byte(blend_if, c)) / 255.0f;
    } else {
        return blend_if_underlying_factor_deep(blend_if, c, domain);
    }
}

// The layer colour blended with `mode` over a backdrop at alpha 1.
template <class Color>
[[nodiscard]] inline Color blend_over_backdrop(const Color& k, const CompositeSampleT<Color>& backdrop, BlendMode mode,
                                               DeepDomain domain) noexcept {
    if constexpr (std::is_same_v<Color, RgbColor>) {
        (void)domain;
        // The blend runs at opacity 1 because the layer's own alpha is applied later, when the
        // result is composited. The backdrop's alpha still takes part.
        return to_rgb_color(composite_blended_rgb(to_byte_rgb(k), to_byte_rgb(backdrop.color), mode, 1.0f,
                                                  backdrop.alpha));
    } else {
        return composite_blended_rgb_deep(k, backdrop.color, mode, 1.0f, backdrop.alpha, domain);
    }
}

template <class Target, class Color>
[[nodiscard]] StrokeUnderlaySum stroke_underlay_at(Target& target, const PixelLayerPass<Color>& pass, int x, int y) {
    StrokeUnderlaySum out;
    // The share of light that earlier strokes in the list let through to later ones. With u = 0.5
    // for both and opacities 0.6 then 1.0, the first stroke adds 0.5 × 0.6 = 0.3 and leaves 0.4,
    // the second adds 0.5 × 0.4 = 0.2, and the weight ends at 0.5.
    float transmission = 1.0f;
    for (const PreparedStroke& p : *pass.underlays) {
        const float u = prepared_stroke_underlay(p, *pass.layer, x, y, pass.mask_rect);
        // Skips before `transmission` changes, so a stroke without a share at this pixel does not
        // dim the ones after it. The negated test also drops NaN.
        if (!(u > 0.0f)) {
            continue;
        }
        const StrokeFill fill = prepared_stroke_fill(p, x, y);
        const float o = p.stroke->opacity * fill.opacity;
        Color colour{};
        if constexpr (std::is_same_v<Color, RgbColor>) {
            colour = fill.color;
        } else {
            colour = deep_from_byte(fill.color, pass.domain);
        }
        // The content is mixed with the underlay and composited as one colour, so a stroke's own
        // blend mode has to be worked in here, against the target's current pixel.
        if (p.stroke->blend_mode != BlendMode::normal) {
            colour = blend_over_backdrop(colour, target.sample_color(x, y), p.stroke->blend_mode, pass.domain);
        }
        const float r = u * o * transmission;
        const std::array<float, 3> c = color_channels(colour);
        for (std::size_t i = 0; i < 3; ++i) {
            out.sum[i] += c[i] * r;
        }
        out.weight += r;
        // Falls by the stroke's opacity alone. The geometric share `u` is left out, since it
        // already scales each stroke's own contribution.
        transmission *= 1.0f - o;
    }
    return out;
}

// Isolated clipping targets remember how far their base reaches until it is drawn.
template <class Target>
inline void record_base_coverage(Target& target, int x, int y, float e) noexcept {
    // Has an effect only on an isolated target in clipping mode, before its base is drawn and
    // while the coverage plane is allocated. Other target types compile to nothing.
    if constexpr (is_isolated_target_v<Target>) {
        if (target.clipping_mode && !target.base_drawn && !target.base_coverage.empty()) {
            const std::ptrdiff_t i = target.index_of(x, y);
            if (i >= 0) {
                float& m = target.base_coverage[static_cast<std::size_t>(i)];
                // Keeps the largest value, so several draws over one pixel cannot lower the reach
                // already recorded.
                m = std::max(m, clamp_unit(e));
            }
        }
    } else {
        (void)target;
        (void)x;
        (void)y;
        (void)e;
    }
}

// The reference content rule for one pixel: `colour` and `content_alpha`
// (0..1) of the content, `mask` the coverage plane's value there.
template <class Target, class Color, class Fold>
inline void composite_content_pixel(Target& target, const PixelLayerPass<Color>& pass, const Fold& fold, int x, int y,
                                    const Color& colour, float content_alpha, float mask) {
    // From here on `a` is coverage without opacity or fill, `e` the alpha to composite with, and
    // `g` (set below) the coverage handed to the special-fill modes.
    float a = content_alpha * mask;
    StrokeUnderlaySum underlay;
    // Tested before the knockout factor is applied, so a fully covered pixel that a stroke knocks
    // out partly does not count as an edge and gets no underlay.
    if (pass.underlays != nullptr && a > 0.0f && a < 1.0f) {
        underlay = stroke_underlay_at(target, pass, x, y);
    }
    if (pass.knockout_plane != nullptr) {
        a *= pass.knockout_plane->factor(x, y);
    }
    float e = pass.opacity * a;
    if (pass.fill != 1.0f) {
        e *= pass.fill;
    }
    // Content knocked out to zero still goes on when an underlay has weight, because the stroke
    // colour alone must then fill the pixel.
    if (!(e > 0.0f) && !(underlay.weight > 0.0f)) {
        return;
    }
    // Recorded before blend-if reduces `e`, so the base's reach does not depend on the blend-if
    // ranges.
    record_base_coverage(target, x, y, e);
    float g = a;
    if (pass.has_blend_if) {
        const float source = blend_if_source_weight(pass.blend_if, colour, pass.domain);
        e *= source;
        g *= source;
        if (pass.under) {
            const CompositeSampleT<Color> below =
                pass.under_snapshot ? pass.under_snapshot->sample_color(x, y) : CompositeSampleT<Color>{};
            const float s = clamp_unit(below.alpha);
            const float u = blend_if_underlying_weight(pass.blend_if, below.color, pass.domain);
            // Where the backdrop is transparent there is no colour to judge, so that part passes
            // in full. With u = 0.25 and s = 0.5 the factor is 0.125 + 0.5 = 0.625, and with s = 0
            // it is 1.
            const float under = u * s + (1.0f - s);
            e *= under;
            g *= under;
        }
        // Content that blend-if hides ends the pixel here, even when an underlay has weight.
        if (!(e > 0.0f)) {
            return;
        }
    }
    Color k = fold.before_blend(colour, x, y);
    // Blends with the layer's mode first, so the effects folded afterwards lie on the blended
    // colour and are not blended themselves.
    if (pass.split) {
        const CompositeSampleT<Color> backdrop =
            pass.pre_effects ? pass.pre_effects->sample_color(x, y) : target.sample_color(x, y);
        k = blend_over_backdrop(k, backdrop, pass.mode, pass.domain);
    }
    k = fold.after_blend(k, x, y);
    if (underlay.weight > 0.0f) {
        // Takes the opacity out of `e`, because the underlay's weight does not contain it. With
        // opacity 0.8, e = 0.4 and an underlay weight of 0.25, w is 0.5, the colour becomes (0.5 ×
        // c + sum) / 0.75 and the new alpha is 0.8 × 0.75 = 0.6.
        const float w = pass.opacity > 0.0f ? e / pass.opacity : 0.0f;
        const std::array<float, 3> c = color_channels(k);
        std::array<float, 3> mixed{};
        for (std::size_t i = 0; i < 3; ++i) {
            // The divisor cannot be zero, since this branch requires a positive underlay weight.
            mixed[i] = (w * c[i] + underlay.sum[i]) / (underlay.weight + w);
        }
        k = color_from_channels<Color>(mixed);
        e = pass.opacity * std::min(underlay.weight + w, 1.0f);
    }
    // These modes do not treat fill as plain alpha, so the target gets coverage, fill and opacity
    // as three separate values. `g` is used because `e` already contains the other two.
    if (pass.fill != 1.0f && blend_mode_has_special_fill(pass.mode)) {
        const float gc = clamp_unit(g);
        const float f = clamp_unit(pass.fill);
        const float o = clamp_unit(pass.opacity);
        if (!(gc * f * o > 0.0f)) {
            return;
        }
        target.composite_special_fill_color(x, y, k, gc, f, o, pass.mode);
        return;
    }
    // After a split the colour already holds the result of the mode, and compositing with the mode
    // again would apply it twice.
    BlendMode mode = pass.split ? BlendMode::normal : pass.mode;
    if (mode == BlendMode::dissolve) {
        // Dissolve replaces the alpha with a coverage that depends on the pixel's position, and
        // the surviving pixel is then composited normally.
        const float t = dissolve_coverage(x, y, e, 0);
        if (!(t > 0.0f)) {
            return;
        }
        e = t;
        mode = BlendMode::normal;
    }
    target.composite_color(x, y, k, clamp_unit(e), mode);
}

// The part of row `y` of `area` that the content buffer placed at `bounds`
// covers: document columns [x_begin, x_end) and the buffer row.
struct ContentRowSpan {
    // The defaults already describe an empty span, so content_row_span can return one untouched
    // whenever the row misses the buffer.
    int x_begin = 0;
    int x_end = 0;
    int buffer_row = -1;
    int buffer_column = 0;

    [[nodiscard]] bool empty() const noexcept { return buffer_row < 0 || x_begin >= x_end; }
};

[[nodiscard]] inline ContentRowSpan content_row_span(const PixelBuffer& content, Rect bounds, Rect area,
                                                     int y) noexcept {
    ContentRowSpan span;
    // Worked out in 64 bits, since a layer placed far from the origin could overflow `int` in the
    // subtraction.
    const long long row = static_cast<long long>(y) - bounds.y;
    if (row < 0 || row >= content.height()) {
        return span;
    }
    // The size comes from the buffer and only the position from `bounds`. With the area at x 10
    // and width 20, and a 10 pixel wide buffer at x 4, the span runs from 10 to 14 and starts at
    // buffer column 6.
    const long long begin = std::max<long long>(area.x, bounds.x);
    const long long end = std::min<long long>(static_cast<long long>(area.x) + area.width,
                                              static_cast<long long>(bounds.x) + content.width());
    if (begin >= end) {
        return span;
    }
    span.x_begin = static_cast<int>(begin);
    span.x_end = static_cast<int>(end);
    span.buffer_row = static_cast<int>(row);
    span.buffer_column = static_cast<int>(begin - bounds.x);
    return span;
}

[[nodiscard]] inline const float* mask_row(const float* plane, Rect area, int y, int x) noexcept {
    // Null is passed on rather than offset, so callers can still tell that no mask counts and use
    // 1.
    if (plane == nullptr) {
        return nullptr;
    }
    // `x` and `y` are document positions and must lie inside `area`. Row callers pass the span's
    // first column, so they index the result from the start of the span.
    return plane + static_cast<std::size_t>(y - area.y) * static_cast<std::size_t>(area.width) +
           static_cast<std::size_t>(x - area.x);
}

// The reference content pass over the whole area, pixel by pixel.
template <class Target, class Fold>
void composite_content_per_pixel(Target& target, const PixelLayerPass<target_color_t<Target>>& pass, const Fold& fold,
                                 const PixelBuffer& content, Rect content_bounds) {
    using Color = target_color_t<Target>;
    const Rect area = pass.area;
    if constexpr (std::is_same_v<Color, RgbColor>) {
        // The step from pixel to pixel is the real channel count, so channels after the fourth are
        // passed over.
        const std::size_t channels = content.format().channel_count;
        for (int y = area.y; y < area.y + area.height; ++y) {
            const ContentRowSpan span = content_row_span(content, content_bounds, area, y);
            if (span.empty()) {
                continue;
            }
            const std::uint8_t* src =
                content.row(span.buffer_row).data() + static_cast<std::size_t>(span.buffer_column) * channels;
            const float* mask = mask_row(pass.mask_plane, area, y, span.x_begin);
            for (int x = span.x_begin; x < span.x_end; ++x, src += channels) {
                // Content with three channels has no alpha and counts as opaque.
                const float alpha = channels >= 4 ? static_cast<float>(src[3]) / 255.0f : 1.0f;
                const float m = mask ? mask[x - span.x_begin] : 1.0f;
                composite_content_pixel(target, pass, fold, x, y, RgbColor{src[0], src[1], src[2]}, alpha, m);
            }
        }
    } else {
        // One buffer serves every row. It is sized for the area's width, which a clipped span
        // cannot exceed.
        std::vector<float> row(static_cast<std::size_t>(std::max(area.width, 0)) * 4);
        for (int y = area.y; y < area.y + area.height; ++y) {
            const ContentRowSpan span = content_row_span(content, content_bounds, area, y);
            if (span.empty()) {
                continue;
            }
            const int count = span.x_end - span.x_begin;
            load_rgba_row(content, span.buffer_row, span.buffer_column, count, pass.domain,
                          std::span<float>(row.data(), static_cast<std::size_t>(count) * 4));
            const float* mask = mask_row(pass.mask_plane, area, y, span.x_begin);
            for (int i = 0; i < count; ++i) {
                const float* p = row.data() + static_cast<std::size_t>(i) * 4;
                const float m = mask ? mask[i] : 1.0f;
                // The loaded row carries alpha on a 0..255 scale like the colours, while the
                // content rule expects 0..1.
                composite_content_pixel(target, pass, fold, span.x_begin + i, y, Color{p[0], p[1], p[2]},
                                        p[3] / 255.0f, m);
            }
        }
    }
}

// Whole rows through the target's row member: the same bytes as the
// reference pass when nothing needs per-pixel work (normal per-pixel rule
// with fill 1, no blend-if, no dissolve, no split, nothing folded).
template <class Target>
void composite_content_rows(Target& target, const PixelLayerPass<RgbColor>& pass, const PixelBuffer& content,
                            Rect content_bounds) {
    const Rect area = pass.area;
    const std::uint16_t channels = content.format().channel_count;
    // The source row call takes neither a mask nor a mode, so it is chosen only for normal
    // blending without a mask plane.
    const bool source_rows = [&] {
        if constexpr (TargetHasCompositeSourceRow<Target>) {
            return pass.mode == BlendMode::normal && pass.mask_plane == nullptr;
        } else {
            return false;
        }
    }();
    for (int y = area.y; y < area.y + area.height; ++y) {
        const ContentRowSpan span = content_row_span(content, content_bounds, area, y);
        if (span.empty()) {
            continue;
        }
        const std::uint8_t* src =
            content.row(span.buffer_row).data() + static_cast<std::size_t>(span.buffer_column) * channels;
        const int count = span.x_end - span.x_begin;
        // Repeats the compile-time test because a target without composite_source_row could not
        // compile the call, even in a branch that is never taken.
        if constexpr (TargetHasCompositeSourceRow<Target>) {
            if (source_rows) {
                target.composite_source_row(span.x_begin, y, src, count, channels, pass.opacity);
                continue;
            }
        }
        // The mask pointer is null when no mask counts. Otherwise it starts at the span's first
        // column, in step with `src`.
        target.composite_blended_row(span.x_begin, y, src, mask_row(pass.mask_plane, area, y, span.x_begin), count,
                                     channels, pass.opacity, pass.mode);
    }
}

// Aseprite's integer cel rule over the area, for RGBA8 content.
template <class Target>
void composite_aseprite_cel_rows(Target& target, const PixelLayerPass<RgbColor>& pass, const PixelBuffer& content,
                                 Rect content_bounds) {
    const Rect area = pass.area;
    for (int y = area.y; y < area.y + area.height; ++y) {
        const ContentRowSpan span = content_row_span(content, content_bounds, area, y);
        if (span.empty()) {
            continue;
        }
        // Steps by a fixed four bytes, so the content must really have four 8-bit channels. The
        // pass's mask, fill, blend-if and strokes are not read on this path, so they must have no
        // effect when it is chosen.
        const std::uint8_t* src = content.row(span.buffer_row).data() + static_cast<std::size_t>(span.buffer_column) * 4;
        for (int x = span.x_begin; x < span.x_end; ++x, src += 4) {
            // Opacity is folded into the source alpha as a byte, because the integer rule takes no
            // separate opacity. A result of 0 leaves the target pixel untouched.
            const int s = clamp_byte(static_cast<float>(src[3]) * pass.opacity);
            if (s == 0) {
                continue;
            }
            const CompositeSampleT<RgbColor> below = target.sample_color(x, y);
            const std::array<std::uint8_t, 4> out =
                composite_aseprite_cel(RgbColor{src[0], src[1], src[2]}, below.color, static_cast<std::uint8_t>(s),
                                       static_cast<std::uint8_t>(clamp_byte(below.alpha * 255.0f)), pass.mode);
            // Stores instead of compositing: the cel rule has already combined source and backdrop
            // and returns the final alpha too.
            target.store_color(x, y, RgbColor{out[0], out[1], out[2]}, clamp_unit(static_cast<float>(out[3]) / 255.0f));
        }
    }
}

// The layer's own pixel at a document position: colour in the target's
// terms and alpha 0..1; alpha 0 outside the buffer.
template <class Color>
[[nodiscard]] inline CompositeSampleT<Color> layer_pixel_sample(const PixelBuffer& pixels, Rect bounds, int x, int y,
                                                                DeepDomain domain) {
    // Widened before subtracting, so distant positions cannot overflow before the range test.
    const long long px = static_cast<long long>(x) - bounds.x;
    const long long py = static_cast<long long>(y) - bounds.y;
    if (px < 0 || py < 0 || px >= pixels.width() || py >= pixels.height()) {
        return {};
    }
    if constexpr (std::is_same_v<Color, RgbColor>) {
        (void)domain;
        const std::uint8_t* p = pixels.pixel(static_cast<int>(px), static_cast<int>(py));
        const float alpha = pixels.format().channel_count >= 4 ? static_cast<float>(p[3]) / 255.0f : 1.0f;
        return {RgbColor{p[0], p[1], p[2]}, alpha};
    } else {
        std::array<float, 4> v{};
        // Loads a row of one pixel, so deep samples get the same conversion as the deep content
        // pass.
        load_rgba_row(pixels, static_cast<int>(py), static_cast<int>(px), 1, domain, v);
        return {Color{v[0], v[1], v[2]}, v[3] / 255.0f};
    }
}

// Where the target keeps a base, only pixels inside it knock out.
template <class Target>
[[nodiscard]] inline float knockout_clip_factor(const Target& target, int x, int y) noexcept {
    if constexpr (is_isolated_target_v<Target>) {
        // Until the base is drawn there is nothing to clip against, so the knockout applies in
        // full.
        if (!target.base_drawn) {
            return 1.0f;
        }
        const std::ptrdiff_t i = target.index_of(x, y);
        // Positions outside the target's planes give a negative index and do not knock out.
        return i >= 0 && target.base_at(static_cast<std::size_t>(i)) > 0.0f ? 1.0f : 0.0f;
    } else {
        (void)target;
        (void)x;
        (void)y;
        return 1.0f;
    }
}

// Replaces the target with the knockout backdrop wherever the layer covers
// it; returns the coverage of every area pixel for the later fade.
template <class Target>
std::vector<float> knock_out_backdrop(Target& target, const PixelLayerPass<target_color_t<Target>>& pass,
                                      const Layer& layer, const PixelBuffer& pixels, Rect bounds,
                                      const std::optional<Rect>& mask_rect,
                                      const CompositeSnapshotT<target_color_t<Target>>* backdrop) {
    using Color = target_color_t<Target>;
    const Rect area = pass.area;
    // Filled in the same row-major order in which fade_knockout reads it, with one value per area
    // pixel and 0 where nothing is knocked out.
    std::vector<float> coverage(plane_size(area.width, area.height), 0.0f);
    std::size_t i = 0;
    for (int y = area.y; y < area.y + area.height; ++y) {
        for (int x = area.x; x < area.x + area.width; ++x, ++i) {
            const CompositeSampleT<Color> own = layer_pixel_sample<Color>(pixels, bounds, x, y, pass.domain);
            const float mask = mask_rect ? layer_mask_alpha_at(layer, x, y, *mask_rect) : layer_mask_alpha_at(layer, x, y);
            // Fill is left out on purpose of the formula: a layer with fill 0 still knocks out by
            // its alpha, mask and opacity.
            float a = own.alpha * mask * pass.opacity * knockout_clip_factor(target, x, y);
            if (pass.has_blend_if) {
                a *= blend_if_source_weight(pass.blend_if, own.color, pass.domain);
                if (pass.under) {
                    const CompositeSampleT<Color> below =
                        pass.under_snapshot ? pass.under_snapshot->sample_color(x, y) : CompositeSampleT<Color>{};
                    // Weighs the underlying colour as composite_content_pixel does. It reads the
                    // snapshot and not the target, whose pixels this loop is overwriting.
                    const float s = clamp_unit(below.alpha);
                    a *= blend_if_underlying_weight(pass.blend_if, below.color, pass.domain) * s + (1.0f - s);
                }
            }
            coverage[i] = clamp_unit(a);
            // Even slight coverage replaces the whole pixel. The share that should have stayed is
            // put back by fade_knockout once the content is drawn.
            if (a > 0.0f) {
                const CompositeSampleT<Color> revealed =
                    backdrop ? backdrop->sample_color(x, y) : CompositeSampleT<Color>{};
                target.store_color(x, y, revealed.color, revealed.alpha);
            }
        }
    }
    return coverage;
}

// Partly covered pixels keep (1 − v) of the backdrop the knockout removed.
template <class Target>
void fade_knockout(Target& target, Rect area, const std::vector<float>& coverage,
                   const CompositeSnapshotT<target_color_t<Target>>& before,
                   const CompositeSnapshotT<target_color_t<Target>>* backdrop) {
    using Color = target_color_t<Target>;
    std::size_t i = 0;
    for (int y = area.y; y < area.y + area.height; ++y) {
        for (int x = area.x; x < area.x + area.width; ++x, ++i) {
            const float v = coverage[i];
            // At 0 the pixel was never replaced and at 1 nothing of the old backdrop remains, so
            // only values in between need work.
            if (!(v > 0.0f && v < 1.0f)) {
                continue;
            }
            const CompositeSampleT<Color> p = before.sample_color(x, y);
            const CompositeSampleT<Color> k = backdrop ? backdrop->sample_color(x, y) : CompositeSampleT<Color>{};
            const CompositeSampleT<Color> c = target.sample_color(x, y);
            const float kept = 1.0f - v;
            // Takes the knockout backdrop's share back out and puts the earlier pixel's in. With v
            // = 0.25, p.alpha = 1, k.alpha = 0 and c.alpha = 0.25, this gives 1 × 0.75 + 0.25 = 1.
            const float out_alpha = clamp_unit((p.alpha - k.alpha) * kept + c.alpha);
            std::array<float, 3> out{};
            for (std::size_t ch = 0; ch < 3; ++ch) {
                const auto channel = [ch](const Color& col) -> float {
                    if constexpr (std::is_same_v<Color, RgbColor>) {
                        return static_cast<float>(ch == 0 ? col.r : (ch == 1 ? col.g : col.b));
                    } else {
                        return col[ch];
                    }
                };
                // Colours are combined multiplied by their alphas and divided at the end. With the
                // alphas above, 200 in the target and 100 before give 200 × 0.25 + 100 × 0.75 =
                // 125. An alpha of 0 yields 0 instead of a division by zero.
                out[ch] = out_alpha > 0.0f ? (channel(c.color) * c.alpha +
                                              (channel(p.color) * p.alpha - channel(k.color) * k.alpha) * kept) /
                                                 out_alpha
                                           : 0.0f;
            }
            if constexpr (std::is_same_v<Color, RgbColor>) {
                // The subtraction can push a channel out of the byte range, hence the clamp before
                // the narrowing cast.
                target.store_color(x, y,
                                   RgbColor{static_cast<std::uint8_t>(clamp_byte(out[0])),
                                            static_cast<std::uint8_t>(clamp_byte(out[1])),
                                            static_cast<std::uint8_t>(clamp_byte(out[2]))},
                                   out_alpha);
            } else {
                target.store_color(x, y, Color{out[0], out[1], out[2]}, out_alpha);
            }
        }
    }
}

}  // namespace velmor::render_detail
