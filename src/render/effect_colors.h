#pragma once

// How an effect's colour goes into a target pixel or is folded into the
// layer's own colour, and the position-only noise of shadows and glows. The
// dodge and burn modes fade the effect colour to their neutral colour by the
// alpha and apply it at full strength instead of scaling it by the alpha.

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "core/color/blend_maths.h"
#include "core/color/blend_mode.h"
#include "core/color/deep_blend.h"
#include "render/compositing_target.h"
#include "render/group_targets.h"

namespace velmor::render_detail {

// The dissolve grain of each effect kind.
namespace dissolve_field {
inline constexpr DissolveField drop_shadow = 1;
inline constexpr DissolveField inner_shadow = 2;
inline constexpr DissolveField outer_glow = 3;
inline constexpr DissolveField inner_glow = 4;
inline constexpr DissolveField color_overlay = 5;
inline constexpr DissolveField gradient_fill = 6;
inline constexpr DissolveField pattern_overlay = 7;
inline constexpr DissolveField satin = 8;
inline constexpr DissolveField stroke = 9;
inline constexpr DissolveField bevel_emboss = 10;
}  // namespace dissolve_field

// A value in [−1, 1] that depends only on the pixel position (SplitMix64),
// so every strip and render sees the same field.
[[nodiscard]] inline float effect_noise(int x, int y) noexcept {
    const std::uint64_t s = (static_cast<std::uint64_t>(static_cast<std::uint32_t>(y)) << 32) |
                            static_cast<std::uint64_t>(static_cast<std::uint32_t>(x));
    std::uint64_t z = s + 0x9E3779B97F4A7C15ULL;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    const auto b = static_cast<float>(z >> 56);
    return (b - 127.5f) / 127.5f;
}

// A strength perturbed by `noise` percent; a zero strength stays zero.
[[nodiscard]] inline float apply_effect_noise(float v, float noise, int x, int y) noexcept {
    if (!(v > 0.0f) || !(noise > 0.0f)) {
        return v;
    }
    v += std::min(noise, 100.0f) * effect_noise(x, y) / 100.0f;
    return v < 0.0f ? 0.0f : std::min(v, 1.0f);
}

[[nodiscard]] inline bool fades_to_white(BlendMode mode) noexcept {
    return mode == BlendMode::color_burn || mode == BlendMode::linear_burn;
}

// The effect colour faded to the mode's neutral colour by the alpha.
[[nodiscard]] inline RgbColor faded_effect_color(RgbColor k, float a, BlendMode mode) noexcept {
    const auto fade = [&](std::uint8_t c) {
        const float v = fades_to_white(mode) ? 255.0f - (255.0f - static_cast<float>(c)) * a
                                             : static_cast<float>(c) * a;
        return static_cast<std::uint8_t>(std::clamp(std::round(v), 0.0f, 255.0f));
    };
    return {fade(k.r), fade(k.g), fade(k.b)};
}

template <class Target>
void composite_effect_color(Target& target, int x, int y, RgbColor k, float a, BlendMode mode, DissolveField field) {
    if (mode == BlendMode::dissolve) {
        if (dissolve_coverage(x, y, a, field) > 0.0f) {
            target.composite_color(x, y, k, 1.0f, BlendMode::normal);
        }
        return;
    }
    if (mode == BlendMode::color_dodge || fades_to_white(mode)) {
        if (target.sample_color(x, y).alpha < 1.0f) {
            target.composite_special_fill_color(x, y, k, 1.0f, a, 1.0f, mode);
            return;
        }
        target.composite_color(x, y, faded_effect_color(k, a, mode), a > 0.0f ? 1.0f : 0.0f, mode);
        return;
    }
    target.composite_color(x, y, k, a, mode);
}

[[nodiscard]] inline ByteRgb fold_effect_color(const ByteRgb& base, RgbColor k, float a, BlendMode mode, int x, int y,
                                               DissolveField field) noexcept {
    if (mode == BlendMode::dissolve) {
        return dissolve_coverage(x, y, a, field) > 0.0f ? to_byte_rgb(k) : base;
    }
    if (mode == BlendMode::color_dodge || fades_to_white(mode)) {
        return composite_blended_rgb(to_byte_rgb(faded_effect_color(k, a, mode)), base, mode, a > 0.0f ? 1.0f : 0.0f,
                                     1.0f);
    }
    return composite_blended_rgb(to_byte_rgb(k), base, mode, a, 1.0f);
}

[[nodiscard]] inline DeepRgb fold_effect_color(const DeepRgb& base, RgbColor k, float a, BlendMode mode, int x, int y,
                                               DissolveField field, DeepDomain domain) noexcept {
    if (mode == BlendMode::dissolve) {
        return dissolve_coverage(x, y, a, field) > 0.0f ? deep_from_byte(k, domain) : base;
    }
    if (mode == BlendMode::color_dodge || fades_to_white(mode)) {
        return composite_blended_rgb_deep(deep_from_byte(faded_effect_color(k, a, mode), domain), base, mode,
                                          a > 0.0f ? 1.0f : 0.0f, 1.0f, domain);
    }
    return composite_blended_rgb_deep(deep_from_byte(k, domain), base, mode, a, 1.0f, domain);
}

}  // namespace velmor::render_detail
