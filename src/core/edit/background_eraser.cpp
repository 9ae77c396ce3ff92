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
    if (!(s > 0.0f)) {
        return pixel;
    }
    std::array<std::uint8_t, 4> out = pixel;
    if (fill) {
        if (s >= 1.0f) {
            return {color.r, color.g, color.b, pixel[3]};
        }
        const std::array<std::uint8_t, 3> c{color.r, color.g, color.b};
        for (std::size_t i = 0; i < 3; ++i) {
            out[i] = static_cast<std::uint8_t>(
                clamp_byte(static_cast<float>(c[i]) * s + static_cast<float>(pixel[i]) * (1.0f - s)));
        }
        return out;
    }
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

BackgroundEraserStroke::BackgroundEraserStroke(const PixelBuffer& source, const BackgroundEraserOptions& options,
                                               ColorMatchSampling sampling, EditColor color, bool transparency_locked,
                                               float gain)
    : ColorMatchStroke(source, ColorMatchOptions{options.limits, options.tolerance, true}, sampling, color),
      color_(color),
      fill_(transparency_locked || source.format().channel_count < 4) {
    const bool linear = source.format().depth == BitDepth::f32;
    const std::array<std::uint8_t, 3> bytes{color.r, color.g, color.b};
    for (std::size_t c = 0; c < 3; ++c) {
        color_values_[c] =
            linear ? static_cast<float>(srgb_decode(bytes[c] / 255.0) * 255.0) * gain : static_cast<float>(bytes[c]);
    }
}

void BackgroundEraserStroke::set_protected_color(std::optional<EditColor> color) noexcept {
    if (!color.has_value()) {
        set_protected(std::nullopt);
        return;
    }
    set_protected(MatchColor{static_cast<float>(color->r), static_cast<float>(color->g),
                             static_cast<float>(color->b)});
}

Rect BackgroundEraserStroke::dab(PixelBuffer& target, int hot_x, int hot_y, Rect rect, std::span<const float> tip,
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
    const std::size_t written = channels >= 4 ? 4 : 3;
    const PaletteSnapContext* snap = fill_ ? palette_snap() : nullptr;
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
            std::array<std::uint8_t, 4> out = background_eraser_pixel_rgba8(from, w, fill_, color_);
            if (snap != nullptr) {
                snap_pixel_to_palette(out.data(), 3, *snap);
            }
            std::uint8_t* t = base + offset(x, y);
            const bool changed = !std::equal(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(written), t);
            std::copy_n(out.begin(), written, t);
            return changed;
        });
    }
    return detail::write_weighted_rows(weights.rect, weights.weights, [&](int x, int y, float w) {
        std::uint8_t* t = base + offset(x, y);
        const std::array<float, 4> before = load_pixel(format, t);
        const std::array<float, 4> from = load_pixel(format, from_base + offset(x, y));
        store_pixel(format, t, background_eraser_pixel_deep(from, std::min(w, 1.0f), fill_, color_values_));
        return load_pixel(format, t) != before;
    });
}

Rect BackgroundEraserStroke::round_dab(PixelBuffer& target, double centre_x, double centre_y, int size, int softness,
                                       const ColorMatchMask& mask) {
    const ColorMatchTip tip = color_match_round_tip(centre_x, centre_y, size, softness);
    return dab(target, tip.centre_x, tip.centre_y, tip.rect, tip.weights, mask);
}

}  // namespace velmor
