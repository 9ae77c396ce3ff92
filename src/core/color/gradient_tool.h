#pragma once

// The conversions between the gradient tool's combined stops and the shared
// gradient record: normalising a list of tool stops, building a gradient
// from them and back, and putting the current foreground and background
// colours into stops that follow them. Pure functions on values; safe from
// any thread; none throws apart from memory exhaustion.

#include <cstdint>
#include <vector>

#include "core/color/gradient.h"
#include "core/edit/edit_target.h"

namespace velmor {

// The gradient tool's geometry; the numbers of the first five
// LayerStyleGradientType values.
enum class GradientMethod : std::int32_t {
    linear = 0,
    radial = 1,
    angle = 2,
    reflected = 3,
    diamond = 4,
};

// Locations clamped to [0, 1]; an empty list becomes opaque black at 0 and
// opaque white at 1, a single stop gains a copy of its colour and opacity at
// 1 (intensity 0, midpoint 0.5); then stably sorted by location.
[[nodiscard]] std::vector<GradientStop> normalized_gradient_stops(const std::vector<GradientStop>& stops);

// A copy of the definition whose foreground- and background-following
// colour stops take those colours (red, green, blue) and intensities and
// become fixed colours; both stop lists stably sorted by location. The
// record's other fields keep their defaults.
[[nodiscard]] LayerStyleGradient resolved_tool_gradient(const GradientDefinition& definition,
                                                        const EditColor& foreground, const EditColor& background,
                                                        float foreground_intensity, float background_intensity);

// A gradient named "Custom" with smoothness 0 holding one colour and one
// opacity stop per normalised tool stop.
[[nodiscard]] LayerStyleGradient gradient_from_tool_stops(const std::vector<GradientStop>& stops);

// Any gradient as tool stops, sampled from straight segments (smoothness 0,
// classic): stop locations are kept where colour and opacity agree on a
// midpoint, intervals they cannot express with one midpoint get eight
// samples, noise gradients and gradients without colour stops 65.
[[nodiscard]] std::vector<GradientStop> gradient_tool_stops_from_gradient(const LayerStyleGradient& gradient);

}  // namespace velmor
