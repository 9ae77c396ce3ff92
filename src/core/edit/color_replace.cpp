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
    if (!(s > 0.0f)) {
        return pixel;
    }
    const ByteRgb blended =
        blend_rgb(ByteRgb{color.r, color.g, color.b}, ByteRgb{pixel[0], pixel[1], pixel[2]},
                  color_replace_blend_mode(mode));
    if (s >= 1.0f) {
        return {blended[0], blended[1], blended[2], pixel[3]};
    }
    std::array<std::uint8_t, 4> out = pixel;
    for (int c = 0; c < 3; ++c) {
        const float p = pixel[static_cast<std::size_t>(c)];
        const float b = blended[static_cast<std::size_t>(c)];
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
        out[c] = pixel[c] + s * (blended[c] - pixel[c]);
    }
    return out;
}

ColorReplaceStroke::ColorReplaceStroke(const PixelBuffer& source, const ColorReplaceOptions& options,
                                       ColorMatchSampling sampling, EditColor color, EditColor background, float gain)
    : ColorMatchStroke(source, ColorMatchOptions{options.limits, options.tolerance, options.anti_alias}, sampling,
                       background),
      mode_(options.mode),
      color_(color),
      linear_(source.format().depth == BitDepth::f32) {
    const std::array<std::uint8_t, 3> bytes{color.r, color.g, color.b};
    for (std::size_t c = 0; c < 3; ++c) {
        color_values_[c] = linear_ ? static_cast<float>(srgb_decode(bytes[c] / 255.0) * 255.0) * gain
                                   : static_cast<float>(bytes[c]);
    }
}

Rect ColorReplaceStroke::dab(PixelBuffer& target, int hot_x, int hot_y, Rect rect, std::span<const float> tip,
                             const ColorMatchMask& mask) {
    const PixelBuffer& src = source();
    if (target.width() != src.width() || target.height() != src.height() || target.format() != src.format()) {
        return {};
    }
    const ColorMatchDab weights = ColorMatchStroke::dab(hot_x, hot_y, rect, tip, mask);
    if (weights.rect.empty()) {
        return {};
    }
    const PixelFormat format = target.format();
    const std::uint16_t channels = format.channel_count;
    const PaletteSnapContext* snap = palette_snap();
    // Private storage before the bands write it; the source keeps the stroke-start pixels.
    std::uint8_t* const base = target.data().data();
    const std::uint8_t* const from_base = src.const_bytes().data();
    const std::size_t stride = target.stride_bytes();
    const std::size_t step = bytes_per_pixel(format);
    const auto offset = [stride, step](int x, int y) {
        return static_cast<std::size_t>(y) * stride + static_cast<std::size_t>(x) * step;
    };
    if (format.depth == BitDepth::u8) {
        return detail::write_weighted_rows(weights.rect, weights.weights, [&](int x, int y, float w) {
            const std::uint8_t* s = from_base + offset(x, y);
            const std::array<std::uint8_t, 4> from{s[0], s[1], s[2], channels >= 4 ? s[3] : std::uint8_t{255}};
            std::array<std::uint8_t, 4> out = color_replace_pixel_rgba8(from, color_, mode_, w);
            if (snap != nullptr) {
                snap_pixel_to_palette(out.data(), 3, *snap);
            }
            std::uint8_t* t = base + offset(x, y);
            const bool changed = t[0] != out[0] || t[1] != out[1] || t[2] != out[2];
            std::copy_n(out.begin(), 3, t);
            return changed;
        });
    }
    const DeepDomain domain = linear_ ? DeepDomain::linear : DeepDomain::display;
    return detail::write_weighted_rows(weights.rect, weights.weights, [&](int x, int y, float w) {
        std::uint8_t* t = base + offset(x, y);
        const std::array<float, 4> before = load_pixel(format, t);
        const std::array<float, 4> from = load_pixel(format, from_base + offset(x, y));
        store_pixel(format, t, color_replace_pixel_deep(from, color_values_, mode_, std::min(w, 1.0f), domain));
        return load_pixel(format, t) != before;
    });
}

Rect ColorReplaceStroke::round_dab(PixelBuffer& target, double centre_x, double centre_y, int size, int softness,
                                   const ColorMatchMask& mask) {
    const ColorMatchTip tip = color_match_round_tip(centre_x, centre_y, size, softness);
    return dab(target, tip.centre_x, tip.centre_y, tip.rect, tip.weights, mask);
}

}  // namespace velmor
