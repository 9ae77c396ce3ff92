/*
 * Recolours pixels towards a blend of one replacement colour, with one routine for bytes and one
 * for floats. The stroke's dab hands both to the shared write pass, which picks one by the
 * buffer's depth and feeds it stroke-start values, not what the target holds by then. The round
 * variant only builds a tip and goes through the same dab.
 */
#include "core/edit/color_replace.h"

#include <algorithm>

#include "core/color/blend_maths.h"
#include "core/color/deep_blend.h"
#include "core/edit/color_match_stroke_p.h"
#include "core/retouch/palette_lut.h"

namespace velmor {

std::array<std::uint8_t, 4> color_replace_pixel_rgba8(const std::array<std::uint8_t, 4>& pixel, EditColor color,
                                                      ColorReplaceMode mode, float strength) noexcept {
    const float s = std::clamp(strength, 0.0f, 1.0f);
    // The negated test also sends a NaN strength here, since comparisons with NaN are false.
    if (!(s > 0.0f)) {
        return pixel;
    }
    const ByteRgb blended = blend_rgb(ByteRgb{color.r, color.g, color.b}, ByteRgb{pixel[0], pixel[1], pixel[2]},
                                      color_replace_blend_mode(mode));
    // Full strength stores the blend as it is, without the float mix; alpha still comes from the
    // pixel.
    if (s >= 1.0f) {
        return {blended[0], blended[1], blended[2], pixel[3]};
    }
    std::array<std::uint8_t, 4> out = pixel;
    for (int c = 0; c < 3; ++c) {
        const float p = pixel[static_cast<std::size_t>(c)];
        const float b = blended[static_cast<std::size_t>(c)];
        // Linear mix per channel: p = 200, b = 80 and s = 0.25 give 200 - 30 = 170.
        out[static_cast<std::size_t>(c)] = static_cast<std::uint8_t>(clamp_byte(p + (b - p) * s));
    }
    return out;
}

std::array<float, 4> color_replace_pixel_deep(const std::array<float, 4>& pixel, const std::array<float, 3>& color,
                                              ColorReplaceMode mode, float strength, DeepDomain domain) noexcept {
    const float s = std::clamp(strength, 0.0f, 1.0f);
    if (!(s > 0.0f)) {
        return pixel;
    }
    const DeepRgb blended =
        blend_rgb_deep(color, DeepRgb{pixel[0], pixel[1], pixel[2]}, color_replace_blend_mode(mode), domain);
    std::array<float, 4> out = pixel;
    for (std::size_t c = 0; c < 3; ++c) {
        // The result is neither clamped nor rounded, so values between two byte steps survive on
        // deep buffers.
        out[c] = pixel[c] + s * (blended[c] - pixel[c]);
    }
    return out;
}

// The colour is kept twice: as bytes for 8-bit buffers, and as floats worked out once here for
// deeper ones. The gain has an effect only when the source is 32-bit float.
ColorReplaceStroke::ColorReplaceStroke(const PixelBuffer& source, const ColorReplaceOptions& options,
                                       ColorMatchSampling sampling, EditColor color, EditColor background, float gain)
    : ColorMatchStroke(source, ColorMatchOptions{options.limits, options.tolerance, options.anti_alias}, sampling,
                       background),
      mode_(options.mode),
      color_(color),
      color_values_(detail::color_match_color_values(color, source.format().depth == BitDepth::f32, gain)),
      linear_(source.format().depth == BitDepth::f32) {}

// Hides the base class's dab, which the write pass calls by its qualified name to get the weights.
// The 3 passed as the written byte count keeps the target's alpha byte untouched. On large dabs
// the callbacks run in several row bands at once, so they may only read the stroke's fields.
Rect ColorReplaceStroke::dab(PixelBuffer& target, int hot_x, int hot_y, Rect rect, std::span<const float> tip,
                             const ColorMatchMask& mask) {
    const PaletteSnapContext* snap = palette_snap();
    const DeepDomain domain = linear_ ? DeepDomain::linear : DeepDomain::display;
    return detail::write_color_match_dab(
        *this, target, hot_x, hot_y, rect, tip, mask, 3,
        [&](const std::array<std::uint8_t, 4>& from, float w) {
            std::array<std::uint8_t, 4> out = color_replace_pixel_rgba8(from, color_, mode_, w);
            // Snapping follows the mix because a mix of two palette colours need not be in the
            // palette itself. Only the byte path snaps.
            if (snap != nullptr) {
                snap_pixel_to_palette(out.data(), 3, *snap);
            }
            return out;
        },
        [&](const std::array<float, 4>& from, float w) {
            return color_replace_pixel_deep(from, color_values_, mode_, w, domain);
        });
}

Rect ColorReplaceStroke::round_dab(PixelBuffer& target, double centre_x, double centre_y, int size, int softness,
                                   const ColorMatchMask& mask) {
    // The tip stays a local until dab returns, as its weights are passed on as a span.
    const ColorMatchTip tip = color_match_round_tip(centre_x, centre_y, size, softness);
    return dab(target, tip.centre_x, tip.centre_y, tip.rect, tip.weights, mask);
}

}  // namespace velmor
