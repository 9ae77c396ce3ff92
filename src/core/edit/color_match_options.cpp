/*
 * Turns the option enums into their stored tokens and back, and picks a blend mode for each
 * replacement mode. Both token directions read the same three tables, where an entry's index is
 * the enumerator's numeric value, so a token written for a valid value reads back as that value.
 * The two directions differ on bad input: an unknown number gets a fallback token, while unknown
 * text gives no value.
 */
#include "core/edit/color_match_options.h"

#include <array>
#include <cstddef>

namespace velmor {

namespace {

// The order must follow the enumerator values in the header: "color" sits at index 2 because
// `ColorReplaceMode::color` is 2. Reordering an entry would change the meaning of tokens already
// stored.
constexpr std::array<std::string_view, 4> kModeTokens{"hue", "saturation", "color", "luminosity"};
constexpr std::array<std::string_view, 3> kSamplingTokens{"continuous", "once", "background"};
constexpr std::array<std::string_view, 3> kLimitsTokens{"discontiguous", "contiguous", "findEdges"};

// A mode with the number 7 fails `index < 4` and yields the entry of `fallback`, which is itself
// not range-checked and so must be a real enumerator.
template <typename Enum, std::size_t N>
[[nodiscard]] std::string_view token_of(const std::array<std::string_view, N>& tokens, Enum value,
                                        Enum fallback) noexcept {
    const auto index = static_cast<std::size_t>(value);
    return index < N ? tokens[index] : tokens[static_cast<std::size_t>(fallback)];
}

// `Enum` cannot be deduced from the arguments, so callers name it.
template <typename Enum, std::size_t N>
[[nodiscard]] std::optional<Enum> value_of(const std::array<std::string_view, N>& tokens,
                                           std::string_view token) noexcept {
    for (std::size_t index = 0; index < N; ++index) {
        if (tokens[index] == token) {
            return static_cast<Enum>(index);
        }
    }
    return std::nullopt;
}

}  // namespace

BlendMode color_replace_blend_mode(ColorReplaceMode mode) noexcept {
    switch (mode) {
        case ColorReplaceMode::hue: return BlendMode::hue;
        case ColorReplaceMode::saturation: return BlendMode::saturation;
        case ColorReplaceMode::luminosity: return BlendMode::luminosity;
        // Leaves the switch to share the return below with out-of-range values.
        case ColorReplaceMode::color: break;
    }
    return BlendMode::color;
}

std::string_view color_replace_mode_token(ColorReplaceMode mode) noexcept {
    return token_of(kModeTokens, mode, ColorReplaceMode::color);
}

std::string_view color_match_sampling_token(ColorMatchSampling sampling) noexcept {
    return token_of(kSamplingTokens, sampling, ColorMatchSampling::continuous);
}

std::string_view color_match_limits_token(ColorMatchLimits limits) noexcept {
    return token_of(kLimitsTokens, limits, ColorMatchLimits::contiguous);
}

std::optional<ColorReplaceMode> color_replace_mode_from_token(std::string_view token) noexcept {
    return value_of<ColorReplaceMode>(kModeTokens, token);
}

std::optional<ColorMatchSampling> color_match_sampling_from_token(std::string_view token) noexcept {
    return value_of<ColorMatchSampling>(kSamplingTokens, token);
}

std::optional<ColorMatchLimits> color_match_limits_from_token(std::string_view token) noexcept {
    return value_of<ColorMatchLimits>(kLimitsTokens, token);
}

}  // namespace velmor
