/*
 * Turns the match weights of a dab into changed pixels. The stroke settles once, when built,
 * whether it lowers alpha or paints its colour; dab then hands the two per-pixel functions to the
 * shared dab writer as callbacks, one for bytes and one for floats. round_dab only builds a round
 * tip and goes through dab, so both kinds of tip share the same path.
 */
#include "core/edit/background_eraser.h"

#include <algorithm>

#include "core/color/blend_maths.h"
#include "core/edit/color_match_stroke_p.h"
#include "core/model/sample_access.h"
#include "core/retouch/palette_lut.h"

namespace velmor {

std::array<std::uint8_t, 4> background_eraser_pixel_rgba8(const std::array<std::uint8_t, 4>& pixel, float strength,
                                                          bool fill, EditColor color) noexcept {
    const float s = std::clamp(strength, 0.0f, 1.0f);
    // Written as a negated test so that NaN, which clamp lets through, also leaves the pixel
    // unchanged.
    if (!(s > 0.0f)) {
        return pixel;
    }
    std::array<std::uint8_t, 4> out = pixel;
    if (fill) {
        // Full strength takes the colour exactly, without float rounding, and keeps the pixel's
        // alpha.
        if (s >= 1.0f) {
            return {color.r, color.g, color.b, pixel[3]};
        }
        const std::array<std::uint8_t, 3> c{color.r, color.g, color.b};
        for (std::size_t i = 0; i < 3; ++i) {
            // At strength 0.25, colour 200 over 100 gives 50 + 75 = 125.
            out[i] = static_cast<std::uint8_t>(
                clamp_byte(static_cast<float>(c[i]) * s + static_cast<float>(pixel[i]) * (1.0f - s)));
        }
        return out;
    }
    // Colour bytes stay as they are; at strength 0.25 an alpha of 200 becomes 150.
    out[3] = s >= 1.0f ? std::uint8_t{0} : static_cast<std::uint8_t>(clamp_byte(pixel[3] * (1.0f - s)));
    return out;
}

std::array<float, 4> background_eraser_pixel_deep(const std::array<float, 4>& pixel, float strength, bool fill,
                                                  const std::array<float, 3>& color) noexcept {
    const float s = std::clamp(strength, 0.0f, 1.0f);
    if (!(s > 0.0f)) {
        return pixel;
    }
    std::array<float, 4> out = pixel;
    if (fill) {
        for (std::size_t c = 0; c < 3; ++c) {
            out[c] = color[c] * s + pixel[c] * (1.0f - s);
        }
    } else {
        out[3] = pixel[3] * (1.0f - s);
    }
    return out;
}

// Without a fourth channel there is no alpha to lower, so such a source fills even when
// transparency is not locked.
BackgroundEraserStroke::BackgroundEraserStroke(const PixelBuffer& source, const BackgroundEraserOptions& options,
                                               ColorMatchSampling sampling, EditColor color, bool transparency_locked,
                                               float gain)
    : ColorMatchStroke(source, ColorMatchOptions{options.limits, options.tolerance, true}, sampling, color),
      color_(color),
      color_values_(detail::color_match_color_values(color, source.format().depth == BitDepth::f32, gain)),
      fill_(transparency_locked || source.format().channel_count < 4) {}

void BackgroundEraserStroke::set_protected_color(std::optional<EditColor> color) noexcept {
    if (!color.has_value()) {
        set_protected(std::nullopt);
        return;
    }
    set_protected(MatchColor{static_cast<float>(color->r), static_cast<float>(color->g), static_cast<float>(color->b)});
}

Rect BackgroundEraserStroke::dab(PixelBuffer& target, int hot_x, int hot_y, Rect rect, std::span<const float> tip,
                                 const ColorMatchMask& mask) {
    // Only filling changes colours, so an erasing stroke needs no palette snap.
    const PaletteSnapContext* snap = fill_ ? palette_snap() : nullptr;
    return detail::write_color_match_dab(
        *this, target, hot_x, hot_y, rect, tip, mask, target.format().channel_count >= 4 ? 4 : 3,
        [&](const std::array<std::uint8_t, 4>& from, float w) {
            std::array<std::uint8_t, 4> out = background_eraser_pixel_rgba8(from, w, fill_, color_);
            // Snapping follows the blend, since a partial weight can mix a colour outside the
            // palette; three channels are passed, leaving alpha out.
            if (snap != nullptr) {
                snap_pixel_to_palette(out.data(), 3, *snap);
            }
            return out;
        },
        [&](const std::array<float, 4>& from, float w) {
            return background_eraser_pixel_deep(from, w, fill_, color_values_);
        });
}

Rect BackgroundEraserStroke::round_dab(PixelBuffer& target, double centre_x, double centre_y, int size, int softness,
                                       const ColorMatchMask& mask) {
    const ColorMatchTip tip = color_match_round_tip(centre_x, centre_y, size, softness);
    return dab(target, tip.centre_x, tip.centre_y, tip.rect, tip.weights, mask);
}

}  // namespace velmor
