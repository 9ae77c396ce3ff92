/*
 * Turns stroke dash presets into dash lists, caps, joins and text tokens, and recognises a preset
 * from a stored dash list. The dash lists start from one table written for butt caps, which is
 * adjusted for caps that lengthen a dash. Applying a preset and recognising one both go through
 * that adjustment, so a list written for some cap is found again under the same cap. Nothing here
 * keeps state beyond constant tables.
 */
#include "core/vector/stroke_dash_presets.h"

#include <algorithm>

namespace velmor {

namespace {

constexpr std::array<StrokeDashPreset, 8> kMenuOrder{
    StrokeDashPreset::solid,       StrokeDashPreset::dashed,   StrokeDashPreset::long_dashes,
    StrokeDashPreset::short_dashes, StrokeDashPreset::dotted,  StrokeDashPreset::sparse_dots,
    StrokeDashPreset::dash_dot,    StrokeDashPreset::dash_dot_dot,
};

// Recognition order; `solid` is matched by an empty list beforehand.
constexpr std::array<StrokeDashPreset, 7> kPatterned{
    StrokeDashPreset::dashed,       StrokeDashPreset::dotted,      StrokeDashPreset::long_dashes,
    StrokeDashPreset::short_dashes, StrokeDashPreset::sparse_dots, StrokeDashPreset::dash_dot,
    StrokeDashPreset::dash_dot_dot,
};

// Lengths alternate dash, gap, starting with a dash, and each list has an even count. `solid`
// gives an empty list.
std::vector<double> butt_pattern(StrokeDashPreset preset) {
    switch (preset) {
    case StrokeDashPreset::dashed:
        return {2.0, 2.0};
    case StrokeDashPreset::dotted:
        return {1.0, 1.0};
    case StrokeDashPreset::long_dashes:
        return {6.0, 2.0};
    case StrokeDashPreset::short_dashes:
        return {1.5, 1.0};
    case StrokeDashPreset::sparse_dots:
        return {1.0, 3.0};
    case StrokeDashPreset::dash_dot:
        return {4.0, 2.0, 1.0, 2.0};
    case StrokeDashPreset::dash_dot_dot:
        return {4.0, 2.0, 1.0, 2.0, 1.0, 2.0};
    case StrokeDashPreset::solid:
        break;
    }
    return {};
}

// Compares lengths as well as values, exactly and without tolerance, so {2.0, 2.001} is not {2.0,
// 2.0}.
bool same_pattern(std::span<const double> a, const std::vector<double>& b) noexcept {
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
}

}  // namespace

std::vector<double> stroke_dash_preset_pattern(StrokeDashPreset preset, VectorStrokeCap cap) {
    std::vector<double> pattern = butt_pattern(preset);
    // `dashed` keeps {2, 2} under every cap, so its visible gaps shrink when the cap projects.
    if (cap == VectorStrokeCap::butt || preset == StrokeDashPreset::dashed) {
        return pattern;
    }
    // Round and square caps add half a stroke width at both ends of a dash, so each dash gives up
    // 1 and the gap after it gains 1. The period stays the same: dash_dot {4, 2, 1, 2} becomes {3,
    // 3, 0, 3}, where the zero-length dash shows as a bare cap. No table dash is below 1, so none
    // turns negative.
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        pattern[i] += i % 2 == 0 ? -1.0 : 1.0;
    }
    return pattern;
}

std::vector<double> dotted_dash_pattern(VectorStrokeCap cap) {
    return stroke_dash_preset_pattern(StrokeDashPreset::dotted, cap);
}

// {0, 2} counts as dotted under every cap; {1, 1} does so only under a butt cap.
bool is_dotted_dash_pattern(std::span<const double> dashes, VectorStrokeCap cap) noexcept {
    return same_pattern(dashes, {0.0, 2.0}) || same_pattern(dashes, dotted_dash_pattern(cap));
}

// Tests the enumerator's numeric value, so renumbering the presets changes the answer.
bool stroke_dash_preset_follows_cap(StrokeDashPreset preset) noexcept { return static_cast<std::int32_t>(preset) >= 2; }

bool stroke_dash_preset_is_dots(StrokeDashPreset preset) noexcept {
    return preset == StrokeDashPreset::dotted || preset == StrokeDashPreset::sparse_dots;
}

std::optional<VectorStrokeCap> stroke_dash_preset_cap(StrokeDashPreset preset) noexcept {
    switch (preset) {
    case StrokeDashPreset::dashed:
    case StrokeDashPreset::long_dashes:
    case StrokeDashPreset::short_dashes:
        return VectorStrokeCap::butt;
    case StrokeDashPreset::dotted:
    case StrokeDashPreset::sparse_dots:
    case StrokeDashPreset::dash_dot:
    case StrokeDashPreset::dash_dot_dot:
        return VectorStrokeCap::round;
    case StrokeDashPreset::solid:
        break;
    }
    return std::nullopt;
}

std::optional<VectorStrokeJoin> stroke_dash_preset_join(StrokeDashPreset preset) noexcept {
    switch (preset) {
    case StrokeDashPreset::dotted:
    case StrokeDashPreset::sparse_dots:
    case StrokeDashPreset::dash_dot:
    case StrokeDashPreset::dash_dot_dot:
        return VectorStrokeJoin::round;
    default:
        return std::nullopt;
    }
}

// The cap must be set before the dashes, which are computed from it: sparse_dots sets a round cap
// first and so stores {0, 4}, not {1, 3}. `solid` clears the dashes and leaves cap and join alone;
// the three dash-only presets leave the join alone.
void apply_stroke_dash_preset(VectorStroke& stroke, StrokeDashPreset preset) {
    if (const std::optional<VectorStrokeCap> cap = stroke_dash_preset_cap(preset)) {
        stroke.cap = *cap;
    }
    if (const std::optional<VectorStrokeJoin> join = stroke_dash_preset_join(preset)) {
        stroke.join = *join;
    }
    stroke.dashes = stroke_dash_preset_pattern(preset, stroke.cap);
}

// The span views a static array, so it stays valid for the whole run.
std::span<const StrokeDashPreset, 8> stroke_dash_presets_in_menu_order() noexcept { return kMenuOrder; }

std::string_view stroke_dash_preset_token(StrokeDashPreset preset) noexcept {
    switch (preset) {
    case StrokeDashPreset::dashed:
        return "dashed";
    case StrokeDashPreset::dotted:
        return "dotted";
    case StrokeDashPreset::long_dashes:
        return "long-dashes";
    case StrokeDashPreset::short_dashes:
        return "short-dashes";
    case StrokeDashPreset::sparse_dots:
        return "sparse-dots";
    case StrokeDashPreset::dash_dot:
        return "dash-dot";
    case StrokeDashPreset::dash_dot_dot:
        return "dash-dot-dot";
    case StrokeDashPreset::solid:
        break;
    }
    return "solid";
}

StrokeDashPreset stroke_dash_preset_from_token(std::string_view token) noexcept {
    for (const StrokeDashPreset preset : kPatterned) {
        if (stroke_dash_preset_token(preset) == token) {
            return preset;
        }
    }
    // Reached by "solid" and also by any unknown or empty token.
    return StrokeDashPreset::solid;
}

std::optional<StrokeDashPreset> stroke_dash_preset_for(std::span<const double> dashes, VectorStrokeCap cap) {
    if (dashes.empty()) {
        return StrokeDashPreset::solid;
    }
    const std::size_t n = dashes.size();
    std::span<const double> period = dashes;
    if (n >= 3) {
        // Finds the shortest repeating period, so {2, 2, 2, 2} is matched as {2, 2}. Only even
        // lengths are tried, to keep dashes and gaps in their places; a list of odd length is
        // therefore matched whole. {4, 2, 1, 2, 1, 2} fails at 2, skips 4 because 6 is not a
        // multiple of it, and stays whole.
        for (std::size_t k = 2; k < n; k += 2) {
            if (n % k != 0) {
                continue;
            }
            bool repeats = true;
            for (std::size_t i = k; i < n && repeats; ++i) {
                repeats = dashes[i] == dashes[i - k];
            }
            if (repeats) {
                period = dashes.first(k);
                break;
            }
        }
    }
    for (const StrokeDashPreset preset : kPatterned) {
        if (same_pattern(period, stroke_dash_preset_pattern(preset, cap))) {
            return preset;
        }
    }
    // Matters for butt caps only, since the loop above already finds the zero-length dot lists
    // under the other caps.
    if (same_pattern(period, {0.0, 2.0})) {
        return StrokeDashPreset::dotted;
    }
    if (same_pattern(period, {0.0, 4.0})) {
        return StrokeDashPreset::sparse_dots;
    }
    return std::nullopt;
}

}  // namespace velmor
