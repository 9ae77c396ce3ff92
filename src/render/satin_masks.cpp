/*
 * Builds the satin strength mask of a layer and bends strength planes through a style contour.
 * prepare_satin turns angle and distance into a whole-pixel offset, works out how far the blur
 * reaches, and gives style_mask_for_render a builder that runs satin_alpha_mask on a rectangle.
 * satin_alpha_mask takes the layer's alpha at two opposite offsets and reduces the pair to a
 * blurred absolute difference, with a curved contour applied to both copies before they are
 * subtracted.
 */
#include "render/satin_masks.h"

#include <algorithm>
#include <cmath>

#include "core/color/blend_maths.h"
#include "core/model/layer_bounds.h"
#include "core/model/layer_mask.h"
#include "render/effect_sources.h"
#include "render/soft_masks.h"

namespace velmor::render_detail {

void apply_effect_contour(std::vector<float>& plane, int width, const StyleContour& contour, bool anti_aliased,
                          float scale, bool limit_low_alpha) {
    // A linear contour returns before scale and limit_low_alpha are used, so neither affects the
    // plane then.
    if (style_contour_is_linear(contour) || width <= 0) {
        return;
    }
    const StyleContourLut table = build_style_contour_lut(contour);
    const auto sample = [&](float v, bool interpolate) {
        return sample_style_contour_lut(table, clamp_unit(v * scale), interpolate);
    };
    if (!anti_aliased) {
        for (float& v : plane) {
            const float g = sample(v, false);
            v = limit_low_alpha ? std::min(v / 0.12f, g) : g;
        }
        return;
    }
    const std::size_t w = static_cast<std::size_t>(width);
    const std::size_t count = plane.size();
    static constexpr float kSteps[3] = {0.0f, 0.33333334f, 0.6666667f};
    // Rewriting in place works because the scan reads only index n and later ones, which still
    // hold unmapped values. The last column and last row repeat their own samples instead of
    // reading past the edge.
    for (std::size_t n = 0; n < count; ++n) {
        const std::size_t right = (n % w == w - 1) ? n : n + 1;
        const std::size_t lower = n + w < count ? w : 0;
        const float p00 = plane[n];
        const float p10 = plane[right];
        const float p01 = plane[n + lower];
        const float p11 = plane[std::min(right + lower, count - 1)];
        float g = 0.0f;
        if (p00 == p10 && p00 == p01 && p00 == p11) {
            g = sample(p00, true);
        } else {
            float sum = 0.0f;
            for (int i = 0; i < 3; ++i) {
                const float t = static_cast<float>(i) / 3.0f;
                const float left = std::lerp(p00, p01, t);
                const float rightv = std::lerp(p10, p11, t);
                for (const float u : kSteps) {
                    sum += sample(std::lerp(left, rightv, u), true);
                }
            }
            g = sum / 9.0f;
        }
        // With the limit on, a value of 0.06 is capped at 0.06 / 0.12 = 0.5; from 0.12 upwards the
        // cap is at least 1.
        plane[n] = limit_low_alpha ? std::min(plane[n] / 0.12f, g) : g;
    }
}

std::vector<float> satin_alpha_mask(const PixelBuffer& pixels, const Layer& layer, Rect layer_rect, Rect window,
                                    int dx, int dy, const LayerSatin& satin, std::optional<Rect> clip) {
    std::vector<float> a = layer_alpha_mask(pixels, layer, layer_rect, window, dx, dy, clip);
    std::vector<float> b = layer_alpha_mask(pixels, layer, layer_rect, window, -dx, -dy, clip);
    const int w = window.width;
    const int h = window.height;
    if (a.size() != b.size()) {
        return std::vector<float>(static_cast<std::size_t>(std::max(w, 0)) * std::max(h, 0), 0.0f);
    }
    // A curved contour gives a different result on a difference than on its two terms, so each
    // copy is blurred and mapped before the subtraction.
    if (!style_contour_is_linear(satin.contour)) {
        for (std::vector<float>* plane : {&a, &b}) {
            blur_satin_tent_mask_in_place(*plane, w, h, satin.size);
            apply_effect_contour(*plane, w, satin.contour, satin.anti_aliased, 1.0f, false);
        }
        for (std::size_t i = 0; i < a.size(); ++i) {
            a[i] -= b[i];
        }
    } else {
        // The tent blur is linear, so one blur of the signed difference matches the difference of
        // two blurs up to rounding. The sign has to survive until that blur is done.
        for (std::size_t i = 0; i < a.size(); ++i) {
            a[i] -= b[i];
        }
        blur_satin_tent_mask_in_place(a, w, h, satin.size);
    }
    for (float& v : a) {
        v = clamp_unit(std::fabs(v));
        if (satin.invert) {
            v = 1.0f - v;
        }
    }
    return a;
}

PreparedSatin prepare_satin(const Layer& layer, const PixelBuffer& pixels, Rect region, Rect layer_rect,
                            const LayerSatin& satin, std::optional<Rect> clip, StyleMaskProvider* provider,
                            unsigned index) {
    // Sizes and distances from files are held to the compositor's limits.
    LayerSatin held = satin;
    held.size = bounded_effect_value(satin.size, kMaxEffectSize);
    const float theta = (180.0f - satin.angle_degrees) * 3.1415927f / 180.0f;
    // A distance of at least 1 keeps dx and dy from both rounding to 0, which would make the two
    // copies equal and the difference zero everywhere.
    const float d = std::max(bounded_effect_value(satin.distance, kMaxEffectDistance), 1.0f);
    // Angle 120 with d = 10 gives theta = 60 degrees, so dx = 5 and dy = 9.
    const int dx = static_cast<int>(std::lroundf(std::cos(theta) * d));
    const int dy = static_cast<int>(std::lroundf(std::sin(theta) * d));
    // The tent's weight reaches zero at its half-width, so size 5 spreads alpha by 4 pixels.
    const int margin = held.size <= 0.0f ? 0 : satin_tent_peak(held.size) - 1;
    const Rect full = outset_rect(layer_rect, margin);
    const Rect window = clipped_mask_bounds(full, region, margin);
    auto [mask, rect] = style_mask_for_render(provider, layer, StyleMaskKind::satin, index, full, layer_rect, window,
                                              layer_rect, clip, [&](Rect q) {
                                                  StyleMaskEntry entry;
                                                  entry.plane =
                                                      satin_alpha_mask(pixels, layer, layer_rect, q, dx, dy, held, clip);
                                                  return entry;
                                              });
    // The result points at the caller's satin, not at the bounded copy, so that object must
    // outlive it.
    return PreparedSatin{&satin, std::move(mask), rect};
}

}  // namespace velmor::render_detail
