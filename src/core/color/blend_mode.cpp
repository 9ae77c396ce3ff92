/*
 * Translates between blend modes and script ids through one table whose position is the stored
 * mode value. One direction checks the range and indexes the table; the other scans it and turns
 * the position back into a mode.
 */
#include "core/color/blend_mode.h"

#include <array>

namespace velmor {

namespace {

// Entry i has to name the mode stored as i: entry 14 is saturation, entry 31 is xor. A missing
// string would still compile and leave an empty view at the end.
constexpr std::array<std::string_view, kBlendModeCount> kScriptIds = {
    "pass-through",     "normal",           "multiply",         "screen",
    "overlay",          "darken",           "lighten",          "color-dodge",
    "color-burn",       "hard-light",       "soft-light",       "difference",
    "linear-burn",      "pin-light",        "saturation",       "luminosity",
    "exclusion",        "hue",              "color",            "linear-dodge",
    "subtract",         "divide",           "vivid-light",      "linear-light",
    "hard-mix",         "darker-color",     "lighter-color",    "dissolve",
    "reflect",          "glow",             "negation",         "xor",
    "grain-extract",    "grain-merge",      "hsv-hue",          "hsv-saturation",
    "hsl-color",        "hsv-value",        "lch-hue",          "lch-chroma",
    "lch-color",        "lch-lightness",    "luminance",        "luma-darken-only",
    "luma-lighten-only", "linear-multiply", "linear-addition",  "linear-subtract",
    "linear-divide",    "soft-light-svg",   "additive-subtractive", "arc-tangent",
    "geometric-mean",   "allanon",          "parallel",         "hard-overlay",
    "interpolation",    "easy-dodge",
};

}  // namespace

std::string_view blend_mode_script_id(BlendMode mode) noexcept {
    // The check comes before the index, because a negative value cast to size_t would land far
    // outside the table.
    if (!blend_mode_is_known(mode)) {
        return {};
    }
    return kScriptIds[static_cast<std::size_t>(blend_mode_value(mode))];
}

std::optional<BlendMode> blend_mode_from_script_id(std::string_view id) noexcept {
    for (std::size_t i = 0; i < kScriptIds.size(); ++i) {
        // The comparison is exact and case-sensitive. An empty id finds nothing, since no entry is
        // empty.
        if (kScriptIds[i] == id) {
            return static_cast<BlendMode>(static_cast<std::int32_t>(i));
        }
    }
    return std::nullopt;
}

}  // namespace velmor
