#pragma once

// The named dash patterns the editor offers for strokes: their patterns and
// the cap and join each imposes, their stored tokens, the menu order, and the
// recognition of a preset from a stroke's dash list. Dash lengths are
// multiples of the stroke width, dash and gap alternating from a dash.
// Pure functions over values; safe on any thread.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "core/vector/vector_content.h"

namespace velmor {

// Value 3 has no name and no pattern: it is never produced and a stroke
// given it gets an empty dash list; values outside 0..8 behave the same.
enum class StrokeDashPreset : std::int32_t {
    solid = 0,
    dashed = 1,
    dotted = 2,
    long_dashes = 4,
    short_dashes = 5,
    sparse_dots = 6,
    dash_dot = 7,
    dash_dot_dot = 8,
};

// The preset's pattern for a stroke with that cap. With any cap but butt
// every dash is one shorter and every gap one longer than the butt pattern
// (a dot of 1 becomes 0), except for `dashed`, which is 2, 2 for every cap.
// Empty for `solid`, 3 and values out of range.
[[nodiscard]] std::vector<double> stroke_dash_preset_pattern(StrokeDashPreset preset, VectorStrokeCap cap);

// 1, 1 for a butt cap, else 0, 2.
[[nodiscard]] std::vector<double> dotted_dash_pattern(VectorStrokeCap cap);
// Exactly 0, 2 or exactly dotted_dash_pattern(cap).
[[nodiscard]] bool is_dotted_dash_pattern(std::span<const double> dashes, VectorStrokeCap cap) noexcept;

// True for every value from 2 upwards (their patterns depend on the cap).
[[nodiscard]] bool stroke_dash_preset_follows_cap(StrokeDashPreset preset) noexcept;
// `dotted` and `sparse_dots`.
[[nodiscard]] bool stroke_dash_preset_is_dots(StrokeDashPreset preset) noexcept;
// The cap the preset imposes; none for `solid`, 3 and values out of range.
[[nodiscard]] std::optional<VectorStrokeCap> stroke_dash_preset_cap(StrokeDashPreset preset) noexcept;
// Round for the dot and dash-dot presets; none otherwise.
[[nodiscard]] std::optional<VectorStrokeJoin> stroke_dash_preset_join(StrokeDashPreset preset) noexcept;

// Sets the preset's cap and join where it imposes them, then its pattern for
// the resulting cap. The dash offset and all else stay.
void apply_stroke_dash_preset(VectorStroke& stroke, StrokeDashPreset preset);

// solid, dashed, long dashes, short dashes, dotted, sparse dots, dash-dot,
// dash-dot-dot.
[[nodiscard]] std::span<const StrokeDashPreset, 8> stroke_dash_presets_in_menu_order() noexcept;

// "solid", "dashed", "dotted", "long-dashes", "short-dashes", "sparse-dots",
// "dash-dot", "dash-dot-dot"; "solid" for 3 and values out of range.
[[nodiscard]] std::string_view stroke_dash_preset_token(StrokeDashPreset preset) noexcept;
// An exact, case-sensitive token; any other text gives `solid`.
[[nodiscard]] StrokeDashPreset stroke_dash_preset_from_token(std::string_view token) noexcept;

// The preset whose pattern the list repeats (cut to its shortest even
// period, compared exactly, no tolerance), or none for a custom pattern. An
// empty list is `solid`; 0, 2 and 0, 4 are the dot presets for every cap.
[[nodiscard]] std::optional<StrokeDashPreset> stroke_dash_preset_for(std::span<const double> dashes,
                                                                     VectorStrokeCap cap);

}  // namespace velmor
